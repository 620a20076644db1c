/*
 * Runs one libFuzzer input through a fresh MPEGPSFilter, with video 0 set to an H265Filter chain
 * and audio 0 to a bare Sink.
 */
#include "FuzzInput.h"
#include "H265Filter.h"
#include "MpegContainers.h"

using namespace QRN8::Utility;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter video, audio;
    video.pushFilter<H265Filter>();
    video.pushFilter<MediaFuzz::Sink>();
    audio.pushFilter<MediaFuzz::Sink>();
    MPEGPSFilter demux;
    demux.setVideoStreamNum(0, video);
    demux.setAudioStreamNum(0, audio);
    MediaFuzz::pieces(data, size, [&](MediaFuzz::Range piece) { demux.process(piece); });
    return 0;
}
