/*
 * Hands each libFuzzer input to the H.265 depacketizer run.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    RtpFuzz::h265(data, size);
    return 0;
}
