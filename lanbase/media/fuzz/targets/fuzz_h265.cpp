/*
 * Feeds one libFuzzer input through a fresh H265Filter chain, in pieces sized by the input's first
 * byte, so no state carries over between runs.
 */
#include "FilterInfo.h"
#include "FuzzInput.h"
#include "H265Filter.h"

using namespace QRN8::Utility;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    chain.pushFilter<H265Filter>();
    chain.pushFilter<MediaFuzz::Sink>();
    int n = 0;
    MediaFuzz::pieces(data, size, [&](MediaFuzz::Range piece) {
        // Now and then a gap or parameter sets between the pieces.
        if (++n % 7 == 0)
            chain.processInfo(FilterInfo::StreamOutOfSync());
        // The sets are copied from the piece, which is then filtered as stream data too.
        if (n % 11 == 0) {
            SpropParameters sets;
            sets.parameterSets.assign(piece.begin(), piece.end());
            chain.processInfo(sets);
        }
        chain.filter(piece);
    });
    return 0;
}
