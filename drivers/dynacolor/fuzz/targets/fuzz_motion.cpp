/*
 * Passes each libFuzzer input to motion and returns 0 afterwards.
 */
#include "dynacolor/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynacolorFuzz::motion(data, size);
    return 0;
}
