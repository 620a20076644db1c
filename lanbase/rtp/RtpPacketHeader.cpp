#include "RtpPacketHeader.h"

#include <stdexcept>

namespace QRN8 {
namespace Utility {

namespace {

std::uint32_t read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

} // namespace

void parseRtpDatagram(ByteRange& datagram, RtpPacketHeader& header) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(datagram.begin());
    std::size_t size = datagram.size();
    if (size < 12 || p == nullptr)
        throw std::runtime_error("Invalid buffer");
    if ((p[0] >> 6) != 2)
        throw std::runtime_error("Invalid rtp version");
    bool extension = (p[0] & 0x10) != 0;
    std::size_t csrcBytes = 4u * (p[0] & 0x0F);
    std::size_t offset = 12;
    if (size - offset < csrcBytes)
        throw std::runtime_error("Invalid CSRC identifiers length");
    offset += csrcBytes;
    std::uint16_t profile = 0;
    std::size_t extensionBytes = 0;
    if (extension) {
        if (size - offset < 4)
            throw std::runtime_error("Invalid extension length");
        profile = static_cast<std::uint16_t>(p[offset] << 8 | p[offset + 1]);
        extensionBytes = 4u * static_cast<std::size_t>(p[offset + 2] << 8 | p[offset + 3]);
        if (size - offset - 4 < extensionBytes)
            throw std::runtime_error("Invalid extension length");
    }
    header.padding = (p[0] & 0x20) != 0;
    header.marker = (p[1] & 0x80) != 0;
    header.payloadType = p[1] & 0x7F;
    header.sequenceNumber = static_cast<std::uint16_t>(p[2] << 8 | p[3]);
    header.timestamp = read32(p + 4);
    header.ssrc = read32(p + 8);
    if (extension) {
        if (!header.extension)
            header.extension.emplace();
        header.extension->profile = profile;
        const char* body = datagram.begin() + offset + 4;
        header.extension->data.assign(body, body + extensionBytes);
        offset += 4 + extensionBytes;
    } else {
        header.extension = boost::none;
    }
    datagram = ByteRange(datagram.begin() + offset, datagram.end());
}

RtpPacketHeader parseRtpDatagram(ByteRange& datagram) {
    RtpPacketHeader header;
    parseRtpDatagram(datagram, header);
    return header;
}

std::uint64_t rtpTime2OrLanTime(std::int64_t rtpTime, std::uint32_t clockRate) {
    if (clockRate == 0)
        return 0;
    return static_cast<std::uint64_t>(rtpTime * 1000 / static_cast<std::int64_t>(clockRate));
}

} // namespace Utility
} // namespace QRN8
