// The first link of every RTP chain of a media track: checks each datagram,
// drops what does not belong to the stream, tells the chain about gaps,
// markers and frame time stamps, and passes the payloads on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/any.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>

#include "ILogger.h"
#include "LoggerDaemon.h"
#include "RtpPacketHeader.h"
#include "Statistics.h"

namespace QRN8 {
namespace Utility {

class RTPReceptionStats;

class LANBASE_API RTPFilter : public PacketsStatistic, public LoggerDetail::LogCollapserMaker {
public:
    typedef boost::function<boost::optional<std::uint64_t>(std::uint32_t)> TimeStampGenerator;
    typedef boost::function<void(const std::uint64_t&)> DeviceTimeCallback;
    typedef boost::function<void(DeviceTimeCallback)> PullDeviceTimeHandler;
    typedef boost::function<void(const RTPHeaderExtension&)> HeaderExtensionHandler;

    static constexpr std::size_t MAX_FRAME_BUFFER = 26214400;

    RTPFilter();
    virtual ~RTPFilter();

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

    // The datagram is always consumed whole; the result is empty or the bytes
    // ready for the next link.
    ByteRange process(ByteRange& datagram);
    void consume(ByteRange rest);
    void handleInfo(const boost::any&) {}

    void payloadType(std::uint8_t type) { expectedPayloadType = type; }
    void synchronizationSource(std::uint32_t ssrc) { expectedSsrc = ssrc; }
    void setInitEmptySsrc(bool on) { initEmptySsrc = on; }
    void passFurtherOnMarker(bool on) { markerFraming = on; }
    void setReceptionStats(RTPReceptionStats* stats) { receptionStats = stats; }
    RTPReceptionStats* getReceptionStats() const { return receptionStats; }
    void enableTimeStampGeneration(bool on) { timeStampGeneration = on; }
    void setTimeStampGenerator(TimeStampGenerator generator) { timeStampGeneratorFn = std::move(generator); }
    TimeStampGenerator timeStampGenerator() const { return timeStampGeneratorFn; }
    RTPFilter& headerExtensionHandler(HeaderExtensionHandler handler) {
        extensionHandler = std::move(handler);
        return *this;
    }
    void setPullDeviceTimeHandler(PullDeviceTimeHandler handler, std::uint32_t periodMs);

private:
    ByteRange doProcess(const ByteRange& datagram);
    void storeBuffer(const ByteRange& payload, const RtpPacketHeader& header, const ByteRange& datagram);
    void pullDeviceTime();
    ByteRange ready() const;
    void collapsed(int level, const char* key, const std::string& text);

    boost::asio::streambuf frameBuffer;
    std::int32_t lastSequenceNumber;
    bool markerFraming;
    bool dropUntilMarker;
    bool overflowLogged;
    boost::optional<std::uint8_t> expectedPayloadType;
    boost::optional<std::uint32_t> expectedSsrc;
    bool initEmptySsrc;
    RTPReceptionStats* receptionStats;
    HeaderExtensionHandler extensionHandler;
    bool timeStampGeneration;
    TimeStampGenerator timeStampGeneratorFn;
    PullDeviceTimeHandler pullDeviceTimeHandlerFn;
    std::uint32_t pullPeriod;
    std::uint64_t lastPullTime;
    std::shared_ptr<std::atomic<std::uint64_t>> deviceTimeReference;
    std::uint64_t previousRelativeTs;

    // Reused for every packet, so a steady stream allocates nothing.
    RtpPacketHeader header_;
    boost::any timeStampInfo_;
    boost::any markerInfo_;
    boost::any outOfSyncInfo_;
};

} // namespace Utility
} // namespace QRN8
