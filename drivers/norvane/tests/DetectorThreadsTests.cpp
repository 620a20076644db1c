// Both detector channels on a brand device connected to the fake (Media2), with gst-rtsp-server's metadata track
// on the main profile: host threads start, stop and destroy them while records flow, and the device goes while
// a session is live.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "RtspPeers.h"
#include "WaitUntil.h"
#include "norvane/CortiqTracker.h"
#include "norvane/HumanBoneDetection.h"
#include "norvane/tests/DetectorTestSupport.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace NorvaneTest;

GDRV::DriverInfo streamingDescription() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    GDRV::VideoSourceRef source;
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    driver.devices = {type};
    for (const char* id : {"EmbeddedTracker", "HumanBoneDetector"})
        driver.detectors[id].id = id;
    return driver;
}

// One detector channel with the host objects it reports to.
struct Channel {
    AnalyticsHandler handler;
    AnalyticsTest::FakeTargetFactory targets;
    Norvane::DetectorBase* detector = nullptr;
};

class NorvaneDetectorStreamThreads : public ::testing::Test {
protected:
    NorvaneDetectorStreamThreads()
        : server_(
              std::string(), std::string(), false, nullptr, 0,
              {"GST_RTSP_METADATA=" + std::string(NORVANE_TEST_DATA) + "/tracker.xml", "GST_RTSP_METADATA_PERIOD=30"}),
          fake_(OnvifFake::World::fromJsonText(brandWorld(server_.url()))), driver_(streamingDescription()) {
        device_ = std::make_unique<Norvane::Device>(&deviceHandler_, &driver_.devices[0], "generic", nullptr, &driver_,
                                                    &log_);
        // The camera's CGI: every GET gives the stored document, every POST stores it.
        boost::asio::io_context& io = device_->service();
        auto reply = [&io](const http::AsyncRequestHandler& handler, const std::string& body) {
            boost::asio::post(io, [handler, body] {
                http::HttpResponse response;
                std::istringstream head("HTTP/1.1 200 OK\r\n\r\n");
                head >> response;
                handler(boost::system::error_code(), std::vector<char>(body.begin(), body.end()), response);
            });
        };
        device_->setSettingsTransport(
            [this, reply](const asio::ConnectionInfoPtr&, const std::string&,
                          const http::AsyncRequestHandler& handler) {
                std::lock_guard<std::mutex> guard(lock_);
                if (holdReads_) {
                    held_.push_back([reply, handler, body = stored_] { reply(handler, body); });
                    return;
                }
                reply(handler, stored_);
            },
            [this, reply](const asio::ConnectionInfoPtr&, const std::string&, const std::string& body,
                          const http::AsyncRequestHandler& handler) {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    stored_ = body;
                }
                reply(handler, "");
            });
        device_->Connect(("127.0.0.1:" + std::to_string(fake_.port()) + ":admin:secret").c_str());
        EXPECT_TRUE(deviceHandler_.waitFor("Connected"));
    }

    void make(Channel& channel, const char* id) {
        if (std::string(id) == "EmbeddedTracker")
            channel.detector = Norvane::DetectorBase::adopt(
                boost::make_shared<Norvane::CortiqTracker>(&channel.handler, 0, id, device_.get(), &channel.targets));
        else
            channel.detector = Norvane::DetectorBase::adopt(boost::make_shared<Norvane::HumanBoneDetection>(
                &channel.handler, 0, id, device_.get(), &channel.targets));
    }

    GstServer server_;
    OnvifFake::FakeDevice fake_;
    GDRV::DriverInfo driver_;
    DriverTest::DeviceHandler deviceHandler_;
    OrlanTest::RecordingLogger log_;
    // The channels' host objects outlive the device, whose thread releases the channels.
    Channel tracker_, pose_;
    // The GETs that come while reads are held, answered by releaseReads.
    void holdReads() {
        std::lock_guard<std::mutex> guard(lock_);
        holdReads_ = true;
    }
    void releaseReads() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard<std::mutex> guard(lock_);
            holdReads_ = false;
            held.swap(held_);
        }
        for (const auto& answer : held)
            answer();
    }
    std::size_t heldReads() {
        std::lock_guard<std::mutex> guard(lock_);
        return held_.size();
    }

    std::mutex lock_;
    bool holdReads_ = false;
    std::vector<std::function<void()>> held_;
    std::string stored_ = R"({"version": 1})";
    std::unique_ptr<Norvane::Device> device_;
};

TEST_F(NorvaneDetectorStreamThreads, HostThreadsStartStopAndDestroyWhileRecordsFlow) {
    make(tracker_, "EmbeddedTracker");
    make(pose_, "HumanBoneDetector");
    const auto run = [](Channel* channel) {
        for (std::size_t round = 1; round <= 3; ++round) {
            const std::size_t before = channel->handler.host.events().size();
            channel->detector->Start();
            EXPECT_TRUE(channel->handler.waitFor("Started", round));
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return channel->handler.host.events().size() > before; }));
            channel->detector->Stop();
            EXPECT_TRUE(channel->handler.waitFor("Stopped", round));
        }
        channel->detector->Destroy();
    };
    std::thread first(run, &tracker_), second(run, &pose_);
    first.join();
    second.join();
    for (Channel* channel : {&tracker_, &pose_}) {
        EXPECT_EQ(channel->handler.count("Failed"), 0u);
        EXPECT_EQ(channel->handler.host.events().front().name,
                  channel == &tracker_ ? "TargetList" : "HumanBoneTargetList");
    }
    // The last one out ends the session.
    EXPECT_TRUE(OrlanTest::waitUntil([&] {
        const auto requests = server_.requests();
        return !requests.empty() && requests.back() == "teardown";
    }));
    device_->Disconnect();
    device_.reset();
}

// The camera holds the configuration read of a Stop while records keep flowing (the other detector still hears
// them): none reaches the stopped detector's handler once Stop returned, and a Start after it delivers again.
TEST_F(NorvaneDetectorStreamThreads, NoRecordReachesTheHandlerAfterStopReturned) {
    make(tracker_, "EmbeddedTracker");
    make(pose_, "HumanBoneDetector");
    for (Channel* channel : {&tracker_, &pose_}) {
        channel->detector->Start();
        ASSERT_TRUE(channel->handler.waitFor("Started"));
    }
    std::size_t before = 0;
    for (std::size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return tracker_.handler.host.events().size() > before; }));
        holdReads();
        tracker_.detector->Stop();
        const std::size_t atStop = tracker_.handler.host.events().size();
        const std::size_t heard = pose_.handler.host.events().size();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return heldReads() == 1; }));
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return pose_.handler.host.events().size() >= heard + 5; }));
        EXPECT_EQ(tracker_.handler.host.events().size(), atStop);
        releaseReads();
        ASSERT_TRUE(tracker_.handler.waitFor("Stopped", round));
        EXPECT_EQ(tracker_.handler.host.events().size(), atStop);
        before = atStop;
        tracker_.detector->Start();
        ASSERT_TRUE(tracker_.handler.waitFor("Started", round + 1));
    }
    for (Channel* channel : {&tracker_, &pose_})
        channel->detector->Destroy();
    device_->Disconnect();
    device_.reset();
}

TEST_F(NorvaneDetectorStreamThreads, DeviceDestroyedWhileASessionIsLive) {
    make(tracker_, "EmbeddedTracker");
    make(pose_, "HumanBoneDetector");
    tracker_.detector->Start();
    pose_.detector->Start();
    ASSERT_TRUE(tracker_.handler.waitFor("Started"));
    ASSERT_TRUE(pose_.handler.waitFor("Started"));
    ASSERT_TRUE(OrlanTest::waitUntil(
        [&] { return tracker_.handler.host.events().size() >= 2 && !pose_.handler.host.events().empty(); }));
    // The host lets its channels go, then the device, from threads of its own, with records still coming in.
    std::thread channels([&] {
        tracker_.detector->Destroy();
        pose_.detector->Destroy();
    });
    channels.join();
    const std::size_t events[] = {tracker_.handler.host.events().size(), pose_.handler.host.events().size()};
    std::thread([&] { device_.reset(); }).join();
    EXPECT_TRUE(OrlanTest::waitUntil([&] {
        const auto requests = server_.requests();
        return !requests.empty() && requests.back() == "teardown";
    }));
    // The host may free its handlers once Destroy returned: no Stopped and no record's event after it.
    EXPECT_EQ(tracker_.handler.count("Stopped"), 0u);
    EXPECT_EQ(pose_.handler.count("Stopped"), 0u);
    EXPECT_EQ(tracker_.handler.host.events().size(), events[0]);
    EXPECT_EQ(pose_.handler.host.events().size(), events[1]);
}

} // namespace
