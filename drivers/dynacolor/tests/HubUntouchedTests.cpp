// The product as a host runs it (DeviceHub over the build's driver folder with every shipped plug-in, the shipped
// description) against the simulated camera, whose request log shows exactly what was written: for every shipped
// device type a stream's change lands at its own place of the main-stream entry and nowhere else, a combination the
// camera cannot stream is refused with nothing written, a failed apply is sent again when repeated, two channels
// applying at once both land; a motion value alone leaves the camera's windows, a list read that fails writes
// nothing, and normal paths log no ERROR.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
#include "grabber/AudioChannels.h"
#include "grabber/Grabber.h"
#include "grabber/IODevice.h"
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

// The answer of one apply to come; the signal's slots go with their one call.
template <class Channel> std::future<int> applyLater(Channel& channel) {
    auto done = std::make_shared<std::promise<int>>();
    channel.actionFinished.connect([done](boost::system::error_code code) { done->set_value(code.value()); });
    channel.applySettings();
    return done->get_future();
}

int answerOf(std::future<int>& result) {
    if (result.wait_for(20s) != std::future_status::ready)
        return -1;
    return result.get();
}

// The outcome of one apply (the answer's code), -1 when none came.
template <class Channel> int applyAndWait(Channel& channel) {
    std::future<int> result = applyLater(channel);
    return answerOf(result);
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
    const char* beside; // "<stream>:<codec>": a channel of that stream streams the codec meanwhile; null: none
    Values before;      // applied first, its writes then undone in the world
    Values values;
    const char* camera;  // the camera's entry
    const char* written; // null: refused, nothing written
    int refusal = 0;
};

// The simulator serves a clip (6 s unless longer) on the three stream paths of the description; those named in
// jpegMounts serve JPEG pictures instead.
void serveStreams(ShippedHub& shipped, OrlanTest::TempFolder& media, double seconds = 6,
                  const std::string& jpegMounts = "") {
    const std::string file = media.file("served.mp4");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = seconds;
    OrlanTest::makeClip(file, recipe);
    shipped.sim.startRtsp(8554, "/h264,/jpeg,/h264_2", file, "none", 0, jpegMounts);
}

// Applies the case's values on its stream and checks the camera's entry read and the one update it writes, or,
// refused, the read alone and the camera's entry as it was.
void checkStreamCase(ShippedHub& shipped, Grabber& grabber, const StreamCase& c) {
    std::string name = "stream " + std::to_string(c.stream) + (c.started ? " started" : " stopped") +
                       (c.beside ? std::string(", beside ") + c.beside + " streaming" : std::string()) + ":";
    for (const auto& value : c.values)
        name += std::string(" ") + value.first + " " + value.second;
    SCOPED_TRACE(name);
    // The channels' first writes start from the camera's entry too.
    shipped.sim.writeWorld(world({std::string(ENTRY) + "=" + c.camera}));
    boost::shared_ptr<VideoSourceGeneric> main;
    if (c.beside) {
        main = grabber.createVideoSourceGeneric(0, c.beside[0] == '1' ? 1 : 0);
        ASSERT_TRUE(main);
        EXPECT_EQ(adjusterOf(main->channel().get())->SetValue("codec", c.beside + 2), 0);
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
    shipped.sim.writeWorld(world({std::string(ENTRY) + "=" + c.camera}));
    shipped.sim.clearRequests();
    for (const auto& value : c.values)
        EXPECT_EQ(adjuster->SetValue(value.first, value.second), 0);
    EXPECT_EQ(applyAndWait(*video), c.written ? 0 : c.refusal);
    std::vector<std::string> expected{ENTRY_READ};
    if (c.written)
        expected.push_back(UPDATE + "&" + ENTRY + "=" + c.written);
    EXPECT_EQ(shipped.sim.requests(), expected);
    EXPECT_EQ(shipped.sim.parameter(ENTRY), c.written ? c.written : c.camera);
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
        {0, false, nullptr, {}, {{"codec", "h264"}}, "sxga,720p,vga", "sxga,720p,vga"},
        {0, false, nullptr, {{"codec", "h264"}}, {{"resolution", "720p"}}, "sxga,720p,vga", "720p,720p,vga"},
        {0, false, nullptr, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, "sxga,720p,vga", "vga,720p,vga"},
        {0, true, nullptr, {}, {{"codec", "h264"}}, "sxga,720p,vga", "sxga,720p,vga"},
        {0, true, nullptr, {{"codec", "h264"}}, {{"resolution", "720p"}}, "sxga,720p,vga", "720p,720p,vga"},
        {0, true, nullptr, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, "sxga,720p,vga", "vga,720p,vga"},
        {1, false, nullptr, {}, {{"codec", "h264_2"}}, "sxga,720p,disable", "sxga,720p,vga"},
        {1, false, nullptr, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
        {1, false, nullptr, {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, "sxga,720p,vga", "sxga,720p,720p"},
        {1, false, "0:h264", {}, {{"codec", "h264_2"}}, "sxga,720p,disable", "sxga,720p,vga"},
        {1, false, "0:h264", {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
        {1, false, "0:h264", {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, "sxga,720p,vga", "sxga,720p,720p"},
        {1, true, nullptr, {}, {{"codec", "h264_2"}}, "sxga,720p,disable", "sxga,720p,vga"},
        {1, true, nullptr, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
        {1, true, nullptr, {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, "sxga,720p,vga", "sxga,720p,720p"},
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

        // A refused detected-type read or a refused switch: nothing else is written, no settling wait, the batch
        // answers the failure; the same values applied again (the camera running ntsc now) are sent.
        const std::string detectedRead =
            "GET /cgi-bin/admin/param.cgi?action=list&group=ImageSource.I0.Video.DetectedType";
        const std::string brightness = UPDATE + "&ImageSource.I0.Sensor.Brightness=40";
        const struct TvFailure {
            const char* name;
            std::string refused;
            std::vector<std::string> requests;
        } tvFailures[] = {
            {"detected type refused", detectedRead.substr(4), {detectedRead}},
            {"switch refused",
             "/cgi-bin/tvsystem.cgi?tvsystem=0",
             {detectedRead, "GET /cgi-bin/tvsystem.cgi?tvsystem=0"}},
        };
        for (const TvFailure& f : tvFailures) {
            SCOPED_TRACE(f.name);
            boost::shared_ptr<VideoSourceGeneric> video = grabber.createVideoSourceGeneric(0, 0);
            ASSERT_TRUE(video);
            IAsyncAdjuster* adjuster = adjusterOf(video->channel().get());
            shipped.sim.writeWorld(world({"ImageSource.I0.Video.DetectedType=pal",
                                          "Image.I0.Appearance.Resolution=" + std::string("sxga,720p,vga")},
                                         "\"" + f.refused + "\": {\"status\": 500}"));
            shipped.sim.clearRequests();
            EXPECT_EQ(adjuster->SetValue("tvStandard", "ntsc"), 0);
            EXPECT_EQ(adjuster->SetValue("brightness", 40), 0);
            EXPECT_EQ(applyAndWait(*video), 256);
            EXPECT_EQ(shipped.sim.requests(), f.requests);
            shipped.sim.writeWorld(world({"ImageSource.I0.Video.DetectedType=ntsc"}));
            shipped.sim.clearRequests();
            EXPECT_EQ(adjuster->SetValue("tvStandard", "ntsc"), 0);
            EXPECT_EQ(adjuster->SetValue("brightness", 40), 0);
            EXPECT_EQ(applyAndWait(*video), 0);
            EXPECT_EQ(shipped.sim.requests(), (std::vector<std::string>{detectedRead, brightness}));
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
// streams' defaults are 1080p and vga, and h264 at 1080p on the main stream holds jpeg at vga. The entry is the
// selection over the started streams and the changed one (which joins them when it is not streaming), read from the
// camera first: a place the selection keeps on for another stream keeps the camera's, the changed stream without a
// resolution of its own keeps the camera's at its place (its default where the camera has it off). A combination no
// set streams, or a codec another streaming channel streams, is refused and nothing is written.
TEST(DynacolorHubRoad, ASelectorTypesStreamChangeJoinsTheStreamingOnes) {
    OrlanTest::TempFolder media("dynacolor-selector-media");
    ShippedHub shipped(world({std::string(ENTRY) + "=1080p,1080p,disable"}), "W2S1-5(W5)");
    serveStreams(shipped, media);
    const char* const camera = "sxga,720p,disable";
    const StreamCase cases[] = {
        {0, false, nullptr, {}, {{"codec", "h264"}}, camera, "sxga,720p,disable"},
        {0, false, nullptr, {{"codec", "h264"}}, {{"resolution", "1080p"}}, camera, "vga,1080p,disable"},
        {0, false, nullptr, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, camera, "vga,720p,disable"},
        {0, true, nullptr, {}, {{"codec", "h264"}}, camera, "sxga,720p,disable"},
        {0, true, nullptr, {{"codec", "h264"}}, {{"resolution", "1080p"}}, camera, "vga,1080p,disable"},
        {0, true, nullptr, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, camera, "vga,720p,disable"},
        {0, false, nullptr, {}, {{"codec", "mpeg4"}}, camera, nullptr, 10},
        {1, false, nullptr, {}, {{"codec", "h264_2"}}, camera, "disable,disable,vga"},
        {1, false, nullptr, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, camera, "disable,disable,qvga"},
        {1, false, nullptr, {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, camera, "disable,disable,720p"},
        {1, true, nullptr, {}, {{"codec", "h264_2"}}, camera, "disable,disable,vga"},
        {1, true, nullptr, {{"codec", "h264_2"}}, {{"resolution", "720p"}}, camera, "disable,disable,720p"},
        {1, true, nullptr, {}, {{"codec", "h264_2"}, {"resolution", "qvga"}}, camera, "disable,disable,qvga"},
        {1, false, "0:h264", {}, {{"codec", "jpeg"}}, camera, "sxga,720p,disable"},
        {1, false, "0:h264", {{"codec", "jpeg"}}, {{"resolution", "qvga"}}, camera, "qvga,720p,disable"},
        {1, false, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "qvga"}}, camera, "qvga,720p,disable"},
        {1, true, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "qvga"}}, camera, "qvga,720p,disable"},
        {0, false, "1:jpeg", {{"codec", "h264"}}, {{"resolution", "720p"}}, "vga,1080p,disable", "vga,720p,disable"},
        {0, false, "1:jpeg", {}, {{"codec", "h264"}, {"resolution", "720p"}}, "vga,1080p,disable", "vga,720p,disable"},
        // h264_2 streams alone: beside the streaming main stream it would switch that off.
        {1, false, "0:h264", {}, {{"codec", "h264_2"}}, "disable,1080p,disable", nullptr, 10},
        {1, true, "0:h264", {}, {{"codec", "h264_2"}, {"resolution", "qvga"}}, "disable,1080p,disable", nullptr, 10},
        {1, false, "0:jpeg", {}, {{"codec", "jpeg"}}, "vga,disable,disable", nullptr, 10},
    };
    shipped.run([&](Grabber& grabber) {
        for (const StreamCase& c : cases)
            checkStreamCase(shipped, grabber, c);
    });
}

// The selector type's restriction (h264 at 1080p holds jpeg at vga) over the streams that result, whichever stream
// changes: a change that breaks it beside a streaming stream is refused and nothing is written (stream 1's jpeg would
// move, or stream 0's h264 at 1080p would stream beside jpeg at another resolution); a change that meets it is
// written; the restricted place nobody streams takes the rule's value, as does the changed jpeg without a resolution
// of its own; a place nobody streams otherwise keeps the camera's.
TEST(DynacolorHubRoad, TheSelectorTypesRestrictionHoldsOverTheResultingStreams) {
    OrlanTest::TempFolder media("dynacolor-restriction-media");
    ShippedHub shipped(world({std::string(ENTRY) + "=vga,1080p,disable"}), "W2S1-5(W5)");
    serveStreams(shipped, media);
    const StreamCase cases[] = {
        // Stream 0 changes beside stream 1 streaming jpeg at the camera's jpeg place.
        {0, false, "1:jpeg", {}, {{"codec", "h264"}}, "720p,1080p,disable", nullptr, 10},
        {0, true, "1:jpeg", {}, {{"codec", "h264"}}, "vga,1080p,disable", "vga,1080p,disable"},
        {0, false, "1:jpeg", {{"codec", "h264"}}, {{"resolution", "1080p"}}, "720p,720p,disable", nullptr, 10},
        {0, true, "1:jpeg", {{"codec", "h264"}}, {{"resolution", "1080p"}}, "vga,720p,disable", "vga,1080p,disable"},
        {0,
         false,
         "1:jpeg",
         {},
         {{"codec", "h264"}, {"resolution", "720p"}},
         "720p,1080p,disable",
         "720p,720p,disable"},
        // Stream 1 changes beside stream 0 streaming h264 at the camera's h264 place.
        {1, false, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "720p"}}, "vga,1080p,disable", nullptr, 10},
        {1, true, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, "720p,1080p,disable", "vga,1080p,disable"},
        {1, false, "0:h264", {}, {{"codec", "jpeg"}}, "720p,1080p,disable", "vga,1080p,disable"},
        {1, true, "0:h264", {{"codec", "jpeg"}}, {{"resolution", "qvga"}}, "vga,1080p,disable", nullptr, 10},
        {1, false, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "720p"}}, "vga,720p,disable", "720p,720p,disable"},
        // Nothing else streams: the camera's own entry.
        {0, false, nullptr, {}, {{"codec", "h264"}}, "720p,1080p,disable", "vga,1080p,disable"},
        {0, true, nullptr, {{"codec", "h264"}}, {{"resolution", "720p"}}, "720p,1080p,disable", "720p,720p,disable"},
        {1, false, nullptr, {}, {{"codec", "jpeg"}}, "720p,1080p,disable", "720p,1080p,disable"},
        {1, true, nullptr, {}, {{"codec", "jpeg"}, {"resolution", "qvga"}}, "720p,1080p,disable", "qvga,1080p,disable"},
    };
    shipped.run([&](Grabber& grabber) {
        for (const StreamCase& c : cases)
            checkStreamCase(shipped, grabber, c);
    });
}

// One shipped device type: its own table of cases (its places by codec, as its description's rule names them), the
// entry stream 1's h264_2 at qvga writes over "sxga,720p,vga", and the places of stream 0's h264 and stream 1's
// codec for the channels applying at once.
struct TypeProof {
    const char* model;
    std::vector<StreamCase> cases;
    const char* qvgaWritten;
    const char* secondCodec;
    std::size_t mainPlace;
    std::size_t secondPlace;
};

std::vector<std::string> entryPlaces(const std::string& entry) {
    std::vector<std::string> places;
    for (std::size_t from = 0;;) {
        const std::size_t comma = entry.find(',', from);
        places.push_back(entry.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos)
            return places;
        from = comma + 1;
    }
}

// The type's cases; a failed apply (the entry read or the update refused) and the same apply again, which is sent
// and lands; then stream 0 and stream 1 applying at once, 100 rounds, each round's two changes on the camera.
void proveType(const TypeProof& type) {
    SCOPED_TRACE(type.model);
    OrlanTest::TempFolder media("dynacolor-types-media");
    const std::string camera = std::string(ENTRY) + "=sxga,720p,vga";
    ShippedHub shipped(world({camera}), type.model);
    serveStreams(shipped, media);
    shipped.run([&](Grabber& grabber) {
        for (const StreamCase& c : type.cases)
            checkStreamCase(shipped, grabber, c);

        const std::string update = UPDATE + "&" + ENTRY + "=" + type.qvgaWritten;
        const struct Failure {
            const char* name;
            std::string path; // answered with the status
            int status;
            int code;
            std::vector<std::string> requests;
        } failures[] = {
            {"entry read refused", ENTRY_READ.substr(4), 500, 256, {ENTRY_READ}},
            {"update refused", update.substr(4), 500, 256, {ENTRY_READ, update}},
            {"update unauthorized", update.substr(4), 401, 265, {ENTRY_READ, update}},
        };
        for (const Failure& f : failures) {
            SCOPED_TRACE(f.name);
            boost::shared_ptr<VideoSourceGeneric> video = grabber.createVideoSourceGeneric(0, 1);
            ASSERT_TRUE(video);
            IAsyncAdjuster* adjuster = adjusterOf(video->channel().get());
            for (int attempt = 0; attempt < 2; ++attempt) {
                SCOPED_TRACE(attempt ? "the same apply again" : "failing");
                shipped.sim.writeWorld(world(
                    {camera}, attempt ? "" : "\"" + f.path + "\": {\"status\": " + std::to_string(f.status) + "}"));
                shipped.sim.clearRequests();
                EXPECT_EQ(adjuster->SetValue("codec", "h264_2"), 0);
                EXPECT_EQ(adjuster->SetValue("resolution", "qvga"), 0);
                EXPECT_EQ(applyAndWait(*video), attempt ? 0 : f.code);
                const std::vector<std::string> again{ENTRY_READ, update};
                EXPECT_EQ(shipped.sim.requests(), attempt ? again : f.requests);
                EXPECT_EQ(shipped.sim.parameter(ENTRY), attempt ? type.qvgaWritten : "sxga,720p,vga");
            }
        }

        boost::shared_ptr<VideoSourceGeneric> main = grabber.createVideoSourceGeneric(0, 0);
        boost::shared_ptr<VideoSourceGeneric> second = grabber.createVideoSourceGeneric(0, 1);
        ASSERT_TRUE(main && second);
        IAsyncAdjuster* mainAdjuster = adjusterOf(main->channel().get());
        IAsyncAdjuster* secondAdjuster = adjusterOf(second->channel().get());
        shipped.sim.writeWorld(world({camera}));
        EXPECT_EQ(mainAdjuster->SetValue("codec", "h264"), 0);
        EXPECT_EQ(applyAndWait(*main), 0);
        EXPECT_EQ(secondAdjuster->SetValue("codec", type.secondCodec), 0);
        EXPECT_EQ(applyAndWait(*second), 0);
        const char* const mainValues[] = {"720p", "sxga"};
        const char* const secondValues[] = {"qvga", "vga"};
        unsigned lost = 0;
        for (unsigned round = 0; round < 100; ++round) {
            EXPECT_EQ(mainAdjuster->SetValue("resolution", mainValues[round % 2]), 0);
            EXPECT_EQ(secondAdjuster->SetValue("resolution", secondValues[round % 2]), 0);
            std::future<int> first = applyLater(*main);
            std::future<int> other = applyLater(*second);
            EXPECT_EQ(answerOf(first), 0);
            EXPECT_EQ(answerOf(other), 0);
            const std::vector<std::string> places = entryPlaces(shipped.sim.parameter(ENTRY));
            const bool landed = places.size() > std::max(type.mainPlace, type.secondPlace) &&
                                places[type.mainPlace] == mainValues[round % 2] &&
                                places[type.secondPlace] == secondValues[round % 2];
            lost += landed ? 0 : 1;
        }
        EXPECT_EQ(lost, 0u) << "rounds with a change lost, of 100; the camera's entry now "
                            << shipped.sim.parameter(ENTRY);
    });
}

// The types without a selector: jpeg, h264 and h264_2 at the first three places (hd-wdr: jpeg, mpeg4, h264 and
// h264_2 a fourth); a stream 1 jpeg beside the main stream's jpeg has no place of its own.
const char* const OFF_THIRD = "sxga,720p,disable";
const std::vector<StreamCase> PLAIN_CASES = {
    {0, false, nullptr, {}, {{"codec", "h264"}}, OFF_THIRD, "sxga,720p,disable"},
    {0, false, nullptr, {{"codec", "h264"}}, {{"resolution", "1080p"}}, OFF_THIRD, "sxga,1080p,disable"},
    {0, true, nullptr, {}, {{"codec", "jpeg"}, {"resolution", "vga"}}, OFF_THIRD, "vga,720p,disable"},
    {1, false, nullptr, {}, {{"codec", "h264_2"}}, OFF_THIRD, "sxga,720p,vga"},
    {1, true, nullptr, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, "sxga,720p,vga", "sxga,720p,qvga"},
    {1, false, "0:h264", {}, {{"codec", "h264_2"}, {"resolution", "720p"}}, OFF_THIRD, "sxga,720p,720p"},
    {1, false, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "qvga"}}, OFF_THIRD, "qvga,720p,disable"},
    {1, true, "0:jpeg", {}, {{"codec", "jpeg"}}, OFF_THIRD, nullptr, 10},
};

TEST(DynacolorHubRoad, TheHdWdrTypesPlacesFailuresAndConcurrentChannels) {
    const char* const camera = "sxga,720p,vga";
    proveType({"generic",
               {
                   {0, false, nullptr, {}, {{"codec", "h264"}}, camera, "sxga,720p,vga"},
                   {0, false, nullptr, {{"codec", "h264"}}, {{"resolution", "1080p"}}, camera, "sxga,720p,1080p"},
                   {0, true, nullptr, {}, {{"codec", "mpeg4"}, {"resolution", "vga"}}, camera, "sxga,vga,vga"},
                   {1, false, nullptr, {}, {{"codec", "h264_2"}}, camera, "sxga,720p,vga,vga"},
                   {1, true, nullptr, {{"codec", "h264_2"}}, {{"resolution", "qvga"}}, camera, "sxga,720p,vga,qvga"},
                   {1, false, "0:h264", {}, {{"codec", "jpeg"}, {"resolution", "qvga"}}, camera, "qvga,720p,vga"},
                   {1, true, "0:jpeg", {}, {{"codec", "jpeg"}}, camera, nullptr, 10},
               },
               "sxga,720p,vga,qvga",
               "h264_2",
               2,
               3});
}

TEST(DynacolorHubRoad, TheHdWdrLiteTypesPlacesFailuresAndConcurrentChannels) {
    proveType({"W2V1-5(W5)", PLAIN_CASES, "sxga,720p,qvga", "h264_2", 1, 2});
}

TEST(DynacolorHubRoad, TheHdWdrMinidomeTypesPlacesFailuresAndConcurrentChannels) {
    proveType({"CM-6206-H1-I", PLAIN_CASES, "sxga,720p,qvga", "h264_2", 1, 2});
}

TEST(DynacolorHubRoad, TheNzhTypesPlacesFailuresAndConcurrentChannels) {
    proveType({"BC24", PLAIN_CASES, "sxga,720p,qvga", "h264_2", 1, 2});
}

TEST(DynacolorHubRoad, TheIpPtzTypesFailuresAndConcurrentChannels) {
    proveType({MODEL, {}, "sxga,720p,qvga", "h264_2", 0, 2});
}

TEST(DynacolorHubRoad, TheSelectorTypesFailuresAndConcurrentChannels) {
    proveType({"W2S1-5(W5)", {}, "disable,disable,qvga", "jpeg", 1, 0});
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
        const std::string windowFields = "&Motion.M0.Enabled=yes&Motion.M0.Left=10&Motion.M0.Top=15"
                                         "&Motion.M0.Right=30&Motion.M0.Bottom=22&Motion.M1.Enabled=no"
                                         "&Motion.M2.Enabled=no&Motion.M3.Enabled=no&Motion.M4.Enabled=no"
                                         "&Motion.M5.Enabled=no&Motion.M6.Enabled=no&Motion.M7.Enabled=no"
                                         "&Motion.M8.Enabled=no&Motion.M9.Enabled=no";
        EXPECT_EQ(visual->SetRectangleArray("window", &windows), 0);
        shipped.sim.clearRequests();
        EXPECT_EQ(applyAndWait(*motion), 0);
        EXPECT_EQ(shipped.sim.requests(),
                  (std::vector<std::string>{MOTION_READ, UPDATE + windowFields +
                                                             "&Motion.SamplingInterval=2&Motion.DetectionLevel=20"
                                                             "&Motion.Sensitivity=40&Motion.TimeInterval=4"}));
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

        // An update the camera refuses leaves its windows and value waiting too: the same apply again writes them.
        const std::string withWindows = UPDATE + windowFields +
                                        "&Motion.SamplingInterval=2&Motion.DetectionLevel=25"
                                        "&Motion.Sensitivity=40&Motion.TimeInterval=9";
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt ? "the same apply again" : "the update refused");
            shipped.sim.writeWorld(
                world(camera, attempt ? "" : "\"" + withWindows.substr(4) + "\": {\"status\": 500}"));
            EXPECT_EQ(adjuster->SetValue("timeInterval", 9), 0);
            shipped.sim.clearRequests();
            EXPECT_EQ(applyAndWait(*motion), attempt ? 0 : 256);
            EXPECT_EQ(shipped.sim.requests(), (std::vector<std::string>{MOTION_READ, withWindows}));
        }
        EXPECT_EQ(shipped.sim.parameter("Motion.TimeInterval"), "9");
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

// A tamper duration the camera refused counts as unset: the same value applied again is sent.
TEST(DynacolorHubRoad, ATamperDurationTheCameraRefusedIsSentAgain) {
    const std::string update = UPDATE + "&Tampering.T0.MinDuration=20";
    ShippedHub shipped(world({}));
    shipped.run([&](Grabber& grabber) {
        boost::shared_ptr<VideoAnalyticsGeneric> tamper = grabber.createVideoAnalyticsGeneric(0, "tamper");
        ASSERT_TRUE(tamper);
        IAsyncAdjuster* adjuster = adjusterOf(tamper->channel().get());
        ASSERT_NE(adjuster, nullptr);
        tamper->start();
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt ? "the same apply again" : "the update refused");
            shipped.sim.writeWorld(world({}, attempt ? "" : "\"" + update.substr(4) + "\": {\"status\": 500}"));
            shipped.sim.clearRequests();
            EXPECT_EQ(adjuster->SetValue("duration", 20), 0);
            EXPECT_EQ(applyAndWait(*tamper), attempt ? 0 : 256);
            const std::vector<std::string> lines = shipped.sim.requests();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), update), 1) << ::testing::PrintToString(lines);
        }
        EXPECT_EQ(shipped.sim.parameter("Tampering.T0.MinDuration"), "20");
        tamper->stop();
    });
}

// On each audio channel (of the hd-wdr type, which has them) a value whose update the camera refused counts as
// unset: the batch answers the refusal (the detector's too) and the same value applied again is sent and lands.
TEST(DynacolorHubRoad, AnAudioValueTheCameraRefusedIsSentAgain) {
    ShippedHub shipped(world({}), "generic");
    shipped.run([&](Grabber& grabber) {
        boost::shared_ptr<AudioSourceGeneric> microphone = grabber.createAudioSourceGeneric(0);
        boost::shared_ptr<AudioDestinationGeneric> speaker = grabber.createAudioDestinationGeneric(0);
        boost::shared_ptr<VideoAnalyticsGeneric> detector = grabber.createVideoAnalyticsGeneric(0, "audioDetection");
        ASSERT_TRUE(microphone && speaker && detector);
        detector->start();
        // The writes of the channels' creation and start come first.
        const auto writes = [&] {
            std::vector<std::string> lines;
            for (const std::string& line : shipped.sim.requests())
                if (line.compare(0, UPDATE.size(), UPDATE) == 0)
                    lines.push_back(line);
            return lines;
        };
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = writes();
                return std::count(lines.begin(), lines.end(), UPDATE + "&Audio.DuplexMode=full") == 2 &&
                       std::count(lines.begin(), lines.end(), UPDATE + "&Event.E8.Enabled=yes") == 1;
            },
            20s))
            << ::testing::PrintToString(shipped.sim.requests());
        const struct Channel {
            const char* name;
            IAsyncAdjuster* adjuster;
            std::function<int()> apply;
            const char* key;
            std::string parameter;
        } channels[] = {
            {"audio source", adjusterOf(microphone->channel().get()), [&] { return applyAndWait(*microphone); },
             "volume", "AudioSource.A0.InputGain"},
            {"audio destination", adjusterOf(speaker->channel().get()), [&] { return applyAndWait(*speaker); },
             "volume", "AudioSource.A0.OutputGain"},
            {"audio detector", adjusterOf(detector->channel().get()), [&] { return applyAndWait(*detector); },
             "detectionLevel", "Audio.A0.DetectionLevel"},
        };
        const struct Refusal {
            int status;
            int code;
        } refusals[] = {{500, 256}, {401, 265}};
        for (const Channel& c : channels) {
            SCOPED_TRACE(c.name);
            ASSERT_NE(c.adjuster, nullptr);
            int value = 70;
            for (const Refusal& r : refusals) {
                SCOPED_TRACE("refused with " + std::to_string(r.status));
                const std::string update = UPDATE + "&" + c.parameter + "=" + std::to_string(++value);
                for (int attempt = 0; attempt < 2; ++attempt) {
                    SCOPED_TRACE(attempt ? "the same apply again" : "the update refused");
                    shipped.sim.writeWorld(world(
                        {},
                        attempt ? "" : "\"" + update.substr(4) + "\": {\"status\": " + std::to_string(r.status) + "}"));
                    shipped.sim.clearRequests();
                    EXPECT_EQ(c.adjuster->SetValue(c.key, value), 0);
                    EXPECT_EQ(c.apply(), attempt ? 0 : r.code);
                    EXPECT_EQ(writes(), std::vector<std::string>{update});
                    EXPECT_EQ(shipped.sim.parameter(c.parameter), attempt ? std::to_string(value) : "");
                }
            }
        }
        detector->stop();
    });
}

// A switch-on of a polled detector's camera event (the tamper detector's E2, the audio detector's E8) that the camera
// refuses is the Start's failure: Failed with its code, no Started, no poll, and the channel stopped (a batch answers
// 9 and sends nothing). Once the camera takes it, the next Start is Started and polls.
TEST(DynacolorHubRoad, ARefusedDetectorEventSwitchOnIsTheStartsFailure) {
    const struct {
        const char* model;
        const char* detector;
        const char* event;
        const char* group; // polled
        const char* what;  // of the ERROR line
        const char* parameter;
    } rows[] = {
        {MODEL, "tamper", "E2", "T0", "tamper detection", "duration"},
        {"generic", "audioDetection", "E8", "Audio", "audio detection", "detectionLevel"},
    };
    const struct {
        int status;
        int code;
    } refusals[] = {{500, 256}, {401, 265}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.detector);
        const std::string enable = UPDATE + "&Event." + row.event + ".Enabled=yes";
        const std::string poll = std::string("GET /cgi-bin/admin/eventdata.cgi?action=get&group=") + row.group;
        ShippedHub shipped(world({}), row.model);
        shipped.run([&](Grabber& grabber) {
            boost::shared_ptr<VideoAnalyticsGeneric> detector = grabber.createVideoAnalyticsGeneric(0, row.detector);
            ASSERT_TRUE(detector);
            for (const auto& refusal : refusals) {
                SCOPED_TRACE(refusal.status);
                shipped.sim.writeWorld(
                    world({}, "\"" + enable.substr(4) + "\": {\"status\": " + std::to_string(refusal.status) + "}"));
                shipped.sim.clearRequests();
                // The Grabber hands a detector's Failed on as this signal's code; its slots go with their one call.
                auto failed = std::make_shared<std::promise<int>>();
                detector->dynamicParametersReceived.connect(
                    [failed](boost::system::error_code code, const char*, unsigned int) {
                        failed->set_value(code.value());
                    });
                detector->start();
                std::future<int> failure = failed->get_future();
                ASSERT_EQ(failure.wait_for(20s), std::future_status::ready);
                EXPECT_EQ(failure.get(), refusal.code);
                EXPECT_FALSE(detector->isStarted());
                EXPECT_TRUE(shipped.log.contains(std::string("Can not enable ") + row.what +
                                                 ", code: " + std::to_string(refusal.status)));
                EXPECT_EQ(adjusterOf(detector->channel().get())->SetValue(row.parameter, 30), 0);
                EXPECT_EQ(applyAndWait(*detector), 9);
                EXPECT_EQ(shipped.sim.requests(), std::vector<std::string>{enable});
            }

            shipped.sim.writeWorld(world({}));
            shipped.sim.clearRequests();
            detector->start();
            EXPECT_TRUE(detector->isStarted());
            ASSERT_TRUE(OrlanTest::waitUntil(
                [&] {
                    const std::vector<std::string> lines = shipped.sim.requests();
                    return std::find(lines.begin(), lines.end(), poll) != lines.end();
                },
                20s));
            const std::vector<std::string> lines = shipped.sim.requests();
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                      (std::vector<std::string>{enable, poll}));
            detector->stop();
        });
    }
}

// A codec change the camera refuses leaves the stream on the codec it streamed, which its stored value and the
// answer agree with; the stream restarts only once the camera took the change. "/jpeg" serves JPEG pictures, so
// each frame shows the path its session asked for.
TEST(DynacolorHubRoad, ARefusedCodecChangeLeavesTheStreamOnItsCodec) {
    OrlanTest::TempFolder media("dynacolor-refused-codec-media");
    const std::string camera = std::string(ENTRY) + "=sxga,720p,vga";
    const std::string update = UPDATE + "&" + ENTRY + "=sxga,720p,vga";
    ShippedHub shipped(world({camera}));
    serveStreams(shipped, media, 60, "/jpeg");
    const auto sessions = [&] {
        const std::string output = shipped.sim.rtspOutput();
        std::size_t count = 0;
        for (std::size_t at = output.find("session "); at != std::string::npos; at = output.find("session ", at + 1))
            ++count;
        return count;
    };
    shipped.run([&](Grabber& grabber) {
        boost::shared_ptr<VideoSourceGeneric> video = grabber.createVideoSourceGeneric(0, 0);
        ASSERT_TRUE(video);
        IAsyncAdjuster* adjuster = adjusterOf(video->channel().get());
        std::mutex lock;
        std::vector<std::string> names;
        video->frameReceived.connect([&](VideoSourceGeneric::FramePtr frame) {
            std::lock_guard<std::mutex> guard(lock);
            names.push_back(frame->GetName());
        });
        const auto framesSince = [&](std::size_t from) {
            std::lock_guard<std::mutex> guard(lock);
            return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(std::min(from, names.size())),
                                            names.end());
        };
        EXPECT_EQ(adjuster->SetValue("codec", "h264"), 0);
        EXPECT_EQ(applyAndWait(*video), 0);
        video->start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return framesSince(0).size() >= 5; }, 30s));

        shipped.sim.writeWorld(world({camera}, "\"" + update.substr(4) + "\": {\"status\": 500}"));
        shipped.sim.clearRequests();
        const std::size_t session = sessions();
        EXPECT_EQ(adjuster->SetValue("codec", "jpeg"), 0);
        EXPECT_EQ(applyAndWait(*video), 256);
        EXPECT_EQ(shipped.sim.requests(), (std::vector<std::string>{ENTRY_READ, update}));
        const std::size_t answered = framesSince(0).size();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return framesSince(answered).size() >= 10; }, 30s));
        const std::vector<std::string> after = framesSince(answered);
        EXPECT_EQ(after, std::vector<std::string>(after.size(), "H264"));
        EXPECT_EQ(sessions(), session) << shipped.sim.rtspOutput();

        // Taken: the stream restarts on the new codec's path.
        shipped.sim.writeWorld(world({camera}));
        EXPECT_EQ(adjuster->SetValue("codec", "jpeg"), 0);
        EXPECT_EQ(applyAndWait(*video), 0);
        const std::size_t taken = framesSince(0).size();
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> later = framesSince(taken);
                return std::find(later.begin(), later.end(), "MJPEG") != later.end();
            },
            30s))
            << ::testing::PrintToString(framesSince(taken));

        // A session that comes up while the camera holds a change (a Stop and Start meanwhile) asks for the path of
        // the values being applied; refused, the stream goes back to the stored codec's.
        shipped.sim.writeWorld(world({camera}, "\"" + update.substr(4) + "\": {\"delay\": 5, \"status\": 500}"));
        shipped.sim.clearRequests();
        EXPECT_EQ(adjuster->SetValue("codec", "h264"), 0);
        std::future<int> held = applyLater(*video);
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = shipped.sim.requests();
                return std::find(lines.begin(), lines.end(), update) != lines.end();
            },
            20s));
        video->stop();
        const std::size_t restarted = framesSince(0).size();
        video->start();
        const auto seen = [&](std::size_t from, const char* name) {
            const std::vector<std::string> later = framesSince(from);
            return std::find(later.begin(), later.end(), name) != later.end();
        };
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return seen(restarted, "H264"); }, 20s));
        EXPECT_EQ(answerOf(held), 256);
        const std::size_t refused = framesSince(0).size();
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return seen(refused, "MJPEG"); }, 30s))
            << ::testing::PrintToString(framesSince(refused).size());
        video->stop();
    });
}

// A relay command the camera holds: the Stop answers it 9 and ends at once, not when the camera replies.
TEST(DynacolorHubRoad, ARelayStopDoesNotWaitForTheCommandSent) {
    const std::string output = "/cgi-bin/io/output.cgi?action=1:/";
    ShippedHub shipped(world({"Output.O0.Active=closed"}, "\"" + output + "\": {\"delay\": 8}"));
    shipped.run([&](Grabber& grabber) {
        boost::shared_ptr<IODeviceGeneric> io = grabber.createIODeviceGeneric(0);
        ASSERT_TRUE(io);
        // The reports may come again once the test is done with them (the disconnect): each promise hears one.
        auto once = [](const std::shared_ptr<std::promise<void>>& heard) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            return [heard, done] {
                if (!done->exchange(true))
                    heard->set_value();
            };
        };
        auto started = std::make_shared<std::promise<void>>();
        auto stopped = std::make_shared<std::promise<void>>();
        auto answer = std::make_shared<std::promise<int>>();
        auto answeredOnce = std::make_shared<std::atomic<bool>>(false);
        io->started.connect(once(started));
        io->stopped.connect(once(stopped));
        io->actionFinished.connect([answer, answeredOnce](boost::system::error_code code) {
            if (!answeredOnce->exchange(true))
                answer->set_value(code.value());
        });
        io->start();
        ASSERT_EQ(started->get_future().wait_for(20s), std::future_status::ready);
        io->setRelayStatus(0, true);
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = shipped.sim.requests();
                return std::find(lines.begin(), lines.end(), "GET " + output) != lines.end();
            },
            20s));
        const auto stopping = std::chrono::steady_clock::now();
        io->stop();
        std::future<int> answered = answer->get_future();
        ASSERT_EQ(answered.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(answered.get(), 9);
        ASSERT_EQ(stopped->get_future().wait_for(20s), std::future_status::ready);
        // The camera holds the command 8 s.
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    });
}

} // namespace hub_untouched
