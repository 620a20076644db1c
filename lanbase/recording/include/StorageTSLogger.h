// Watches how far the audio time stamps of an archive stream drift from the
// video ones and logs statistics per window of 1000 audio frames.
#pragma once

#include <atomic>
#include <cstdint>

#include "LoggerHelper.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace Utility {

// Video and audio paths may store time stamps at once; the statistics belong to
// the audio path (one thread at a time) and the destructor.
class LANBASE_API StorageTSLogger : public LoggerOwner {
public:
    // Milliseconds of video-minus-audio difference still in sync.
    static constexpr std::int64_t DEFAULT_ALLOABLE_OFFSET = 500;

    explicit StorageTSLogger(ILogger* logger, std::int32_t allowedOffset = DEFAULT_ALLOABLE_OFFSET);
    ~StorageTSLogger() override;

    void setTimestamp(const std::uint64_t& timestamp, GDRV::Storage::TTrackMediaType type);
    std::uint64_t getVideoTs() const { return videoTs_.load(); }
    std::uint64_t getAudioTs() const { return audioTs_.load(); }
    std::uint64_t getMaxTimestamp() const;

    static constexpr unsigned WINDOW = 1000;

private:
    void checkSynchronization();
    void resetWindow();

    std::atomic<std::uint64_t> videoTs_{0};
    std::atomic<std::uint64_t> audioTs_{0};
    std::uint64_t maxGap_ = 0;
    std::uint64_t gapSum_ = 0;
    std::uint16_t outOfSync_ = 0;
    std::uint16_t audioFrames_ = 0;
    std::int64_t allowedOffset_;
};

} // namespace Utility
} // namespace QRN8
