#include "StorageTSLogger.h"

#include "Sdp.h"
#include "StorageTracks.h"

namespace QRN8 {
namespace Utility {

// Built in this order when the library loads.
const std::string AUDIO_TRACK_ID = SDP::AUDIO_MEDIA_DESCRIPTION;
const TrackInfo AUDIO_TRACK_INFO(AUDIO_TRACK_ID, "Audio track", GDRV::Storage::TRACK_MEDIA_AUDIO);
const std::string VIDEO_TRACK_ID = SDP::VIDEO_MEDIA_DESCRIPTION;
const TrackInfo VIDEO_TRACK_INFO(VIDEO_TRACK_ID, "Video track", GDRV::Storage::TRACK_MEDIA_VIDEO);

constexpr std::int64_t StorageTSLogger::DEFAULT_ALLOABLE_OFFSET;

StorageTSLogger::StorageTSLogger(ILogger* logger, std::int32_t allowedOffset)
    : LoggerOwner(logger, "TSlog"), allowedOffset_(allowedOffset) {}

StorageTSLogger::~StorageTSLogger() {
    if (outOfSync_ != 0) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::Utility::StorageTSLogger::~StorageTSLogger")
            << " Received " << unsigned(audioFrames_) << "audio frames," << unsigned(outOfSync_)
            << " of them out of sync. "
            << "Avegare gap is " << double(gapSum_) / double(outOfSync_) << " ms. "
            << "Maximal (absolute) gap is " << maxGap_ << " ms.";
    }
}

void StorageTSLogger::setTimestamp(const std::uint64_t& timestamp, GDRV::Storage::TTrackMediaType type) {
    if (type == GDRV::Storage::TRACK_MEDIA_VIDEO) {
        videoTs_ = timestamp;
    } else if (type == GDRV::Storage::TRACK_MEDIA_AUDIO) {
        audioTs_ = timestamp;
        checkSynchronization();
    } else {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::Utility::StorageTSLogger::setTimestamp") << " Unknown track type";
    }
}

std::uint64_t StorageTSLogger::getMaxTimestamp() const {
    return videoTs_.load() > audioTs_.load() ? videoTs_.load() : audioTs_.load();
}

void StorageTSLogger::checkSynchronization() {
    const std::uint64_t video = videoTs_.load();
    const std::uint64_t audio = audioTs_.load();
    if (video == 0 || audio == 0)
        return;
    ++audioFrames_;
    const std::int64_t difference = std::int64_t(video - audio);
    if (difference < -allowedOffset_ || difference > allowedOffset_) {
        ++outOfSync_;
        const std::uint64_t gap = difference < 0 ? std::uint64_t(-difference) : std::uint64_t(difference);
        if (gap >= maxGap_)
            maxGap_ = gap;
        gapSum_ += gap;
    }
    if (audioFrames_ < WINDOW)
        return;
    if (outOfSync_ != 0) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::Utility::StorageTSLogger::checkSynchronization")
            << " Received 1000 audio frames," << unsigned(outOfSync_) << " of them out of sync. "
            << "Avegare gap is " << double(gapSum_) / double(outOfSync_) << " ms. "
            << "Maximal (absolute) gap is " << maxGap_ << " ms.";
    }
    resetWindow();
}

void StorageTSLogger::resetWindow() {
    audioFrames_ = 0;
    outOfSync_ = 0;
    maxGap_ = 0;
    gapSum_ = 0;
}

} // namespace Utility
} // namespace QRN8
