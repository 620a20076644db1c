/*
 * Links the media of an RTSP session description to ONVIF track names and turns the replay header
 * extension of RTP packets into time stamps for the filter chain. The first part runs on the
 * description, the second on each header extension passed in.
 */
#include "onvif/ReplayTracks.h"

#include <locale>

#include <boost/any.hpp>

#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "LoggerHelper.h"
#include "RtpReceptionStats.h"
#include "onvif/ModuleLog.h"

namespace OnvifUtil {

namespace {

const std::uint16_t REPLAY_EXTENSION = 0xABAC;
const std::size_t REPLAY_EXTENSION_BYTES = 12;

// Makes differently written track names comparable: "Video_Track-1" becomes "videotrack1".
std::string normalised(const std::string& text) {
    const std::locale& classic = std::locale::classic();
    std::string out;
    for (char c : text)
        if (std::isalnum(c, classic))
            out += std::tolower(c, classic);
    return out;
}

// The caller must ensure that four bytes follow at. The cast to an unsigned byte stops a char of
// 0x80 or more from being sign-extended over the higher bits.
std::uint32_t bigEndian32(const std::vector<char>& data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
    return value;
}

} // namespace

std::vector<ReplayTrack> replayTracks(const QRN8::Utility::SDP::SessionDescription& description) {
    std::vector<ReplayTrack> tracks;
    for (const auto& media : description.mediaDescriptions) {
        ReplayTrack replay;
        // Media that cannot be parsed are left out, so an index in the result need not be the
        // index in the description.
        if (!QRN8::Utility::SDP::parseMediaTrackInfo(media, replay.track))
            continue;
        if (media.fields)
            for (const auto& attribute : media.fields->attributes)
                if (attribute.name == "x-onvif-track") {
                    if (attribute.value)
                        replay.onvifTrack = *attribute.value;
                    // Only the first such attribute counts; without a value the name stays empty,
                    // which onvifTrackMatches refuses.
                    break;
                }
        tracks.push_back(std::move(replay));
    }
    return tracks;
}

// Accepts a requested id that starts with the track name, as "video1_main" does for "VIDEO1", or
// one contained in it, as "video1" is in "track_video1".
bool onvifTrackMatches(const std::string& onvifTrack, const std::string& requestedId) {
    if (onvifTrack.empty())
        return false;
    const std::string token = normalised(onvifTrack);
    const std::string id = normalised(requestedId);
    return id.compare(0, token.size(), token) == 0 || token.find(id) != std::string::npos;
}

void RecordingsTimestampParser::handleHeaderExtention(const QRN8::Utility::RTPHeaderExtension& extension) {
    if (extension.profile != REPLAY_EXTENSION) {
        if (next_)
            next_(extension);
        return;
    }
    // Guards the fixed offsets read below. A replay extension of another size is dropped and not
    // passed to next_.
    if (extension.data.size() != REPLAY_EXTENSION_BYTES) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_WARNING,
                    "OnvifUtil::`anonymous-namespace'::RecordingsTimestampParser::handleHeaderExtention")
            << "OnvifUtil"
            << " Unexpected RTP extention size received: " << extension.data.size();
        return;
    }
    QRN8::Utility::FilterInfo::SetTimeStamp stamp;
    // The first eight bytes hold the NTP time, seconds and then fraction; the last four are not
    // read.
    stamp.value = QRN8::Utility::ntp2OrLanTime(bigEndian32(extension.data, 0), bigEndian32(extension.data, 4));
    chain_->processInfo(boost::any(stamp));
}

} // namespace OnvifUtil
