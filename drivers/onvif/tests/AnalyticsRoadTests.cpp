// The analytics road as the desktop program walks it: DeviceHub loads the plug-in with its shipped description,
// and Pathmere's Grabber runs detector channels of the generic device. Over the metadata track of gst-rtsp-server
// a cell-motion event opens and closes and object frames become target lists; over the fake's pull point each
// shipped detector hears its own topics, and settings with rectangles give the camera's rule its cell grid. The
// object-motion form, a vendor's, runs over a driver folder with the detectors of data/analytics.rep.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AnalyticsContracts.h"
#include "Base64.h"
#include "Grabber.h"
#include "PluginCopy.h"
#include "RepositoryWrapper.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "VisualElements.h"
#include "WaitUntil.h"
#include "grabber/VideoAnalytics.h" // the Grabber's, not the driver's of the same name
#include "onvif/VideoAnalytics/VideoAnalytics.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

// Three tests drive the whole chain from camera to host. A JSON world configures the fake device,
// RepositoryWrapper loads the plug-in, connect() hands back a live Grabber, and detector channels
// made from it report into a Heard. Each test attaches its Heard before starting the channel,
// injects events or lets the stream supply them, then waits for the closing entry before comparing
// whole histories. Afterwards rectangles are applied through the channel and the fake's recorded
// commands show what reached the camera. Channels are stopped and released before their Heard and
// the Grabber go away.
const char* const CELL_MOTION = "tns1:RuleEngine/CellMotionDetector/Motion";

// The shipped plug-in beside the test description, as a host's driver folder holds them.
class DriverFolder {
public:
    // The description is copied after the plug-in is installed, and overwriting is allowed, so the
    // test's detectors win over any description of that name already in the folder.
    DriverFolder() : folder_("onvif-analytics-drivers") {
        OrlanTest::installPlugin(ONVIF_PLUGIN_FOLDER, "Orlan.OnvifWrapper", folder_.path());
        std::filesystem::copy_file(ONVIF_ANALYTICS_REPOSITORY, folder_.path() + "/Orlan.OnvifWrapper.rep",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const std::string& path() const { return folder_.path(); }

private:
    OrlanTest::TempFolder folder_;
};

// What the host heard from one detector channel: its events as "name/phase" and its target lists as
// "id:state …" (0 normal, 1 appeared, 2 disappeared).
class Heard {
public:
    // Both handlers capture this and are not disconnected here, so the channel has to be stopped
    // and released before this object dies. The tests reset the channel explicitly because reverse
    // destruction of locals would take the listener first.
    explicit Heard(VideoAnalyticsGeneric& channel) {
        channel.eventEnded.connect([this](const DetectorEvent& event) {
            // Target lists are recorded from bufferReceived below. Leaving this name out keeps
            // events() to topic events, which the exact comparisons and counts in the tests rely
            // on.
            if (event.name == "TargetList")
                return;
            add(events_, event.name + "/" + std::to_string(event.phase));
        });
        channel.bufferReceived.connect([this](VideoAnalyticsGeneric::BufferPtr buffer) {
            // Buffers that offer no target enumerator are skipped and leave no entry in lists_.
            auto* targets = queryContract<Analytics::ITargetEnumerator>(buffer.get());
            if (!targets)
                return;
            std::string line;
            targets->Reset();
            while (targets->MoveNext()) {
                const Analytics::ITarget* target = targets->GetCurrent();
                Analytics::ETargetState state = Analytics::TARGET_STATE_NORMAL;
                // A null target, or one whose state can't be read, is left out of the line.
                // Targets 1 and 2, both just appeared, give "1:1 2:1".
                if (target && target->GetState(&state) == 0)
                    line += (line.empty() ? "" : " ") + std::to_string(target->GetId()) + ":" +
                            std::to_string(static_cast<int>(state));
            }
            // A list without targets is still recorded, as an empty string, so a surplus empty
            // list would make the exact comparisons fail.
            add(lists_, line);
        });
    }
    // Searches everything heard so far, so an event that came before the call counts too. False
    // means it did not come within the time limit of waitFor.
    bool waitForEvent(const std::string& event) {
        return waitFor([&] { return has(events_, event); });
    }
    bool waitForList(const std::string& list) {
        return waitFor([&] { return has(lists_, list); });
    }
    // Returns a copy taken under the lock, so the caller can compare it while the channel goes on
    // adding.
    std::vector<std::string> lists() {
        std::lock_guard<std::mutex> guard(lock_);
        return lists_;
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }

private:
    // One condition variable serves both vectors. Every addition wakes the waiter, which then
    // checks its own condition again.
    void add(std::vector<std::string>& to, const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        to.push_back(line);
        changed_.notify_all();
    }
    // The caller must hold lock_. It can't take the lock itself, because waitFor evaluates its
    // condition with the non-recursive mutex already held.
    static bool has(const std::vector<std::string>& in, const std::string& line) {
        return std::find(in.begin(), in.end(), line) != in.end();
    }
    template <class Condition> bool waitFor(Condition condition) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), condition);
    }
    // Guards events_ and lists_, which the channel's signals fill while the test thread reads
    // them.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_, lists_;
};

// The camera's cell-motion module and rule by the names the description gives them.
std::string detectorWorld(const std::string& streamUri, const std::string& module = "MyCellMotionModule",
                          const std::string& rule = "MyMotionDetectorRule") {
    // The three arguments are spliced into the JSON unescaped, so they must not contain quotes or
    // backslashes. The tokens tie the entries together: profile "main" refers to vsc0, vec0, m0
    // and va0, and the events pushed later name vsc0 and vs0.
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "tokenReplayCheck": false,
        "services": ["device", "media", "events", "analytics"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "metadataConfigurations": [{"token": "m0", "analytics": "true", "events": true}],
        "analyticsConfigurations": [{"token": "va0"}],
        "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                      "metadataConfiguration": "m0", "videoAnalyticsConfiguration": "va0",
                      "streamUri": ")" +
           streamUri + R"("}],
        "analytics": {
          "modules": [{"name": ")" +
           module + R"(", "type": "tt:CellMotionEngine", "parameters": {"Sensitivity": "10"}}],
          "rules": [{"name": ")" +
           rule + R"(", "type": "tt:CellMotionDetector"}],
          "moduleDescriptions": [{"name": "tt:CellMotionEngine", "parameters": {"Sensitivity": "xsd:integer"}}],
          "ruleDescriptions": [{"name": "tt:CellMotionDetector", "parameters": {"ActiveCells": "xsd:base64Binary"}}]
        }})";
}

IpDeviceSearchResultExSP detectorRow(int port) {
    auto record = boost::make_shared<MMD::IpDeviceSearchResultEx>();
    record->driverName = "Orlan.OnvifWrapper";
    record->brand = "ONVIF";
    record->model = "generic";
    record->ipAddress = "127.0.0.1";
    record->port = port;
    return record;
}

// Gives an empty pointer when no device could be created or no connection was reported within 20
// seconds, so callers assert on the result before using it.
boost::shared_ptr<Grabber> connect(RepositoryWrapper& wrapper, const OnvifFake::FakeDevice& fake) {
    boost::shared_ptr<Grabber> grabber = wrapper.createDevice(detectorRow(fake.port()));
    if (!grabber)
        return {};
    std::promise<void> connected;
    // Connected before connect() is called, so that a quick answer isn't missed.
    grabber->connected.connect([&] { connected.set_value(); });
    grabber->connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
    if (connected.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return {};
    return grabber;
}

// Runs apply and returns the value of the error code the signal then delivers, 0 for success. -2
// means no answer came in 20 seconds, distinct from the -1 that applyRectangles uses for a refused
// step.
template <class Signal> long waitForAnswer(Signal& signal, const std::function<void()>& apply) {
    std::promise<boost::system::error_code> finished;
    // The handler has to be in place before apply runs, since the answer may come while apply is
    // still working.
    signal.connect([&](boost::system::error_code code) { finished.set_value(code); });
    apply();
    auto code = finished.get_future();
    if (code.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return -2;
    return code.get().value();
}

// The host's rectangles for the rule's element, then one settings batch; its answer.
long applyRectangles(VideoAnalyticsGeneric& channel, const char* element, const RectangleF& area) {
    // QueryContract hands back an untyped pointer, so the key and the cast must name the same
    // interface.
    auto* adjuster = static_cast<Analytics::IVisualAsyncAdjuster*>(
        channel.channel()->QueryContract(contractKey<Analytics::IVisualAsyncAdjuster>()));
    if (!adjuster)
        return -1;
    Utility::RectangleEnumerator rectangles(area);
    // Here element is the name of the camera's rule. A refusal returns before applySettings, so no
    // batch is started.
    if (adjuster->SetRectangleArray(element, &rectangles) != 0)
        return -1;
    return waitForAnswer(channel.actionFinished, [&] { channel.applySettings(); });
}

// ActiveCells of the fake's last ModifyRules for the rule.
std::string lastActiveCells(const OnvifFake::FakeDevice& fake) {
    // Later matches overwrite earlier ones, and the result is empty if there was none. The rule's
    // name is not compared, which works because each world here has a single rule.
    std::string cells;
    for (const OnvifFake::Command& c : fake.commands())
        if (c.operation == "analytics/ModifyRules" && c.token == "vs0" && c.texts.count("ActiveCells"))
            cells = c.texts.at("ActiveCells");
    return cells;
}

// Uses the driver's own encoder on a 22 by 18 grid, so the comparison checks that the rectangles
// reached the camera's rule, not the encoding itself. The tests' halves fall on whole cells: 11 of
// 22 and 9 of 18.
std::string expectedCells(const RectangleF& area) {
    Utility::RectangleEnumerator rectangles(area);
    return Base64::Encode(
        OnvifUtil::VideoAnalytics::encodeActiveCells(22, 18, Utility::createRectArray(rectangles, {})));
}

TEST(OnvifAnalyticsRoad, MetadataTrackEventsFramesAndTheCellGrid) {
    GstServer peer(std::string(), std::string(), false, nullptr, 0,
                   {"GST_RTSP_METADATA=" + std::string(ONVIF_METADATA_FIXTURES) + "/analytics.xml",
                    "GST_RTSP_METADATA_PERIOD=100", "GST_RTSP_METADATA_COUNT=3"});
    // The stream server comes first because its address is written into the profile the fake
    // serves.
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(detectorWorld(peer.url())));
    RepositoryWrapper wrapper(ONVIF_PLUGIN_FOLDER);
    boost::shared_ptr<Grabber> grabber = connect(wrapper, fake);
    ASSERT_TRUE(grabber);
    boost::shared_ptr<VideoAnalyticsGeneric> analytics = grabber->createVideoAnalyticsGeneric(0, "CellMotion");
    ASSERT_TRUE(analytics);
    // Listening starts before the channel does. A missed first list would break the exact
    // comparison below.
    Heard heard(*analytics);
    analytics->start();
    ASSERT_TRUE(analytics->isStarted());
    ASSERT_TRUE(heard.waitForEvent(std::string(CELL_MOTION) + "/1"));
    ASSERT_TRUE(heard.waitForEvent(std::string(CELL_MOTION) + "/2"));
    // This is the last list expected, so once it is there the earlier ones can be compared as
    // well.
    ASSERT_TRUE(heard.waitForList("1:2"));
    // Objects 1 and 2 appear, then 1 stays while 2 disappears, then 1 disappears too.
    EXPECT_EQ(heard.lists(), (std::vector<std::string>{"1:1 2:1", "1:0 2:2", "1:2"}));
    // Both phases were already waited for, so a count of two shows that no other event had been
    // heard.
    EXPECT_EQ(heard.events().size(), 2u);

    // Position, then width and height, as fractions of the frame: the left half.
    const RectangleF left{0, 0, 0.5, 1};
    EXPECT_EQ(applyRectangles(*analytics, "MyMotionDetectorRule", left), 0);
    EXPECT_EQ(lastActiveCells(fake), expectedCells(left));
    analytics->stop();
    analytics.reset();
    grabber.reset();
}

// The device's events by its pull point; false when the setting was refused.
bool usePullPoint(Grabber& grabber) {
    auto* device = static_cast<IAsyncAdjuster*>(grabber.device()->QueryContract(contractKey<IAsyncAdjuster>()));
    // The value is set first and takes effect with the settings batch. A missing contract or a
    // refused value ends the chain before anything is applied.
    return device && device->SetValue("eventSource", 1) == 0 &&
           waitForAnswer(grabber.actionFinished, [&] { grabber.applySettings(); }) == 0;
}

// The shipped detectors of a generic camera share the pull point; each hears only its own topics, begun and ended,
// and the cell-motion detector writes the grid of the camera's rule.
TEST(OnvifAnalyticsRoad, ShippedDetectorsHearTheirOwnTopics) {
    // No stream server runs in this test, so the events have to come through the pull point.
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(detectorWorld("rtsp://127.0.0.1:1/none")));
    RepositoryWrapper wrapper(ONVIF_PLUGIN_FOLDER);
    boost::shared_ptr<Grabber> grabber = connect(wrapper, fake);
    ASSERT_TRUE(grabber);
    ASSERT_TRUE(usePullPoint(*grabber));
    const std::string motionAlarm = "tns1:VideoSource/MotionAlarm", tamper = "tns1:RuleEngine/TamperDetector/Tamper",
                      sceneChange = "tns1:VideoSource/GlobalSceneChange/ImagingService";
    struct Channel {
        const char* detector;
        std::vector<std::string> events;
        boost::shared_ptr<VideoAnalyticsGeneric> channel;
        // Held by pointer because Heard owns a mutex and its handlers keep its address, so it
        // can't be moved.
        std::unique_ptr<Heard> heard;
    } channels[] = {
        {"CellMotion", {std::string(CELL_MOTION) + "/1", std::string(CELL_MOTION) + "/2"}, nullptr, nullptr},
        {"MotionAlarm", {motionAlarm + "/1", motionAlarm + "/2"}, nullptr, nullptr},
        {"Tamper", {tamper + "/1", sceneChange + "/1", tamper + "/2", sceneChange + "/2"}, nullptr, nullptr},
    };
    for (Channel& c : channels) {
        c.channel = grabber->createVideoAnalyticsGeneric(0, c.detector);
        ASSERT_TRUE(c.channel) << c.detector;
        c.heard = std::make_unique<Heard>(*c.channel);
        c.channel->start();
    }
    // Events are pushed only once the subscription exists and has been pulled. A size of one also
    // shows that the three channels share it.
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        const auto subs = fake.subscriptions();
        return subs.size() == 1 && subs.front().pulls >= 1;
    }));
    // The first pass opens every event (phase 1) and the second closes it (phase 2). The tamper
    // detector therefore hears tamper/1, sceneChange/1, tamper/2, sceneChange/2.
    for (const char* state : {"true", "false"}) {
        fake.pushEvent(CELL_MOTION, {{"VideoSourceConfigurationToken", "vsc0"}, {"Rule", "MyMotionDetectorRule"}}, {},
                       {{"IsMotion", state}});
        fake.pushEvent(motionAlarm, {{"Source", "vs0"}}, {}, {{"State", state}});
        fake.pushEvent(tamper, {{"Rule", "MyTamperDetectorRule"}}, {}, {{"IsTamper", state}});
        fake.pushEvent(sceneChange, {{"Source", "vs0"}}, {}, {{"State", state}});
        // No detector here expects this topic. Its first push precedes all the closing events, so
        // a channel that let it through would have an extra entry by the time of the comparison.
        fake.pushEvent("tns1:Device/Trigger/DigitalInput", {{"InputToken", "DI0"}}, {}, {{"LogicalState", state}});
    }
    for (Channel& c : channels) {
        ASSERT_TRUE(c.heard->waitForEvent(c.events.back())) << c.detector;
        EXPECT_EQ(c.heard->events(), c.events) << c.detector;
    }

    const RectangleF top{0, 0, 1, 0.5};
    // Index 0 is the cell-motion channel, so the order of the array matters here.
    EXPECT_EQ(applyRectangles(*channels[0].channel, "MyMotionDetectorRule", top), 0);
    EXPECT_EQ(lastActiveCells(fake), expectedCells(top));
    for (Channel& c : channels) {
        c.channel->stop();
        c.channel.reset();
    }
    grabber.reset();
}

// Over the pull point two channels share the device's subscription: the cell-motion detector hears its topic and
// writes its grid, the object detector lists the objects the camera announces and deletes.
TEST(OnvifAnalyticsRoad, PullPointObjectMotionAndTheCellGrid) {
    // Module and rule names differ from the defaults, so the grid has to be written under the name
    // this camera uses, zoneA.
    OnvifFake::FakeDevice fake(
        OnvifFake::World::fromJsonText(detectorWorld("rtsp://127.0.0.1:1/none", "CellMotionEngine", "zoneA")));
    // Declared before the wrapper, so the folder outlives the wrapper that loads from it.
    DriverFolder drivers;
    RepositoryWrapper wrapper(drivers.path());
    boost::shared_ptr<Grabber> grabber = connect(wrapper, fake);
    ASSERT_TRUE(grabber);
    ASSERT_TRUE(usePullPoint(*grabber));

    boost::shared_ptr<VideoAnalyticsGeneric> motion = grabber->createVideoAnalyticsGeneric(0, "CellMotion");
    boost::shared_ptr<VideoAnalyticsGeneric> objects = grabber->createVideoAnalyticsGeneric(0, "Objects");
    ASSERT_TRUE(motion && objects);
    Heard heardMotion(*motion), heardObjects(*objects);
    motion->start();
    objects->start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        const auto subs = fake.subscriptions();
        return subs.size() == 1 && subs.front().pulls >= 1;
    }));

    fake.pushEvent(CELL_MOTION, {{"Rule", "zoneA"}}, {}, {{"IsMotion", "true"}});
    // Each of the three object messages yields one list: 5 appears (5:1), 6 joins it (5:0 6:1),
    // then 5 is deleted (5:2 6:0).
    fake.pushEvent("tnsx:ObjectMotion", {}, {{"ObjectId", "5"}}, {{"BoundingBox", "(-1,1,0,0)"}}, "Initialized");
    fake.pushEvent("tnsx:ObjectMotion", {}, {{"ObjectId", "6"}}, {{"BoundingBox", "(0,0,1,-1)"}}, "Initialized");
    fake.pushEvent("tnsx:ObjectMotion", {}, {{"ObjectId", "5"}}, {{"BoundingBox", "(-1,1,0,0)"}}, "Deleted");
    fake.pushEvent(CELL_MOTION, {{"Rule", "zoneA"}}, {}, {{"IsMotion", "false"}});
    ASSERT_TRUE(heardMotion.waitForEvent(std::string(CELL_MOTION) + "/2"));
    ASSERT_TRUE(heardObjects.waitForList("5:2 6:0"));
    EXPECT_EQ(heardObjects.lists(), (std::vector<std::string>{"5:1", "5:0 6:1", "5:2 6:0"}));
    EXPECT_EQ(heardMotion.events(),
              (std::vector<std::string>{std::string(CELL_MOTION) + "/1", std::string(CELL_MOTION) + "/2"}));
    // The object detector filters nothing: it hears the cell motion too, named by its topic.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return heardObjects.events().size() == 2; }));
    EXPECT_TRUE(heardMotion.lists().empty());

    // The lower right quarter: 11 of 22 by 9 of 18 cells.
    const RectangleF corner{0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(applyRectangles(*motion, "zoneA", corner), 0);
    EXPECT_EQ(lastActiveCells(fake), expectedCells(corner));
    // Stopping the object detector ends the announced object.
    objects->stop();
    // Object 6 was never deleted by the camera, so the stop itself reports it as disappeared.
    // Object 5 is already gone and isn't listed again.
    EXPECT_TRUE(heardObjects.waitForList("6:2"));
    motion->stop();
    // With both channels stopped but not yet released, the device still holds its one
    // subscription.
    EXPECT_EQ(fake.subscriptions().size(), 1u);
    motion.reset();
    objects.reset();
    grabber.reset();
}

} // namespace
