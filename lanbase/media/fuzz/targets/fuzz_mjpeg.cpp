/*
 * Drives a fresh MpJpegParser chain from one libFuzzer input; header extensions go straight to the
 * parser, markers and image pieces through the chain.
 */
#include "FilterInfo.h"
#include "FuzzInput.h"
#include "JpegFilters.h"
#include "RtpPacketHeader.h"

using namespace QRN8::Utility;

// Pieces take turns: header extension, then image; a marker between.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    MpJpegParser* parser = chain.pushFilter<MpJpegParser>();
    parser->setExtensionResolution(std::make_shared<std::uint32_t>(0));
    chain.pushFilter<MediaFuzz::Sink>();
    int n = 0;
    MediaFuzz::pieces(data, size, [&](MediaFuzz::Range piece) {
        // Piece 0 is an extension and piece 1 image data, so an input of a single piece sends no
        // image.
        if (n++ % 2 == 0) {
            RTPHeaderExtension extension;
            extension.profile = (static_cast<unsigned char>(piece.front()) & 1) ? 0xFFD8 : 0xFFFF;
            extension.data.assign(piece.begin(), piece.end());
            parser->handleHeaderExtention(extension);
            FilterInfo::SetRTPMarker marker;
            marker.value = true;
            chain.processInfo(marker);
        } else {
            chain.filter(piece);
        }
    });
    return 0;
}
