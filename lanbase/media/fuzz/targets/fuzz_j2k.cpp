/*
 * Feeds one libFuzzer input to a fresh Jpeg2000OverRtpFilter chain, with a marker ahead of each
 * piece.
 */
#include "FilterInfo.h"
#include "FuzzInput.h"
#include "JpegFilters.h"

using namespace QRN8::Utility;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    chain.pushFilter<Jpeg2000OverRtpFilter>();
    chain.pushFilter<MediaFuzz::Sink>();
    MediaFuzz::pieces(data, size, [&](MediaFuzz::Range piece) {
        FilterInfo::SetRTPMarker marker;
        // A last byte of 0x03 sets the marker, 0x02 clears it.
        marker.value = (static_cast<unsigned char>(piece.back()) & 1) != 0;
        chain.processInfo(marker);
        chain.filter(piece);
    });
    return 0;
}
