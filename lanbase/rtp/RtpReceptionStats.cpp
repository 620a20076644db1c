#include "RtpReceptionStats.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {

constexpr std::uint32_t NTP_UNIX_OFFSET = 2208988800u;

std::uint32_t readU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

RelativeTsGenerator::RelativeTsGenerator() : accumulated(TIMESTAMP_RELATIVE_FLAG), running(false), lastRtpTime(0) {}

boost::optional<std::uint64_t> RelativeTsGenerator::operator()(std::uint32_t rtpTime, std::uint32_t clockRate) {
    if (clockRate == 0)
        return boost::none;
    if (running) {
        // A signed step: a B-frame's earlier time goes back, not 13 hours on.
        std::int32_t delta = static_cast<std::int32_t>(rtpTime - static_cast<std::uint32_t>(lastRtpTime));
        std::int64_t step = static_cast<std::int64_t>(delta) * 1000 / static_cast<std::int64_t>(clockRate);
        std::int64_t ms = static_cast<std::int64_t>(accumulated & TIMESTAMP_MILLISECONDS_MASK) + step;
        if (ms < 0)
            ms = 0;
        accumulated = TIMESTAMP_RELATIVE_FLAG | (static_cast<std::uint64_t>(ms) & TIMESTAMP_MILLISECONDS_MASK);
    }
    lastRtpTime = rtpTime;
    running = true;
    return accumulated;
}

RTPReceptionStats::RTPReceptionStats()
    : sourceSsrc(0), firstPacketSeen(false), packetsReceived(0), packetsLost(0), highestExtSeq(0), baseExtSeq(0),
      receivedSinceReset(0), extSeqAtReset(0), jitterValue(0.0), srNtpMsw(0), srNtpLsw(0), srRtpTime(0), srSeen(false),
      srArrival(boost::posix_time::not_a_date_time), clockRate(0), goodbye(false) {}

void RTPReceptionStats::processPacket(const RtpPacketHeader& header) {
    std::uint32_t number = header.sequenceNumber;
    if (!firstPacketSeen) {
        baseExtSeq = number - 1;
        highestExtSeq = number;
        extSeqAtReset = baseExtSeq;
        firstPacketSeen = true;
    }
    ++packetsReceived;
    ++receivedSinceReset;
    int d = static_cast<int>(number) - static_cast<int>(highestExtSeq & 0xFFFF);
    if ((d > 0 && d < 32768) || d < -32768) {
        std::uint32_t candidate = (highestExtSeq & 0xFFFF0000u) + (d < -32768 ? 65536u : 0u) + number;
        if (candidate > highestExtSeq) {
            packetsLost += candidate - highestExtSeq - 1;
            highestExtSeq = candidate;
        }
    }
    sourceSsrc = header.ssrc;
}

bool RTPReceptionStats::processSRPacket(ByteRange& range) {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(range.begin());
    std::size_t size = range.size();
    range = ByteRange(range.end(), range.end());
    if (size == 0)
        return true;
    std::size_t pos = 0;
    while (size - pos >= 4) {
        const unsigned char* p = base + pos;
        unsigned count = p[0] & 0x1F;
        unsigned type = p[1];
        std::size_t words = static_cast<std::size_t>(p[2] << 8 | p[3]);
        // A packet counts only when all of its 4 x (L + 1) bytes are there.
        std::size_t length = 4 * (words + 1);
        if (size - pos < length)
            return false;
        const unsigned char* body = p + 4;
        std::size_t bodySize = length - 4;
        if (type == 200) {
            if (bodySize < 16)
                return false;
            sourceSsrc = readU32(body);
            srNtpMsw = readU32(body + 4);
            srNtpLsw = readU32(body + 8);
            srRtpTime = readU32(body + 12);
            srSeen = true;
            srArrival = boost::posix_time::microsec_clock::universal_time();
        } else if (type == 203) {
            // A BYE ends the stream when it names our source, or before any data.
            bool named = !firstPacketSeen && !srSeen;
            for (unsigned i = 0; i < count && 4 * (i + 1) <= bodySize; ++i)
                if (readU32(body + 4 * i) == sourceSsrc)
                    named = true;
            if (named)
                goodbye = true;
        }
        pos += length;
        if (pos == size)
            return true;
    }
    return false;
}

boost::optional<std::uint64_t> RTPReceptionStats::handleRtpTime(std::uint32_t rtpTime) {
    if (!srSeen)
        return relativeTs(rtpTime, clockRate);
    std::uint64_t wall = ntp2OrLanTime(srNtpMsw, srNtpLsw);
    // Signed 32-bit: times on either side of the clock wrap stay near the report.
    std::int32_t delta = static_cast<std::int32_t>(rtpTime - srRtpTime);
    return wall + rtpTime2OrLanTime(delta, clockRate);
}

void RTPReceptionStats::reset() {
    extSeqAtReset = highestExtSeq;
    receivedSinceReset = 0;
}

void generateReportPrefix(std::vector<std::uint8_t>& out, std::uint32_t ssrc) {
    out.push_back(0x81);
    out.push_back(201);
    out.push_back(0x00);
    out.push_back(0x07);
    put32(out, ssrc);
}

void generateReportBlock(std::vector<std::uint8_t>& out, const RTPReceptionStats& stats) {
    put32(out, stats.ssrc());
    std::int64_t interval =
        static_cast<std::int64_t>(stats.highestExtSeqNumReceived()) - stats.lastResetExtSeqNumberReceived();
    std::int64_t lostInInterval = interval - stats.packetsReceivedSinceReset();
    std::uint8_t fraction = 0;
    if (interval > 0 && lostInInterval > 0)
        fraction = static_cast<std::uint8_t>((lostInInterval * 256) / interval);
    out.push_back(fraction);
    std::int64_t lost = static_cast<std::int64_t>(stats.highestExtSeqNumReceived()) - stats.baseExtSeqNumReceived() -
                        stats.totalPacketsReceived();
    std::int32_t cumulative = static_cast<std::int32_t>(lost);
    if (cumulative > 0x7FFFFF)
        cumulative = 0x7FFFFF;
    if (cumulative < -0x800000)
        cumulative = -0x800000;
    std::uint32_t c = static_cast<std::uint32_t>(cumulative);
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
    put32(out, stats.highestExtSeqNumReceived());
    put32(out, static_cast<std::uint32_t>(stats.jitter()));
    put32(out, (stats.lastReceivedSR_NTPmsw() & 0xFFFF) << 16 | stats.lastReceivedSR_NTPlsw() >> 16);
    std::uint32_t dlsr = 0;
    if (stats.lastReceivedSR() && !stats.lastReceivedSR_time().is_not_a_date_time()) {
        std::int64_t micros =
            (boost::posix_time::microsec_clock::universal_time() - stats.lastReceivedSR_time()).total_microseconds();
        dlsr = static_cast<std::uint32_t>(micros * 65536 / 1000000);
    }
    put32(out, dlsr);
}

void generateSDES(std::vector<std::uint8_t>& out, const std::string& cname, std::uint32_t ssrc) {
    std::size_t n = std::min<std::size_t>(cname.size(), 255);
    out.push_back(0x81);
    out.push_back(202);
    std::size_t words = (n + 10) / 4;
    out.push_back(static_cast<std::uint8_t>(words >> 8));
    out.push_back(static_cast<std::uint8_t>(words));
    put32(out, ssrc);
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), cname.begin(), cname.begin() + static_cast<std::ptrdiff_t>(n));
    out.push_back(0);
    while (out.size() % 4 != 0)
        out.push_back(0);
}

std::uint64_t ntp2OrLanTime(std::uint32_t seconds, std::uint32_t fraction) {
    std::uint32_t unixSeconds = seconds - NTP_UNIX_OFFSET;
    return static_cast<std::uint64_t>(unixSeconds) * 1000 + (static_cast<std::uint64_t>(fraction) * 1000 >> 32);
}

} // namespace Utility
} // namespace QRN8
