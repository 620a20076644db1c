// RFC 7798 depacketizer: RTP payloads of an H.265 stream into an Annex B byte
// stream. Bad NAL headers break the stream until the next key frame; the SDP
// parameter sets travel along the chain as SpropParameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/any.hpp>

#include "AnnexBOutput.h"
#include "ILogger.h"
#include "RtpPacketHeader.h"

namespace QRN8 {
class LoggerDeamon;
namespace Utility {

class LANBASE_API H265OverRTPFilter {
public:
    static constexpr std::size_t MAX_OUTPUT = 10485760;

    struct AU {
        std::uint8_t forbiddenZeroBit = 0;
        std::uint8_t nalUnitType = 0;
        std::uint8_t layerId = 0;
        std::uint8_t temporalIdPlus1 = 0;
    };
    struct FU : AU {
        std::uint8_t startBit = 0;
        std::uint8_t endBit = 0;
        std::uint8_t fuType = 0;
    };

    H265OverRTPFilter();
    virtual ~H265OverRTPFilter();

    virtual ILogger* chainLogger() = 0;
    virtual void notifyChain(const boost::any& info) = 0;

    void addSpropParameterSets(const std::string& value);
    ByteRange process(ByteRange& payload);
    void consume(ByteRange rest);
    void handleInfo(const boost::any& info);

private:
    void accumulateBuffer(const unsigned char* payload, std::size_t size, unsigned& offset);
    void trimBuffer(const unsigned char* payload, std::size_t size, unsigned& offset);
    void error(const std::string& text);
    ByteRange tooShort(const char* text, std::size_t size);

    std::shared_ptr<FU> currentFragment;
    std::shared_ptr<AU> currentAggregation;
    AnnexBOutput output;
    bool outOfSync;
    std::int32_t maxDonDiff;
    bool fragmentInProgress;
    bool overflowLogged;
    std::shared_ptr<LoggerDeamon> logCollapser;
};

} // namespace Utility
} // namespace QRN8
