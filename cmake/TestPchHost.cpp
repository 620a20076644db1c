// Builds the test executables' precompiled header; never run.
int main() {
    return 0;
}
