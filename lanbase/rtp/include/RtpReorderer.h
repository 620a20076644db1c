// Puts the RTP datagrams of one track back into sequence order before they
// reach the track's filter chain; at most 20 wait for a missing one.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "LoggerHelper.h"
#include "RtpPacketHeader.h"

namespace QRN8 {
namespace rtsp {

class LANBASE_API RtpReorderer : public LoggerOwner {
public:
    typedef std::shared_ptr<std::vector<char>> Datagram;

    explicit RtpReorderer(ILogger* logger = nullptr);
    ~RtpReorderer() override;

    // The datagrams now due, oldest first; the caller's range is not modified.
    std::vector<Datagram> process(const Utility::ByteRange& datagram);
    std::vector<Datagram> process(std::uint16_t sequenceNumber, const std::vector<char>& datagram);

    std::size_t waiting() const { return packets.size(); }

private:
    void insertPacket(std::uint16_t sequenceNumber, Datagram datagram);
    std::vector<Datagram> peekReadySample();

    std::uint32_t capacity;
    // Few entries: kept unsorted and searched by serial distance.
    std::vector<std::pair<std::uint16_t, Datagram>> packets;
    std::uint16_t expectedSequenceNumber;
    bool initialised;
};

} // namespace rtsp
} // namespace QRN8
