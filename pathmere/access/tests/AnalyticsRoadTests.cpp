// The analytics road end to end: DeviceHub loads a copy of the test driver,
// the Grabber creates its detector "motion" and a unit, and what the detector
// raises reaches the host's handler with the target lists of the host's own
// factory (the access host's settings are the drivers' service provider).
#include <future>
#include <sstream>

#include <json/reader.h>
#include <json/value.h>

#include "AccessFixture.h"
#include "AnalyticsContracts.h"
#include "Base64.h"
#include "Grabber.h"
#include "NetworkNamespace.h"
#include "Unit.h"
#include "grabber/VideoAnalytics.h"
#include "VisualElements.h"

namespace AccessTest {

namespace {

// Events and target states as they arrive, awaited with a bound.
struct Observed {
    Inbox<DetectorEvent> events;
    Inbox<std::vector<std::string>> targetLists; // "id:state" per target
    Inbox<std::string> bufferNames;
};

std::vector<std::string> statesOf(const VideoAnalyticsGeneric::BufferPtr& buffer) {
    std::vector<std::string> out;
    auto* targets = queryContract<Analytics::ITargetEnumerator>(buffer.get());
    if (targets == nullptr)
        return out;
    targets->Reset();
    while (targets->MoveNext()) {
        Analytics::ETargetState state = Analytics::TARGET_STATE_REVOKED;
        targets->GetCurrent()->GetState(&state);
        out.push_back(std::to_string(targets->GetCurrent()->GetId()) + ":" + std::to_string(state));
    }
    return out;
}

class AnalyticsRoad : public AccessFixture {
protected:
    // The wrapper and a Grabber for the camera of the test driver copy.
    void open(const std::string& scenario) {
        addDriver(OrlanTest::TEST_DRIVER, OrlanTest::TEST_DRIVER, scenario);
        wrapper = std::make_unique<RepositoryWrapper>(folder(), quick());
        grabber = wrapper->createDevice(row(OrlanTest::TEST_DRIVER, "TD-CAM", "192.0.2.30"));
        ASSERT_TRUE(grabber) << ::testing::PrintToString(log_.texts());
    }
    void TearDown() override {
        grabber.reset();
        wrapper.reset();
    }

    std::unique_ptr<RepositoryWrapper> wrapper;
    boost::shared_ptr<Grabber> grabber;
};

std::string makeJpeg(const OrlanTest::TempFolder& folder) {
    const std::string path = folder.file("plate.jpg");
    OrlanTest::checkCommand(
        {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=gray:s=64x48", "-frames:v", "1", "-y", path});
    return path;
}

TEST_F(AnalyticsRoad, DetectorThreadsEventsTargetListsAndPlateReachTheHost) {
    OrlanTest::TempFolder pictures("plate");
    const std::string jpeg = makeJpeg(pictures);
    open(R"({"detector": {"twoPhase": "Intrusion", "frames": [[1, 2], [2, 3], []],
             "plate": {"text": "AB123", "country": "NL", "image": ")" +
         jpeg + R"("}}})");

    boost::shared_ptr<VideoAnalytics> analytics = grabber->createVideoAnalytics(0, "motion");
    ASSERT_TRUE(analytics);
    Observed seen;
    analytics->eventEnded.connect([&](const DetectorEvent& event) { seen.events.put(event); });
    analytics->bufferReceived.connect([&](const VideoAnalyticsGeneric::BufferPtr& buffer) {
        seen.targetLists.put(statesOf(buffer));
        seen.bufferNames.put(buffer->GetName());
    });
    analytics->start();
    ASSERT_TRUE(analytics->isStarted());
    ASSERT_TRUE(seen.events.waitFor(6));

    const std::vector<DetectorEvent> events = seen.events.values();
    EXPECT_EQ(events[0].name, "Intrusion");
    EXPECT_EQ(events[0].phase, 1u);
    const std::string uuid = events[0].arguments.at("EventUuid");
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(events[0].arguments.at("DetectorsGroup"), "MotionDetector");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(events[i].name, "Targets");
        EXPECT_EQ(events[i].phase, 0u);
        EXPECT_EQ(events[i].arguments.at("TargetList"), "buffer");
    }
    EXPECT_EQ(seen.targetLists.values(),
              (std::vector<std::vector<std::string>>{{"1:1", "2:1"}, {"1:2", "2:0", "3:1"}, {"2:2", "3:2"}}));

    const DetectorEvent& plate = events[4];
    EXPECT_EQ(plate.name, "Plate");
    EXPECT_EQ(plate.phase, 3u);
    EXPECT_EQ(plate.arguments.at("EventClass"), "ANPR");
    Json::Value document;
    std::istringstream text(plate.arguments.at("Json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &document, nullptr));
    const Json::Value& reading = document["Hypotheses"][0];
    EXPECT_EQ(reading["PlateFull"].asString(), "AB123");
    EXPECT_EQ(reading["PlateCountry"].asString(), "NL");
    EXPECT_EQ(reading["OCRQuality"].asUInt(), 90u);
    EXPECT_EQ(QRN8::Base64::base64Decode(reading["PlateImage"].asString()).substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(reading["PlateImage"].asString(), QRN8::Base64::base64Encode(OrlanTest::readFile(jpeg)));
    EXPECT_EQ(reading["PlateRectangle"].size(), 4u);
    EXPECT_TRUE(document.isMember("TimeBegin"));

    EXPECT_EQ(events[5].name, "Intrusion");
    EXPECT_EQ(events[5].phase, 2u);
    EXPECT_EQ(events[5].arguments.at("EventUuid"), uuid);
    for (const DetectorEvent& event : events)
        EXPECT_TRUE(event.committed) << event.name;

    analytics->stop();
    EXPECT_FALSE(analytics->isStarted());
}

// The host's windows, each with a "level" the description declares.
TEST_F(AnalyticsRoad, HostWindowsReachTheDetectorBoundedByTheDescription) {
    open("");
    boost::shared_ptr<VideoAnalytics> analytics = grabber->createVideoAnalytics(0, "motion");
    ASSERT_TRUE(analytics);
    auto* visual = queryContract<Analytics::IVisualAsyncAdjuster>(analytics->channel().get());
    ASSERT_NE(visual, nullptr);
    Utility::RectangleEnumerator windows;
    for (int i = 0; i < 5; ++i) {
        RectangleF area;
        area.x = 0.1 * i;
        windows.add(area, {{"level", 10 * i}, {"ignored", true}});
    }
    EXPECT_EQ(visual->SetRectangleArray("windows", &windows), 0);
    EXPECT_EQ(visual->SetRectangleArray("lines", &windows), 5);
    EXPECT_EQ(visual->SetMask("area", nullptr), 5);
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "detector.SetRectangleArray"),
              std::vector<std::string>{"windows n=4 x=0 level=0 x=0.1 level=10 x=0.2 level=20 x=0.3 level=30"});
    EXPECT_EQ(visual->SetValue("sensitivity", 7), 0);
    EXPECT_EQ(visual->SetValue("sensitivity", 11), 6);
    EXPECT_EQ(visual->SetValue("unknown", 1), 5);
}

TEST_F(AnalyticsRoad, UnitThreadsStartParametersAndStopEndingOpenEvents) {
    open(R"({"detector": {"unitEvent": "Alarm"}})");
    GDRV::UnitRef reference;
    reference.id = "tracker";
    boost::shared_ptr<Unit> unit = grabber->createUnit(reference, boost::shared_ptr<Unit>());
    ASSERT_TRUE(unit);
    Inbox<std::string> reports;
    unit->started.connect([&] { reports.put("Started"); });
    unit->stopped.connect([&] { reports.put("Stopped"); });
    unit->failed.connect([&](long code) { reports.put("Failed " + std::to_string(code)); });
    unit->eventRaised.connect([&](const char* name, unsigned int phase, const char* arguments) {
        reports.put(std::string("Event ") + name + " " + std::to_string(phase) + " " + arguments);
    });
    unit->dynamicParametersReceived.connect([&](long code, const char* text, unsigned int length) {
        reports.put("Parameters " + std::to_string(code) + " " + std::string(text ? text : "", text ? length : 0));
    });
    unit->start();
    ASSERT_TRUE(reports.waitFor(2)); // Started, then the begin the unit raises
    unit->acquireDynamicParameters();
    ASSERT_TRUE(reports.waitFor(3));
    unit->stop();
    ASSERT_TRUE(reports.waitFor(5));

    const std::vector<std::string> values = reports.values();
    EXPECT_EQ(values[0], "Started");
    EXPECT_EQ(values[1].substr(0, 16), "Event Alarm 1 Ev");
    EXPECT_EQ(values[2], "Parameters 0 {\n\t\"schemaVersion\" : 1\n}");
    // The open event ends through the stop, before Stopped.
    EXPECT_EQ(values[3].substr(0, 14), "Event Alarm 2 ");
    const std::string uuid = values[1].substr(values[1].find("EventUuid=") + 10, 36);
    EXPECT_NE(values[3].find("EventUuid=" + uuid), std::string::npos);
    EXPECT_EQ(values[4], "Stopped");
    unit.reset();
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "unit.Destroy"), 1u);
}

TEST_F(AnalyticsRoad, UnitThreadsATypeTheDriversDescriptionLacksFails) {
    open("");
    // The host knows a unit type the driver's own description does not.
    GDRV::DriverInfo host = wrapper->driverInfos().front();
    GDRV::UnitInfo ghost = host.units.at("tracker");
    ghost.id = "ghost";
    host.units["ghost"] = ghost;
    const GDRV::DeviceInfo* type = nullptr;
    for (const GDRV::DeviceInfo& candidate : host.devices)
        if (!candidate.models.empty() && candidate.models[0].name == "TD-CAM")
            type = &candidate;
    ASSERT_NE(type, nullptr);
    boost::shared_ptr<Grabber> other = wrapper->createGrabber(type, host, "Acme", "TD-CAM", "2.0");
    ASSERT_TRUE(other);
    GDRV::UnitRef reference;
    reference.id = "ghost";
    boost::shared_ptr<Unit> unit = other->createUnit(reference, boost::shared_ptr<Unit>());
    ASSERT_TRUE(unit);
    Inbox<long> failures;
    unit->failed.connect([&](long code) { failures.put(code); });
    unit->start();
    ASSERT_TRUE(failures.waitFor(1));
    EXPECT_EQ(failures.values(), std::vector<long>{769});
    unit.reset();
    other.reset();
}

} // namespace

} // namespace AccessTest
