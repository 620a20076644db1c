// The detectors, I/O, PTZ and the recording download of a device against the simulated camera in a lab: what
// reaches the camera, what the host hears, and what lands in its folder.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "DiscoveryLab.h"
#include "FakeHost.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "Utility.h"
#include "VisualElements.h"
#include "WaitUntil.h"
#include "dynacolor/Device.h"
#include "dynacolor/IODevice.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/RecordingDownload.h"
#include "dynacolor/TamperDetection.h"
#include "dynacolor/TelemetryChannel.h"
#include "dynacolor/VideoAnalytics.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"

using namespace Dynacolor;
using namespace std::chrono_literals;

namespace {

QRN8::GDRV::PropertyInt integer(std::int32_t value) {
    QRN8::GDRV::PropertyInt property;
    property.value = value;
    return property;
}

QRN8::GDRV::PropertyString textProperty(const std::string& value) {
    QRN8::GDRV::PropertyString property;
    property.value = value;
    return property;
}

// The fallback becomes the property's default; the detector settings below use different ones,
// which keeps them distinguishable.
QRN8::GDRV::PropertyIntRange range(std::int32_t low, std::int32_t high, std::int32_t fallback) {
    QRN8::GDRV::PropertyIntRange property;
    property.range.minimum = low;
    property.range.maximum = high;
    property.range.defaultValue = fallback;
    return property;
}

// One device type with a motion and a tamper detector on video source 0, an I/O unit of three inputs and two
// relays, and a PTZ entry with small limits.
QRN8::GDRV::DriverInfo labDescription() {
    QRN8::GDRV::DeviceInfo type = DynacolorTest::deviceType({{"Dynacolor", "M1", {}}}, "hd-wdr");
    // These names are the keys of the driver's maps filled below, so a name changed here has to
    // change there too.
    type.videoSources[0].detectors = {"vmd", "tamper"};
    type.ioDevices = {"alarm"};
    type.telemetries = {"ptz"};
    QRN8::GDRV::DriverInfo driver = DynacolorTest::description({type});
    QRN8::GDRV::DetectorInfo& vmd = driver.detectors["vmd"];
    vmd.id = "vmd";
    vmd.properties = {{"detectionType", textProperty("motion")},
                      {"samplingInterval", range(0, 100, 1)},
                      {"detectionLevel", range(0, 100, 2)},
                      {"sensitivity", range(0, 100, 3)},
                      {"timeInterval", range(0, 100, 4)}};
    // The key is the name under which the motion test hands over its rectangles; "Window" with a
    // capital is refused there.
    vmd.visualElements["window"] = QRN8::GDRV::VisualElement();
    QRN8::GDRV::DetectorInfo& tamper = driver.detectors["tamper"];
    tamper.id = "tamper";
    tamper.properties = {{"detectionType", textProperty("tamper")}, {"duration", range(0, 60, 1)}};
    // Three rays make the input poll ask for "check=1,2,3", and two relays make relay index 2 the
    // first one refused.
    driver.ioDevices["alarm"].properties = {{"rayCount", integer(3)},
                                            {"relayCount", integer(2)},
                                            {"ioOutputType", integer(1)},
                                            {"ioAlarmType", integer(0)}};
    QRN8::GDRV::PropertyBool autoFocus;
    // These limits decide the refusals in the PTZ test: a pan speed of 5 passes and 6 does not,
    // three presets allow the indexes 0 to 2, two cruises allow 0 and 1, and a zoom position of 11
    // is beyond 10.
    driver.telemetries["ptz"].properties = {{"panSpeed", integer(5)},
                                            {"tiltSpeed", integer(5)},
                                            {"zoomSpeed", integer(3)},
                                            {"zoomStep", integer(4)},
                                            {"focusSpeed", integer(2)},
                                            {"focusStep", integer(2)},
                                            {"irisSpeed", integer(1)},
                                            {"presetCount", integer(3)},
                                            {"presetSpeed", integer(7)},
                                            {"cruiseCount", integer(2)},
                                            {"supportsDirectMove", integer(1)},
                                            {"directPanMinPosition", integer(-100)},
                                            {"directPanMaxPosition", integer(100)},
                                            {"directTiltMinPosition", integer(-50)},
                                            {"directTiltMaxPosition", integer(50)},
                                            {"directZoomMinPosition", integer(0)},
                                            {"directZoomMaxPosition", integer(10)},
                                            {"autoFocus", autoFocus}};
    return driver;
}

// A detector's host: the channel reports and every event phase ("motion begin", "tamper end").
class DetectorHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IVideoAnalyticsHandler> {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        // The event factory is answered first, by this class; other names go on to the base, so
        // the channel's own contracts stay reachable.
        if (const void* contract = QRN8::answerContracts<QRN8::Analytics::IEventFactory>(this, name))
            return contract;
        return ChannelHandlerOf::QueryConstContract(name);
    }
    QRN8::Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time,
                                                                       unsigned int phase) override {
        // Recorded before it is forwarded, so waitFor and count see events beside the channel's
        // reports. Phase 1 is written as a begin and any other phase as an end.
        add(std::string(name) + (phase == 1 ? " begin" : " end"), sender);
        return host.BeginOccasionalEventRaising(sender, name, time, phase);
    }
    QRN8::Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time) override {
        // Forwarded without a record: periodical events never show up in the counts.
        return host.BeginPeriodicalEventRaising(sender, name, time);
    }
    AnalyticsTest::FakeEventHost host;
};

// Builds a complete world, with extra pasted in as raw JSON members without a leading comma or
// outer braces: passing "inputs": [1, 0, 0] appends that member before the closing brace. Each
// write replaces the previous world, so a path override or an input state lasts only until the
// next writeWorld. The time zone here serves the download tests and the two output states the
// relay test.
std::string world(const std::string& extra = std::string()) {
    return R"({"identityRoot": "/cgi-bin", "parameters": ["Network.RTSP.Port=8554", "Time.TimeZone=GMT+8",
        "Output.O0.Active=open", "Output.O1.Active=grounded"])" +
           (extra.empty() ? std::string() : ", " + extra) + "}";
}

// Each test gets its own lab, camera, log and driver description. The tests change the camera by
// writing worlds, and check it through its request log and the reports of their handlers.
struct EventsLab : ::testing::Test {
    EventsLab() : lab(1), sim(*lab.network(0).ns, lab.network(0).deviceAddress) {
        // The settings are one instance for the process and now point at this fixture's log. The
        // credentials on the next line are the ones withDevice connects with.
        ModuleSettings::instance().assign(nullptr, &log, nullptr);
        sim.startCamera(world(), {{"admin", "secret"}});
    }
    // The body runs before the members are destroyed, so the pointer to the log is withdrawn while
    // the log still exists.
    ~EventsLab() override { ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }

    // Runs body in the lab's host namespace with a connected device.
    void withDevice(const std::function<void(Device&)>& body) {
        // A failed ASSERT in this lambda or in body leaves just that lambda. After one in body the
        // device is still disconnected, and the test goes on behind withDevice.
        lab.host().run([&] {
            // The device is owned by this lambda and destroyed at its end, after Disconnect.
            // Channels made in body must therefore be gone by the time body returns.
            std::unique_ptr<Device> device(static_cast<Device*>(
                static_cast<Device::Base*>(Device::create(&handler, "Dynacolor", "M1", nullptr, driver, &log))));
            ASSERT_NE(device, nullptr);
            device->Connect((sim.address() + ":80:admin:secret").c_str());
            ASSERT_TRUE(handler.waitFor("Connected", 1, 20s));
            // Drops what connecting itself asked for, so body counts its own requests from zero.
            sim.clearRequests();
            body(*device);
            device->Disconnect();
        });
    }
    // Compares whole lines, method included, so a request with one more parameter does not match;
    // countRequests is the one for prefixes.
    bool requested(const std::string& line) const {
        const std::vector<std::string> lines = sim.requests();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::size_t countRequests(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& line : sim.requests())
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // Declared first and so destroyed last: the members below and the device are given its address
    // or may still write to it.
    OrlanTest::RecordingLogger log{0};
    // Holding the pointer keeps the process-wide service alive for the whole test.
    boost::shared_ptr<QRN8::Utility::GlobalService> service = QRN8::Utility::GlobalService::instance();
    DiscoveryTest::DiscoveryLab lab;
    // Keeps a reference to the lab's namespace, so it has to stay declared after the lab and be
    // destroyed before it.
    DynacolorTest::DynacolorSim sim;
    QRN8::GDRV::DriverInfo driver = labDescription();
    DriverTest::DeviceHandler handler;
};

// The same size and seed give the same bytes in each run, because the sequence of mt19937 is fixed
// by the standard. Different seeds keep the files of one test apart.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

using OrlanTest::readFile;

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// Goes through three parts on one PTZ channel: calls with the exact request each must cause,
// position replies good and bad, and a setting that is sent once although applied twice.
TEST_F(EventsLab, PtzCommandsAndPositionReplies) {
    withDevice([&](Device& device) {
        QRN8::GDRV::ITelemetry* ptz = device.CreateTelemetry(0);
        ASSERT_NE(ptz, nullptr);
        // QueryContract returns an untyped pointer, so the cast is right only while the key names
        // the same interface as the cast.
        auto* point = static_cast<QRN8::GDRV::ITelemetryPointClick*>(
            ptz->QueryContract(QRN8::contractKey<QRN8::GDRV::ITelemetryPointClick>()));
        auto* absolute = static_cast<QRN8::GDRV::IAbsoluteTelemetry*>(
            ptz->QueryContract(QRN8::contractKey<QRN8::GDRV::IAbsoluteTelemetry>()));
        ASSERT_TRUE(point && absolute);
        // A row expects either one exact request or a refusal that sends nothing. Code 6 answers a
        // value outside the limits and 3 a cruise call that does not fit the state. Preset and
        // cruise indexes count from 0 while the camera counts from 1, so GoPreset(2, 7) asks for
        // number 3. The index 0xFFFFFFFF is there because adding 1 to it wraps to 0.
        struct Row {
            std::function<long()> call;
            long code;
            const char* request; // null: nothing sent
        } rows[] = {
            {[&] { return ptz->MoveContinuous(5, -5); }, 0, "/cgi-bin/com/ptz.cgi?continuouspantiltmove=5,-5"},
            {[&] { return ptz->MoveContinuous(6, 0); }, 6, nullptr},
            {[&] { return ptz->MoveDiscrete(6, 0, 0, 0); }, 6, nullptr},
            {[&] { return ptz->MoveDiscrete(-5, 1, 2, 3); }, 0, "/cgi-bin/com/ptz.cgi?rpan=-5&rtilt=2"},
            {[&] { return ptz->ZoomDiscrete(4, 3); }, 0, "/cgi-bin/com/ptz.cgi?rzoom=4&speed=3"},
            {[&] { return ptz->FocusAuto(); }, 0, "/cgi-bin/com/ptz.cgi?autofocus=pushaf"},
            {[&] { return ptz->GoPreset(2, 7); }, 0, "/cgi-bin/com/ptz.cgi?gotoserverpresetno=3&speed=7"},
            {[&] { return ptz->GoPreset(3, 0); }, 6, nullptr},
            {[&] { return ptz->GoPreset(0xFFFFFFFFu, 0); }, 6, nullptr},
            {[&] { return ptz->SetPreset(0); }, 0, "/cgi-bin/com/ptzconfig.cgi?setserverpresetno=1"},
            {[&] { return ptz->ClearPreset(2); }, 0, "/cgi-bin/com/ptzconfig.cgi?removeserverpresetno=3"},
            {[&] { return ptz->PlayCruise(1); }, 0, "/cgi-bin/com/ptz.cgi?gotoservercruiseno=2"},
            {[&] { return ptz->PlayCruise(2); }, 6, nullptr},
            {[&] { return ptz->PlayTour(5); }, 0, "/cgi-bin/com/ptz.cgi?gotoserverautopanno=5"},
            {[&] { return ptz->StartFillTour(4) + ptz->SetPoint(0, 0, 0, 9); }, 0,
             "/cgi-bin/setautopan.cgi?startautopan=4&speed=9"},
            {[&] { return ptz->SetPoint(1, 0, 0, 9); }, 0, "/cgi-bin/setautopan.cgi?endautopan=4"},
            {[&] { return ptz->StartMemorizeCruise(1); }, 0, "/cgi-bin/setcruise.cgi?startcruise=1"},
            {[&] { return ptz->StartMemorizeCruise(0); }, 3, nullptr},
            {[&] { return ptz->StopMemorizeCruise(); }, 0, "/cgi-bin/setcruise.cgi?endcruise=1"},
            {[&] { return ptz->StopMemorizeCruise(); }, 3, nullptr},
            {[&] {
                 // The point is scaled to an image of 1000 by 1000 and kept within 1 to 999: -0.1
                 // would be -100 and becomes 1, and 0.5 becomes 500.
                 return point->CenterOnPoint(QRN8::PointF{-0.1, 0.5});
             },
             0, "/cgi-bin/com/ptz.cgi?center=1,500&imageheight=1000&imagewidth=1000"},
            {[&] {
                 // The upper end: 1.0 would be 1000 and becomes 999.
                 return point->CenterOnPoint(QRN8::PointF{1.0, 1.0});
             },
             0, "/cgi-bin/com/ptz.cgi?center=999,999&imageheight=1000&imagewidth=1000"},
            {[&] { return absolute->AbsoluteMoveEx(10, 0, 5, 0, 11, 0, 0); }, 6, nullptr},
            {[&] { return absolute->AbsoluteMoveEx(10, 0, 5, 0, 3, 0, 0); }, 0,
             "/cgi-bin/com/ptz.cgi?pan=10&tilt=5&zoom=3"},
        };
        // The rows depend on their order: the tour number 4 given to StartFillTour comes back in
        // the later "endautopan=4", and the second StopMemorizeCruise is refused because the first
        // has ended the cruise.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.request ? row.request : "refused");
            sim.clearRequests();
            EXPECT_EQ(row.call(), row.code);
            // Read without waiting, which relies on a call returning only after its request has
            // reached the camera.
            const std::vector<std::string> lines = sim.requests();
            if (row.request)
                EXPECT_EQ(lines, std::vector<std::string>{std::string("GET ") + row.request});
            else
                EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
        }

        // The first reply is the camera's own, made from the world's position. The second is an
        // error status. The third has all three values but with pan first, and the parser wants
        // zoom, pan, tilt in that order, so it fails like the second.
        struct Reply {
            const char* paths;
            long code;
            int pan, tilt, zoom;
        } replies[] = {
            {"{}", 0, 12, -3, 10},
            {R"({"/cgi-bin/com/ptz.cgi?query=position": {"status": 404}})", 1, 0, 0, 0},
            {R"({"/cgi-bin/com/ptz.cgi?query=position": {"body": "pan = 1\r\ntilt = 2\r\nzoom = 3\r\n"}})", 1, 0, 0, 0},
        };
        for (const Reply& reply : replies) {
            SCOPED_TRACE(reply.paths);
            // The position has fractions on purpose: 12.7 is read as 12 and -3.9 as -3, cut toward
            // zero and not rounded.
            sim.writeWorld(
                world(R"("position": {"zoom": 10, "pan": 12.7, "tilt": -3.9}, "paths": )" + std::string(reply.paths)));
            int pan = 0, tilt = 0, zoom = 0, mask = 0;
            EXPECT_EQ(absolute->GetPositionParams(&pan, &tilt, &zoom, &mask), reply.code);
            // Expected for the failed replies too, while the three values are compared only on
            // success.
            EXPECT_EQ(mask, 7);
            if (reply.code == 0) {
                EXPECT_EQ(pan, reply.pan);
                EXPECT_EQ(tilt, reply.tilt);
                EXPECT_EQ(zoom, reply.zoom);
            }
        }

        // "autoFocus" goes to the camera once per change.
        auto* adjuster =
            static_cast<QRN8::IAsyncAdjuster*>(ptz->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        sim.clearRequests();
        // Waiting for each round to finish lets the first value be taken before the second is set.
        // The second round still answers 0, but as the value is unchanged it sends nothing.
        for (int round = 0; round < 2; ++round) {
            DriverTest::ActionHandler applied;
            EXPECT_EQ(adjuster->SetValue("autoFocus", true), 0);
            adjuster->ApplySettings(&applied);
            ASSERT_TRUE(applied.waitFor("Finished", 1, 20s));
            EXPECT_EQ(applied.reports()[0].code, 0);
        }
        EXPECT_EQ(sim.requests(), std::vector<std::string>{"GET /cgi-bin/com/ptz.cgi?autofocus=on"});
        ptz->Destroy();
    });
}

TEST_F(EventsLab, InputsAreReportedOnChangeAndRelaysFollowTheirTypes) {
    // Written before the device exists, so that the first poll already finds input 0 set.
    sim.writeWorld(world(R"("inputs": [1, 0, 0])"));
    withDevice([&](Device& device) {
        DriverTest::IODeviceHandler io;
        QRN8::GDRV::IIODevice* channel = device.CreateIODevice(&io, 0);
        ASSERT_NE(channel, nullptr);
        channel->Start();
        EXPECT_TRUE(io.waitFor("Ray0=1", 1, 20s)) << ::testing::PrintToString(io.names());
        // A second poll of the same state has to pass before the world changes; if unchanged
        // inputs were reported again, the count of "Ray0=1" below would be too high.
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return countRequests("GET /cgi-bin/io/input.cgi") >= 2; }, 20s));
        sim.writeWorld(world(R"("inputs": [1, 1, 0])"));
        EXPECT_TRUE(io.waitFor("Ray1=1", 1, 20s)) << ::testing::PrintToString(io.names());
        // Lost polls: one report; the first entry after it is reported even unchanged.
        sim.writeWorld(world(R"("inputs": [1, 1, 0], "paths": {"/cgi-bin/io/input.cgi": {"status": 500}})"));
        EXPECT_TRUE(io.waitFor("SignalLost", 1, 20s));
        // Counted after the loss was reported. One more failed poll then shows that further
        // failures stay silent, which the single SignalLost below confirms.
        const std::size_t failedPolls = countRequests("GET /cgi-bin/io/input.cgi");
        EXPECT_TRUE(
            OrlanTest::waitUntil([&] { return countRequests("GET /cgi-bin/io/input.cgi") >= failedPolls + 1; }, 20s));
        // This world has no path override, so polls succeed again. Input 0 was 1 throughout and is
        // still counted twice, once at the start and once after the loss. Input 1 fell from 1 to 0
        // and is counted once, so its 0 in the first world gave no report.
        sim.writeWorld(world(R"("inputs": [1, 0, 1])"));
        EXPECT_TRUE(io.waitFor("Ray2=1", 1, 20s));
        EXPECT_EQ(io.count("SignalLost"), 1u);
        EXPECT_EQ(io.count("Ray0=1"), 2u);
        EXPECT_EQ(io.count("Ray1=0"), 1u);

        // Relay 0 is active "open": on is written "\"; relay 1 (other) on is "/".
        DriverTest::ActionHandler first, second, outside;
        channel->SetRelayStatus(&first, 0, true);
        channel->SetRelayStatus(&second, 1, true);
        // Index 2 lies beyond the two relays. It is answered with code 6, and the wait of 1 s
        // below is shorter than that for the relays that exist.
        channel->SetRelayStatus(&outside, 2, true);
        ASSERT_TRUE(first.waitFor("Finished", 1, 20s));
        ASSERT_TRUE(second.waitFor("Finished", 1, 20s));
        ASSERT_TRUE(outside.waitFor("Finished", 1, 1s));
        EXPECT_EQ(first.reports()[0].code, 0);
        EXPECT_EQ(outside.reports()[0].code, 6);
        const std::string relays = sim.world();
        // JSON escapes the backslash, so the single character appears doubled in the file. The
        // keys are the camera's numbers: relay 0 is "1" and relay 1 is "2".
        EXPECT_NE(relays.find(R"("1": "\\")"), std::string::npos) << relays;
        EXPECT_NE(relays.find(R"("2": "/")"), std::string::npos) << relays;
        EXPECT_TRUE(requested("GET /cgi-bin/alarm.cgi?output=1"));
        EXPECT_TRUE(requested("GET /cgi-bin/io/input.cgi?check=1,2,3"));
        channel->Stop();
        // The handler is a local of this body, so Stopped is awaited before the channel is
        // destroyed and the handler goes out of scope.
        EXPECT_TRUE(io.waitFor("Stopped", 1, 20s));
        channel->Destroy();
    });
}

TEST_F(EventsLab, TamperStatesGiveOneBeginAndOneEnd) {
    withDevice([&](Device& device) {
        DetectorHandler detector;
        // Built directly and not through the device, which lets the test pass short timings.
        std::unique_ptr<TamperDetection> tamper(
            new TamperDetection(&detector, 0, "tamper", &device, TamperTiming{100ms, 200ms}));
        sim.writeWorld(world(R"("eventdata": {"T0": 1})"));
        tamper->Start();
        EXPECT_TRUE(detector.waitFor("tamper begin", 1, 20s));
        // Taken after the begin. Two more polls with the state still 1 must not give a second
        // begin; the wait for four does the same for the end.
        const std::size_t polls = countRequests("GET /cgi-bin/admin/eventdata.cgi?action=get&group=T0");
        EXPECT_TRUE(
            OrlanTest::waitUntil([&] { return countRequests("GET /cgi-bin/admin/eventdata.cgi") >= polls + 2; }, 20s));
        sim.writeWorld(world(R"("eventdata": {"T0": 0})"));
        EXPECT_TRUE(detector.waitFor("tamper end", 1, 20s));
        EXPECT_TRUE(
            OrlanTest::waitUntil([&] { return countRequests("GET /cgi-bin/admin/eventdata.cgi") >= polls + 4; }, 20s));

        // "duration" is sent once (the channel is started: a stopped one refuses its batches).
        auto* adjuster =
            static_cast<QRN8::IAsyncAdjuster*>(tamper->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        // As with the autofocus setting, both rounds succeed and only the first reaches the
        // camera.
        for (int round = 0; round < 2; ++round) {
            DriverTest::ActionHandler applied;
            EXPECT_EQ(adjuster->SetValue("duration", 5), 0);
            adjuster->ApplySettings(&applied);
            ASSERT_TRUE(applied.waitFor("Finished", 1, 20s));
            EXPECT_EQ(applied.reports()[0].code, 0);
        }
        // The prefix catches a tamper update of whatever value, so a second one with another
        // duration would be noticed too.
        EXPECT_EQ(countRequests("GET /cgi-bin/admin/param.cgi?action=update&Tampering"), 1u);
        EXPECT_TRUE(requested("GET /cgi-bin/admin/param.cgi?action=update&Tampering.T0.MinDuration=5"));
        tamper->Stop();
        EXPECT_TRUE(detector.waitFor("Stopped", 1, 20s));
        // Counted after Stopped, when no later poll can add an event.
        EXPECT_EQ(detector.count("tamper begin"), 1u);
        EXPECT_EQ(detector.count("tamper end"), 1u);
        EXPECT_TRUE(requested("GET /cgi-bin/admin/param.cgi?action=update&Event.E2.Enabled=yes"));
    });
}

// The Stopped report waits on the process-wide service; a device gone before it runs must leave the report
// nothing of its own to touch (the poll timer lived on the device's loop).
TEST_F(EventsLab, TamperStoppedReportRunsAfterTheDeviceIsGone) {
    boost::shared_ptr<QRN8::Utility::GlobalService> service = QRN8::Utility::GlobalService::instance();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    // Outside withDevice on purpose: it must outlive the channel and the device, since a late
    // report would land here and is looked for at the end.
    DetectorHandler detector;
    withDevice([&](Device& device) {
        std::unique_ptr<TamperDetection> tamper(
            new TamperDetection(&detector, 0, "tamper", &device, TamperTiming{100ms, 200ms}));
        tamper->Start();
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] { return countRequests("GET /cgi-bin/admin/eventdata.cgi?action=get&group=T0") >= 1; }, 20s));
        // Occupies the process-wide service, so that the Stopped report has to queue behind this
        // step. The future is captured by value and stays valid in the handler whatever happens to
        // the local one.
        boost::asio::post(QRN8::Utility::GlobalService::get(), [&holding, released] {
            holding = true;
            released.wait();
        });
        // Stop may come only once the blocking step is running; otherwise the report could be
        // handled ahead of it while the channel still exists.
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return holding.load(); }, 20s));
        tamper->Stop();
        // The Stop's step has run on the device thread once the device's loop has run out, at its destruction.
    });
    // Reached with the channel and the device destroyed. It also runs when an ASSERT inside the
    // body has failed, which keeps the service from staying blocked for later tests.
    release.set_value();
    std::promise<void> drained;
    // Queued behind the report, so once this step has run the report has had its turn, and a count
    // of 0 means it was dropped and not merely late.
    boost::asio::post(QRN8::Utility::GlobalService::get(), [&drained] { drained.set_value(); });
    EXPECT_EQ(drained.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(detector.count("Stopped"), 0u) << "no report after the channel is gone";
}

// The update of the one window {0.25, 0.5, 0.5, 0.25} and the four values at 7.
const std::string ONE_WINDOW_UPDATE =
    "/cgi-bin/admin/param.cgi?action=update&Motion.M0.Enabled=yes&Motion.M0.Left=10&Motion.M0.Top=15"
    "&Motion.M0.Right=30&Motion.M0.Bottom=22&Motion.M1.Enabled=no&Motion.M2.Enabled=no"
    "&Motion.M3.Enabled=no&Motion.M4.Enabled=no&Motion.M5.Enabled=no&Motion.M6.Enabled=no"
    "&Motion.M7.Enabled=no&Motion.M8.Enabled=no&Motion.M9.Enabled=no&Motion.SamplingInterval=7"
    "&Motion.DetectionLevel=7&Motion.Sensitivity=7&Motion.TimeInterval=7";

TEST_F(EventsLab, MotionStreamGivesOneBeginAndOneEndAndOneLoss) {
    // The first connection announces threshold 20, then 90 (begin), the value 16 split over two reads (end), and
    // closes; the second closes at once; later ones are closed at once too.
    sim.startMotionStream(R"([[{"send": "$78$$5a$"}, {"sleep": 0.3}, {"send": "$1"}, {"sleep": 0.3},
                              {"send": "0$"}, {"sleep": 0.3}, {"close": true}], [{"close": true}]])",
                          30);
    // The values are hexadecimal. 78 is 120 and sets the threshold to 120 - 100 = 20; 5a is 90,
    // above 100 - 20 = 80, and begins the motion; "1" and "0" joined are 10, which is 16, and ends
    // it.
    withDevice([&](Device& device) {
        DetectorHandler detector;
        // The second timing of 10 s is far above the pauses of 0.3 s in the script, so the held
        // "1" waits for its "0" and is not taken as a value by itself.
        std::unique_ptr<VideoAnalytics> motion(
            new VideoAnalytics(&detector, 0, "vmd", &device, MotionTiming{200ms, 10000ms}));
        motion->Start();
        EXPECT_TRUE(detector.waitFor("motion end", 1, 20s)) << sim.motionOutput();
        EXPECT_TRUE(detector.waitFor("SignalLost", 1, 20s));
        // A fourth connection proves that the detector keeps connecting after the loss. The
        // connections after the reported one must not raise SignalLost again.
        EXPECT_TRUE(
            OrlanTest::waitUntil([&] { return sim.motionOutput().find("connection 4") != std::string::npos; }, 20s));
        motion->Stop();
        EXPECT_TRUE(detector.waitFor("Stopped", 1, 20s));
        EXPECT_EQ(detector.count("motion begin"), 1u);
        EXPECT_EQ(detector.count("motion end"), 1u);
        EXPECT_EQ(detector.count("SignalLost"), 1u);
        EXPECT_TRUE(requested("GET /cgi-bin/admin/param.cgi?action=update&Event.E1.Enabled=yes"));

        // One window, the four parameters; a blocked batch stores nothing.
        QRN8::Utility::RectangleEnumerator windows(QRN8::RectangleF{0.25, 0.5, 0.5, 0.25});
        EXPECT_EQ(motion->SetRectangleArray("Window", &windows), 5);
        // Accepted while the channel is stopped, as are the values below; they wait for
        // ApplySettings.
        EXPECT_EQ(motion->SetRectangleArray("window", &windows), 0);
        for (const char* name : {"samplingInterval", "detectionLevel", "sensitivity", "timeInterval"})
            EXPECT_EQ(motion->SetValue(name, 7), 0);
        DriverTest::ActionHandler applied;
        // Started again because a stopped channel refuses its batches.
        motion->Start();
        motion->ApplySettings(&applied);
        ASSERT_TRUE(applied.waitFor("Finished", 1, 20s));
        // The window is left, top, width and height, so its right and bottom edges are both 0.75.
        // The numbers fit a grid of 40 by 30: left 0.25 * 40 = 10, top 0.5 * 30 = 15, right 0.75 *
        // 40 = 30, and bottom 0.75 * 30 = 22.5, cut to 22.
        EXPECT_TRUE(requested("GET " + ONE_WINDOW_UPDATE));
        // Taken by that update: the next path leaves the camera's windows.
        EXPECT_EQ(motion->buildUpdatePath(), "/cgi-bin/admin/param.cgi?action=update&Motion.SamplingInterval=7"
                                             "&Motion.DetectionLevel=7&Motion.Sensitivity=7&Motion.TimeInterval=7");
        motion->Stop();
    });
}

// A Stop cuts the settings request in flight, the list read of a batch lacking values as well as the update: the
// batch is answered 9 and Stopped follows while the camera still holds the reply (the Stop waited for it before).
TEST_F(EventsLab, MotionStopCutsTheSettingsRequestsInFlight) {
    const std::string list = "/cgi-bin/admin/param.cgi?action=list&group=Motion";
    const std::string update = ONE_WINDOW_UPDATE;
    // The camera answers one request at a time: the next row waits for the held reply to end.
    sim.writeWorld(world(R"("paths": {")" + list + R"(": {"delay": 6}, ")" + update + R"(": {"delay": 6}})"));
    withDevice([&](Device& device) {
        // The first row sets no values, so its batch has to read the camera's list. The second
        // sets all of them and goes straight to the update. The second row's request may wait
        // behind the first row's held reply, which the 20 s limit below allows for.
        for (const std::string& held : {list, update}) {
            SCOPED_TRACE(held);
            DetectorHandler detector;
            std::unique_ptr<VideoAnalytics> motion(
                new VideoAnalytics(&detector, 0, "vmd", &device, MotionTiming{200ms, 10000ms}));
            // The delay is keyed by the complete path, so the window and the values have to
            // produce exactly ONE_WINDOW_UPDATE.
            if (held == update) {
                QRN8::Utility::RectangleEnumerator windows(QRN8::RectangleF{0.25, 0.5, 0.5, 0.25});
                EXPECT_EQ(motion->SetRectangleArray("window", &windows), 0);
                for (const char* name : {"samplingInterval", "detectionLevel", "sensitivity", "timeInterval"})
                    EXPECT_EQ(motion->SetValue(name, 7), 0);
            }
            DriverTest::ActionHandler applied;
            motion->Start();
            motion->ApplySettings(&applied);
            // Stop must find the request in flight, so it waits until the camera has logged it.
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return requested("GET " + held); }, 20s));
            motion->Stop();
            // The request's own steps would take 10 s.
            ASSERT_TRUE(applied.waitFor("Finished", 1, 5s));
            EXPECT_EQ(applied.reports()[0].code, 9);
            // This limit and the one for the batch are 5 s, under the camera's delay of 6 s, so
            // neither report can be owed to the reply arriving.
            EXPECT_TRUE(detector.waitFor("Stopped", 1, 5s));
            if (held == list) {
                // A cut list read must not carry on to the update it was meant to prepare.
                EXPECT_FALSE(requested("GET " + update));
            }
            // Otherwise lines of this row could satisfy the checks of the next.
            sim.clearRequests();
        }
    });
}

TEST_F(EventsLab, MotionValuesCompleteByTheirFramingOrHeldAtTheTimeOutAreHandled) {
    // The first connection: a camera that writes "$" before each value, so no value waits for a later read. The
    // second: a camera that closes its values with "$", silent after one it has not closed.
    sim.startMotionStream(R"([[{"send": "$78"}, {"sleep": 0.3}, {"send": "$5a"}, {"sleep": 0.3}, {"send": "$10"}],
                              [{"send": "$78$$5a"}]])",
                          60);
    withDevice([&](Device& device) {
        DetectorHandler opening;
        // The second timing of 60 s is longer than the wait of 20 s below. The end can therefore
        // come only from recognising that this camera writes "$" first, not from a time-out on the
        // held digits.
        std::unique_ptr<VideoAnalytics> first(
            new VideoAnalytics(&opening, 0, "vmd", &device, MotionTiming{200ms, 60000ms}));
        first->Start();
        EXPECT_TRUE(opening.waitFor("motion end", 1, 20s)) << sim.motionOutput();
        EXPECT_EQ(opening.count("motion begin"), 1u);
        // The first detector has to be stopped before the second starts, so that the script's
        // second connection goes to the second one.
        first->Stop();
        EXPECT_TRUE(opening.waitFor("Stopped", 1, 20s));

        DetectorHandler closing;
        // Here the time-out is short. The camera has been seen closing 78 with "$", so the
        // unclosed 5a is held, and after 300 ms without more data it is taken as 90 and begins the
        // motion.
        std::unique_ptr<VideoAnalytics> second(
            new VideoAnalytics(&closing, 0, "vmd", &device, MotionTiming{200ms, 300ms}));
        second->Start();
        EXPECT_TRUE(closing.waitFor("motion begin", 1, 20s)) << sim.motionOutput();
        second->Stop();
        EXPECT_TRUE(closing.waitFor("Stopped", 1, 20s));
    });
}

TEST_F(EventsLab, RangeDownloadWritesTheOverlappingFiles) {
    // Camera time GMT+8: 12:00 local is 04:00 UTC. The range 04:30-05:30 UTC takes the first two files.
    const std::string first = randomBytes(700 * 1024, 1), second = randomBytes(3000, 2), third = randomBytes(10, 3);
    sim.addRecording("20190101_120000.avi", first);
    sim.addRecording("20190101_130000.avi", second);
    sim.addRecording("20190102_000000.avi", third);
    // The names carry the begin in camera time, while the "end" texts are read as UTC. The files
    // thus last from 04:00 to 04:45, from 05:00 to 06:00 and from 16:00 to 16:30, and the third
    // lies outside the range.
    const std::string storage = R"("storage": [{"name": "20190101_120000.avi", "end": "2019-01-01 04:45:00"},
        {"name": "20190101_130000.avi", "end": "2019-01-01 06:00:00"},
        {"name": "20190102_000000.avi", "end": "2019-01-01 16:30:00"}])";
    sim.writeWorld(world(storage));
    OrlanTest::TempFolder target("dynacolor-download");
    const QRN8::GDRV::DateTimeRange range{1546317000000ull, 1546320600000ull};
    withDevice([&](Device& device) {
        QRN8::GDRV::IRecordingDownload* download = device.CreateRecordingDownload("0");
        ASSERT_NE(download, nullptr);
        DriverTest::ActionHandler done;
        download->StartDownloading(&range, (target.path() + "/").c_str(), &done);
        ASSERT_TRUE(done.waitFor("Finished", 1, 60s));
        EXPECT_EQ(done.reports()[0].code, 0);
        // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes of
        // random bytes.
        EXPECT_TRUE(readFile(target.file("20190101_120000.avi")) == first);
        EXPECT_TRUE(readFile(target.file("20190101_130000.avi")) == second);
        EXPECT_FALSE(exists(target.file("20190102_000000.avi")));
        // The parameter list supplies the time zone needed to turn file names into UTC.
        EXPECT_TRUE(requested("GET /cgi-bin/admin/param.cgi?action=list"));
        EXPECT_TRUE(requested("GET /cgi-bin/admin/storagemanagement.cgi?action=list"));

        // Code 10 covers the rows in which no file can be fetched, whether the range is empty, the
        // list is empty or a name gives no valid time. In "cam1_20190101" the digit before the
        // date spoils it. A failed list request is told apart by 256.
        struct Row {
            QRN8::GDRV::DateTimeRange range;
            std::string extra;
            long code;
        } rows[] = {
            {{range.start, range.start}, storage, 10}, // empty range
            {{0, 1000}, storage, 10},                  // nothing selected
            {range, R"("storage": [{"name": "../x_1.avi", "end": "2019-01-01 04:45:00"}])", 10},
            {range, R"("storage": [{"name": "cam1_20190101_120000.avi", "end": "2019-01-01 04:45:00"}])", 10},
            {range, R"("storage": [])", 10},
            {range, R"("paths": {"/cgi-bin/admin/storagemanagement.cgi": {"status": 500}})", 256},
        };
        // The same download object is used again, which is why each round waits for its Finished
        // before the next starts.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.extra);
            sim.writeWorld(world(row.extra));
            DriverTest::ActionHandler finished;
            download->StartDownloading(&row.range, (target.path() + "/").c_str(), &finished);
            ASSERT_TRUE(finished.waitFor("Finished", 1, 60s));
            EXPECT_EQ(finished.reports()[0].code, row.code);
        }

        // Only the files in the range are checked: an unsafe name outside it changes nothing; one inside it is
        // skipped with its WARNING (a file not fetched: 10) and the others are fetched.
        struct Unsafe {
            std::string storage;
            long code;
            std::size_t warnings;
        } unsafe[] = {
            {R"("storage": [{"name": "../20190102_000000.avi", "end": "2019-01-01 16:30:00"},
                {"name": "20190101_130000.avi", "end": "2019-01-01 06:00:00"}])",
             0, 0},
            {R"("storage": [{"name": "../20190101_120000.avi", "end": "2019-01-01 04:45:00"},
                {"name": "20190101_130000.avi", "end": "2019-01-01 06:00:00"}])",
             10, 1},
        };
        for (const Unsafe& row : unsafe) {
            SCOPED_TRACE(row.storage);
            // The file is left over from the first download; without removing it the comparison
            // below would pass even if nothing were fetched.
            std::remove(target.file("20190101_130000.avi").c_str());
            sim.writeWorld(world(row.storage));
            sim.clearRequests();
            // The warnings are counted per row, so those of earlier rows have to go.
            log.clear();
            DriverTest::ActionHandler finished;
            download->StartDownloading(&range, (target.path() + "/").c_str(), &finished);
            ASSERT_TRUE(finished.waitFor("Finished", 1, 60s));
            EXPECT_EQ(finished.reports()[0].code, row.code);
            EXPECT_TRUE(readFile(target.file("20190101_130000.avi")) == second);
            EXPECT_EQ(log.count("Dynacolor: refused file name in the storage list"), row.warnings);
            // Whether skipped for its time or refused for its name, a name beginning with ".."
            // must never be put into a download request.
            EXPECT_EQ(countRequests("GET /cgi-bin/admin/storagemanagement.cgi?action=download&filename=.."), 0u);
        }
        download->Destroy();
    });
}

// Threads meet: the download's Stop against its transfer, relays against Start and Stop, and a detector's Stop
// and destruction against late poll replies.
TEST_F(EventsLab, StopsAgainstTransfersRepliesAndStarts) {
    // Eight megabytes make the transfer long enough for a Stop to fall into it.
    sim.addRecording("20190101_120000.avi", randomBytes(8 * 1024 * 1024, 4));
    // The tamper reply comes 0.4 s late and says the alarm is on, so handling it after a Stop
    // would show up as a "tamper begin".
    sim.writeWorld(world(R"("storage": [{"name": "20190101_120000.avi", "end": "2019-01-01 04:45:00"}],
        "paths": {"/cgi-bin/admin/eventdata.cgi": {"delay": 0.4, "body": "Triggered=1;"}})"));
    OrlanTest::TempFolder target("dynacolor-stopped");
    const QRN8::GDRV::DateTimeRange range{1546317000000ull, 1546320600000ull};
    withDevice([&](Device& device) {
        for (int round = 0; round < 3; ++round) {
            std::unique_ptr<RecordingDownload> download(new RecordingDownload(0, &device));
            DriverTest::ActionHandler done;
            download->StartDownloading(&range, (target.path() + "/").c_str(), &done);
            // Pauses of 0, 50 and 100 ms let the Stop meet different stages of the download.
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * round));
            download->StopDownloading();
            ASSERT_TRUE(done.waitFor("Finished", 1, 60s));
            const long code = done.reports()[0].code;
            // Both outcomes are legal, since the transfer may finish before the Stop takes hold.
            // Only a stopped one, code 12, has to leave no file behind.
            EXPECT_TRUE(code == 12 || code == 0) << code;
            if (code == 12) {
                EXPECT_FALSE(exists(target.file("20190101_120000.avi")));
            }
        }

        DriverTest::IODeviceHandler io;
        std::unique_ptr<IODevice> channel(new IODevice(&io, 0, &device, IOTiming{20ms}));
        std::atomic<bool> switching{true};
        // Filled by the relay thread alone and read here only after the join, so it needs no lock.
        // The pointers keep each handler at its address while the vector grows, as the channel
        // holds that address until it answers.
        std::vector<std::unique_ptr<DriverTest::ActionHandler>> relays;
        std::thread relay([&] {
            for (int i = 0; i < 20 && switching; ++i) {
                relays.emplace_back(new DriverTest::ActionHandler);
                // The index alternates between the two existing relays, and every third call
                // switches on.
                channel->SetRelayStatus(relays.back().get(), static_cast<unsigned>(i % 2), i % 3 == 0);
                std::this_thread::sleep_for(5ms);
            }
        });
        // Three rounds of 30 ms run beside up to twenty switches 5 ms apart, so switches meet the
        // channel started, stopped and in between.
        for (int i = 0; i < 3; ++i) {
            channel->Start();
            std::this_thread::sleep_for(30ms);
            channel->Stop();
        }
        relay.join();
        // Started once more before the answers are collected. Each switch must be answered, but
        // its code is not checked, because it depends on where the switch fell.
        channel->Start();
        for (auto& handler : relays)
            EXPECT_TRUE(handler->waitFor("Finished", 1, 20s));
        channel->Stop();

        // Round 0 stops the detector and keeps it; round 1 also destroys it while the reply is
        // still due.
        for (int round = 0; round < 2; ++round) {
            DetectorHandler detector;
            std::unique_ptr<TamperDetection> tamper(
                new TamperDetection(&detector, 0, "tamper", &device, TamperTiming{10ms, 20ms}));
            tamper->Start();
            // The requests are not cleared between the rounds, so the second round has to wait for
            // more than one.
            EXPECT_TRUE(OrlanTest::waitUntil(
                [&] { return countRequests("GET /cgi-bin/admin/eventdata.cgi") > static_cast<std::size_t>(round); },
                20s))
                << ::testing::PrintToString(handler.names()) << ::testing::PrintToString(log.texts(3));
            // The reply is on its way: Stop, then destruction, while it comes.
            tamper->Stop();
            if (round == 1)
                tamper.reset();
            // Longer than the delay of 0.4 s, so the late reply has come in by the time the events
            // are counted.
            std::this_thread::sleep_for(600ms);
            EXPECT_EQ(detector.count("tamper begin"), 0u);
            if (tamper) {
                // Only the detector that still exists owes a Stopped report.
                EXPECT_TRUE(detector.waitFor("Stopped", 1, 20s));
            }
        }
    });
}

} // namespace
