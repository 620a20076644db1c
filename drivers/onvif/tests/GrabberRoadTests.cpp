// The main road as the desktop program walks it: DeviceHub loads the plug-in from the build's driver folder,
// Pathmere's Grabber connects to the fake device, and its video source gets every H.264 frame of the file that
// gst-rtsp-server serves, with the encoder's key flags; settings reach the device before the next session, and a
// snapshot of the ONVIF device ends with 8 and no frame.
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "Grabber.h"
#include "NetworkNamespace.h"
#include "RecordingLogger.h"
#include "RepositoryWrapper.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "WaitUntil.h"
#include "grabber/VideoSource.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

const char* const DRIVER = "Orlan.OnvifWrapper";

// A short clip without B-frames, so that delivery order is the file's order, and its packets' key flags.
struct Clip {
    Clip() : folder("road-clip"), path(folder.file("clip.mp4")) {
        OrlanTest::ClipRecipe recipe;
        recipe.seconds = 3;
        OrlanTest::makeClip(path, recipe);
        keys = OrlanTest::clipKeyFlags(path);
    }
    OrlanTest::TempFolder folder;
    std::string path;
    std::vector<bool> keys;
};

const Clip& clip() {
    static const Clip made;
    return made;
}

std::string grabberWorld(const std::string& media, const std::string& streamUri, const std::string& encoders,
                         const std::string& extra) {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "services": ["device", ")" +
           media + R"("], "streamUri": ")" + streamUri + R"(", "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": )" +
           encoders + R"(,
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}])" +
           extra + "}";
}

IpDeviceSearchResultExSP grabberRow(const std::string& model, int port) {
    auto record = boost::make_shared<MMD::IpDeviceSearchResultEx>();
    record->driverName = DRIVER;
    record->brand = "ONVIF";
    record->model = model;
    record->ipAddress = "127.0.0.1";
    record->port = port;
    return record;
}

// Key flags of the frames as they arrive.
class Frames {
public:
    void add(bool key) {
        std::lock_guard<std::mutex> guard(lock_);
        keys_.push_back(key);
    }
    std::vector<bool> keys() const {
        std::lock_guard<std::mutex> guard(lock_);
        return keys_;
    }
    std::size_t count() const { return keys().size(); }

private:
    mutable std::mutex lock_;
    std::vector<bool> keys_;
};

// A session plays the file once and ends; the channel starts the next at once. The first two sessions give the
// file's frames twice, exactly: its key frames do not fall on whole groups of its length, so one frame more or less
// anywhere moves every later key flag.
void expectTwoPasses(const Frames& frames) {
    std::vector<bool> twice = clip().keys;
    twice.insert(twice.end(), clip().keys.begin(), clip().keys.end());
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return frames.count() >= twice.size(); }, std::chrono::seconds(30)))
        << frames.count() << " of " << twice.size();
    const std::vector<bool> all = frames.keys();
    EXPECT_EQ(std::vector<bool>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(twice.size())), twice);
}

std::ptrdiff_t lastIndexOf(const std::vector<OnvifFake::RequestRecord>& log, const std::string& operation) {
    for (std::size_t i = log.size(); i-- > 0;)
        if (log[i].operation == operation)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

struct Road {
    const char* name;
    const char* media;
    const char* transport;
    bool tunnel; // the stream goes through the device's web port
    bool closed; // the RTSP port closed, so the channel falls back to the tunnel
    const char* model;
};

// ctest lists a case with its parameter: the name, not the struct's bytes.
void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

class GrabberRoad : public ::testing::TestWithParam<Road> {};

TEST_P(GrabberRoad, FileFramesSettingsBeforeTheNextSessionAndNoSnapshot) {
    const Road road = GetParam();
    const bool media2 = std::string(road.media) == "media2";
    const bool pinned = std::string(road.model) == "generic3";
    GstServer rtsp(std::string(), std::string(), false, nullptr, 0,
                   {"GST_RTSP_FILE=" + clip().path, "GST_RTSP_AUDIO=none"});
    const std::string uri =
        road.closed ? "rtsp://127.0.0.1:" + std::to_string(OrlanTest::freeLoopbackPort()) + "/test" : rtsp.url();
    // The "generic3" type takes the configuration its streaming names, not the first.
    const std::string encoders =
        pinned ? R"([{"token": "VideoEncoderToken_2"}, {"token": "VideoEncoderToken_1"}])" : R"([{"token": "vec0"}])";
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(grabberWorld(
        road.media, uri, encoders, road.tunnel ? R"(, "rtspTunnel": )" + std::to_string(rtsp.port()) : "")));
    const std::string encoder = pinned ? "VideoEncoderToken_1" : "vec0";

    RepositoryWrapper wrapper(ONVIF_PLUGIN_FOLDER);
    {
        boost::shared_ptr<Grabber> grabber = wrapper.createDevice(grabberRow(road.model, fake.port()));
        ASSERT_TRUE(grabber);
        std::promise<void> connected;
        grabber->connected.connect([&] { connected.set_value(); });
        grabber->connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

        boost::shared_ptr<VideoSource> source = grabber->createVideoSource(0, 0);
        ASSERT_TRUE(source);
        auto* adjuster = static_cast<IAsyncAdjuster*>(source->channel()->QueryContract(contractKey<IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        EXPECT_EQ(adjuster->SetValue("transportProtocol", road.transport), 0);
        source->applySettings();
        Frames frames;
        std::atomic<int> other{0};
        source->frameReceived.connect([&](VideoSourceGeneric::FramePtr frame) {
            auto* picture = queryContract<MFF::ICompressedBuffer>(frame.get());
            if (picture && std::string(picture->GetName()) == "H264")
                frames.add(picture->IsKeyFrame());
            else
                ++other;
        });
        source->start();
        expectTwoPasses(frames);
        EXPECT_EQ(other.load(), 0);
        EXPECT_EQ(fake.world().profiles.front().videoEncoderConfiguration, encoder);
        size_t relayed = 0;
        for (const auto& r : fake.requests())
            relayed += r.operation == "rtspTunnel";
        if (road.tunnel)
            EXPECT_GE(relayed, 2u); // the GET and the POST connection
        else
            EXPECT_EQ(relayed, 0u);

        // The batch goes to the device in the next session's start, before its stream URI is asked for.
        EXPECT_EQ(adjuster->SetValue("resolution", "640x360"), 0);
        EXPECT_EQ(adjuster->SetValue("bitRate", 2000), 0);
        const std::size_t before = frames.count();
        source->applySettings();
        ASSERT_TRUE(OrlanTest::waitUntil([&] {
            const OnvifFake::World now = fake.world();
            return std::any_of(now.videoEncoderConfigurations.begin(), now.videoEncoderConfigurations.end(),
                               [&](const auto& c) { return c.token == encoder && c.bitrateLimit == 2000; });
        }));
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return frames.count() >= before + clip().keys.size(); }));
        const OnvifFake::World now = fake.world();
        const auto& changed =
            *std::find_if(now.videoEncoderConfigurations.begin(), now.videoEncoderConfigurations.end(),
                          [&](const auto& c) { return c.token == encoder; });
        EXPECT_EQ(changed.width, 640);
        EXPECT_EQ(changed.height, 360);
        EXPECT_EQ(changed.bitrateLimit, 2000);
        const auto log = fake.requests();
        const std::string prefix = media2 ? "media2/" : "";
        const std::ptrdiff_t set = lastIndexOf(log, prefix + "SetVideoEncoderConfiguration");
        ASSERT_GE(set, 0);
        EXPECT_LT(set, lastIndexOf(log, prefix + "GetStreamUri"));

        source->stop();
        source.reset();
        grabber.reset();
    }

    // The desktop's snapshot of the same device: unsupported, no frame.
    std::promise<std::pair<long, bool>> snapshot;
    wrapper.makeSnapshot("admin", "secret", grabberRow(road.model, fake.port()),
                         [&](long code, RepositoryWrapper::FramePtr frame) {
                             snapshot.set_value({code, static_cast<bool>(frame)});
                         });
    auto result = snapshot.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), std::make_pair(8L, false));
}

// A batch applied and its answer.
long applied(VideoSource& source) {
    auto code = std::make_shared<std::promise<long>>();
    source.actionFinished.connect([code](const boost::system::error_code& error) { code->set_value(error.value()); });
    source.applySettings();
    auto answer = code->get_future();
    return answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? answer.get() : -1;
}

std::size_t countOf(const std::vector<OnvifFake::RequestRecord>& log, const std::string& operation) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.operation == operation; }));
}

class GrabberSettingsRoad : public ::testing::TestWithParam<const char*> {};

// A session start writes what the host set and nothing else: the camera keeps its H.264 profile and group length
// for its other clients, a batch without encoder or imaging values writes neither, and an imaging value the
// camera's options cannot take (no wide dynamic range) fails the batch while the others reach the camera.
TEST_P(GrabberSettingsRoad, SessionStartsWriteOnlyWhatTheHostSet) {
    const std::string media = GetParam();
    const bool media2 = media == "media2";
    const std::string prefix = media2 ? "media2/" : "";
    // No RTSP server: the settings run comes before the stream.
    const std::string uri = "rtsp://127.0.0.1:" + std::to_string(OrlanTest::freeLoopbackPort()) + "/test";
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
        R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "services": ["device", ")" + media +
        R"(", "imaging"], "streamUri": ")" + uri + R"(", "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "h264Profile": "High", "govLength": 30}],
        "imaging": {"vs0": {"brightness": 50}},
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}]})"));
    RepositoryWrapper wrapper(ONVIF_PLUGIN_FOLDER);
    boost::shared_ptr<Grabber> grabber = wrapper.createDevice(grabberRow("generic", fake.port()));
    ASSERT_TRUE(grabber);
    std::promise<void> connected;
    grabber->connected.connect([&] { connected.set_value(); });
    grabber->connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
    ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    boost::shared_ptr<VideoSource> source = grabber->createVideoSource(0, 0);
    ASSERT_TRUE(source);
    auto* adjuster = static_cast<IAsyncAdjuster*>(source->channel()->QueryContract(contractKey<IAsyncAdjuster>()));
    ASSERT_NE(adjuster, nullptr);
    source->start();

    EXPECT_EQ(adjuster->SetValue("transportProtocol", "tcp"), 0);
    EXPECT_EQ(applied(*source), 0);
    auto log = fake.requests();
    EXPECT_EQ(countOf(log, prefix + "SetVideoEncoderConfiguration"), 0u);
    EXPECT_EQ(countOf(log, "imaging/SetImagingSettings"), 0u);
    OnvifFake::VideoEncoderConfiguration encoder = fake.world().videoEncoderConfigurations.front();
    EXPECT_EQ(encoder.h264Profile, "High");
    EXPECT_EQ(encoder.govLength, 30);

    EXPECT_EQ(adjuster->SetValue("bitRate", 2000), 0);
    EXPECT_EQ(adjuster->SetValue("brightness", 60), 0);
    EXPECT_EQ(applied(*source), 0);
    log = fake.requests();
    ASSERT_EQ(countOf(log, prefix + "SetVideoEncoderConfiguration"), 1u);
    encoder = fake.world().videoEncoderConfigurations.front();
    EXPECT_EQ(encoder.bitrateLimit, 2000);
    EXPECT_EQ(encoder.h264Profile, "High");
    EXPECT_EQ(encoder.govLength, 30);
    if (media2) {
        EXPECT_EQ(log[static_cast<std::size_t>(lastIndexOf(log, "media2/SetVideoEncoderConfiguration"))].detail,
                  "GovLength 30, Profile High");
    }
    const std::ptrdiff_t imaging = lastIndexOf(log, "imaging/SetImagingSettings");
    ASSERT_GE(imaging, 0);
    EXPECT_EQ(log[static_cast<std::size_t>(imaging)].forcePersistence, "true");
    EXPECT_FLOAT_EQ(fake.world().imaging.at("vs0").brightness, 60.0f);

    EXPECT_EQ(adjuster->SetValue("wdrMode", "on"), 0);
    EXPECT_EQ(adjuster->SetValue("brightness", 70), 0);
    EXPECT_EQ(applied(*source), 1);
    EXPECT_FLOAT_EQ(fake.world().imaging.at("vs0").brightness, 70.0f);
    EXPECT_TRUE(fake.world().imaging.at("vs0").wideDynamicRange.empty());

    source->stop();
}

INSTANTIATE_TEST_SUITE_P(, GrabberSettingsRoad, ::testing::Values("media2", "media"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "media2" ? "Media2" : "Media10";
                         });

INSTANTIATE_TEST_SUITE_P(, GrabberRoad,
                         ::testing::Values(Road{"Media2Udp", "media2", "udp", false, false, "generic"},
                                           Road{"Media10Udp", "media", "udp", false, false, "generic"},
                                           Road{"Media2Tcp", "media2", "tcp", false, false, "generic"},
                                           Road{"Media10Tcp", "media", "tcp", false, false, "generic"},
                                           Road{"Media2Tunnel", "media2", "udp", true, true, "generic"},
                                           Road{"Media10Tunnel", "media", "tcp", true, true, "generic"},
                                           // The description's "http" chooses the tunnel with the RTSP port open.
                                           Road{"Media2Http", "media2", "http", true, false, "generic"},
                                           Road{"Media10Http", "media", "http", true, false, "generic"},
                                           // The transport's name in any letter case.
                                           Road{"Media10HttpUpperCase", "media", "HTTP", true, false, "generic"},
                                           Road{"Media2PinnedEncoder", "media2", "udp", false, false, "generic3"}),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
