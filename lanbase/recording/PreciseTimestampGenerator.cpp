#include "PreciseTimestampGenerator.h"

#include "LoggerHelper.h"
#include "RtpPacketHeader.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {
const char FUNCTION[] = "QRN8::Utility::PreciseTimestampGenerator::operator ()";
const std::int64_t WRAP = std::int64_t(1) << 32;
} // namespace

PreciseTimestampGenerator::PreciseTimestampGenerator(const std::uint64_t& startTime, std::uint32_t clockRate,
                                                     ILogger* logger, const std::string& name,
                                                     std::uint64_t* resultSink, std::uint32_t* resultCounter)
    : startTime_(startTime), clockRate_(clockRate), resultSink_(resultSink), resultCounter_(resultCounter),
      logger_(logger), name_(name) {}

std::uint64_t PreciseTimestampGenerator::calcTime(std::int64_t delta) const {
    return startTime_ + rtpTime2OrLanTime(elapsedTicks_ + delta, clockRate_);
}

bool PreciseTimestampGenerator::isTimeIncorrect(std::uint64_t previous, std::int64_t delta,
                                                std::uint64_t& candidate) const {
    candidate = calcTime(delta);
    return candidate < previous || candidate > previous + MAX_JUMP_MS;
}

boost::optional<std::uint64_t> PreciseTimestampGenerator::operator()(std::uint32_t rtpTime) {
    const std::uint64_t current = calcTime(0);
    std::uint64_t result = current;
    if (!hasReference_) {
        hasReference_ = true;
        previousRtpTime_ = rtpTime;
    } else if (rtpTime != previousRtpTime_) {
        const std::int64_t delta = std::int64_t(rtpTime) - std::int64_t(previousRtpTime_);
        std::uint64_t candidate = 0;
        if (!isTimeIncorrect(current, delta, candidate)) {
            elapsedTicks_ += delta;
            previousRtpTime_ = rtpTime;
            result = candidate;
        } else {
            std::uint64_t wrapped = 0;
            if (rtpTime < previousRtpTime_ && !isTimeIncorrect(current, delta + WRAP, wrapped)) {
                QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, FUNCTION)
                    << " " << name_ << " RTP time zerro crossing:" << previousRtpTime_ << " - " << rtpTime;
                elapsedTicks_ += delta + WRAP;
                previousRtpTime_ = rtpTime;
                result = wrapped;
            } else {
                QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, FUNCTION)
                    << " " << name_ << " incorrect RTP time " << rtpTime << "(" << timestampToString(candidate) << ")"
                    << " when previous RTP time was = " << previousRtpTime_ << ", reporting "
                    << timestampToString(current);
            }
        }
    }
    if (resultSink_)
        *resultSink_ = result;
    if (resultCounter_)
        ++*resultCounter_;
    return result;
}

} // namespace Utility
} // namespace QRN8
