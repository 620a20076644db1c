// The metadata receiver's registrations and its restarts without a network: the device is never connected, so
// its I/O context is run by the test on the thread that made the receiver.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "DriverInfo.h"
#include "RecordingLogger.h"
#include "RtspPeers.h"
#include "ScriptedServer.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "norvane/Device.h"
#include "norvane/MetadataReceiver.h"
#include "onvif/tests/EventTestSupport.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

struct Detector : Norvane::IDetector {
    explicit Detector(std::string key) : key(std::move(key)) {}
    std::string getId() override { return key; }
    void postData(boost::optional<const boost::property_tree::ptree&>, std::uint64_t) override { ++records; }
    std::string key;
    int records = 0;
};

class NorvaneMetadataReceiver : public ::testing::Test {
protected:
    NorvaneMetadataReceiver() {
        type_.models.resize(1);
        type_.models[0].name = "generic";
        driver_.devices = {type_};
        device_ =
            std::make_unique<Norvane::Device>(&handler_, &driver_.devices[0], "generic", nullptr, &driver_, &log_);
        receiver_ = boost::make_shared<Norvane::MetadataReceiver>(0, device_.get(), false);
        receiver_->setRestartDelay(boost::posix_time::milliseconds(20));
    }
    // Runs the device context until it has no work or the time is up; true when it ran out of work.
    bool runOut(std::chrono::milliseconds limit) {
        boost::asio::io_context& io = device_->service();
        io.restart();
        const auto begin = std::chrono::steady_clock::now();
        io.run_for(limit);
        return std::chrono::steady_clock::now() - begin < limit && io.stopped();
    }

    QRN8::GDRV::DriverInfo driver_;
    QRN8::GDRV::DeviceInfo type_;
    DriverTest::DeviceHandler handler_;
    OrlanTest::RecordingLogger log_;
    std::unique_ptr<Norvane::Device> device_;
    boost::shared_ptr<Norvane::MetadataReceiver> receiver_;
};

// Without connection information the receiver retries for as long as a detector stays, contacting nothing; the
// last removal cancels the pending retry, so the context runs out of work, and onDone runs once.
TEST_F(NorvaneMetadataReceiver, RetriesUntilTheLastDetectorLeaves) {
    Detector tracker("CortiqTracker"), pose("PoseDetector");
    receiver_->addDetector(&tracker);
    receiver_->addDetector(&pose);
    EXPECT_FALSE(runOut(std::chrono::milliseconds(150))) << "retries keep the context busy";
    int done = 0;
    receiver_->removeDetector(&pose, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(runOut(std::chrono::milliseconds(100)));
    receiver_->removeDetector(&tracker, [&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(runOut(std::chrono::seconds(2))) << "no retry after the last detector left";
    EXPECT_FALSE(log_.contains("Incorrect"));
}

TEST_F(NorvaneMetadataReceiver, RefusesDuplicatesUnknownsAndForeignThreads) {
    Detector first("CortiqTracker"), second("CortiqTracker"), stranger("PoseDetector");
    receiver_->addDetector(&first);
    receiver_->addDetector(&second);
    EXPECT_EQ(log_.count(" Incorrect add detection"), 1u);

    int done = 0;
    receiver_->removeDetector(&stranger, [&] { ++done; });
    EXPECT_EQ(log_.count(" Incorrect remove detection"), 1u);
    EXPECT_EQ(done, 1);

    std::thread foreign([&] {
        receiver_->addDetector(&stranger);
        receiver_->removeDetector(&first, [&] { ++done; });
    });
    foreign.join();
    EXPECT_EQ(log_.count(" Incorrect start"), 1u);
    EXPECT_EQ(log_.count(" Incorrect stop"), 1u);
    EXPECT_EQ(done, 1) << "a refused removal never calls onDone";
    for (const OrlanTest::LogEntry& entry : log_.entries())
        if (entry.text.find("Incorrect") != std::string::npos) {
            EXPECT_EQ(entry.level, QRN8::LOG_LEVEL_ERROR);
        }

    // Removal goes by key: the first one filed is still there and leaves now.
    receiver_->removeDetector(&second, [&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(log_.count(" Incorrect remove detection"), 1u);
    EXPECT_TRUE(runOut(std::chrono::seconds(2)));
}

// A retry still queued when the receiver goes reaches nothing.
TEST_F(NorvaneMetadataReceiver, DestroyedWithARetryPending) {
    Detector tracker("CortiqTracker");
    receiver_->addDetector(&tracker);
    receiver_.reset();
    EXPECT_TRUE(runOut(std::chrono::seconds(2)));
}

} // namespace

// Against the fake device (Media2) and gst-rtsp-server's metadata track: the receiver lives on the device thread.
namespace {

struct CountingDetector : Norvane::IDetector {
    explicit CountingDetector(std::string key) : key(std::move(key)) {}
    std::string getId() override { return key; }
    void postData(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t stamp) override {
        if (objects && !objects->empty())
            ++records;
        stamps.push_back(stamp);
    }
    std::string key;
    std::atomic<int> records{0};
    std::vector<std::uint64_t> stamps; // device thread only
};

std::string brandWorld(const std::string& streamUri) {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "tokenReplayCheck": false,
        "services": ["device", "media2"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                      "streamUri": ")" +
           streamUri + "\"}]}";
}

template <class Fn> void onDeviceThread(OnvifUtil::ConnectionPolicyBase& device, Fn&& fn) {
    std::promise<void> done;
    boost::asio::post(device.service(), [&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(NorvaneMetadataReceiverThreads, SessionsFollowTheDetectorSet) {
    EventTest::ModuleLog log;
    GstServer server(
        std::string(), std::string(), false, nullptr, 0,
        {"GST_RTSP_METADATA=" + std::string(NORVANE_TEST_DATA) + "/tracker.xml", "GST_RTSP_METADATA_PERIOD=50"});
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(brandWorld(server.url())));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    const std::size_t uris = EventTest::countOf(fake, "media2/GetStreamUri");

    boost::shared_ptr<Norvane::MetadataReceiver> receiver;
    CountingDetector tracker("CortiqTracker"), pose("PoseDetector");
    onDeviceThread(*device, [&] {
        receiver = boost::make_shared<Norvane::MetadataReceiver>(0, device.get(), false);
        receiver->setRestartDelay(boost::posix_time::milliseconds(50));
        receiver->addDetector(&tracker);
    });
    // The receiver belongs to the device thread, also when an assertion ends the test early.
    const std::unique_ptr<void, std::function<void(void*)>> release(
        &receiver, [&](void*) { onDeviceThread(*device, [&] { receiver.reset(); }); });
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return tracker.records >= 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(pose.records, 0);
    // The server's log reaches us on a pipe of its own, behind the stream's records.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return occurrences(server.output(), "session ") == 1; }));
    EXPECT_EQ(EventTest::countOf(fake, "media2/GetStreamUri"), uris + 1);

    // A second key tears the session down; its end starts the next one for both.
    onDeviceThread(*device, [&] { receiver->addDetector(&pose); });
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return occurrences(server.output(), "session ") == 2; }));
    EXPECT_GE(occurrences(server.output(), "teardown"), 1u);
    // The first session may have given the new key records before it ended, and so before the second began; once
    // more come, the second plays. Only a played session ends with a TEARDOWN to count.
    const int fromTheFirst = pose.records;
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return pose.records > fromTheFirst; }));

    // Removing one restarts the session for the other; removing the last ends it without a new one.
    int done = 0;
    onDeviceThread(*device, [&] { receiver->removeDetector(&pose, [&] { ++done; }); });
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return occurrences(server.output(), "session ") >= 3; }));
    EXPECT_EQ(occurrences(server.output(), "session "), 3u);
    const int played = tracker.records;
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return tracker.records > played; }));
    onDeviceThread(*device, [&] { receiver->removeDetector(&tracker, [&] { ++done; }); });
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return occurrences(server.output(), "teardown") >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(occurrences(server.output(), "session "), 3u);
    EXPECT_EQ(done, 2);
    onDeviceThread(*device, [&] { EXPECT_FALSE(tracker.stamps.empty()); });
}

// A receiver of one key on a camera whose profile names a loopback port nothing listens on (yet); it goes on the
// device thread however the test ends.
struct ReceiverOnAClosedPort {
    ReceiverOnAClosedPort() = default;
    ReceiverOnAClosedPort(const ReceiverOnAClosedPort&) = delete;
    ReceiverOnAClosedPort& operator=(const ReceiverOnAClosedPort&) = delete;
    ~ReceiverOnAClosedPort() {
        if (receiver)
            onDeviceThread(*device, [&] { receiver.reset(); });
    }
    void start(boost::posix_time::time_duration delay) {
        uris = streamUris();
        onDeviceThread(*device, [&] {
            receiver = boost::make_shared<Norvane::MetadataReceiver>(0, device.get(), false);
            receiver->setRestartDelay(delay);
            receiver->addDetector(&tracker);
        });
    }
    std::size_t streamUris() const { return EventTest::countOf(fake, "media2/GetStreamUri"); }

    EventTest::ModuleLog log;
    const unsigned short port = OrlanTest::freeLoopbackPort();
    OnvifFake::FakeDevice fake{
        OnvifFake::World::fromJsonText(brandWorld("rtsp://127.0.0.1:" + std::to_string(port) + "/test"))};
    EventTest::ConnectedDevice device{fake};
    std::size_t uris = 0;
    CountingDetector tracker{"CortiqTracker"};
    boost::shared_ptr<Norvane::MetadataReceiver> receiver;
};

// Every attempt fails and the next follows the delay, without end.
TEST(NorvaneMetadataReceiverThreads, FailedSessionsAreRetried) {
    ReceiverOnAClosedPort camera;
    ASSERT_TRUE(camera.device.connected());
    camera.start(boost::posix_time::milliseconds(30));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return camera.streamUris() >= camera.uris + 3; }));
    onDeviceThread(*camera.device, [&] { camera.receiver->removeDetector(&camera.tracker, [] {}); });
    // A completion already queued reaches nothing once the receiver is gone.
    onDeviceThread(*camera.device, [&] { camera.receiver.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A detector added while a failed session waits for its retry starts a session at once; the retry, when its time
// comes, leaves that session alone.
TEST(NorvaneMetadataReceiverThreads, ARetryDueAfterANewSessionLeavesItAlone) {
    CountingDetector pose("PoseDetector"); // outlives the receiver
    ReceiverOnAClosedPort camera;
    ASSERT_TRUE(camera.device.connected());
    const boost::posix_time::milliseconds delay(1000);
    camera.start(delay);
    // Nothing listens yet: the first session fails and its retry is due after the delay.
    ASSERT_TRUE(camera.log.log.waitFor("Ending RTSP session with error"));
    // The session's end reaches the receiver after the handler that logged it; two turns of the thread pass both.
    onDeviceThread(*camera.device, [] {});
    onDeviceThread(*camera.device, [] {});
    // Then a server that takes the next session and leaves its DESCRIBE unanswered, so it stays.
    OrlanTest::ScriptedServer server({{"RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n",
                                       OrlanTest::ScriptedServer::Reply::KeepOpen},
                                      {std::string(), OrlanTest::ScriptedServer::Reply::Hang}},
                                     "127.0.0.1", camera.port);
    onDeviceThread(*camera.device, [&] { camera.receiver->addDetector(&pose); });
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));
    EXPECT_EQ(camera.streamUris(), camera.uris + 2);
    // Past the retry's time and a torn-down session's TEARDOWN wait: no session was ended and started again.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay.total_milliseconds()) + std::chrono::seconds(3));
    EXPECT_EQ(camera.streamUris(), camera.uris + 2);
}

} // namespace
