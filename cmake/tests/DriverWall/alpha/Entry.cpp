extern "C" int initModule() {
    return 0;
}
