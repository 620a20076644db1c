// The I/O channel of an ONVIF device: relays switched with SetRelayOutputState, relay and input changes heard from
// the device's event source. Every Start puts all relays into one mode ("Bistable", "PT1S", "open").
//
// Threading: SOAP calls run one at a time on the channel's worker between Start and Stop (relay requests wait in
// the relay queue, which Stop answers with 9); notifications, the
// subscription and its end run on the event source's worker. Relay tokens and states sit under the relay mutex
// (RelayStateChanged is reported with it held); the stop flag and the retry timer under the stop mutex. Jobs posted
// to the event source hold a guard that Destroy closes after the unsubscription ran, and the source itself only
// while they use it. What the source delivers
// (input and relay changes, SignalLost) passes the gate of its Start, which Stop closes: nothing of it reaches the
// host once Stop has returned, though the unsubscription runs later on the source's worker. Host threads' Start and
// Stop are serialised by a lock the channel's worker never takes.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "BufferSender.h"
#include "DeviceChannels.h"
#include "RelayQueue.h"
#include "ReportGuard.h"
#include "Worker.h"

class SoapWrapper;
class wsnt__NotificationMessageHolderType;
class tt__ItemList;

namespace OnvifUtil {

class BaseEventSource;
class CallGroup;
class CommonDevice;

class IODevice : public QRN8::GDRV::IIODevice {
public:
    // A tri-state of an input or relay.
    enum State : int { Off = 0, On = 1, Unknown = 2 };

    IODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int channel, CommonDevice* device,
             std::chrono::milliseconds relayRetry = std::chrono::seconds(10));
    ~IODevice() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    unsigned int GetChannelId() override { return m_channel; }
    void Start() override;
    void Stop() override;
    void SetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool state) override;
    // The worker's body of SetRelayStatus.
    virtual void doSetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool state);

    // The event source's slot; public so a source's tests can feed it.
    void parseEvent(const wsnt__NotificationMessageHolderType& message, SoapWrapper& wrapper);

    int rayCount() const { return m_rayCount; }
    int rayStartNumber() const { return m_rayStartNumber; }
    std::vector<int> relayStates() const;
    // True while the input tokens are being fetched: notifications are dropped meanwhile.
    bool tokensPending() const { return m_tokensPending.load() != 0; }

private:
    struct Guard {
        // Recursive: the host may destroy the channel from inside Started, which the subscription reports under it.
        std::recursive_mutex lock;
        bool alive = true;
    };
    struct RelayRequest {
        QRN8::IAsyncActionHandler* handler;
        unsigned int relay;
        bool state;
    };

    // The lock of the host threads' Start and Stop, unless on the channel's worker; shared, so a Destroy from inside
    // a report the call makes leaves it whole.
    std::unique_lock<std::recursive_mutex> hostCall(const std::shared_ptr<std::recursive_mutex>& calls) const;
    // Stop's work under the host lock; a posted unsubscription gives its source (unless on the source's worker) and
    // its end.
    void stopStarted(std::shared_ptr<BaseEventSource>& leaving, std::future<void>& unsubscribed);
    void initializeRelays();
    // The oldest relay request taken while started, on the worker.
    void sendPendingRelay();
    void requestRaysToken();
    void subscribeEvents(BaseEventSource& source, const std::shared_ptr<QRN8::Utility::SinkGate>& deliveries);
    // Ends the subscription on the source (none when it is gone) and posts Stopped.
    void unsubscribeEvents(BaseEventSource* source);
    // Runs the job on the worker with the channel's calls as the thread's group.
    void postCall(std::function<void()> job);
    void joinWorker();
    bool parseStandardDigitalInputEvent(const std::string& topic, const tt__ItemList& source, const tt__ItemList& data,
                                        SoapWrapper& wrapper);
    void parseStandardDigitalOutputEvent(const tt__ItemList& source, const tt__ItemList& data, SoapWrapper& wrapper);
    void storeRay(int index, int reported, bool state);

    CommonDevice* m_device;
    const unsigned int m_channel;
    QRN8::GDRV::IIODeviceHandler* m_handler;
    int m_rayCount = 0;
    int m_rayStartNumber = 0;
    const std::chrono::milliseconds m_relayRetry;
    // Before the retry timer, which lives on its context.
    QRN8::Utility::Worker m_worker;
    // The calls of the worker's jobs, which Stop cuts.
    std::shared_ptr<CallGroup> m_calls;
    // The calls of the jobs posted to the event source (an unsubscription's), which only the destructor cuts.
    std::shared_ptr<CallGroup> m_sourceCalls;
    bool m_started = false;
    std::vector<std::string> m_relayTokens;
    mutable std::mutex m_relayMutex;
    std::vector<int> m_relayStates;
    boost::recursive_mutex m_stopMutex;
    boost::asio::steady_timer m_retryTimer;
    bool m_stopped = true;
    boost::signals2::connection m_notificationConnection;
    boost::signals2::connection m_errorConnection;
    std::vector<std::string> m_rayTokens;
    std::vector<int> m_rayStates;
    std::atomic<int> m_tokensPending{0};
    // Relay requests taken between Start and Stop; a stopped channel takes none.
    QRN8::Utility::RelayQueue<RelayRequest> m_relays;

    std::mutex m_sourceMutex;
    std::shared_ptr<BaseEventSource> m_source;             // the one subscribed to, until its unsubscription is posted
    std::shared_ptr<BaseEventSource> m_unsubscribing;      // where the last unsubscription went
    std::shared_ptr<QRN8::Utility::SinkGate> m_deliveries; // the last Start's
    std::shared_ptr<Guard> m_guard = std::make_shared<Guard>();
    const std::shared_ptr<std::recursive_mutex> m_hostCalls = std::make_shared<std::recursive_mutex>();
    // Its posted Stopped reaches the host only while the channel lives: Destroy may follow Stop at once.
    QRN8::Utility::ReportGuard reports_;
};

} // namespace OnvifUtil
