#include "PcmPacketizingFilter.h"

#include <algorithm>
#include <cstring>

#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

PcmPacketizingFilter::PcmPacketizingFilter() = default;

void PcmPacketizingFilter::setPacketSize(unsigned int size) {
    packetSize = size;
}

PcmPacketizingFilter::Range PcmPacketizingFilter::process(Range& input) {
    const std::uint32_t held = static_cast<std::uint32_t>(size());
    // Unsigned on purpose: with more held than one packet (a lowered size)
    // the room wraps and the whole input is taken.
    const std::uint32_t room = packetSize - held;
    const std::size_t n = std::min<std::size_t>(input.size(), room);
    if (n != 0) {
        auto space = prepare(n);
        std::memcpy(space.data(), input.begin(), n);
        commit(n);
        input = Range(input.begin() + n, input.end());
    }
    const char* first = static_cast<const char*>(data().data());
    if (packetSize != 0 && size() >= packetSize)
        return Range(first, first + packetSize);
    return Range(first, first);
}

void PcmPacketizingFilter::consume(Range rest) {
    const char* first = static_cast<const char*>(data().data());
    if (rest.begin() < first)
        return;
    boost::asio::streambuf::consume(std::min<std::size_t>(size(), static_cast<std::size_t>(rest.begin() - first)));
}

RTPSendingFilter::RTPSendingFilter() = default;

RTPSendingFilter& RTPSendingFilter::setPackHandler(PackHandler h) {
    handler = std::move(h);
    return *this;
}
RTPSendingFilter& RTPSendingFilter::setPayload(unsigned char type) {
    payload = type;
    return *this;
}
RTPSendingFilter& RTPSendingFilter::setSSRC(unsigned int value) {
    for (int i = 0; i < 4; ++i)
        ssrc[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    return *this;
}
RTPSendingFilter& RTPSendingFilter::skipRTPHeader(bool skip) {
    skipHeader = skip;
    return *this;
}
RTPSendingFilter& RTPSendingFilter::setSampleSize(unsigned int bytes) {
    sampleSize = bytes == 0 ? 1 : bytes;
    return *this;
}

RTPSendingFilter::Range RTPSendingFilter::process(Range& input) {
    std::vector<unsigned char> packet;
    if (skipHeader) {
        packet.assign(input.begin(), input.end());
    } else {
        packet.reserve(12 + input.size());
        const unsigned char header[12] = {0x80,
                                          payload,
                                          sequence[0],
                                          sequence[1],
                                          static_cast<unsigned char>(rtpTime >> 24),
                                          static_cast<unsigned char>(rtpTime >> 16),
                                          static_cast<unsigned char>(rtpTime >> 8),
                                          static_cast<unsigned char>(rtpTime),
                                          ssrc[0],
                                          ssrc[1],
                                          ssrc[2],
                                          ssrc[3]};
        packet.insert(packet.end(), header, header + 12);
        packet.insert(packet.end(), input.begin(), input.end());
        const std::uint16_t next = static_cast<std::uint16_t>(((sequence[0] << 8) | sequence[1]) + 1);
        sequence[0] = static_cast<unsigned char>(next >> 8);
        sequence[1] = static_cast<unsigned char>(next);
        rtpTime += static_cast<std::uint32_t>(input.size() / sampleSize);
    }
    handler(std::move(packet), timeDuration());
    input = Range(input.end(), input.end());
    return input;
}

PCMTimeStampGenerator::PCMTimeStampGenerator(unsigned int bitRate, unsigned int freq)
    : byteRate(bitRate / 8), frequency(freq) {}

std::uint64_t PCMTimeStampGenerator::current() const {
    return byteRate == 0 ? 0 : totalBytes * PRECISION / byteRate;
}

void PCMTimeStampGenerator::advance(unsigned int bytes) {
    if (byteRate != 0)
        totalBytes += bytes;
}

PCMTimeStampGenerator::TimeStamp PCMTimeStampGenerator::get() const {
    return TimeStamp(current(), frequency);
}

PCMTimeStampGenerator::TimeStamp PCMTimeStampGenerator::inc(unsigned int bytes) {
    advance(bytes);
    return get();
}

PCMTimeStampGenerator::TimeStamp PCMTimeStampGenerator::postInc(unsigned int bytes) {
    const TimeStamp before = get();
    advance(bytes);
    return before;
}

void PCMTimeStampGenerator::reset() {
    totalBytes = 0;
}

unsigned int PCMTimeStampGenerator::TimeStamp::toFrequency() const {
    return static_cast<unsigned int>(microseconds * frequency / PRECISION);
}

boost::posix_time::time_duration PCMTimeStampGenerator::TimeStamp::toRegular() const {
    return boost::posix_time::microseconds(static_cast<std::int64_t>(microseconds));
}

} // namespace Utility
} // namespace QRN8
