// The built-in track set-up: for each codec the RTP header filter, its
// depacketizer and framer, and the frame sender at the end.
#include "StreamParsersDynamic.h"

#include <memory>

#include "AACFilter.h"
#include "AudioBufferSenders.h"
#include "H264OverRtpFilter.h"
#include "H265Filter.h"
#include "H265OverRtpFilter.h"
#include "JpegFilters.h"
#include "LoggerHelper.h"
#include "MjpegFilterRtp.h"
#include "MpegContainers.h"
#include "MpegFilters.h"
#include "RtpFilter.h"
#include "VideoBufferSendingFilter.h"

namespace QRN8 {
namespace Utility {

namespace {

const char FUNCTION[] = "QRN8::Utility::initializeVideoFilter";

struct G7xxRow {
    const char* encodingName;
    const char* codecName;
    unsigned int bitRate;
    unsigned int encoding;
};

const G7xxRow G7XX_TABLE[] = {
    {SDP::MIME_TYPE_PCMU, "G.711", 64000, MFF::AUDIO_G7XX_ENCODING_ULAW},
    {SDP::MIME_TYPE_PCMA, "G.711", 64000, MFF::AUDIO_G7XX_ENCODING_ALAW},
    {SDP::MIME_TYPE_G726_16, "G.726", 16000, MFF::AUDIO_G7XX_ENCODING_ULAW},
    {SDP::MIME_TYPE_G726_24, "G.726", 24000, MFF::AUDIO_G7XX_ENCODING_ULAW},
    {SDP::MIME_TYPE_G726_32, "G.726", 32000, MFF::AUDIO_G7XX_ENCODING_ULAW},
    {SDP::MIME_TYPE_G726_40, "G.726", 40000, MFF::AUDIO_G7XX_ENCODING_ULAW},
    {SDP::MIME_TYPE_AAL2_G726_16, "G.726", 16000, MFF::AUDIO_G7XX_ENCODING_ALAW},
};

struct PcmRow {
    const char* encodingName;
    unsigned int bitsPerSample;
};

const PcmRow PCM_TABLE[] = {{SDP::MIME_TYPE_L16, 16}, {SDP::MIME_TYPE_L8, 8}};

// The H.265 parameter-set text: sprop-parameter-sets, else the three values
// joined by ":".
std::string h265ParameterSets(const SDP::MediaFormat& format) {
    if (!format.spropParameterSets.empty())
        return format.spropParameterSets;
    std::string text;
    if (!format.spropVps.empty())
        text += format.spropVps + ":";
    if (!format.spropSps.empty())
        text += format.spropSps + ":";
    if (!format.spropPps.empty())
        text += format.spropPps;
    return text;
}

SinkParams widen(const VideoSinkVariant& sink) {
    if (const auto* video = boost::get<VideoSinkParams>(&sink))
        return *video;
    return boost::get<StorageSinkParams>(sink);
}

SinkParams widen(const AudioSinkVariant& sink) {
    if (const auto* audio = boost::get<AudioSinkParams>(&sink))
        return *audio;
    return boost::get<StorageSinkParams>(sink);
}

template <class Sender> Sender* configure(Sender* sender, const SinkParams& sink, const char* codec) {
    sender->setSinkParams(sink);
    sender->codec(codec);
    return sender;
}

// Completes a chain behind a transport-stream parser with the first video
// stream of a known codec that the program map offers.
class MPEGTSFilterMaker {
public:
    MPEGTSFilterMaker(DynamicStreamFilter& chain, const SinkParams& sink) : chain(chain), sinkParams(sink) {}

    bool operator()(const std::string& media, const std::string& codec) {
        if (done || media != SDP::VIDEO_MEDIA_DESCRIPTION)
            return false;
        if (codec == SDP::MIME_TYPE_MPV) {
            chain.pushFilter<MPEG4PacketizingFilterBasic<0, Mpeg2FramePolicy>>();
            configure(chain.pushFilter<VideoBufferSendingFilter>(), sinkParams, "MPEG2");
        } else if (codec == SDP::MIME_TYPE_MP4VES) {
            chain.pushFilter<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>>();
            configure(chain.pushFilter<VideoBufferSendingFilter>(), sinkParams, "MPEG4");
        } else if (codec == SDP::MIME_TYPE_H264) {
            configure(chain.pushFilter<H264Filter>(), sinkParams, "H264");
        } else if (codec == SDP::MIME_TYPE_H265) {
            // The parser hands on an Annex B elementary stream, no RTP payloads.
            chain.pushFilter<H265Filter>();
            configure(chain.pushFilter<VideoBufferSendingFilter>(), sinkParams, "H265");
        } else {
            return false;
        }
        done = true;
        return true;
    }

private:
    DynamicStreamFilter& chain;
    SinkParams sinkParams;
    bool done = false;
};

void transportStream(DynamicStreamFilter& chain, const SinkParams& sink) {
    MPEG2TSParser* parser = chain.pushFilter<MPEG2TSParser>();
    auto maker = std::make_shared<MPEGTSFilterMaker>(chain, sink);
    parser->setStreamSelectCallback(
        [maker](const std::string& media, const std::string& codec) { return (*maker)(media, codec); });
}

bool codecNotFound(ILogger* logger) {
    QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, FUNCTION) << " Failed to find codec";
    return false;
}

} // namespace

bool initializeVideoFilter(const SDP::MediaTrack& track, DynamicStreamFilter& chain, const VideoSinkVariant& sink,
                           StatisticUpdate statistic, ILogger* logger) {
    if (track.media != SDP::VIDEO_MEDIA_DESCRIPTION)
        return false;
    const SinkParams sinkParams = widen(sink);
    if (track.transport == SDP::TRANSPORT_UDP) {
        QRN8_LOG_AS(logger, LOG_LEVEL_INFO, FUNCTION) << " Starting receive Mpeg2TS for UDP";
        transportStream(chain, sinkParams);
        return true;
    }
    if (track.transport != SDP::TRANSPORT_RTP_AVP)
        return false;
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    rtp->setUpdateStatistic(statistic);
    if (track.format.payloadType != -1)
        rtp->payloadType(static_cast<std::uint8_t>(track.format.payloadType & 0xFF));
    const std::string& codec = track.format.encodingName;
    const char* senderCodec = nullptr;
    if (codec == SDP::MIME_TYPE_JPEG) {
        rtp->passFurtherOnMarker(false);
        auto resolution = std::make_shared<std::uint32_t>(0);
        MJPEGFilterRTP* jpeg = chain.pushFilter<MJPEGFilterRTP>();
        jpeg->setExtensionResolution(resolution);
        jpeg->setDefaultResolution(track.width, track.height);
        MpJpegParser* parser = chain.pushFilter<MpJpegParser>();
        parser->setExtensionResolution(resolution);
        rtp->headerExtensionHandler([parser](const RTPHeaderExtension& e) { parser->handleHeaderExtention(e); });
        senderCodec = "MJPEG";
    } else if (codec == SDP::MIME_TYPE_MP4VES) {
        chain.pushFilter<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>>()->config(track.format.config);
        senderCodec = "MPEG4";
    } else if (codec == SDP::MIME_TYPE_H264) {
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<H264OverRTPFilter>()->addSpropParameterSets(track.format.spropParameterSets);
        senderCodec = "H264";
    } else if (codec == SDP::MIME_TYPE_H265) {
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<H265OverRTPFilter>()->addSpropParameterSets(h265ParameterSets(track.format));
        chain.pushFilter<H265Filter>();
        senderCodec = "H265";
    } else if (codec == SDP::MIME_TYPE_MP2T) {
        rtp->passFurtherOnMarker(false);
        QRN8_LOG_AS(logger, LOG_LEVEL_INFO, FUNCTION) << " Starting receive Mpeg2TS";
        transportStream(chain, sinkParams);
        return true;
    } else if (codec == SDP::MIME_TYPE_MPV) {
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<MPEGVideoOverRTPFilter>();
        chain.pushFilter<MPEG4PacketizingFilterBasic<0, Mpeg2FramePolicy>>();
        senderCodec = "MPEG2";
    } else if (codec == SDP::MIME_TYPE_JPEG2000) {
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<Jpeg2000OverRtpFilter>();
        senderCodec = "JP2K";
    } else {
        return codecNotFound(logger);
    }
    QRN8_LOG_AS(logger, LOG_LEVEL_INFO, FUNCTION) << " Starting receive " << senderCodec;
    VideoBufferSendingFilter* sender = codec == SDP::MIME_TYPE_H264
                                           ? static_cast<VideoBufferSendingFilter*>(chain.pushFilter<H264Filter>())
                                           : chain.pushFilter<VideoBufferSendingFilter>();
    configure(sender, sinkParams, senderCodec);
    sender->setUpdateStatistic(statistic);
    return true;
}

bool initializeAudioFilter(const SDP::MediaTrack& track, DynamicStreamFilter& chain, const AudioSinkVariant& sink) {
    if (track.media != SDP::AUDIO_MEDIA_DESCRIPTION || track.transport != SDP::TRANSPORT_RTP_AVP)
        return false;
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    if (track.format.payloadType != -1)
        rtp->payloadType(static_cast<std::uint8_t>(track.format.payloadType & 0xFF));
    if (track.format.encodingName == SDP::MIME_TYPE_MPA) {
        // Every packet holds whole frames; the marker only opens a talk-spurt.
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<MP2OverRTPFilter>();
        configure(chain.pushFilter<AudioCompressedBufferSendingFilter>(), widen(sink), "MP2");
        return true;
    }
    const std::string& codec = track.format.encodingName;
    for (const G7xxRow& row : G7XX_TABLE) {
        if (codec != row.encodingName)
            continue;
        rtp->passFurtherOnMarker(false);
        AudioBufferG7xxSendingFilter* sender = chain.pushFilter<AudioBufferG7xxSendingFilter>();
        sender->bitRate(row.bitRate).encoding(row.encoding);
        sender->codec(row.codecName);
        // Eight bits a sample: the clock rate gives the bit rate of G.711.
        if ((codec == SDP::MIME_TYPE_PCMA || codec == SDP::MIME_TYPE_PCMU) && track.format.clockRate * 8 != 0)
            sender->bitRate(track.format.clockRate * 8);
        sender->setSinkParams(widen(sink));
        return true;
    }
    if (codec == SDP::MIME_TYPE_MPEG4_GENERIC) {
        if (track.format.config.empty() || track.format.sizeLength == 0)
            return false;
        chain.pushFilter<AACFilter>()
            ->sizeLength(track.format.sizeLength)
            .indexLength(track.format.indexLength)
            .indexDeltaLength(track.format.indexDeltaLength);
        AudioBufferAACSendingFilter* sender = chain.pushFilter<AudioBufferAACSendingFilter>();
        sender->config(track.format.config);
        configure(sender, widen(sink), "AAC");
        return true;
    }
    for (const PcmRow& row : PCM_TABLE) {
        if (codec != row.encodingName)
            continue;
        rtp->passFurtherOnMarker(false);
        AudioBufferPcmSendingFilter* sender = chain.pushFilter<AudioBufferPcmSendingFilter>();
        configure(sender, widen(sink), "PCM");
        sender->sampleRate(track.format.clockRate).bitPerSample(row.bitsPerSample).channels(track.format.channels);
        // Network byte order to the host's little-endian samples.
        if (codec == SDP::MIME_TYPE_L16)
            sender->convertBEToLE(true);
        return true;
    }
    return false;
}

} // namespace Utility
} // namespace QRN8
