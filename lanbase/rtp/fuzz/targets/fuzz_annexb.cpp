/*
 * Hands each libFuzzer input to the Annex B splitter run.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    RtpFuzz::annexb(data, size);
    return 0;
}
