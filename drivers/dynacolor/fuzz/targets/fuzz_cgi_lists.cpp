/*
 * Passes each libFuzzer input to cgiLists and returns 0 afterwards.
 */
#include "dynacolor/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynacolorFuzz::cgiLists(data, size);
    return 0;
}
