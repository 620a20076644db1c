// What the event-source tests share: the module log they read, a device of the fake that is connected, and the
// request log of the fake by operation.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <future>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/thread/thread.hpp>

#include "RecordingLogger.h"
#include "TestHandlers.h"
#include "onvif/BaseEventSource.h"
#include "onvif/ModuleSettings.h"
#include "onvif/generic/Device.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "soapH.h"

namespace EventTest {

// Notifies every waiter on each line.
class WaitingLogger : public OrlanTest::RecordingLogger {
public:
    using RecordingLogger::Log;
    // The line is recorded before changed_ is signalled, so a woken waiter already finds it in the
    // count. Taking lock_ for the signal closes the gap in waitFor() between testing the count and
    // going to sleep; without it a line logged in that gap would wake nobody.
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override {
        RecordingLogger::Log(level, file, line, function, text);
        std::lock_guard<std::mutex> guard(lock_);
        changed_.notify_all();
    }
    // Tests the count before it sleeps, so a number already reached returns at once. Gives false
    // when the limit passes with fewer than n matches.
    bool waitFor(const std::string& fragment, std::size_t n = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return count(fragment) >= n; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

// The module logger for the test's life.
struct ModuleLog {
    ModuleLog() { OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr); }
    // Runs before the log member is destroyed, so the module settings never keep a pointer to a
    // dead logger. ConnectedDevice reads that pointer when it is made, so a ModuleLog has to be
    // declared ahead of it.
    ~ModuleLog() { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    WaitingLogger log;
};

inline std::vector<std::string> operations(const OnvifFake::FakeDevice& fake) {
    std::vector<std::string> out;
    for (const auto& r : fake.requests())
        out.push_back(r.operation);
    return out;
}

// Compares whole names: a request recorded as "media2/GetStreamUri" is not counted under
// "GetStreamUri".
inline std::size_t countOf(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    const auto ops = operations(fake);
    return static_cast<std::size_t>(std::count(ops.begin(), ops.end(), operation));
}

// A generic device of one video source with the event parameters, connected to the fake before it is handed out.
class ConnectedDevice {
public:
    // connect false: the device is made but never connected.
    explicit ConnectedDevice(const OnvifFake::FakeDevice& fake, const std::string& transport = "udp",
                             bool connect = true) {
        QRN8::GDRV::DeviceInfo type;
        type.models.push_back({"Orlan", "FC-E", {"1.0"}, false});
        QRN8::GDRV::VideoSourceRef source;
        // The same name as the profile token in eventWorld().
        source.streamings = {"main"};
        type.videoSources.push_back(source);
        type.properties["eventSource"] = QRN8::GDRV::PropertyIntRange();
        type.properties["reNewMode"] = QRN8::GDRV::PropertyBool();
        type.properties["overrideServiceAddress"] = QRN8::GDRV::PropertyBool();
        QRN8::GDRV::PropertyStringEnum protocol;
        protocol.values = {"udp", "tcp"};
        // The transport is chosen through the property's default, so a test needs no settings call
        // to get "tcp".
        protocol.defaultValue = transport;
        type.properties["metadataTransportProtocol"] = protocol;
        driver_.devices.push_back(type);
        // Refers to the element stored in driver_, not to the local type: the device is handed
        // pointers to it and to its model name, which have to outlive this constructor. Adding
        // another entry to driver_.devices later could move them.
        const auto& t = driver_.devices.front();
        device_.reset(new OnvifUtil::Generic::Device(&handler_, &t, t.models[0].name.c_str(), "1.0", &driver_,
                                                     OnvifUtil::ModuleSettings::instance().logger()));
        if (!connect)
            return;
        device_->Connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        // Stays false when the wait fails, so a test should check connected() before it relies on
        // the device.
        connected_ = handler_.waitFor("Connected");
    }
    ~ConnectedDevice() {
        if (connected_)
            device_->Disconnect();
        // Empty after drop(). Otherwise release() gives up ownership first, so that Destroy() ends
        // the device and the unique_ptr does not delete it as well.
        if (device_)
            device_.release()->Destroy();
    }
    // Destroys the device as a host that lets go of it does: without a Disconnect.
    void drop() {
        // Keeps the destructor from calling Disconnect() through the pointer that the next line
        // empties.
        connected_ = false;
        device_.release()->Destroy();
    }
    bool connected() const { return connected_; }
    OnvifUtil::Generic::Device& operator*() { return *device_; }
    OnvifUtil::Generic::Device* operator->() { return device_.get(); }
    OnvifUtil::Generic::Device* get() { return device_.get(); }

private:
    QRN8::GDRV::DriverInfo driver_;
    DriverTest::DeviceHandler handler_;
    std::unique_ptr<OnvifUtil::Generic::Device> device_;
    bool connected_ = false;
};

// A consumer as the contract has it: connects and starts on the worker, stops and disconnects there.
class Consumer {
public:
    explicit Consumer(std::shared_ptr<OnvifUtil::BaseEventSource> source) : source_(std::move(source)) {}
    // The slots capture this, so they have to be disconnected before the members they write to go
    // away.
    ~Consumer() { unsubscribe(); }
    void subscribe() {
        onWorker([this] {
            worker_ = boost::this_thread::get_id();
            // Both slots are connected before start() and in the same job, so nothing raised by
            // the start is missed.
            notification_ =
                source_->notificationSignal.connect([this](const wsnt__NotificationMessageHolderType& m, SoapWrapper&) {
                    std::lock_guard<std::mutex> guard(lock_);
                    onWorkerAlways_ = onWorkerAlways_ && boost::this_thread::get_id() == worker_;
                    // A message without topic text still adds an empty entry, so waitForTopics()
                    // counts every notification.
                    topics_.push_back(m.wsnt__Topic && m.wsnt__Topic->__mixed ? m.wsnt__Topic->__mixed : "");
                    changed_.notify_all();
                });
            error_ = source_->errorSignal.connect([this](long code) {
                std::lock_guard<std::mutex> guard(lock_);
                errors_.push_back(code);
                changed_.notify_all();
            });
            source_->start();
        });
        subscribed_ = true;
    }
    void unsubscribe() {
        // Makes a second call harmless, such as the destructor's after a test has unsubscribed
        // itself.
        if (!subscribed_)
            return;
        subscribed_ = false;
        onWorker([this] {
            // Stopping comes first, so whatever stop() raises still reaches the slots.
            source_->stop();
            notification_.disconnect();
            error_.disconnect();
        });
    }
    // Here n is the total since the consumer was made, as topics_ is never cleared: after waiting
    // for 2, wait for 3 to see one more.
    bool waitForTopics(std::size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return topics_.size() >= n; });
    }
    bool waitForErrors(std::size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return errors_.size() >= n; });
    }
    std::vector<std::string> topics() {
        std::lock_guard<std::mutex> guard(lock_);
        return topics_;
    }
    std::vector<long> errors() {
        std::lock_guard<std::mutex> guard(lock_);
        return errors_;
    }
    // Covers notifications only, and is also true when none has arrived; check topics() beside it.
    bool allOnWorker() {
        std::lock_guard<std::mutex> guard(lock_);
        return onWorkerAlways_;
    }

private:
    // The job holds references to routine and done, which live on this stack frame, so the wait
    // below must not be dropped. Calling this from the worker itself would block for good, since
    // the job could not start.
    template <class Routine> void onWorker(Routine routine) {
        std::promise<void> done;
        boost::asio::post(source_->ioContext(), [&] {
            routine();
            done.set_value();
        });
        done.get_future().wait();
    }
    std::shared_ptr<OnvifUtil::BaseEventSource> source_;
    boost::signals2::connection notification_, error_;
    // Guards topics_, errors_ and onWorkerAlways_, which the worker writes and the test's thread
    // reads.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> topics_;
    std::vector<long> errors_;
    boost::thread::id worker_;
    bool onWorkerAlways_ = true;
    bool subscribed_ = false;
};

// A world with the device, media and events services and one profile on the stream URI.
inline std::string eventWorld(const std::string& streamUri, const std::string& extra = "") {
    // The text of extra lands after the profiles array, so it has to begin with a comma, as in ,
    // "rtspTunnel": 8080. Neither argument is escaped.
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "tokenReplayCheck": false,
        "services": ["device", "media", "events"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "metadataConfigurations": [{"token": "m0", "analytics": "true", "events": true}],
        "analyticsConfigurations": [{"token": "va0"}],
        "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                      "metadataConfiguration": "m0", "videoAnalyticsConfiguration": "va0",
                      "streamUri": ")" +
           streamUri + "\"}]" + extra + "}";
}

} // namespace EventTest
