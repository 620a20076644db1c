// The I/O channel of a recorder: its alarm inputs reported as input states, its
// alarm outputs switched as relays. Inputs arrive as SDK alarm messages through
// the SDK holder; the recorder reports only activity, so an input falls back to
// inactive 3 to 6 seconds after its last report.
//
// Threading: Start, Stop, SetRelayStatus and Destroy come from host threads; a
// relay asked for while stopped, or not yet sent when Stop comes, is answered 9
// on the caller's thread. The start, stop and relay jobs, the release timer and every report to the handler
// run on the channel's worker. onAlarmInput and onSignalLost come on the SDK's
// message thread under the holder's lock: they change the states under the
// channel's lock and post the reports, so no host call runs under the holder's
// lock (a host lock held around Stop would deadlock against it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceChannels.h"
#include "RelayQueue.h"
#include "ReportGuard.h"
#include "Worker.h"
#include "hikvisionnvr/SdkHolder.h"

namespace HikvisionNvr {

class Device;

class IODevice : public QRN8::GDRV::IIODevice, public ISensorInfoConsumer {
public:
    // Milliseconds since 1970, as QRN8::Utility::timeStamp gives them.
    using Clock = std::function<std::uint64_t()>;

    // The release period (3 s) and the clock are injectable for tests.
    IODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int index, Device* device,
             std::chrono::milliseconds releasePeriod = std::chrono::seconds(3), Clock clock = Clock());
    ~IODevice() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override { delete this; }
    unsigned int GetChannelId() override { return index_; }
    void Start() override;
    void Stop() override;
    void SetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool on) override;

    void onAlarmInput(unsigned int input, bool active) override;
    void onSignalLost() override;

    unsigned int inputCount() const { return inputCount_; }
    unsigned int relayCount() const { return relayCount_; }

private:
    class InputReleaseTimer;

    void startJob();
    void stopAlarmChannel();
    struct RelayRequest {
        QRN8::IAsyncActionHandler* handler;
        unsigned int relay;
        bool on;
    };
    // On the worker: switches the relays asked for since the last run.
    void sendPendingRelays();
    void refusePendingRelays();
    // Stores the state and posts what must be reported; the caller recorded an active report before.
    void storeInput(unsigned int input, bool active);
    void releaseExpired(const std::vector<unsigned int>& inputs);
    void post(std::function<void()> job);
    QRN8::IContract* source() { return static_cast<QRN8::GDRV::IIODevice*>(this); }

    Device* device_;
    QRN8::GDRV::IIODeviceHandler* handler_;
    unsigned int index_;
    unsigned int inputCount_ = 0;
    unsigned int relayCount_ = 0;
    std::chrono::milliseconds releasePeriod_;
    Clock clock_;
    QRN8::Utility::Worker worker_;
    std::atomic<bool> stopped_{true};

    // The input states, the refresh flag and the release timer.
    std::mutex stateLock_;
    std::vector<bool> states_;
    bool refresh_ = false;
    std::shared_ptr<InputReleaseTimer> releaseTimer_;
    // The relays asked for while started and not yet sent; a stopped channel takes none.
    QRN8::Utility::RelayQueue<RelayRequest> relays_;
    // Touched on the worker only.
    long alarmHandle_ = -1;
    long registeredLogin_ = -1;
    // Its posted Stopped reaches the host only while the channel lives: Destroy may follow Stop at once.
    QRN8::Utility::ReportGuard reports_;
};

} // namespace HikvisionNvr
