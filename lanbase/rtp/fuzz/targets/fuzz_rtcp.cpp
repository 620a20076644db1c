/*
 * Hands each libFuzzer input to the RTCP responder run.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    RtpFuzz::rtcp(data, size);
    return 0;
}
