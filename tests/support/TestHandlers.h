// Host-side handlers for driver base class tests: they record every report and
// let a test wait for one without sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DriverInterfaces.h"
#include "EventlessHandler.h"
#include "StorageContracts.h"

namespace DriverTest {

struct Report {
    std::string what;
    QRN8::IContract* source;
    long code;
    std::thread::id thread;
};

class ReportLog {
public:
    // Notified under the lock: a waiter that sees the report may end the test
    // and destroy this log at once, so nothing may touch it after the unlock.
    void add(const std::string& what, QRN8::IContract* source, long code = 0) {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.push_back({what, source, code, std::this_thread::get_id()});
        changed_.notify_all();
    }
    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Report& r : reports())
            result.push_back(r.what);
        return result;
    }
    size_t count(const std::string& what) const {
        size_t n = 0;
        for (const Report& r : reports())
            n += r.what == what;
        return n;
    }
    // Waits until at least n reports named what arrived; false on time-out.
    bool waitFor(const std::string& what, size_t n = 1, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] {
            size_t seen = 0;
            for (const Report& r : reports_)
                seen += r.what == what;
            return seen >= n;
        });
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.clear();
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

template <class Interface> class ContractOf : public Interface {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return QRN8::answerContracts<QRN8::ContractsAs<Interface, Interface, QRN8::IContract>>(this, name);
    }
};

class ActionHandler : public ContractOf<QRN8::IAsyncActionHandler>, public ReportLog {
public:
    void Finished(QRN8::IContract* source, long code) override { add("Finished", source, code); }
};

class EventHandler : public ContractOf<QRN8::IEventHandler>, public ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
};

class DeviceHandler : public ContractOf<QRN8::GDRV::IDeviceHandler>, public ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Connected(QRN8::IContract* source) override { add("Connected", source); }
    void StateChanged(QRN8::IContract* source, int state) override { add("StateChanged", source, state); }
    void Disconnected(QRN8::IContract* source) override { add("Disconnected", source); }
};

template <class Interface> class ChannelHandlerOf : public ContractOf<Interface>, public ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Started(QRN8::IContract* source) override { add("Started", source); }
    void Stopped(QRN8::IContract* source) override { add("Stopped", source); }
    void SignalLost(QRN8::IContract* source, long code) override { add("SignalLost", source, code); }
};

using ChannelHandler = ChannelHandlerOf<QRN8::GDRV::IAsyncDeviceChannelHandler>;

// Logs "Frame" for every frame heard; the buffer stays the channel's.
// Counts the frames; each is the handler's, destroyed at once.
class VideoFrameHandler : public ChannelHandlerOf<QRN8::GDRV::IVideoSourceHandler> {
public:
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        add("Frame", source);
        if (buffer)
            buffer->Destroy();
    }
};

class AudioDestinationHandler : public ContractOf<QRN8::GDRV::IAudioDestinationHandler>, public ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void CallStarted(QRN8::IContract* source) override { add("CallStarted", source); }
    void CallEnded(QRN8::IContract* source) override { add("CallEnded", source); }
};

// A playback's host without events: a derived handler takes the frames; torndown tells the end of the session.
class PlaybackHandler : public QRN8::Utility::EventlessHandler<ContractOf<QRN8::GDRV::IRecordingPlaybackHandler>> {
public:
    void EndOfStream(long) override {}
    void Torndown() override { torndown = true; }
    std::atomic<bool> torndown{false};
};

class IODeviceHandler : public ChannelHandlerOf<QRN8::GDRV::IIODeviceHandler> {
public:
    void RayStateChanged(QRN8::IContract* source, unsigned int ray, bool state) override {
        add("Ray" + std::to_string(ray) + (state ? "=1" : "=0"), source, ray);
    }
};

} // namespace DriverTest
