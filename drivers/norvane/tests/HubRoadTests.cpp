// The brand road as a host walks it: Pathmere's access host (DeviceHub through its exports, its host settings
// giving the target-enumerator factory) loads Orlan.Norvane from a driver folder, and a Grabber on the hub's
// device runs both on-camera detectors of a camera made of the fake device (Digest user "camera"),
// gst-rtsp-server's metadata track at the profile's URI and lighttpd's analytics CGI on 443.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "AnalyticsContracts.h"
#include "Grabber.h"
#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PluginCopy.h"
#include "RepositoryWrapper.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "TimeStamp.h"
#include "WaitUntil.h"
#include "grabber/VideoAnalytics.h"
#include "norvane/tests/CameraPeers.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace NorvaneTest;

const char* const CAMERA = "192.0.2.1"; // where gst-rtsp-server listens inside a namespace
const char* const HOST = "192.0.2.2";

// One target as the host reads it: "id:state", and its named values.
struct Seen {
    std::uint64_t time = 0;
    std::vector<std::string> states;
    std::vector<std::map<std::string, double>> values;
};

Seen read(const VideoAnalyticsGeneric::BufferPtr& buffer, const std::vector<std::string>& keys) {
    Seen seen;
    auto* targets = queryContract<Analytics::ITargetEnumerator>(buffer.get());
    if (targets == nullptr)
        return seen;
    seen.time = buffer->GetTimeStamp();
    targets->Reset();
    while (targets->MoveNext()) {
        Analytics::ITarget* target = targets->GetCurrent();
        Analytics::ETargetState state = Analytics::TARGET_STATE_REVOKED;
        target->GetState(&state);
        seen.states.push_back(std::to_string(target->GetId()) + ":" + std::to_string(state));
        std::map<std::string, double> values;
        for (const std::string& key : keys) {
            int whole = 0;
            double real = 0;
            if (target->GetValue(key.c_str(), &whole) == 0)
                values[key] = whole;
            else if (target->GetValue(key.c_str(), &real) == 0)
                values[key] = real;
        }
        seen.values.push_back(values);
    }
    std::sort(seen.states.begin(), seen.states.end());
    return seen;
}

// What one detector channel of the Grabber raised, in order.
class Reports {
public:
    Reports(VideoAnalyticsGeneric& channel, const std::vector<std::string>& keys) {
        channel.eventEnded.connect([this](const DetectorEvent& event) {
            std::lock_guard<std::mutex> guard(lock_);
            names_.push_back(event.name);
        });
        channel.bufferReceived.connect([this, keys](const VideoAnalyticsGeneric::BufferPtr& buffer) {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back(read(buffer, keys));
        });
    }
    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    bool waitFor(std::size_t count) const {
        return OrlanTest::waitUntil([&] { return seen().size() >= count; }, std::chrono::seconds(30));
    }
    std::vector<std::string> names() const {
        std::lock_guard<std::mutex> guard(lock_);
        return names_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;
    std::vector<Seen> seen_;
};

std::size_t sessions(const GstServer& server) {
    std::istringstream printed(server.output());
    std::size_t count = 0;
    for (std::string line; std::getline(printed, line);)
        count += line.rfind("session", 0) == 0;
    return count;
}

Json::Value stored(OrlanTest::LighttpdPeer& peer) {
    return parseJson(peer.folder().read("config.json"));
}

class NorvaneHubRoad : public ::testing::Test {
protected:
    NorvaneHubRoad() : host_(lab_.addNamespace()), camera_(lab_.addNamespace()), drivers_("norvane-road-drivers") {
        lab_.addVeth(&host_, std::string(HOST) + "/24", &camera_, std::string(CAMERA) + "/24");
        OrlanTest::installPlugin(NORVANE_PLUGIN_FOLDER, "Orlan.Norvane", drivers_.path());
    }
    ~NorvaneHubRoad() override {
        host_.run([this] {
            grabber_.reset();
            wrapper_.reset();
        });
    }

    OrlanTest::NetworkLab lab_;
    OrlanTest::NetNamespace& host_;
    OrlanTest::NetNamespace& camera_;
    OrlanTest::TempFolder drivers_;
    std::unique_ptr<RepositoryWrapper> wrapper_;
    boost::shared_ptr<Grabber> grabber_;
};

TEST_F(NorvaneHubRoad, DetectorsStartReportApplyAndStopThroughTheHub) {
    const std::uint64_t begin = Utility::timeStamp();
    // The server's own namespace mode streams to multicast groups only; the receiver asks for TCP.
    std::unique_ptr<GstServer> server;
    std::unique_ptr<OnvifFake::FakeDevice> fake;
    std::unique_ptr<OrlanTest::LighttpdPeer> cgi;
    camera_.run([&] {
        server = std::make_unique<GstServer>(
            std::string(), std::string(), false, nullptr, 0,
            std::vector<std::string>{"GST_RTSP_ADDRESS=" + std::string(CAMERA),
                                     "GST_RTSP_METADATA=" + std::string(NORVANE_TEST_DATA) + "/road.xml",
                                     "GST_RTSP_METADATA_PERIOD=100", "GST_RTSP_METADATA_COUNT=3"});
        const std::string uri = "rtsp://" + std::string(CAMERA) + ":" + std::to_string(server->port()) + "/test";
        fake =
            std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(brandWorld(uri, "camera")), CAMERA);
        cgi = std::make_unique<OrlanTest::LighttpdPeer>(std::vector<OrlanTest::HttpUser>{{"camera", "secret"}}, true,
                                                        AIAPP_CONFIG, CAMERA, 443);
    });
    cgi->addDocument("cgi-bin/aiapp", aiappScript(cgi->folder().path()));
    cgi->folder().write("config.json", R"({"version": 1})");

    // The host: everything of the hub and the device thread lives in the host namespace.
    host_.run([&] {
        wrapper_ = std::make_unique<RepositoryWrapper>(drivers_.path());
        auto row = boost::make_shared<MMD::IpDeviceSearchResultEx>();
        row->driverName = "Orlan.Norvane";
        row->brand = "Norvane";
        row->model = "generic";
        row->ipAddress = CAMERA;
        row->port = fake->port();
        grabber_ = wrapper_->createDevice(row);
        ASSERT_TRUE(grabber_);
        std::promise<void> connected;
        grabber_->connected.connect([&] { connected.set_value(); });
        grabber_->connect((std::string(CAMERA) + ":" + std::to_string(fake->port()) + ":camera:secret").c_str());
        ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
    ASSERT_TRUE(grabber_);

    // Start the tracker: the camera's document is read, then written with the entry switched on.
    boost::shared_ptr<VideoAnalyticsGeneric> tracker = grabber_->createVideoAnalyticsGeneric(0, "EmbeddedTracker");
    ASSERT_TRUE(tracker);
    Reports tracked(*tracker, {});
    tracker->start();
    ASSERT_TRUE(tracker->isStarted());
    EXPECT_EQ(cgi->folder().read("aiapp.log"), "GET config\nPOST config\n");
    EXPECT_TRUE(stored(*cgi)["CortiqTracker"]["enabled"].asBool());
    ASSERT_TRUE(tracked.waitFor(3));
    const std::uint64_t end = Utility::timeStamp();
    const std::vector<Seen> first = tracked.seen();
    EXPECT_EQ(first[0].states, std::vector<std::string>{"7:1"});
    EXPECT_EQ(first[1].states, std::vector<std::string>{"7:0"});
    EXPECT_EQ(first[2].states, (std::vector<std::string>{"7:2", "8:1"}));
    EXPECT_EQ(tracked.names().front(), "TargetList");
    // The records' own times: absolute ones of this run once a sender report has mapped the stream's clock,
    // before that the stream's time since the session began.
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::uint64_t time = first[i].time & Utility::TIMESTAMP_MILLISECONDS_MASK;
        if (Utility::isRelativeTimestamp(first[i].time)) {
            EXPECT_LE(time, end - begin) << i;
        } else {
            EXPECT_GE(time + 1000, begin) << i;
            EXPECT_LE(time, end + 1000) << i;
        }
        if (i > 0 && Utility::isRelativeTimestamp(first[i].time) == Utility::isRelativeTimestamp(first[i - 1].time)) {
            EXPECT_EQ(time - (first[i - 1].time & Utility::TIMESTAMP_MILLISECONDS_MASK), 100u) << "the period";
        }
    }

    // Add the pose detector: a second key restarts the session.
    boost::shared_ptr<VideoAnalyticsGeneric> pose = grabber_->createVideoAnalyticsGeneric(0, "HumanBoneDetector");
    ASSERT_TRUE(pose);
    Reports posed(*pose, {"Width", "Height", "nose_X", "nose_Y", "neck_X", "neck_Y", "leftEar_X"});
    pose->start();
    ASSERT_TRUE(pose->isStarted());
    ASSERT_TRUE(posed.waitFor(3));
    EXPECT_EQ(sessions(*server), 2u) << server->output();
    const std::vector<Seen> poses = posed.seen();
    EXPECT_EQ(posed.names().front(), "HumanBoneTargetList");
    EXPECT_EQ(poses[0].states, std::vector<std::string>{"1:1"});
    EXPECT_EQ(poses[2].states, (std::vector<std::string>{"1:2", "2:1"}));
    EXPECT_EQ(
        poses[0].values[0],
        (std::map<std::string, double>{
            {"Width", 640}, {"Height", 480}, {"nose_X", 0.5}, {"nose_Y", 0.2}, {"neck_X", 0.5}, {"neck_Y", 0.3}}));
    EXPECT_TRUE(stored(*cgi)["PoseDetector"]["enabled"].asBool());
    EXPECT_TRUE(stored(*cgi)["CortiqTracker"]["enabled"].asBool()) << "the pose entry's write keeps the tracker's";

    // Settings: an applied frame rate reaches the stored document.
    auto* adjuster = static_cast<IAsyncAdjuster*>(tracker->channel()->QueryContract(contractKey<IAsyncAdjuster>()));
    ASSERT_NE(adjuster, nullptr);
    EXPECT_EQ(adjuster->SetValue("frameRate", 12), 0);
    EXPECT_EQ(adjuster->SetValue("frameRate", 101), 6) << "the repository's range";
    std::promise<boost::system::error_code> applied;
    tracker->actionFinished.connect([&](boost::system::error_code code) { applied.set_value(code); });
    tracker->applySettings();
    auto result = applied.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get().value(), 0);
    EXPECT_EQ(stored(*cgi)["CortiqTracker"]["params"]["frameRate"].asInt(), 12);

    // A document of another version is read, not written, and the apply answers 1.
    Json::Value other = stored(*cgi);
    other["version"] = 2;
    cgi->folder().write("config.json", Json::FastWriter().write(other));
    const std::string requests = cgi->folder().read("aiapp.log");
    EXPECT_EQ(adjuster->SetValue("frameRate", 15), 0);
    std::promise<boost::system::error_code> refused;
    tracker->actionFinished.connect([&](boost::system::error_code code) { refused.set_value(code); });
    tracker->applySettings();
    auto refusal = refused.get_future();
    ASSERT_EQ(refusal.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(refusal.get().value(), 1);
    EXPECT_EQ(cgi->folder().read("aiapp.log"), requests + "GET config\n");
    EXPECT_EQ(stored(*cgi)["version"].asInt(), 2);
    EXPECT_EQ(stored(*cgi)["CortiqTracker"]["params"]["frameRate"].asInt(), 12);
    other["version"] = 1;
    cgi->folder().write("config.json", Json::FastWriter().write(other));

    // Stop both: the entries are switched off and the session ends with a TEARDOWN.
    tracker->stop();
    pose->stop();
    EXPECT_FALSE(tracker->isStarted());
    EXPECT_FALSE(pose->isStarted());
    const Json::Value last = stored(*cgi);
    EXPECT_FALSE(last["CortiqTracker"]["enabled"].asBool());
    EXPECT_FALSE(last["PoseDetector"]["enabled"].asBool());
    EXPECT_TRUE(OrlanTest::waitUntil([&] {
        const auto requests = server->requests();
        return !requests.empty() && requests.back() == "teardown";
    })) << server->output();
    tracker.reset();
    pose.reset();
    host_.run([&] { grabber_->disconnect(); });
}

} // namespace
