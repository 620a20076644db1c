/*
 * Passes each libFuzzer input to the shared records target and returns 0.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NvrFuzz::records(data, size);
    return 0;
}
