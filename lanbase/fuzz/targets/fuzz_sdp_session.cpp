/*
 * Hands each libFuzzer input unchanged to the session description target.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LanbaseFuzz::sdpSession(data, size);
    return 0;
}
