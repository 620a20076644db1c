// The RTP fixed header (RFC 3550), its parser and the conversion of RTP clock
// ticks to milliseconds.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/optional.hpp>
#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

typedef boost::iterator_range<const char*> ByteRange;

struct RTPHeaderExtension {
    std::uint16_t profile = 0;
    // The extension body, 4 x length bytes, without its 4-byte head.
    std::vector<char> data;
};

struct RtpPacketHeader {
    bool marker = false;
    bool padding = false;
    std::uint16_t sequenceNumber = 0;
    std::uint8_t payloadType = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    boost::optional<RTPHeaderExtension> extension;
};

// Moves datagram's begin to the payload (padding still included). Throws
// std::runtime_error "Invalid buffer", "Invalid rtp version", "Invalid CSRC
// identifiers length" or "Invalid extension length", leaving datagram as it was.
LANBASE_API RtpPacketHeader parseRtpDatagram(ByteRange& datagram);
// The same into a caller's record, so a steady stream allocates nothing.
LANBASE_API void parseRtpDatagram(ByteRange& datagram, RtpPacketHeader& header);

// rtpTime x 1000 / clockRate, truncated toward zero; 0 for a clock rate of 0.
LANBASE_API std::uint64_t rtpTime2OrLanTime(std::int64_t rtpTime, std::uint32_t clockRate);

} // namespace Utility
} // namespace QRN8
