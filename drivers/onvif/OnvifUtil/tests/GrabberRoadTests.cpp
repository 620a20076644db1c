// The main road as the desktop program walks it: Pathmere's Grabber over the plug-in loaded from the driver folder
// connects to the fake device, its video source streams H.264 from gst-rtsp-server, settings reach the device
// before the next session, and a snapshot of the ONVIF device ends with 8 and no frame.
#include <dlfcn.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DriverInterfaces.h"
#include "FakeDevice.h"
#include "Grabber.h"
#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "RtspPeers.h"
#include "TestHandlers.h"
#include "VideoSource.h"
#include "WaitUntil.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

// The plug-in is given a pointer to log, so this object has to live until fini has run.
class HostSettings : public DriverTest::ContractOf<GDRV::IModuleSettings> {
public:
    ILogger* GetLogger() override { return &log; }
    OrlanTest::RecordingLogger log;
};

// Turns the two callbacks into one future: a failure delivers its code, a picture delivers 0. A
// promise can be set once, so a second answer to the same request would throw.
class Snapshot : public DriverTest::ContractOf<GDRV::ISnapshotHandler> {
public:
    void Failed(IContract*, long code) override { done.set_value(code); }
    void SnapshotTaken(IContract*, MFF::IMultimediaBuffer* picture) override {
        // The handler destroys the buffer it is given; the test needs only the fact that one came.
        if (picture)
            picture->Destroy();
        // Set before the promise, so a test that has seen the future ready also sees the right
        // flag.
        taken = true;
        done.set_value(0);
    }
    std::promise<long> done;
    std::atomic<bool> taken{false};
};

// Builds the fake device's description as JSON. The extra text goes in just before the closing
// brace, so it must be empty or start with a comma, such as the "rtspTunnel" entry the tunnel
// roads add.
std::string world(const std::string& media, const std::string& streamUri, const std::string& extra) {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "services": ["device", ")" +
           media + R"("], "streamUri": ")" + streamUri + R"(", "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}])" +
           extra + "}";
}

struct Road {
    const char* media;
    const char* transport;
    bool tunnel; // the RTSP port closed: the stream goes through the device's web port
};

class GrabberRoad : public ::testing::TestWithParam<Road> {};

TEST_P(GrabberRoad, LiveH264SettingsAndNoSnapshot) {
    const Road road = GetParam();
    // RTLD_NOW makes an unresolved symbol fail here with a message instead of later in the middle
    // of a call; RTLD_LOCAL keeps the plug-in's symbols out of the test program's.
    void* plugin = dlopen(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.ipd", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto init = reinterpret_cast<GDRV::InitModuleFunction>(dlsym(plugin, "initModule"));
    auto get = reinterpret_cast<GDRV::GetModuleFunction>(dlsym(plugin, "getModule"));
    auto fini = reinterpret_cast<GDRV::FiniModuleFunction>(dlsym(plugin, "finiModule"));
    HostSettings host;
    ASSERT_TRUE(init(&host, ONVIF_PLUGIN_FOLDER "/"));
    // The test reads the repository itself, apart from the plug-in's own copy. The Grabber gets
    // pointers into this object, so it must outlive the block below.
    GDRV::DriverInfo driver;
    GDRV::RepoLoader loader(nullptr);
    ASSERT_EQ(loader.load(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.rep", driver), 0);
    ASSERT_EQ(driver.devices.size(), 1u);
    {
        // The inner block destroys the servers, the Grabber and the sources before fini runs, so
        // nothing made by the plug-in outlives its module.
        GstServer rtsp;
        // With a tunnel the address names a port where no RTSP server was started, so frames can
        // arrive only through the fake device, which is told the real RTSP port.
        const std::string uri =
            road.tunnel ? "rtsp://127.0.0.1:" + std::to_string(OrlanTest::freeLoopbackPort()) + "/test" : rtsp.url();
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
            world(road.media, uri, road.tunnel ? R"(, "rtspTunnel": )" + std::to_string(rtsp.port()) : "")));
        auto grabber = boost::make_shared<Grabber>(&driver.devices[0], &driver);
        GDRV::IDevice* device = get()->CreateDevice(grabber.get(), "ONVIF", "generic", nullptr);
        ASSERT_NE(device, nullptr);
        grabber->setDevice(device);
        std::promise<void> connected;
        // Connected to the signal before connect is called, otherwise a quick answer could be
        // missed and the wait would time out.
        grabber->connected.connect([&] { connected.set_value(); });
        grabber->connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

        boost::shared_ptr<VideoSource> source = grabber->createVideoSource(0, 0);
        ASSERT_TRUE(source);
        // QueryContract returns an untyped pointer, so the type of the cast must be the one the
        // key was made for.
        auto* adjuster = static_cast<IAsyncAdjuster*>(source->channel()->QueryContract(contractKey<IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        // Set and applied before start, so the first session already uses the transport of this
        // road.
        EXPECT_EQ(adjuster->SetValue("transportProtocol", road.transport), 0);
        source->applySettings();
        // The counters are atomic because the test thread polls them while the slot may count on
        // another thread.
        std::atomic<int> frames{0}, keys{0}, h264{0};
        source->frameReceived.connect([&](VideoSourceGeneric::FramePtr frame) {
            auto* picture = queryContract<MFF::ICompressedBuffer>(frame.get());
            if (!picture)
                return;
            ++frames;
            keys += picture->IsKeyFrame();
            h264 += std::string(picture->GetName()) == "H264";
        });
        source->start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return frames >= 10; }, std::chrono::seconds(20)));
        EXPECT_GE(keys.load(), 1);
        EXPECT_EQ(h264.load(), frames.load());
        if (road.tunnel) {
            size_t relayed = 0;
            for (const auto& r : fake.requests())
                relayed += r.operation == "rtspTunnel";
            EXPECT_GE(relayed, 2u); // the GET and the POST connection
        }

        // SetValue alone is not the end of it: the test calls applySettings and then polls the
        // fake device until the new values have arrived there.
        EXPECT_EQ(adjuster->SetValue("resolution", "640x360"), 0);
        EXPECT_EQ(adjuster->SetValue("bitRate", 2000), 0);
        source->applySettings();
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                // One copy per poll, so width and bit rate are compared from the same state of the
                // device.
                const OnvifFake::World now = fake.world();
                return now.videoEncoderConfigurations.front().width == 640 &&
                       now.videoEncoderConfigurations.front().bitrateLimit == 2000;
            },
            std::chrono::seconds(20)));
        // Counting starts anew after the change, so five more frames show that the stream goes on
        // with the new settings.
        const int before = frames;
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return frames >= before + 5; }, std::chrono::seconds(20)));

        Snapshot snapshot;
        source->requestSnapshot(&snapshot);
        // Taking the future after the request loses nothing, as the promise keeps a code that was
        // set earlier.
        auto code = snapshot.done.get_future();
        ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(code.get(), 8);
        EXPECT_FALSE(snapshot.taken);

        // The source is stopped and released before the Grabber that made it, and both go while
        // the fake device and the RTSP server still run.
        source->stop();
        source.reset();
        grabber.reset();
    }
    fini();
}

// Covers both media services with both transports directly, then one tunnel road for each service.
INSTANTIATE_TEST_SUITE_P(, GrabberRoad,
                         ::testing::Values(Road{"media2", "udp", false}, Road{"media", "udp", false},
                                           Road{"media2", "tcp", false}, Road{"media", "tcp", false},
                                           Road{"media2", "udp", true}, Road{"media", "tcp", true}));

} // namespace
