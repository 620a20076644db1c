// Absolute archive time of an RTP track: the first packet gets the start time,
// every later one the start time plus the RTP time since the first packet,
// across wrap-arounds of the 32-bit clock; implausible jumps are refused.
#pragma once

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// Called from one thread at a time (the track's RTP thread); no lock.
class LANBASE_API PreciseTimestampGenerator {
public:
    // Sink and counter (may be null) see every result, rejected packets included.
    PreciseTimestampGenerator(const std::uint64_t& startTime, std::uint32_t clockRate, ILogger* logger,
                              const std::string& name, std::uint64_t* resultSink = nullptr,
                              std::uint32_t* resultCounter = nullptr);

    boost::optional<std::uint64_t> operator()(std::uint32_t rtpTime);

    // A jump of more than this from the last accepted packet is refused.
    static constexpr std::uint64_t MAX_JUMP_MS = 3600000;

private:
    std::uint64_t calcTime(std::int64_t delta) const;
    bool isTimeIncorrect(std::uint64_t previous, std::int64_t delta, std::uint64_t& candidate) const;

    std::uint64_t startTime_;
    std::uint32_t clockRate_;
    std::uint32_t previousRtpTime_ = 0;
    // RTP time 0 is an ordinary time stamp, so the reference is flagged apart.
    bool hasReference_ = false;
    std::int64_t elapsedTicks_ = 0;
    std::uint64_t* resultSink_;
    std::uint32_t* resultCounter_;
    ILogger* logger_;
    std::string name_;
};

} // namespace Utility
} // namespace QRN8
