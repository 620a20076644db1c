// The audio back channel every driver builds on: the host calls, pushes audio frames and hangs up; the driver
// plays the frames on the device's loudspeaker.
//
// Deriving from AudioDestinationBase<Device> (Device: the driver's device class, a QRN8::LoggerOwner that outlives
// its channels):
// - The base owns the contract the host sees (IAudioDestination with Call, HangUp, PushAudioFrame), the adjuster
//   (SimpleAdjuster, answered for IAsyncAdjuster), the channel logger "ad <index>" under the device's logger, the
//   idle/in-call state, a private I/O context with one worker thread, and a send watchdog.
// - The driver implements four hooks. All of them run on the worker, one at a time, in posting order, so the
//   driver's own members need no lock:
//     applySettings()        after ApplySettings: take one batch (params().takeBatch(...)), apply it, answer the
//                            batch's handler with Finished exactly once. Nothing queued: do nothing.
//     call()                 after Call: set up the session; report CallStarted to handler() once it is up.
//     teardownSession()      after every hang-up (host HangUp, processHangUp from a failure, watchdog, Destroy):
//                            release the call's resources and end the session; report CallEnded when it has ended.
//     pushAudioFrame(frame)  one frame of a call; the frame is destroyed when the last copy of the pointer goes.
// - Helpers for the driver: processHangUp() ends a call from any thread (no-op when idle) and posts
//   teardownSession(); armWatchdog() when a packet goes to the network, cancelWatchdog() when its write completed:
//   a write that does not complete within the watchdog time (10 s) hangs the call up; context() is the worker's
//   I/O context for the driver's sockets and timers; post() queues more work on it.
// - The driver's destructor must begin with joinThread(): the worker may still run a hook that touches members of
//   the derived class. Destroy() already hangs up and joins before it deletes, so a Destroy during a call ends the
//   call first; a session must therefore end within a bounded time once teardownSession() ran. Joined from a host
//   thread, every queued applySettings() has run; a Destroy on the worker runs none of them, and the base answers
//   their batches 9.
//
// Threading: Call, HangUp, PushAudioFrame, SetValue, ApplySettings and Destroy come from host threads and only post
// to the worker; the idle flag is the one state both sides change, by compare-and-swap.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "Contract.h"
#include "DeviceChannels.h"
#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "MultimediaFrames.h"
#include "SimpleAdjuster.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

// Answer to a frame pushed while no call is up (also reported through Failed).
const long ERR_AUDIO_DESTINATION_IDLE = 1792;

// "ad <index>": the channel's name in its logger's prefix chain.
LANBASE_API std::string formatAudioDestinationName(unsigned int index);

// The device-independent part of the back channel: the Worker with its thread and I/O context, the idle flag, the
// sent-frame counter and the send watchdog.
class LANBASE_API AudioDestinationWorker {
public:
    // teardown is posted by every hang-up that found a call up. Throws boost::thread_resource_error when the
    // worker cannot start.
    AudioDestinationWorker(ILogger* logger, std::function<void()> teardown);
    // Joins when joinThread did not.
    ~AudioDestinationWorker();
    AudioDestinationWorker(const AudioDestinationWorker&) = delete;
    AudioDestinationWorker& operator=(const AudioDestinationWorker&) = delete;

    boost::asio::io_context& context();
    void post(std::function<void()> job);
    bool onWorker() const;

    // Idle to in call: resets the sent counter, logs " Call" and posts job; false (nothing done) when in a call.
    bool call(std::function<void()> job);
    bool idle() const { return idle_.load() == 1; }
    // The frame's number in the call; logs " sending frame <n>" for the 1st, 1001st, 2001st ...
    std::uint32_t countFrame();
    std::uint32_t sent() const { return sent_.load(); }
    // In call to idle: cancels the watchdog, logs " HangUp, sent: <n>" and posts the teardown; false when idle.
    bool processHangUp();

    void armWatchdog();
    void cancelWatchdog();
    void setWatchdogTimeout(std::chrono::milliseconds timeout);

    // Lets the worker run out of queued work and joins it. On the worker itself the join goes to the process-wide
    // reaper and the run loop ends after the running job. Again: nothing.
    void joinThread();

private:
    struct Core;

    ILogger* logger_;
    std::shared_ptr<Core> core_;
    std::atomic<std::int32_t> idle_{1};
    std::atomic<std::uint32_t> sent_{0};
};

template <class Device>
class AudioDestinationBase : public GDRV::IAudioDestination, public SimpleAdjuster, public LoggerOwner {
public:
    AudioDestinationBase(GDRV::IAudioDestinationHandler* handler, unsigned int index, Device* device)
        : LoggerOwner(static_cast<LoggerOwner*>(device), formatAudioDestinationName(index)), device_(device),
          handler_(handler), index_(index), worker_(logger(), [this] { this->teardownSession(); }) {}
    // A Destroy on the worker itself cannot join it, and the apply steps still queued never run: their batches
    // are answered 9 here, as the host frees their handlers once the channel is gone.
    ~AudioDestinationBase() override {
        worker_.joinThread();
        params().takeAll(source());
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<IAsyncAdjuster,
                               ContractsAs<GDRV::IAudioDestination, IContract, GDRV::IAudioDestination>>(this,
                                                                                                         typeName);
    }

    // A call still up is hung up first; the worker is joined before the channel goes.
    void Destroy() override {
        processHangUp();
        joinThread();
        delete this;
    }
    unsigned int GetChannelId() override { return index_; }

    void Call() override {
        worker_.call([this] { this->call(); });
    }
    void HangUp() override { processHangUp(); }
    // Takes the frame in every case: 0 when queued, ERR_AUDIO_DESTINATION_IDLE (and Failed) without a call.
    long PushAudioFrame(MFF::IAudioBuffer* frame) override {
        boost::shared_ptr<MFF::IAudioBuffer> owned(frame, CheckedDestroy<MFF::IAudioBuffer>());
        if (worker_.idle()) {
            if (handler_)
                handler_->Failed(static_cast<GDRV::IAudioDestination*>(this), ERR_AUDIO_DESTINATION_IDLE);
            return ERR_AUDIO_DESTINATION_IDLE;
        }
        worker_.countFrame();
        worker_.post([this, owned] { this->pushAudioFrame(owned); });
        return 0;
    }

    void ApplySettings(IAsyncActionHandler* handler) override {
        SimpleAdjuster::ApplySettings(handler);
        worker_.post([this] { this->applySettings(); });
    }

    virtual void applySettings() = 0;
    virtual void call() = 0;
    virtual void teardownSession() = 0;
    virtual void pushAudioFrame(boost::shared_ptr<MFF::IAudioBuffer> frame) = 0;

    Device* device() const { return device_; }
    unsigned int channelIndex() const { return index_; }
    GDRV::IAudioDestinationHandler* handler() const { return handler_; }
    IContract* source() { return static_cast<GDRV::IAudioDestination*>(this); }
    bool idle() const { return worker_.idle(); }
    std::uint32_t sent() const { return worker_.sent(); }

protected:
    void processHangUp() { worker_.processHangUp(); }
    void joinThread() { worker_.joinThread(); }
    void armWatchdog() { worker_.armWatchdog(); }
    void cancelWatchdog() { worker_.cancelWatchdog(); }
    boost::asio::io_context& context() { return worker_.context(); }
    void post(std::function<void()> job) { worker_.post(std::move(job)); }
    AudioDestinationWorker& worker() { return worker_; }

private:
    Device* device_;
    GDRV::IAudioDestinationHandler* handler_;
    unsigned int index_;
    AudioDestinationWorker worker_;
};

} // namespace Utility
} // namespace QRN8
