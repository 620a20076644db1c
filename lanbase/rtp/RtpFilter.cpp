#include "RtpFilter.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "FilterInfo.h"
#include "LoggerHelper.h"
#include "RtpReceptionStats.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {

const char KEY_PAYLOAD_TYPE[] = "RTPFilter:payloadType";
const char KEY_SEQUENCE[] = "RTPFilter:sequence";
constexpr unsigned int COLLAPSE_PERIOD = 500;

} // namespace

RTPFilter::RTPFilter()
    : frameBuffer(MAX_FRAME_BUFFER), lastSequenceNumber(-1), markerFraming(true), dropUntilMarker(false),
      overflowLogged(false), initEmptySsrc(false), receptionStats(nullptr), timeStampGeneration(true), pullPeriod(0),
      lastPullTime(0), previousRelativeTs(0), timeStampInfo_(FilterInfo::SetTimeStamp{}),
      markerInfo_(FilterInfo::SetRTPMarker{}), outOfSyncInfo_(FilterInfo::StreamOutOfSync{}) {}

RTPFilter::~RTPFilter() = default;

ByteRange RTPFilter::ready() const {
    auto data = frameBuffer.data();
    const char* begin = static_cast<const char*>(data.data());
    return ByteRange(begin, begin + data.size());
}

void RTPFilter::collapsed(int level, const char* key, const std::string& text) {
    ILogger* logger = LoggerDetail::admit(chainLogger(), level);
    if (!logger)
        return;
    if (logCollapser(key, COLLAPSE_PERIOD) == 0)
        return;
    QRN8_LOG(logger, level) << "[collapsed " << COLLAPSE_PERIOD << "]" << text;
}

ByteRange RTPFilter::process(ByteRange& datagram) {
    ByteRange whole = datagram;
    datagram = ByteRange(datagram.end(), datagram.end());
    try {
        return doProcess(whole);
    } catch (const std::length_error& e) {
        // A stream that never ends its unit: drop what was gathered and wait for
        // the next marker (or the next datagram without marker framing).
        if (!overflowLogged) {
            overflowLogged = true;
            QRN8_LOG_ERROR(chainLogger())
                << "RTPFilter internal buffer is overflowed. Probably we have bad input stream. The gathered data "
                   "is dropped up to the next frame. Exception message:"
                << e.what();
        }
        frameBuffer.consume(frameBuffer.size());
        dropUntilMarker = markerFraming;
        notifyChain(outOfSyncInfo_);
    } catch (const std::exception& e) {
        QRN8_LOG_INFO(chainLogger()) << "Failed to process RTP packet: " << e.what();
    }
    auto data = frameBuffer.data();
    const char* begin = static_cast<const char*>(data.data());
    return ByteRange(begin, begin);
}

ByteRange RTPFilter::doProcess(const ByteRange& datagram) {
    ByteRange payload = datagram;
    const ByteRange empty(ready().begin(), ready().begin());
    try {
        parseRtpDatagram(payload, header_);
    } catch (const std::runtime_error& e) {
        QRN8_LOG_INFO(chainLogger()) << "Failed to parse RTP header: " << e.what();
        return empty;
    }
    const RtpPacketHeader& h = header_;
    if (expectedPayloadType && *expectedPayloadType != h.payloadType) {
        int level = (expectedSsrc && *expectedSsrc == h.ssrc) ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR;
        if (LoggerDetail::admit(chainLogger(), level)) {
            std::ostringstream text;
            text << "Packet with unknown RTP payload type: " << static_cast<unsigned>(h.payloadType)
                 << " seqnum: " << h.sequenceNumber << " ssrc: " << h.ssrc << " skipped.";
            collapsed(level, KEY_PAYLOAD_TYPE, text.str());
        }
        return empty;
    }
    if (expectedSsrc && *expectedSsrc != h.ssrc) {
        if (*expectedSsrc == 0 && initEmptySsrc) {
            expectedSsrc = h.ssrc;
            QRN8_LOG_INFO(chainLogger()) << "Initializing ssrc from RTP packet to " << std::hex << h.ssrc << " value";
        } else {
            QRN8_LOG_DEBUG(chainLogger()) << "Dropping RTP packet with invalid source. expected source = " << std::hex
                                          << *expectedSsrc << " received = " << h.ssrc;
            return empty;
        }
    }
    if (lastSequenceNumber != -1) {
        std::uint16_t expected = static_cast<std::uint16_t>(lastSequenceNumber + 1);
        if (h.sequenceNumber != expected) {
            if (LoggerDetail::admit(chainLogger(), LOG_LEVEL_WARNING)) {
                std::ostringstream text;
                text << "RTP sequence number mismatch expected: " << expected << ", got: " << h.sequenceNumber;
                collapsed(LOG_LEVEL_WARNING, KEY_SEQUENCE, text.str());
            }
            notifyChain(outOfSyncInfo_);
            frameBuffer.consume(frameBuffer.size());
            if (markerFraming)
                dropUntilMarker = true;
        }
    }
    lastSequenceNumber = h.sequenceNumber;
    if (receptionStats) {
        receptionStats->processPacket(h);
        updateLostPackets(receptionStats->totalPacketsLost());
    }
    if (timeStampGeneration && timeStampGeneratorFn) {
        boost::optional<std::uint64_t> ts = timeStampGeneratorFn(h.timestamp);
        if (ts) {
            std::uint64_t value = *ts;
            if (pullDeviceTimeHandlerFn && isRelativeTimestamp(value)) {
                pullDeviceTime();
                if (deviceTimeReference) {
                    std::uint64_t relative = value;
                    if (previousRelativeTs != 0) {
                        value = deviceTimeReference->load() + (relative - previousRelativeTs);
                        deviceTimeReference->store(value);
                    }
                    previousRelativeTs = relative;
                }
            }
            boost::any_cast<FilterInfo::SetTimeStamp>(&timeStampInfo_)->value = value;
            notifyChain(timeStampInfo_);
        }
    }
    if (h.extension && extensionHandler)
        extensionHandler(*h.extension);
    boost::any_cast<FilterInfo::SetRTPMarker>(&markerInfo_)->value = h.marker;
    notifyChain(markerInfo_);
    try {
        storeBuffer(payload, h, datagram);
    } catch (const std::length_error&) {
        throw;
    } catch (const std::runtime_error& e) {
        QRN8_LOG_INFO(chainLogger()) << "Failed to parse RTP packet: " << e.what();
        return ByteRange(ready().begin(), ready().begin());
    }
    if (h.marker)
        dropUntilMarker = false;
    if (!markerFraming || h.marker)
        return ready();
    return ByteRange(ready().begin(), ready().begin());
}

void RTPFilter::storeBuffer(const ByteRange& payload, const RtpPacketHeader& header, const ByteRange& datagram) {
    if (dropUntilMarker)
        return;
    std::size_t padding = 0;
    if (header.padding && !datagram.empty())
        padding = static_cast<unsigned char>(datagram.back());
    if (padding > payload.size())
        throw std::runtime_error("incorrect memory padding size. Rtp packet is invalid.");
    std::size_t n = payload.size() - padding;
    if (n == 0)
        return;
    auto space = frameBuffer.prepare(n);
    std::memcpy(space.data(), payload.begin(), n);
    frameBuffer.commit(n);
}

void RTPFilter::consume(ByteRange rest) {
    auto data = frameBuffer.data();
    const char* begin = static_cast<const char*>(data.data());
    const char* end = begin + data.size();
    std::size_t used = data.size();
    if (rest.begin() >= begin && rest.begin() <= end)
        used = static_cast<std::size_t>(rest.begin() - begin);
    frameBuffer.consume(used);
}

void RTPFilter::setPullDeviceTimeHandler(PullDeviceTimeHandler handler, std::uint32_t periodMs) {
    deviceTimeReference = std::make_shared<std::atomic<std::uint64_t>>(0);
    pullDeviceTimeHandlerFn = std::move(handler);
    pullPeriod = periodMs;
    pullDeviceTime();
}

void RTPFilter::pullDeviceTime() {
    std::uint64_t now = timeStamp();
    std::uint64_t since = now - lastPullTime;
    if (!(lastPullTime == 0 || since >= (1ull << 32) || since > pullPeriod))
        return;
    lastPullTime = now;
    std::shared_ptr<std::atomic<std::uint64_t>> reference = deviceTimeReference;
    pullDeviceTimeHandlerFn([now, reference](const std::uint64_t& device) {
        if (device == 0 || !reference)
            return;
        std::uint64_t now2 = timeStamp();
        reference->store(device - ((now2 - now) >> 1));
    });
}

} // namespace Utility
} // namespace QRN8
