/*
 * Passes each libFuzzer input unchanged to the shared probeMatch.
 */
#include "onvif/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OnvifFuzz::probeMatch(data, size);
    return 0;
}
