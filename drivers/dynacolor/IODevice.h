// Alarm inputs and relays of a Dynacolor device: the inputs polled once a
// second on the channel's worker, each change reported; relays switched by one
// request each, written by the relay's active state read at Start. A relay
// request is taken only while the channel runs, and goes out once that Start's
// type read has ended.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/shared_ptr.hpp>

#include "DeviceChannels.h"
#include "LoggerHelper.h"
#include "RelayQueue.h"
#include "SimpleAdjuster.h"
#include "StreamSource.h"
#include "dynacolor/SourceSupport.h"

namespace QRN8 {
namespace asio {
struct ConnectionInfo;
} // namespace asio
namespace http {
class ICancellation;
} // namespace http
} // namespace QRN8

namespace Dynacolor {

class Device;

struct IOTiming {
    std::chrono::milliseconds poll{1000};
};

class IODevice : public QRN8::LoggerOwner,
                 public QRN8::Utility::StreamSource<QRN8::GDRV::IIODevice, IODevice, Device>,
                 public QRN8::Utility::SimpleAdjuster {
public:
    IODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned channel, Device* device, IOTiming timing = IOTiming());
    ~IODevice() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void SetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool state) override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // The hooks of the channel template.
    void prepareStart();
    void connect();
    void prepareStop();
    static const char* asyncSourceName() { return "Dynacolor::IODevice"; }

    unsigned rayCount() const { return rayCount_; }
    unsigned relayCount() const { return relayCount_; }
    // The "Output" group reply read into relay types; the number of types taken.
    std::size_t readRelayTypes(const std::vector<char>& body);
    // The entries of one poll reply applied in order.
    void applyPollReply(const std::vector<char>& body);

private:
    QRN8::GDRV::IIODevice* facet() { return this; }
    void initRelayStates();
    void handlePollResult(const boost::system::error_code& error, const std::vector<char>& body);
    void setRayState(unsigned number, bool state);
    void sendPendingRelays();

    struct RelayRequest {
        QRN8::IAsyncActionHandler* handler;
        unsigned relay;
        bool state;
        boost::shared_ptr<QRN8::asio::ConnectionInfo> connection;
    };

    Device* device_;
    IOTiming timing_;
    unsigned rayCount_ = 0;
    unsigned relayCount_ = 0;
    bool outputConfig_ = false;
    bool alarmTypeOne_ = false;
    boost::dynamic_bitset<> inputStates_;
    bool signalLostReported_ = false;
    std::vector<bool> relayTypes_;
    // Worker's (and prepareStart's, before the worker runs): this Start's type read has ended.
    bool relayTypesRead_ = false;
    QRN8::Utility::RelayQueue<RelayRequest> relays_;
    // A relay command sent and not answered: the Stop cuts it (9) rather than wait out its request.
    struct SentRelay {
        QRN8::IAsyncActionHandler* handler;
        QRN8::http::CancellationPtr request;
    };
    std::mutex sentLock_;
    std::vector<std::shared_ptr<SentRelay>> sentRelays_; // under sentLock_
    // Answers the command unless the Stop did; true when this call answered it.
    bool takeSentRelay(const std::shared_ptr<SentRelay>& sent);
    boost::shared_ptr<QRN8::http::ICancellation> pollRequest_;
    boost::shared_ptr<QRN8::http::ICancellation> typesRequest_;
};

} // namespace Dynacolor
