// The talk-back road: audio bytes cut into packets of one size, an RTP header
// in front of each, and the time stamps of consecutive packets worked out
// from the bytes sent. Plain classes: one sending path each, no locks.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/asio/streambuf.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// The held bytes are the stream buffer's readable bytes; an unfinished packet
// stays held for the next call.
class LANBASE_API PcmPacketizingFilter : public boost::asio::streambuf {
public:
    typedef boost::iterator_range<const char*> Range;

    PcmPacketizingFilter();
    PcmPacketizingFilter(const PcmPacketizingFilter&) = delete;
    PcmPacketizingFilter& operator=(const PcmPacketizingFilter&) = delete;

    void setPacketSize(unsigned int size);
    // Takes what the packet in progress still needs; a whole packet or an empty range.
    Range process(Range& input);
    // Frees the held bytes in front of rest.
    void consume(Range rest);

private:
    std::uint32_t packetSize = 0;
};

class LANBASE_API RTPSendingFilter {
public:
    typedef boost::iterator_range<const char*> Range;
    typedef boost::function<void(std::vector<unsigned char>, const boost::posix_time::time_duration&)> PackHandler;

    RTPSendingFilter();

    RTPSendingFilter& setPackHandler(PackHandler handler);
    RTPSendingFilter& setPayload(unsigned char payloadType);
    RTPSendingFilter& setSSRC(unsigned int ssrc);
    RTPSendingFilter& skipRTPHeader(bool skip);
    // Bytes per sample: the RTP time advances by payload bytes / this (1: G.711).
    RTPSendingFilter& setSampleSize(unsigned int bytes);

    // One packet to the handler; throws boost::bad_function_call without one.
    Range process(Range& input);
    void consume(Range) {}

private:
    PackHandler handler;
    unsigned char sequence[2] = {0, 0};
    unsigned char ssrc[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    unsigned char payload = 0;
    bool skipHeader = false;
    std::uint32_t rtpTime = 0;
    std::uint32_t sampleSize = 1;
};

// Time stamps of consecutive packets from the bytes sent, in microseconds
// from the stream's start; no rounding error adds up over a stream.
class LANBASE_API PCMTimeStampGenerator {
public:
    struct LANBASE_API TimeStamp {
        TimeStamp(std::uint64_t value, std::uint32_t frequency) : microseconds(value), frequency(frequency) {}
        // In RTP clock units, wrapping at 32 bits as RTP time does.
        unsigned int toFrequency() const;
        boost::posix_time::time_duration toRegular() const;

        std::uint64_t microseconds;
        std::uint32_t frequency;
    };

    PCMTimeStampGenerator(unsigned int bitRate, unsigned int frequency);

    TimeStamp get() const;
    TimeStamp inc(unsigned int bytes);
    TimeStamp postInc(unsigned int bytes);
    void reset();

private:
    void advance(unsigned int bytes);
    std::uint64_t current() const;

    static const int PRECISION = 1000000;

    std::uint64_t totalBytes = 0;
    std::uint32_t byteRate;
    std::uint32_t frequency;
};

} // namespace Utility
} // namespace QRN8
