// The product as a host runs it (DeviceHub over the build's driver folder with every shipped plug-in, the shipped
// description) against the simulated camera, whose request log shows exactly what was written: a stream's change
// lands at its own place of the main-stream entry and nowhere else, a motion value alone leaves the camera's windows,
// a list read that fails writes nothing, and normal paths log no ERROR.
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "DriverInterfaces.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestPaths.h"
#include "VisualElements.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"
#include "grabber/Grabber.h"
#include "grabber/VideoAnalytics.h"
#include "grabber/VideoSource.h"

// A namespace of its own: its using-directives reach no other source of a unity batch.
namespace hub_untouched {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace std::chrono_literals;

// An ip-ptz type: jpeg and h264 take the first place of the main-stream entry, h264_2 the third; its streams'
// defaults are 1080p and vga.
const char* const MODEL = "Apix-Bullet/M23312";
const std::string UPDATE = "GET /cgi-bin/admin/param.cgi?action=update";

std::string world(const std::vector<std::string>& parameters, const std::string& paths = "") {
    std::string lines = R"("Brand.Brand=Dynacolor", "Properties.Firmware.Version=V1", "Network.RTSP.Port=8554")";
    for (const std::string& line : parameters)
        lines += ", \"" + line + "\"";
    return R"({"identityRoot": "/cgi-bin", "parameters": [)" + lines + "], \"paths\": {" + paths + "}}";
}

IAsyncAdjuster* adjusterOf(IContract* channel) {
    return static_cast<IAsyncAdjuster*>(channel->QueryContract(contractKey<IAsyncAdjuster>()));
}

// The outcome of one apply (the answer's code), -1 when none came; the signal's slots go with their one call.
template <class Channel> int applyAndWait(Channel& channel) {
    auto done = std::make_shared<std::promise<int>>();
    channel.actionFinished.connect([done](boost::system::error_code code) { done->set_value(code.value()); });
    channel.applySettings();
    auto result = done->get_future();
    if (result.wait_for(20s) != std::future_status::ready)
        return -1;
    return result.get();
}

// The hub over the driver folder of the build, every shipped plug-in in it, connected to one simulated camera.
struct ShippedHub {
    explicit ShippedHub(const std::string& worldJson, const char* cameraModel = MODEL)
        : model(cameraModel), lab(1), sim(*lab.network(0).ns, lab.network(0).deviceAddress),
          hub(TestPaths::deviceHubLibrary()), settings(&log, TestPaths::driverFolder()) {
        sim.startCamera(worldJson, {{"admin", "secret"}});
    }
    // Runs fn with a Grabber connected over the hub; the hub is finalized before it returns, whatever failed.
    void run(const std::function<void(Grabber&)>& fn) {
        ASSERT_TRUE(hub.loaded()) << hub.error;
        DynacolorTest::runOverHub(lab, hub, settings, model, sim.address(), log, [&](Grabber& grabber) {
            fn(grabber);
            grabber.disconnect();
        });
    }

    const char* model;
    OrlanTest::RegistryTree registry;
    DiscoveryTest::DiscoveryLab lab;
    DynacolorTest::DynacolorSim sim;
    OrlanTest::DeviceHubLibrary hub;
    OrlanTest::RecordingLogger log{0};
    OrlanTest::HubSettings settings;
};

const char* const ENTRY = "Image.I0.Appearance.Resolution";
const std::string ENTRY_READ = "GET /cgi-bin/admin/param.cgi?action=list&group=Image.I0.Appearance";

typedef std::vector<std::pair<const char*, const char*>> Values;

struct StreamCase {
    unsigned stream;
    bool started;
    bool mainStreaming; // a stream 0 channel streams h264 meanwhile
    Values before;      // applied first, its writes then undone in the world
    Values values;
    const char* camera; // the camera's entry; none when the type's selector needs no read
    const char* written;
};

// The simulator serves a short clip on the three stream paths of the description.
void serveStreams(ShippedHub& shipped, OrlanTest::TempFolder& media) {
    const std::string file = media.file("served.mp4");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 6;
    OrlanTest::makeClip(file, recipe);
    shipped.sim.startRtsp(8554, "/h264,/jpeg,/h264_2", file);
}

// Applies the case's values on its stream and checks the one update it writes, after the camera's entry read when
// the case gives the camera's entry.
void checkStreamCase(ShippedHub& shipped, Grabber& grabber, const StreamCase& c) {
    std::string name = "stream " + std::to_string(c.stream) + (c.started ? " started" : " stopped") +
                       (c.mainStreaming ? ", stream 0 streaming" : "") + ":";
    for (const auto& value : c.values)
        name += std::string(" ") + value.first + " " + value.second;
    SCOPED_TRACE(name);
    boost::shared_ptr<VideoSourceGeneric> main;
    if (c.mainStreaming) {
        main = grabber.createVideoSourceGeneric(0, 0);
        ASSERT_TRUE(main);
        EXPECT_EQ(adjusterOf(main->channel().get())->SetValue("codec", "h264"), 0);
        EXPECT_EQ(applyAndWait(*main), 0);
        main->start();
    }
    boost::shared_ptr<VideoSourceGeneric> video = grabber.createVideoSourceGeneric(0, c.stream);
    ASSERT_TRUE(video);
    IAsyncAdjuster* adjuster = adjusterOf(video->channel().get());
    ASSERT_NE(adjuster, nullptr);
    if (c.started)
        video->start();
    if (!c.before.empty()) {
        for (const auto& value : c.before)
            EXPECT_EQ(adjuster->SetValue(value.first, value.second), 0);
        EXPECT_EQ(applyAndWait(*video), 0);
    }
    shipped.sim.writeWorld(world({std::string(ENTRY) + "=" + (c.camera ? c.camera : "disable,disable,disable")}));
    shipped.sim.clearRequests();
    for (const auto& value : c.values)
        EXPECT_EQ(adjuster->SetValue(value.first, value.second), 0);
    EXPECT_EQ(applyAndWait(*video), 0);
    std::vector<std::string> expected{UPDATE + "&" + ENTRY + "=" + c.written};
    if (c.camera)
        expected.insert(expected.begin(), ENTRY_READ);
    EXPECT_EQ(shipped.sim.requests(), expected);
    EXPECT_EQ(shipped.sim.parameter(ENTRY), c.written);
    video->stop();
    if (main)
        main->stop();
}

// Stream 0 and stream 1, stopped and started (and stream 1 stopped while stream 0 streams), each key alone and
// both: the update writes the camera's entry with only the changed stream's place replaced, by its own resolution,
// else the camera's there, else its own stream's default where the camera has that place off.
TEST(DynacolorHubRoad, AStreamsResolutionOrCodecChangesOnlyItsPlace) {
    OrlanTest::TempFolder media("dynacolor-untouched-media");
    ShippedHub shipped(world({std::string(ENTRY) + "=sxga,720p,vga"}));
    serveStreams(shipped, media);
    const StreamCase cases[] = {
        {0, false, false, {}, {{"codec", "h264"}}, "sxga,720p,vga", "sxga,720p,vga"},
        {0, false, false, {{"codec", "h264"}}, {{"resolution", "720p"}}, "sxga,720p,vga", "720p,720p,vga"},
        {0, false, false, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, "sxga,720p,vga", "vga,720p,vga"},
        {0, true, false, {}, {{"codec", "h264"}}, "sxga,720p,vga", "sxga,720p,vga"},
        {0, true, false, {{"codec", "h264"}}, {{"resolution", "720p"}}, "sxga,720p,vga", "720p,720p,vga"},
        {0, true, false, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, "sxga,720p,vga", "vga,720p,vga"},
        {1, false, false, {}, {{"codec", "h264_2"}}, "sxga,720p,disable", "sxga,720p,vga"},
        {1, false, false, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
        {1, false, false, {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, "sxga,720p,vga", "sxga,720p,720p"},
        {1, false, true, {}, {{"codec", "h264_2"}}, "sxga,720p,disable", "sxga,720p,vga"},
        {1, false, true, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
        {1, false, true, {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, "sxga,720p,vga", "sxga,720p,720p"},
        {1, true, false, {}, {{"codec", "h264_2"}}, "sxga,720p,disable", "sxga,720p,vga"},
        {1, true, false, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
        {1, true, false, {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, "sxga,720p,vga", "sxga,720p,720p"},
    };
    shipped.run([&](Grabber& grabber) {
        for (const StreamCase& c : cases)
            checkStreamCase(shipped, grabber, c);

        // With a TV standard in the same batch the entry is read first too.
        {
            boost::shared_ptr<VideoSourceGeneric> video = grabber.createVideoSourceGeneric(0, 1);
            ASSERT_TRUE(video);
            shipped.sim.writeWorld(
                world({std::string(ENTRY) + "=sxga,720p,disable", "ImageSource.I0.Video.DetectedType=pal"}));
            shipped.sim.clearRequests();
            IAsyncAdjuster* adjuster = adjusterOf(video->channel().get());
            EXPECT_EQ(adjuster->SetValue("tvStandard", "pal"), 0);
            EXPECT_EQ(adjuster->SetValue("codec", "h264_2"), 0);
            EXPECT_EQ(applyAndWait(*video), 0);
            EXPECT_EQ(
                shipped.sim.requests(),
                (std::vector<std::string>{
                    ENTRY_READ, "GET /cgi-bin/admin/param.cgi?action=list&group=ImageSource.I0.Video.DetectedType",
                    UPDATE + "&" + ENTRY + "=sxga,720p,vga"}));
        }

        // A read that fails, or a list without the entry: nothing is written and the batch answers the failure.
        const struct Failure {
            const char* name;
            std::string world;
            int code;
        } failures[] = {
            {"refused read",
             world({std::string(ENTRY) + "=sxga,720p,vga"}, "\"" + ENTRY_READ.substr(4) + "\": {\"status\": 500}"),
             256},
            {"no entry listed", world({}), 1},
        };
        for (const Failure& f : failures) {
            SCOPED_TRACE(f.name);
            boost::shared_ptr<VideoSourceGeneric> video = grabber.createVideoSourceGeneric(0, 1);
            ASSERT_TRUE(video);
            shipped.sim.writeWorld(f.world);
            shipped.sim.clearRequests();
            EXPECT_EQ(adjusterOf(video->channel().get())->SetValue("codec", "h264_2"), 0);
            EXPECT_EQ(applyAndWait(*video), f.code);
            EXPECT_EQ(shipped.sim.requests(), std::vector<std::string>{ENTRY_READ});
        }
    });
    // None of these applications set an exposure: none is an error.
    EXPECT_FALSE(shipped.log.contains("can't find exposure")) << ::testing::PrintToString(shipped.log.texts());
}

// A type whose description gives its codecs and the sets it streams together (jpeg with h264, h264_2 alone); its
// streams' defaults are 1080p and vga, and h264 at 1080p on the main stream holds jpeg at vga. The entry comes from
// the selection over the started streams and the changed one, which joins them when it is not streaming; a stream
// without a resolution takes its own default.
TEST(DynacolorHubRoad, ASelectorTypesStreamChangeJoinsTheStreamingOnes) {
    OrlanTest::TempFolder media("dynacolor-selector-media");
    ShippedHub shipped(world({std::string(ENTRY) + "=1080p,1080p,disable"}), "W2S1-5(W5)");
    serveStreams(shipped, media);
    const StreamCase cases[] = {
        {0, false, false, {}, {{"codec", "h264"}}, nullptr, "vga,1080p,disable"},
        {0, false, false, {{"codec", "h264"}}, {{"resolution", "720p"}}, nullptr, "1080p,720p,disable"},
        {0, false, false, {}, {{"codec", "jpeg"}, {"resolution", "sxga"}}, nullptr, "sxga,1080p,disable"},
        {0, true, false, {}, {{"codec", "h264"}}, nullptr, "vga,1080p,disable"},
        {0, true, false, {}, {{"codec", "h264"}, {"resolution", "720p"}}, nullptr, "1080p,720p,disable"},
        {1, false, false, {}, {{"codec", "h264_2"}}, nullptr, "disable,disable,vga"},
        {1, false, false, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, nullptr, "disable,disable,qvga"},
        {1, true, false, {}, {{"codec", "h264_2"}}, nullptr, "disable,disable,vga"},
        {1, true, false, {{"codec", "h264_2"}}, {{"resolution", "720p"}}, nullptr, "disable,disable,720p"},
        {1, true, false, {}, {{"codec", "h264_2"}, {"resolution", "qvga"}}, nullptr, "disable,disable,qvga"},
        {1, false, true, {}, {{"codec", "jpeg"}}, nullptr, "vga,1080p,disable"},
        {1, false, true, {{"codec", "jpeg"}}, {{"resolution", "qvga"}}, nullptr, "qvga,1080p,disable"},
        {1, false, true, {}, {{"codec", "jpeg"}, {"resolution", "qvga"}}, nullptr, "qvga,1080p,disable"},
    };
    shipped.run([&](Grabber& grabber) {
        for (const StreamCase& c : cases)
            checkStreamCase(shipped, grabber, c);
    });
}

const char* const MOTION_READ = "GET /cgi-bin/admin/param.cgi?action=list&group=Motion";
const char* const ENABLE_MOTION = "/cgi-bin/admin/param.cgi?action=update&Event.E1.Enabled=yes";

// The camera's window M0 covers the picture; a value alone keeps it, windows the host set are written once, a read
// that fails writes nothing, and a Stop that cuts the event switch-on is no error.
TEST(DynacolorHubRoad, AMotionValueAloneLeavesTheCamerasWindows) {
    const std::vector<std::string> camera = {
        "Motion.M0.Enabled=yes",    "Motion.M0.Left=0",      "Motion.M0.Top=0",
        "Motion.M0.Right=40",       "Motion.M0.Bottom=30",   "Motion.SamplingInterval=2",
        "Motion.DetectionLevel=20", "Motion.Sensitivity=33", "Motion.TimeInterval=4"};
    ShippedHub shipped(world(camera));
    shipped.sim.startMotionStream(R"([[{"sleep": 50}]])", 120);
    shipped.run([&](Grabber& grabber) {
        boost::shared_ptr<VideoAnalyticsGeneric> motion = grabber.createVideoAnalyticsGeneric(0, "motion");
        ASSERT_TRUE(motion);
        IAsyncAdjuster* adjuster = adjusterOf(motion->channel().get());
        auto* visual = static_cast<Analytics::IVisualAsyncAdjuster*>(
            motion->channel()->QueryContract(contractKey<Analytics::IVisualAsyncAdjuster>()));
        ASSERT_TRUE(adjuster && visual);
        motion->start();
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = shipped.sim.requests();
                return std::find(lines.begin(), lines.end(), std::string("GET ") + ENABLE_MOTION) != lines.end();
            },
            20s));

        // Sensitivity alone: the camera's other values and its window stay.
        shipped.sim.clearRequests();
        EXPECT_EQ(adjuster->SetValue("sensitivity", 40), 0);
        EXPECT_EQ(applyAndWait(*motion), 0);
        EXPECT_EQ(shipped.sim.requests(),
                  (std::vector<std::string>{MOTION_READ, UPDATE + "&Motion.SamplingInterval=2&Motion.DetectionLevel=20"
                                                                  "&Motion.Sensitivity=40&Motion.TimeInterval=4"}));
        EXPECT_EQ(shipped.sim.parameter("Motion.M0.Enabled"), "yes");

        // Windows the host set go once, all ten; the next apply without them leaves them.
        Utility::RectangleEnumerator windows(RectangleF{0.25, 0.5, 0.5, 0.25});
        EXPECT_EQ(visual->SetRectangleArray("window", &windows), 0);
        shipped.sim.clearRequests();
        EXPECT_EQ(applyAndWait(*motion), 0);
        EXPECT_EQ(shipped.sim.requests(),
                  (std::vector<std::string>{
                      MOTION_READ, UPDATE + "&Motion.M0.Enabled=yes&Motion.M0.Left=10&Motion.M0.Top=15"
                                            "&Motion.M0.Right=30&Motion.M0.Bottom=22&Motion.M1.Enabled=no"
                                            "&Motion.M2.Enabled=no&Motion.M3.Enabled=no&Motion.M4.Enabled=no"
                                            "&Motion.M5.Enabled=no&Motion.M6.Enabled=no&Motion.M7.Enabled=no"
                                            "&Motion.M8.Enabled=no&Motion.M9.Enabled=no&Motion.SamplingInterval=2"
                                            "&Motion.DetectionLevel=20&Motion.Sensitivity=40&Motion.TimeInterval=4"}));
        EXPECT_EQ(adjuster->SetValue("detectionLevel", 25), 0);
        shipped.sim.clearRequests();
        EXPECT_EQ(applyAndWait(*motion), 0);
        EXPECT_EQ(shipped.sim.requests(),
                  (std::vector<std::string>{MOTION_READ, UPDATE + "&Motion.SamplingInterval=2&Motion.DetectionLevel=25"
                                                                  "&Motion.Sensitivity=40&Motion.TimeInterval=4"}));
        EXPECT_EQ(shipped.sim.parameter("Motion.M0.Left"), "10");

        // A read that fails: nothing written, its failure answered; the windows set meanwhile wait for the next.
        shipped.sim.writeWorld(world(camera, std::string("\"") + (MOTION_READ + 4) + "\": {\"status\": 500}"));
        EXPECT_EQ(visual->SetRectangleArray("window", &windows), 0);
        EXPECT_EQ(adjuster->SetValue("timeInterval", 9), 0);
        shipped.sim.clearRequests();
        EXPECT_EQ(applyAndWait(*motion), 256);
        EXPECT_EQ(shipped.sim.requests(), std::vector<std::string>{MOTION_READ});
        EXPECT_EQ(shipped.sim.parameter("Motion.TimeInterval"), "4");
        motion->stop();

        // A Stop while the camera holds the event switch-on: no ERROR.
        shipped.sim.writeWorld(world(camera, std::string("\"") + ENABLE_MOTION + "\": {\"delay\": 3}"));
        shipped.sim.clearRequests();
        shipped.log.clear();
        motion->start();
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = shipped.sim.requests();
                return std::find(lines.begin(), lines.end(), std::string("GET ") + ENABLE_MOTION) != lines.end();
            },
            20s));
        motion->stop();
        EXPECT_FALSE(shipped.log.contains("Error trying enable VMD motion detection"))
            << ::testing::PrintToString(shipped.log.texts());
        EXPECT_TRUE(shipped.log.contains("Enabling VMD motion detection ended by the stop"))
            << ::testing::PrintToString(shipped.log.texts());
        motion.reset();
    });
}

} // namespace hub_untouched
