// The engine's CPU extension. OpenCV's CPU layers need none; the library exists
// so that analyzers load and register it as on the camera.
extern "C" __attribute__((visibility("default"))) const char* CreateExtension() {
    return "cpu_extension_avx2";
}
