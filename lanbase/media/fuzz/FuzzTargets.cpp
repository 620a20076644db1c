/*
 * Drives the media filters with arbitrary bytes, one function per format. Each builds its chain
 * afresh, so a run depends on its input alone, and pieces cuts that input by its first byte before
 * the filters see it. Sink ends the chains and takes whatever reaches it. After the last piece,
 * ts, ps and h265 also signal the end of the stream.
 */
#include "FuzzTargets.h"

#include <cstring>
#include <memory>

#include <boost/asio/streambuf.hpp>

#include "FilterInfo.h"
#include "FuzzInput.h"
#include "H265Filter.h"
#include "JpegFilters.h"
#include "MpegContainers.h"
#include "MpegFilters.h"
#include "RtpPacketHeader.h"

using namespace QRN8::Utility;

namespace MediaFuzz {

void ts(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    MPEG2TSParser* parser = chain.pushFilter<MPEG2TSParser>();
    // The codec name the parser reports decides what follows it; names other than these two go to
    // H265Filter. Sink must be pushed last to end the chain.
    parser->setStreamSelectCallback([&chain](const std::string&, const std::string& codec) {
        if (codec == "MPV")
            chain.pushFilter<MPEG4PacketizingFilterBasic<0, Mpeg2FramePolicy>>();
        else if (codec == "MP4V-ES")
            chain.pushFilter<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>>();
        else
            chain.pushFilter<H265Filter>();
        chain.pushFilter<Sink>();
        return true;
    });
    // One buffer serves all pieces, so bytes the chain leaves unread stay in front of the next
    // piece.
    boost::asio::streambuf buffer;
    pieces(data, size, [&](Range piece) {
        auto space = buffer.prepare(piece.size());
        std::memcpy(space.data(), piece.begin(), piece.size());
        buffer.commit(piece.size());
        chain.filter(buffer);
    });
    chain.endOfStream(buffer);
}

void ps(const std::uint8_t* data, std::size_t size) {
    // Declared before the demuxer, so the chains are destroyed after it.
    DynamicStreamFilter video, audio;
    video.pushFilter<H265Filter>();
    video.pushFilter<Sink>();
    audio.pushFilter<Sink>();
    MPEGPSFilter demux;
    demux.setVideoStreamNum(0, video);
    demux.setAudioStreamNum(0, audio);
    pieces(data, size, [&](Range piece) { demux.process(piece); });
    video.endOfStream();
}

void h265(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    chain.pushFilter<H265Filter>();
    chain.pushFilter<Sink>();
    int n = 0;
    pieces(data, size, [&](Range piece) {
        // Now and then a gap or parameter sets between the pieces.
        if (++n % 7 == 0)
            chain.processInfo(FilterInfo::StreamOutOfSync());
        // Tests the n already incremented above: gaps come at 7, 14 and so on, sets at 11, 22.
        // Piece 77 gets both, the gap first.
        if (n % 11 == 0) {
            SpropParameters sets;
            sets.parameterSets.assign(piece.begin(), piece.end());
            chain.processInfo(sets);
        }
        chain.filter(piece);
    });
    chain.endOfStream();
}

void j2k(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    chain.pushFilter<Jpeg2000OverRtpFilter>();
    chain.pushFilter<Sink>();
    pieces(data, size, [&](Range piece) {
        FilterInfo::SetRTPMarker marker;
        // pieces never passes an empty range, so back() is valid. The marker goes ahead of its
        // piece.
        marker.value = (static_cast<unsigned char>(piece.back()) & 1) != 0;
        chain.processInfo(marker);
        chain.filter(piece);
    });
}

// Pieces take turns: header extension, then image; a marker between.
void mjpeg(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    MpJpegParser* parser = chain.pushFilter<MpJpegParser>();
    parser->setExtensionResolution(std::make_shared<std::uint32_t>(0));
    chain.pushFilter<Sink>();
    int n = 0;
    pieces(data, size, [&](Range piece) {
        if (n++ % 2 == 0) {
            RTPHeaderExtension extension;
            // An odd first byte gives 0xFFD8, an even one 0xFFFF; the byte also stays in the
            // extension data.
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
}

} // namespace MediaFuzz
