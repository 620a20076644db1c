// The tracker channel on the detector base over an injected adapter transport: the documents of Start, Stop and
// an applied batch, the refusals of a Start, the catalogue, the region, and metadata objects turned into targets.
// The device is connected to an address nobody answers (inside a private namespace), so it has connection
// information and a running device thread; the test answers the requests there.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "AsyncHttp.h"
#include "DriverInfo.h"
#include "FakeHost.h"
#include "HttpMessages.h"
#include "RecordingLogger.h"
#include "RtspPeers.h"
#include "TestHandlers.h"
#include "VisualElements.h"
#include "WaitUntil.h"
#include "norvane/CortiqTracker.h"
#include "norvane/Device.h"
#include "norvane/tests/DetectorTestSupport.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace NorvaneTest;

// Runs the tracker channel in two settings. In the fixture the test plays the camera itself,
// answering a GET and then a POST for each change of the settings, and hands metadata records
// straight to postData. The last test connects a whole device to a fake camera and a streaming
// server, so that records arrive over the network. Both read the outcome from the handler's
// reports, the fake host's events and the log. The camera's settings document travels as a whole:
// it is read, the tracker's entry in it is changed, and all of it is written back.
GDRV::DriverInfo trackerDescription() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    driver.devices = {type};
    GDRV::DetectorInfo& tracker = driver.detectors["EmbeddedTracker"];
    tracker.id = "EmbeddedTracker";
    tracker.visualElements["regionOfInterest"].geometry = GDRV::Polylines();
    GDRV::PropertyInt debug;
    // Switches on the extra trace lines, which two of the tests look for.
    debug.value = 1;
    tracker.properties["fullDebugLogging"] = debug;
    // As the repository declares it.
    GDRV::PropertyIntRange frameRate;
    // Minimum, maximum and default, the same 2, 100 and 6 that the catalogue test expects back.
    frameRate.range = {2, 100, 6};
    tracker.properties["frameRate"] = frameRate;
    return driver;
}

// The log and device members are references into the injected device, so that device must be
// declared, and thus built, before them. The tracker is made last, when all the addresses it takes
// are valid.
class NorvaneTrackerThreads : public ::testing::Test {
protected:
    NorvaneTrackerThreads()
        : driver_(trackerDescription()), camera_(driver_), log_(camera_.log), device_(camera_.device) {
        tracker_ = Norvane::DetectorBase::adopt(
            boost::make_shared<Norvane::CortiqTracker>(&handler_, 0, "EmbeddedTracker", device_.get(), &targets_));
    }
    // Destroy comes before the members go, so the tracker is released while its device, handler
    // and factory still exist.
    ~NorvaneTrackerThreads() override { tracker_->Destroy(); }

    // Answers the channel's next request and returns what was sent, so a test can look into the
    // body of a POST. The replies to writes need no body, hence the default.
    Sent answer(const std::string& method, int status, const std::string& body = "") {
        return camera_.answer(method, status, body);
    }
    static Json::Value parse(const std::string& text) { return parseJson(text); }
    // Stores each parameter that the tracker writes, because a single missing one stops the
    // parameters from being filled in. The types matter as well: the threshold is given as 40.0 to
    // be a double, and texts are wrapped in std::string so that no bare pointer is handed over.
    void setAllParameters() {
        tracker_->params().setPersistentParam("frameRate", 12);
        tracker_->params().setPersistentParam("threshold", 40.0);
        tracker_->params().setPersistentParam("cameraPosition", std::string("Ceiling"));
        for (const char* text : {"mode", "filterMode"})
            tracker_->params().setPersistentParam(text, std::string("Movidius"));
        for (const char* text : {"ANNModelFile", "filterANNModelFile"})
            tracker_->params().setPersistentParam(text, std::string("model.bin"));
        tracker_->params().setPersistentParam("trackRetentionTime", 0.7);
        tracker_->params().setPersistentParam("numOfFramesToAppear", 6);
        for (const char* flag : {"filterEnable", "hideStillObjects", "trackLongStillObjectsOnly"})
            tracker_->params().setPersistentParam(flag, false);
    }

    GDRV::DriverInfo driver_;
    // The host's objects outlive the device, whose thread releases the channel.
    AnalyticsHandler handler_;
    AnalyticsTest::FakeTargetFactory targets_;
    InjectedDevice camera_;
    OrlanTest::RecordingLogger& log_;
    std::unique_ptr<Norvane::Device>& device_;
    Norvane::CortiqTracker* tracker_ = nullptr;
};

TEST_F(NorvaneTrackerThreads, StartAndStopSwitchTheEntry) {
    EXPECT_TRUE(log_.contains(" TRACE: [ex] Extra logging enabled"));
    // Two polylines, of three points and of one. The later checks find three points and no trace
    // of 0.2,0.2.
    Utility::PolylineEnumerator region({{{{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}}, {}}, {{{0.2, 0.2}}, {}}});
    EXPECT_EQ(tracker_->SetPolylineArray("regionOfInterest", &region), 0);
    // An unknown element name gives 5 and a null enumerator 1. Neither refusal touches the region
    // already set.
    EXPECT_EQ(tracker_->SetPolylineArray("area", &region), 5);
    EXPECT_EQ(tracker_->SetPolylineArray("regionOfInterest", nullptr), 1);
    EXPECT_EQ(tracker_->regionOfInterest().size(), 3u) << "only the first polyline counts";

    // No parameter ever set: the entry is switched on, the missing frameRate is logged, the switch goes on.
    tracker_->Start();
    // The "other" member stands for settings of someone else in the same document; it must come
    // back unchanged in the write.
    answer("GET", 200, R"({"version": 1, "other": {"kept": true}})");
    Json::Value written = parse(answer("POST", 200).body);
    EXPECT_TRUE(written["CortiqTracker"]["enabled"].asBool());
    EXPECT_EQ(written["CortiqTracker"]["driver"].asString(), "CortiqTracker");
    EXPECT_TRUE(written["other"]["kept"].asBool());
    EXPECT_TRUE(log_.contains(" Failed to configure detector! Error: Property 'frameRate' not found"));
    ASSERT_TRUE(handler_.waitFor("Started"));

    // With the parameters stored, even Stop writes them. The camera's document has no entry this
    // time, so everything found in it below comes from the channel.
    setAllParameters();
    tracker_->Stop();
    answer("GET", 200, R"({"version": 1})");
    written = parse(answer("POST", 200).body);
    const Json::Value& entry = written["CortiqTracker"];
    EXPECT_FALSE(entry["enabled"].asBool());
    EXPECT_EQ(entry["params"]["frameRate"].asInt(), 12);
    // The parameter is stored as "cameraPosition" but written with a capital C, so the two
    // spellings must not be made equal.
    EXPECT_EQ(entry["params"]["CameraPosition"].asString(), "Ceiling");
    EXPECT_DOUBLE_EQ(entry["params"]["threshold"].asDouble(), 40.0);
    EXPECT_EQ(entry["visualElements"]["regionOfInterest"]["type"].asString(), "polyline");
    EXPECT_EQ(entry["visualElements"]["regionOfInterest"]["value"].asString(), "BC 0.1,0.1 0.9,0.1 0.5,0.9");
    ASSERT_TRUE(handler_.waitFor("Stopped"));

    // An enumerator without polylines is valid and clears the region, whereas the null pointer
    // above was an error.
    Utility::PolylineEnumerator none;
    EXPECT_EQ(tracker_->SetPolylineArray("regionOfInterest", &none), 0);
    EXPECT_TRUE(tracker_->regionOfInterest().empty());
}

// A Start that fails reads, checks or writes reports Failed and is not registered.
TEST_F(NorvaneTrackerThreads, FailedStartsReportFailed) {
    // A code of 0 stands for any failure code but zero, for the case where the exact number is not
    // pinned down.
    struct Case {
        const char* name;
        int readStatus;
        std::string document;
        int writeStatus;
        long code;
    };
    // The version must be the integer 1: both 2 and the text "1.0" end with code 1, after a read
    // that itself succeeded. A refused read gives 265, and a refused write is the only case that
    // gets as far as the POST.
    const Case cases[] = {
        {"read refused", 401, "", 0, 265},
        {"version 2", 200, R"({"version": 2})", 200, 1},
        {"version not an integer", 200, R"({"version": "1.0"})", 200, 1},
        {"write refused", 200, R"({"version": 1})", 500, 0},
    };
    // Counts up with each round, since the handler keeps the reports of earlier rounds.
    std::size_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same channel is started again after every failure, so a failed Start must leave it
        // ready for the next.
        tracker_->Start();
        answer("GET", c.readStatus, c.document);
        // A document of another version is not written: the next request is the next case's read.
        if (c.readStatus == 200 && c.code != 1)
            answer("POST", c.writeStatus);
        ASSERT_TRUE(handler_.waitFor("Failed", ++failures));
        if (c.code != 0)
            EXPECT_EQ(handler_.reports().back().code, c.code);
        else
            EXPECT_NE(handler_.reports().back().code, 0);
    }
    EXPECT_TRUE(log_.contains(" Plugin version '2' does not match KP version '1'. Update required."));
    EXPECT_TRUE(log_.contains(" Plugin version '1.0' does not match KP version '1'. Update required."));
    EXPECT_TRUE(log_.contains(" Failed to enable detector"));
    // Looks through the reports of all rounds, so that a Started sent before or after a Failed is
    // caught too.
    for (const auto& report : handler_.reports())
        EXPECT_NE(report.what, "Started");
}

// A batch while stopped keeps "enabled" as the camera has it (false for a new entry); blocked configuration 2817.
TEST_F(NorvaneTrackerThreads, AppliedBatchesKeepTheSwitch) {
    setAllParameters();
    struct Case {
        const char* document;
        bool enabled;
    };
    // The switch follows the camera's document and not the channel's state: true stays true
    // although the tracker was never started, and a missing entry gives false.
    const Case cases[] = {{R"({"version": 1, "CortiqTracker": {"enabled": true}})", true},
                          {R"({"version": 1})", false}};
    DriverTest::ActionHandler applied;
    std::size_t finished = 0;
    for (const Case& c : cases) {
        // Replaces the 12 stored above. The value only reaches the camera with the ApplySettings
        // that follows.
        EXPECT_EQ(tracker_->SetValue("frameRate", 20), 0);
        tracker_->ApplySettings(&applied);
        answer("GET", 200, c.document);
        const Json::Value written = parse(answer("POST", 200).body);
        EXPECT_EQ(written["CortiqTracker"]["enabled"].asBool(), c.enabled);
        EXPECT_EQ(written["CortiqTracker"]["params"]["frameRate"].asInt(), 20);
        ASSERT_TRUE(applied.waitFor("Finished", ++finished));
        EXPECT_EQ(applied.reports().back().code, 0);
    }
    // Blocking does not concern SetValue, which still accepts 30. The batch then finishes with
    // 2817, and the test has no request to answer for it.
    tracker_->params().setPersistentParam(Utility::BLOCK_CONFIGURATION, true);
    EXPECT_EQ(tracker_->SetValue("frameRate", 30), 0);
    tracker_->ApplySettings(&applied);
    ASSERT_TRUE(applied.waitFor("Finished", ++finished));
    EXPECT_EQ(applied.reports().back().code, 2817);
}

// Nothing has been stored, so each current value is a fallback of the channel, such as 6 for the
// frame rate and "Wall" for the camera position.
TEST_F(NorvaneTrackerThreads, CatalogueBeforeAnySetting) {
    CatalogueHandler catalogue;
    tracker_->AcquireDynamicParameters(&catalogue);
    ASSERT_TRUE(catalogue.waitFor("Finished"));
    const Json::Value document = parse(catalogue.document);
    EXPECT_EQ(document["schemaVersion"].asInt(), 1);
    const Json::Value& settings = document["settings"];
    ASSERT_EQ(settings.size(), 13u);
    // The names in the order of the report. The checks below use fixed indexes into it, for
    // instance 5 for "frameRate" and 7 for "threshold", so a new entry in the middle shifts them.
    const char* order[] = {"ANNModelFile",
                           "cameraPosition",
                           "filterANNModelFile",
                           "filterEnable",
                           "filterMode",
                           "frameRate",
                           "mode",
                           "threshold",
                           "trackRetentionTime",
                           "numOfFramesToAppear",
                           "hideStillObjects",
                           "trackLongStillObjectsOnly",
                           "fullDebugLogging"};
    for (Json::ArrayIndex i = 0; i < settings.size(); ++i)
        EXPECT_EQ(settings[i]["name"].asString(), order[i]);
    EXPECT_EQ(settings[1]["current"].asString(), "Wall");
    EXPECT_EQ(settings[1]["enum"].size(), 2u);
    EXPECT_EQ(settings[5]["current"].asInt(), 6);
    EXPECT_EQ(settings[5]["minimum"].asInt(), 2);
    EXPECT_EQ(settings[5]["maximum"].asInt(), 100);
    EXPECT_DOUBLE_EQ(settings[7]["current"].asDouble(), 30);
    EXPECT_DOUBLE_EQ(settings[7]["minimum"].asDouble(), 0.05);
    EXPECT_DOUBLE_EQ(settings[8]["current"].asDouble(), 0.7);
    EXPECT_EQ(settings[6]["current"].asString(), "Movidius");
    // The catalogue's descriptions now validate what the host sets.
    EXPECT_EQ(tracker_->SetValue("frameRate", 101), 6);
    EXPECT_EQ(tracker_->SetValue("cameraPosition", "Floor"), 6);
}

// Targets are followed by id from record to record: new ids appear, repeated ones are normal, and
// those no longer listed disappear.
TEST_F(NorvaneTrackerThreads, ObjectsBecomeTargets) {
    // Parses the text and calls the channel directly on this thread, which lets an exception from
    // postData reach the test.
    const auto post = [this](const std::string& json, std::uint64_t stamp) {
        boost::property_tree::ptree tree;
        std::istringstream in(json);
        boost::property_tree::read_json(in, tree);
        tracker_->postData(tree, stamp);
    };
    post(R"([{"id": 7, "rect": [0.1, 0.2, 0.3, 0.4]}])", 1000);
    post(R"([{"id": 7, "rect": [0.1, 0.2, 0.3, 0.4]}])", 2000);
    // Only 8 counts here, its quoted id being as good as a number. The others are skipped for an
    // id that is not a number, a rectangle with three members and a negative id. As 7 is missing
    // from the record, it disappears.
    post(R"([{"id": "8", "rect": [0.8, 0.8, 0.5, 0.5]}, {"id": "x", "rect": [0, 0, 1, 1]},
             {"id": 9, "rect": [0, 0, 1]}, {"id": -1, "rect": [0, 0, 1, 1]}])",
         3000);
    // Neither an empty list nor a missing one reports 8 as gone.
    post("[]", 4000);
    tracker_->postData(boost::none, 5000);
    const auto events = handler_.host.events();
    ASSERT_EQ(events.size(), 3u) << "no event for an empty report or none";
    EXPECT_EQ(events[0].name, "TargetList");
    EXPECT_EQ(events[0].phase, 0u) << "periodical";
    EXPECT_EQ(events[2].time, 3000u);
    const int appeared = Analytics::TARGET_STATE_APPEARED, normal = Analytics::TARGET_STATE_NORMAL,
              gone = Analytics::TARGET_STATE_DISAPPEARED;
    // Writes a target as the helper lists it, for example "7:", the number of its state, "@" and
    // the rectangle.
    const auto target = [](int id, int state, const char* area) {
        return std::to_string(id) + ":" + std::to_string(state) + "@" + area;
    };
    EXPECT_EQ(targetsOf(handler_.host, 0), std::vector<std::string>{target(7, appeared, "0.1,0.2,0.3,0.4")});
    EXPECT_EQ(targetsOf(handler_.host, 1), std::vector<std::string>{target(7, normal, "0.1,0.2,0.3,0.4")});
    const auto third = targetsOf(handler_.host, 2);
    EXPECT_EQ(third.size(), 2u);
    // The rectangle is cut at the edge of the picture: 0.8 + 0.5 would reach 1.3, so width and
    // height shrink to 0.2. The search avoids relying on the order of the targets.
    EXPECT_NE(std::find(third.begin(), third.end(), target(8, appeared, "0.8,0.8,0.2,0.2")), third.end());
    // A target that disappears is reported with the last rectangle known for it.
    EXPECT_NE(std::find(third.begin(), third.end(), target(7, gone, "0.1,0.2,0.3,0.4")), third.end());
    // The trace shows the rectangle as received, before it is cut.
    EXPECT_TRUE(log_.contains(" TRACE: [ex] Reported: 8, [0.8,0.8,0.5,0.5]"));

    // A rectangle member that is not a number drops the record: no event, the targets stay.
    EXPECT_THROW(post(R"([{"id": 10, "rect": [0, 0, "w", 1]}])", 6000), boost::property_tree::ptree_bad_data);
    EXPECT_EQ(handler_.host.events().size(), 3u);
}

} // namespace

// The tracker on a brand device connected to the fake (Media2), with gst-rtsp-server's metadata track on the main
// profile: Start switches the entry on, the documents become TargetList events, Stop tears the session down.
namespace {

// Goes the whole way from connection to teardown, with only the settings requests replaced by
// functions of the test. The metadata comes from the file given to the streaming server.
TEST(NorvaneTrackerStreamThreads, DocumentsOfTheTrackBecomeTargets) {
    GstServer server(
        std::string(), std::string(), false, nullptr, 0,
        {"GST_RTSP_METADATA=" + std::string(NORVANE_TEST_DATA) + "/tracker.xml", "GST_RTSP_METADATA_PERIOD=50"});
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(brandWorld(server.url())));
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    GDRV::VideoSourceRef source;
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    driver.devices = {type};
    driver.detectors["EmbeddedTracker"].id = "EmbeddedTracker";
    GDRV::PropertyInt debugFlag;
    debugFlag.value = 1;
    driver.detectors["EmbeddedTracker"].properties["fullDebugLogging"] = debugFlag;
    DriverTest::DeviceHandler deviceHandler;
    OrlanTest::RecordingLogger log;
    // The device is given pointers to the description and to its first element. The description
    // must therefore outlive the device, and its list of devices must not grow after this line.
    auto device =
        std::make_unique<Norvane::Device>(&deviceHandler, &driver.devices[0], "generic", nullptr, &driver, &log);
    // Guards the list of written documents, which the transport fills and the test reads at the
    // end.
    std::mutex lock;
    std::vector<std::string> bodies;
    // The camera's CGI: every GET gives the stored document, every POST stores it.
    auto stored = std::make_shared<std::string>(R"({"version": 1})");
    boost::asio::io_context& io = device->service();
    // Posts the reply to the device's own loop and does not call the handler on the spot, so the
    // handler runs after the request function has returned. It captures copies, because the
    // references would no longer be valid by then.
    const auto reply = [&io](const http::AsyncRequestHandler& handler, const std::string& body) {
        boost::asio::post(io, [handler, body] {
            http::HttpResponse response;
            // The response object is filled by reading a status line from a stream, which gives it
            // the 200 the channel looks for.
            std::istringstream head("HTTP/1.1 200 OK\r\n\r\n");
            head >> response;
            handler(boost::system::error_code(), std::vector<char>(body.begin(), body.end()), response);
        });
    };
    device->setSettingsTransport([&, stored](const asio::ConnectionInfoPtr&, const std::string&,
                                             const http::AsyncRequestHandler& handler) { reply(handler, *stored); },
                                 [&, stored](const asio::ConnectionInfoPtr&, const std::string&,
                                             const std::string& body, const http::AsyncRequestHandler& handler) {
                                     {
                                         // The lock covers only the list and is released before
                                         // the reply is posted.
                                         std::lock_guard<std::mutex> guard(lock);
                                         bodies.push_back(body);
                                     }
                                     *stored = body;
                                     reply(handler, "");
                                 });
    // The transport is put in place before connecting, so no settings request can go out over the
    // network. Connecting finishes later, which is why the report is awaited before the tracker is
    // made.
    device->Connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
    ASSERT_TRUE(deviceHandler.waitFor("Connected"));

    AnalyticsHandler handler;
    AnalyticsTest::FakeTargetFactory targets;
    auto* tracker = Norvane::DetectorBase::adopt(
        boost::make_shared<Norvane::CortiqTracker>(&handler, 0, "EmbeddedTracker", device.get(), &targets));
    tracker->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    // Records keep arriving while the tracker runs, so the count may already be higher than three.
    // Only the first two events are compared below.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return handler.host.events().size() >= 3; }));
    const int appeared = Analytics::TARGET_STATE_APPEARED, gone = Analytics::TARGET_STATE_DISAPPEARED;
    const std::string seven = "7:" + std::to_string(appeared) + "@0.1,0.2,0.3,0.4";
    EXPECT_EQ(targetsOf(handler.host, 0), std::vector<std::string>{seven});
    const auto second = targetsOf(handler.host, 1);
    // The second record has 8 but not 7, so one event carries both an appearance and a
    // disappearance.
    EXPECT_NE(std::find(second.begin(), second.end(), "8:" + std::to_string(appeared) + "@0.5,0.5,0.2,0.2"),
              second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "7:" + std::to_string(gone) + "@0.1,0.2,0.3,0.4"), second.end());
    const auto events = handler.host.events();
    EXPECT_EQ(events[0].name, "TargetList");
    EXPECT_NE(events[0].time, 0u) << "record times come from the RTCP sender reports";

    tracker->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    // The server's output is polled separately, as the Stopped report alone does not prove that
    // the session was torn down.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return server.output().find("teardown") != std::string::npos; }));
    {
        std::lock_guard<std::mutex> guard(lock);
        // Exactly one write for Start and one for Stop; the records in between cause none.
        ASSERT_EQ(bodies.size(), 2u);
        // The search is plain text and includes the spaces around the colon, so it depends on how
        // the document is formatted.
        EXPECT_NE(bodies[0].find("\"enabled\" : true"), std::string::npos) << bodies[0];
        EXPECT_NE(bodies[1].find("\"enabled\" : false"), std::string::npos) << bodies[1];
    }
    // The tracker goes before the device it was created on.
    tracker->Destroy();
    device->Disconnect();
    // Reset by hand and not left to the end of the scope: the list, the lock and the handler were
    // declared after the device and would be destroyed before it, while its thread could still use
    // them.
    device.reset();
}

} // namespace
