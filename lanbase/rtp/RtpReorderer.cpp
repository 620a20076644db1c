#include "RtpReorderer.h"

#include <stdexcept>

namespace QRN8 {
namespace rtsp {

namespace {

// RFC 1982 serial distance: negative when a lies before b.
int distance(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

} // namespace

RtpReorderer::RtpReorderer(ILogger* logger)
    : LoggerOwner(logger, "rtpReorder"), capacity(20), expectedSequenceNumber(0), initialised(false) {
    QRN8_LOG_DEBUG(this->logger()) << " Initialization";
}

RtpReorderer::~RtpReorderer() = default;

std::vector<RtpReorderer::Datagram> RtpReorderer::process(const Utility::ByteRange& datagram) {
    Utility::ByteRange range = datagram;
    Utility::RtpPacketHeader header;
    try {
        Utility::parseRtpDatagram(range, header);
    } catch (const std::runtime_error& e) {
        QRN8_LOG_WARNING(logger()) << " Dropped RTP packet with result: " << e.what();
        return {};
    }
    std::vector<char> copy(datagram.begin(), datagram.end());
    return process(header.sequenceNumber, copy);
}

std::vector<RtpReorderer::Datagram> RtpReorderer::process(std::uint16_t sequenceNumber,
                                                          const std::vector<char>& datagram) {
    if (!initialised) {
        initialised = true;
        expectedSequenceNumber = sequenceNumber;
    }
    insertPacket(sequenceNumber, std::make_shared<std::vector<char>>(datagram));
    return peekReadySample();
}

void RtpReorderer::insertPacket(std::uint16_t sequenceNumber, Datagram datagram) {
    for (const auto& entry : packets) {
        if (entry.first == sequenceNumber) {
            QRN8_LOG_ERROR(logger()) << " Packet already in buffer, skipping " << sequenceNumber;
            return;
        }
    }
    packets.emplace_back(sequenceNumber, std::move(datagram));
}

std::vector<RtpReorderer::Datagram> RtpReorderer::peekReadySample() {
    std::vector<Datagram> ready;
    while (!packets.empty()) {
        std::size_t oldest = 0;
        for (std::size_t i = 1; i < packets.size(); ++i)
            if (distance(packets[i].first, expectedSequenceNumber) <
                distance(packets[oldest].first, expectedSequenceNumber))
                oldest = i;
        std::uint16_t key = packets[oldest].first;
        int d = distance(key, expectedSequenceNumber);
        if (d < 0) {
            QRN8_LOG_WARNING(logger()) << " Next packet in buffer " << key << " less then expected packet("
                                       << expectedSequenceNumber
                                       << "). Looks like sync is lost. Continue with packet in buffer (" << key << ")";
        } else if (d > 0) {
            if (packets.size() <= capacity)
                break;
            QRN8_LOG_WARNING(logger()) << " Expected packet (" << expectedSequenceNumber
                                       << ") has not been received while biffer is full. Looks like expected packet "
                                          "and sync are lost. Continue with packet in buffer ("
                                       << key << ")";
        }
        // The packet continued with goes out at once: two packets half the
        // number space apart lie before each other, and jumping between them
        // without releasing one would never end.
        ready.push_back(std::move(packets[oldest].second));
        packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(oldest));
        expectedSequenceNumber = static_cast<std::uint16_t>(key + 1);
    }
    return ready;
}

} // namespace rtsp
} // namespace QRN8
