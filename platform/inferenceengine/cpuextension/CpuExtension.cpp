// The engine's CPU extension. OpenCV's CPU layers need none; the library exists
// so that analyzers load and register it as on the camera.
#include "QrnCvExport.h"

extern "C" QRNCV_API const char* CreateExtension() {
    return "cpu_extension_avx2";
}
