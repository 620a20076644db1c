/*
 * Hands each libFuzzer input to the RTP receive run.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    RtpFuzz::rtp(data, size);
    return 0;
}
