// The built-in track set-up. The frame senders and elementary-stream framers
// belong to the media filters; until a codec's links are all present its row
// reports the codec as not found.
#include "StreamParsersDynamic.h"

#include "H264OverRtpFilter.h"
#include "H265OverRtpFilter.h"
#include "LoggerHelper.h"
#include "MjpegFilterRtp.h"
#include "RtpFilter.h"

namespace QRN8 {
namespace Utility {

namespace {

const char FUNCTION[] = "QRN8::Utility::initializeVideoFilter";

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

bool codecNotFound(ILogger* logger) {
    QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, FUNCTION) << " Failed to find codec";
    return false;
}

} // namespace

bool initializeVideoFilter(const SDP::MediaTrack& track, DynamicStreamFilter& chain, const VideoSinkVariant& sink,
                           StatisticUpdate statistic, ILogger* logger) {
    if (track.media != SDP::VIDEO_MEDIA_DESCRIPTION)
        return false;
    // A transport stream straight over UDP needs the transport-stream parser.
    if (track.transport == SDP::TRANSPORT_UDP)
        return codecNotFound(logger);
    if (track.transport != SDP::TRANSPORT_RTP_AVP)
        return false;
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    rtp->setUpdateStatistic(statistic);
    if (track.format.payloadType != -1)
        rtp->payloadType(static_cast<std::uint8_t>(track.format.payloadType & 0xFF));
    const std::string& codec = track.format.encodingName;
    if (codec == SDP::MIME_TYPE_JPEG) {
        rtp->passFurtherOnMarker(false);
        MJPEGFilterRTP* jpeg = chain.pushFilter<MJPEGFilterRTP>();
        jpeg->setExtensionResolution(std::make_shared<std::uint32_t>(0));
        jpeg->setDefaultResolution(track.width, track.height);
    } else if (codec == SDP::MIME_TYPE_H264) {
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<H264OverRTPFilter>()->addSpropParameterSets(track.format.spropParameterSets);
    } else if (codec == SDP::MIME_TYPE_H265) {
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<H265OverRTPFilter>()->addSpropParameterSets(h265ParameterSets(track.format));
    } else if (codec == SDP::MIME_TYPE_MP2T || codec == SDP::MIME_TYPE_MPV || codec == SDP::MIME_TYPE_JPEG2000) {
        rtp->passFurtherOnMarker(false);
    }
    return codecNotFound(logger);
}

bool initializeAudioFilter(const SDP::MediaTrack& track, DynamicStreamFilter& chain, const AudioSinkVariant& sink) {
    if (track.media != SDP::AUDIO_MEDIA_DESCRIPTION || track.transport != SDP::TRANSPORT_RTP_AVP)
        return false;
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    if (track.format.payloadType != -1)
        rtp->payloadType(static_cast<std::uint8_t>(track.format.payloadType & 0xFF));
    static const char* const MARKERLESS[] = {
        SDP::MIME_TYPE_PCMU,         SDP::MIME_TYPE_PCMA,    SDP::MIME_TYPE_G726_16,
        SDP::MIME_TYPE_G726_24,      SDP::MIME_TYPE_G726_32, SDP::MIME_TYPE_G726_40,
        SDP::MIME_TYPE_AAL2_G726_16, SDP::MIME_TYPE_L16,     SDP::MIME_TYPE_L8};
    for (const char* name : MARKERLESS)
        if (track.format.encodingName == name)
            rtp->passFurtherOnMarker(false);
    // The audio senders and framers are not part of this library yet.
    return false;
}

} // namespace Utility
} // namespace QRN8
