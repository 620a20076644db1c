// A module with one export that says which module it is.
extern "C" __attribute__((visibility("default"))) const char* orlanTestModuleName() {
    return TEST_MODULE_NAME;
}
