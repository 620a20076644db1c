// Receiver statistics of one RTP source (RFC 3550), frame time stamps from RTP
// time, and the bytes of RTCP receiver reports and SDES packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional.hpp>
#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"
#include "RtpPacketHeader.h"

namespace QRN8 {
namespace Utility {

// Relative time stamps before the first sender report.
class LANBASE_API RelativeTsGenerator {
public:
    RelativeTsGenerator();
    // Absent for a clock rate of 0; steps back in RTP time (B-frames) count
    // back, and the relative time never falls below 0 ms.
    boost::optional<std::uint64_t> operator()(std::uint32_t rtpTime, std::uint32_t clockRate);

private:
    std::uint64_t accumulated;
    bool running;
    std::uint64_t lastRtpTime;
};

class LANBASE_API RTPReceptionStats {
public:
    RTPReceptionStats();
    virtual void processPacket(const RtpPacketHeader& header);
    // Walks a compound RTCP datagram; the range is consumed. False when a
    // packet's length runs past the data.
    bool processSRPacket(ByteRange& range);
    boost::optional<std::uint64_t> handleRtpTime(std::uint32_t rtpTime);
    void reset();
    void setRtpTimeFrequency(std::uint32_t hz) { clockRate = hz; }

    std::uint32_t ssrc() const { return sourceSsrc; }
    std::uint32_t totalPacketsReceived() const { return packetsReceived; }
    std::uint32_t totalPacketsLost() const { return packetsLost; }
    std::uint32_t highestExtSeqNumReceived() const { return highestExtSeq; }
    std::uint32_t baseExtSeqNumReceived() const { return baseExtSeq; }
    std::uint32_t packetsReceivedSinceReset() const { return receivedSinceReset; }
    std::uint32_t lastResetExtSeqNumberReceived() const { return extSeqAtReset; }
    double jitter() const { return jitterValue; }
    std::uint32_t lastReceivedSR_NTPmsw() const { return srNtpMsw; }
    std::uint32_t lastReceivedSR_NTPlsw() const { return srNtpLsw; }
    boost::posix_time::ptime lastReceivedSR_time() const { return srArrival; }
    bool lastReceivedSR() const { return srSeen; }
    bool getGoodbyeStatus() const { return goodbye; }

private:
    std::uint32_t sourceSsrc;
    bool firstPacketSeen;
    std::uint32_t packetsReceived;
    std::uint32_t packetsLost;
    std::uint32_t highestExtSeq;
    std::uint32_t baseExtSeq;
    std::uint32_t receivedSinceReset;
    std::uint32_t extSeqAtReset;
    double jitterValue;
    std::uint32_t srNtpMsw;
    std::uint32_t srNtpLsw;
    std::uint32_t srRtpTime;
    bool srSeen;
    boost::posix_time::ptime srArrival;
    std::uint32_t clockRate;
    bool goodbye;
    RelativeTsGenerator relativeTs;
};

LANBASE_API void generateReportPrefix(std::vector<std::uint8_t>& out, std::uint32_t ssrc);
LANBASE_API void generateReportBlock(std::vector<std::uint8_t>& out, const RTPReceptionStats& stats);
// The CNAME travels with a one-byte length: longer names are cut to 255 bytes.
LANBASE_API void generateSDES(std::vector<std::uint8_t>& out, const std::string& cname, std::uint32_t ssrc);
// NTP seconds and fraction as milliseconds since 1970, no flags.
LANBASE_API std::uint64_t ntp2OrLanTime(std::uint32_t seconds, std::uint32_t fraction);

} // namespace Utility
} // namespace QRN8
