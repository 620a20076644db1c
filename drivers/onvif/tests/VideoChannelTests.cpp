// The video channel against the fake device and gst-rtsp-server: live H.264 over both media services, the life
// cycle, settings reaching the device at the next session, and a server that goes away and comes back.
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "CertificateFingerprint.h"
#include "ErrorCodes.h"
#include "HttpPeers.h"
#include "PeerConnections.h"
#include "RTSPClient.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RtspPeers.h"
#include "ScriptedServer.h"
#include "ServerNameRelay.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TlsCertificates.h"
#include "UnansweredPort.h"
#include "WaitUntil.h"
#include "onvif/ModuleSettings.h"
#include "onvif/VideoSourceBase.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "onvif/generic/Device.h"
#include "onvif/onvif2x/Device.h"
#include "onvif/onvif2x/VideoSource.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "soapH.h"

namespace {

using OnvifFake::FakeDevice;
using OnvifFake::World;

class VideoHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IVideoSourceHandler>,
                     public OrlanTest::RecordingFrames {
public:
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        received(source, nullptr, buffer);
        add("Frame", source);
    }
    using ReportLog::count;
};

class SnapshotHandler : public DriverTest::ContractOf<QRN8::GDRV::ISnapshotHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void SnapshotTaken(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer*) override { add("Taken", source); }
};

QRN8::GDRV::PropertyIntRange intRange(int min, int max, int value) {
    QRN8::GDRV::PropertyIntRange r;
    r.range.minimum = min;
    r.range.maximum = max;
    r.range.defaultValue = value;
    return r;
}

QRN8::GDRV::DeviceInfo videoDeviceType(const std::string& model, const std::vector<std::string>& properties) {
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"Orlan", model, {"1.0"}, false});
    QRN8::GDRV::VideoSourceRef source;
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    for (const std::string& name : properties)
        type.properties[name] = QRN8::GDRV::PropertyBool();
    type.properties["overrideRTSPPort"] = intRange(0, 65535, 0);
    return type;
}

std::string joined(const OrlanTest::RecordingLogger& log) {
    std::string all;
    for (const std::string& line : log.texts())
        all += line + "\n";
    return all;
}

struct VideoHost {
    VideoHost() {
        OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr);
        driver.devices.push_back(videoDeviceType("FC-G", {"generic"}));
        driver.devices.push_back(videoDeviceType("FC-1", {}));
        // The "generic3" type: its streaming pins the device's second encoder configuration.
        driver.devices.push_back(videoDeviceType("FC-G3", {"generic3"}));
        driver.devices.back().videoSources.front().streamings = {"pinned"};
        driver.videoCodecs["h264"].name = "H264";
        QRN8::GDRV::VideoStreamingInfo& main = driver.videoStreamings["main"];
        main.codecs = {"h264"};
        main.defaultCodec = "h264";
        QRN8::GDRV::PictureInfo& pal = main.pictures["PAL"];
        pal.fpsRange.minimum = 1;
        pal.fpsRange.maximum = 25;
        for (const char* name : {"min", "med", "max", "1280x720", "640x360"}) {
            QRN8::GDRV::ResolutionInfo r;
            r.name = r.value = name;
            pal.resolutions.push_back(r);
        }
        main.properties["bitRate"] = intRange(0, 100, 50);
        main.properties["quality"] = intRange(0, 100, 50);
        main.properties["signalLostDetectTimeout"] = intRange(0, 100000, 10);
        main.properties["transportProtocol"] = QRN8::GDRV::PropertyStringAny();
        main.properties["brightness"] = intRange(0, 100, 50);
        main.properties["rotateMode"] = QRN8::GDRV::PropertyStringAny();
        main.properties["rotateDegree"] = intRange(0, 359, 0);
        QRN8::GDRV::PropertyString pin;
        pin.value = "vec1";
        driver.videoStreamings["pinned"] = main;
        driver.videoStreamings["pinned"].properties["encoderConfiguration"] = pin;
    }
    ~VideoHost() { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    // scheme: "https://" for a fake that speaks TLS; parameters: the device's, stored before the connect; host and
    // port: what the connection names in place of the fake's own (a name, a relay's port).
    template <class Variant>
    std::unique_ptr<Variant, void (*)(Variant*)>
    connect(int type, const FakeDevice& fake, const std::string& scheme = std::string(),
            const std::map<std::string, std::string>& parameters = {}, const std::string& deviceHost = "127.0.0.1",
            unsigned short port = 0) {
        const auto& t = driver.devices[type];
        std::unique_ptr<Variant, void (*)(Variant*)> device(new Variant(&deviceHandler, &t, t.models[0].name.c_str(),
                                                                        "1.0", &driver,
                                                                        OnvifUtil::ModuleSettings::instance().logger()),
                                                            [](Variant* d) { d->Destroy(); });
        for (const auto& parameter : parameters)
            device->parametersContainer().setPersistentParam(parameter.first.c_str(), parameter.second);
        device->Connect(
            (scheme + deviceHost + ":" + std::to_string(port ? port : fake.port()) + ":admin:secret").c_str());
        if (!deviceHandler.waitFor("Connected"))
            throw std::runtime_error("the device did not connect: " + joined(log));
        return device;
    }
    // A channel through the device's factory, as the host gets it.
    OnvifUtil::VideoSourceBase* channel(QRN8::GDRV::IDevice& device, VideoHandler& handler) {
        auto* made = dynamic_cast<OnvifUtil::VideoSourceBase*>(device.CreateVideoSource(&handler, 0, 0, &frames));
        if (made)
            made->setRestartDelay(std::chrono::milliseconds(200));
        return made;
    }
    OrlanTest::RecordingLogger log;
    QRN8::GDRV::DriverInfo driver;
    DriverTest::DeviceHandler deviceHandler;
    OrlanTest::RecordingFrameFactory frames;
};

struct ChannelDeleter {
    void operator()(OnvifUtil::VideoSourceBase* c) const { c->Destroy(); }
};
using Channel = std::unique_ptr<OnvifUtil::VideoSourceBase, ChannelDeleter>;

std::string videoWorld(bool media2, const std::string& streamUri, const std::string& extra = std::string()) {
    return std::string(R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", )") +
           (media2 ? R"("media2")" : R"("media")") + R"(, "imaging"],
        "streamUri": ")" +
           streamUri + R"(",
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "encoding": "H264"}, {"token": "vec1", "encoding": "JPEG"}],
        "encoderOptions": {"resolutions": [[1920, 1080], [1280, 720], [640, 360]], "bitrate": [256, 8192],
                           "quality": [1, 6]},
        "imaging": {"vs0": {"brightness": 10, "ranges": {"brightness": [0, 255]}}},
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}])" +
           extra + "}";
}

size_t count(const FakeDevice& fake, const std::string& operation) {
    size_t n = 0;
    for (const auto& r : fake.requests())
        n += r.operation == operation;
    return n;
}

// Starts the client's session on url and runs io until it ends (true) or 20 s have passed.
bool runToItsEnd(QRN8::Utility::RTSPClient& client, const QRN8::Utility::UrlInfo& url, boost::asio::io_context& io) {
    bool ended = false;
    client.start(url, false, [&](const boost::system::error_code&) { ended = true; });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < limit)
        io.run_one_for(std::chrono::seconds(1));
    return ended;
}

class VideoChannelStreams : public ::testing::TestWithParam<bool> {};

// Both media services give live H.264 through a generic device; its channel sets the profile up once.
TEST_P(VideoChannelStreams, LiveH264FromTheDevicesStream) {
    const bool media2 = GetParam();
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(media2, rtsp.url())));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    ASSERT_TRUE(channel);
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 25)) << joined(host.log);
    const auto frames = handler.frames();
    EXPECT_TRUE(frames.front().key);
    EXPECT_EQ(frames.front().source, static_cast<QRN8::GDRV::IVideoSource*>(channel.get()));
    // One at connect, one for the session.
    EXPECT_EQ(count(fake, media2 ? "media2/GetStreamUri" : "GetStreamUri"), 2u);
    // The profile now carries an encoder configuration, and the channel knows it.
    EXPECT_EQ(fake.world().profiles.front().videoEncoderConfiguration, "vec0");
    EXPECT_EQ(channel->encoderConfigurationToken(), "vec0");
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(handler.names().front(), "Started");
    EXPECT_EQ(handler.count("SignalLost"), 0u);
    EXPECT_EQ(handler.count("Stopped"), 1u);
}

INSTANTIATE_TEST_SUITE_P(MediaServices, VideoChannelStreams, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Media2" : "Media10"; });

TEST(VideoChannel, TransportsOfTheParameter) {
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(true, rtsp.url())));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    for (const char* transport : {"udp", "tcp"}) {
        SCOPED_TRACE(transport);
        VideoHandler handler;
        Channel channel(host.channel(*device, handler));
        EXPECT_EQ(channel->SetValue("transportProtocol", transport), 0);
        channel->ApplySettings(nullptr);
        channel->Start();
        EXPECT_TRUE(handler.waitFor("Frame", 10)) << joined(host.log);
        EXPECT_EQ(channel->rtspClient().getPreferredTransportProtocol(),
                  QRN8::Utility::RTSPClient::getTransportProtocol(transport));
        channel->Stop();
        ASSERT_TRUE(handler.waitFor("Stopped"));
    }
}

TEST(VideoChannel, LifeCycleEdges) {
    VideoHost host;
    // Answers every request with an HTTP 404 and closes: each session attempt fails at its first step.
    OrlanTest::ScriptedServer refusing(OrlanTest::ScriptedServer::ByPath({}));
    FakeDevice fake(
        World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:" + std::to_string(refusing.port()) + "/none")));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));

    // Stop before any Start reports nothing; snapshots are refused at once.
    channel->Stop();
    SnapshotHandler snapshot;
    channel->MakeSnapshot(&snapshot);
    channel->MakeSnapshot(nullptr);
    ASSERT_EQ(snapshot.names(), std::vector<std::string>{"Failed"});
    EXPECT_EQ(snapshot.reports().front().code, QRN8::ERR_UNSUPPORTED);
    EXPECT_EQ(channel->QueryContract(QRN8::contractKey<QRN8::GDRV::IDeviceChannel>()), nullptr);
    EXPECT_NE(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()), nullptr);

    // A failing session: Started once, one SignalLost, retries at the restart delay without more reports.
    channel->Start();
    channel->Start();
    ASSERT_TRUE(handler.waitFor("SignalLost"));
    ASSERT_TRUE(refusing.waitForRequests(3, std::chrono::seconds(20))) << joined(host.log);
    EXPECT_EQ(handler.count("SignalLost"), 1u);
    EXPECT_EQ(handler.count("Started"), 1u);

    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));

    // Started again it reports the next failure, retries at once, then waits: a batch still queued when the
    // channel stops is answered with 12.
    channel->setRestartDelay(std::chrono::hours(1));
    const size_t seen = refusing.requests().size();
    channel->Start();
    ASSERT_TRUE(refusing.waitForRequests(seen + 2, std::chrono::seconds(20)));
    ASSERT_TRUE(handler.waitFor("SignalLost", 2));
    DriverTest::ActionHandler action;
    EXPECT_EQ(channel->SetValue("bitRate", 60), 0);
    channel->ApplySettings(&action);
    channel->Stop();
    ASSERT_EQ(action.names(), std::vector<std::string>{"Finished"});
    EXPECT_EQ(action.reports().front().code, OnvifUtil::ERR_BATCH_OF_STOPPED_CHANNEL);
    ASSERT_TRUE(handler.waitFor("Stopped", 2));

    // Started again, Stop at once: the pending session start does nothing.
    channel->Start();
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped", 3));
    EXPECT_EQ(handler.count("Started"), 3u);
}

// A device that trickles the session's stream URI (1 KiB every 0.2 s for 40 s; the connect's own answers at once)
// holds neither Stop nor Destroy: both cut the channel's call in progress, and the cut set-up is no lost signal and
// no error.
TEST(VideoChannel, StopAndDestroyCutATrickledStreamUri) {
    VideoHost host;
    FakeDevice fake(World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:9/none", R"(, "inject":
        {"media2/GetStreamUri": {"kind": "trickle", "chunk": 1024, "intervalMs": 200, "padding": 204800, "after": 1}})")));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    VideoHandler handlers[2];
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "Destroy" : "Stop");
        VideoHandler& handler = handlers[destroy];
        Channel channel(host.channel(*device, handler));
        const size_t asked = count(fake, "media2/GetStreamUri");
        channel->Start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return count(fake, "media2/GetStreamUri") > asked; }));
        const size_t errors = host.log.texts(QRN8::LOG_LEVEL_ERROR).size();
        const auto begun = std::chrono::steady_clock::now();
        if (destroy)
            channel.reset();
        else
            channel->Stop();
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count(),
            1000);
        if (!destroy) {
            EXPECT_TRUE(handler.waitFor("Stopped"));
        }
        EXPECT_EQ(handler.count("SignalLost"), 0u) << ::testing::PrintToString(handler.names());
        EXPECT_EQ(host.log.texts(QRN8::LOG_LEVEL_ERROR).size(), errors) << joined(host.log);
    }
}

// The profile step's tries a Stop or Destroy ended.
std::size_t profileCuts(const OrlanTest::RecordingLogger& log) {
    std::size_t n = 0;
    for (const std::string& text : log.texts(QRN8::LOG_LEVEL_DEBUG))
        n += text.find("profile initialization ended by the stop") != std::string::npos;
    return n;
}

// A set-up step cut by Stop or Destroy while the device trickles the step's call, ten times each: no cut logs an
// error or reports a lost signal, a settings batch the cut step carried is answered once, a cut profile step is not
// tried again before the Stop returns (each try builds a binding only to meet the aborted call) and, never done, runs
// whole at the next Start.
TEST(VideoChannel, CutEncoderStepsLogNoErrorAndRunAtTheNextStart) {
    struct Row {
        const char* name;
        bool media2;
        bool regular;          // the regular device's settings step, else the generic one's
        const char* operation; // the trickled call
        const char* setting;   // the batch's value
        bool profile;          // the trickled call is the profile step's
    };
    const Row rows[] = {
        {"Media10 profile", false, false, "GetCompatibleVideoEncoderConfigurations", nullptr, true},
        {"Media2 profile", true, false, "media2/GetVideoEncoderConfigurations", nullptr, true},
        // The batch's step runs the profile step first, and the set-up runs it again after the batch.
        {"Media10 profile under a batch", false, false, "GetCompatibleVideoEncoderConfigurations", "quality", true},
        {"Media2 profile under a batch", true, false, "media2/GetVideoEncoderConfigurations", "quality", true},
        {"Media10 generic encoder settings", false, false, "SetVideoEncoderConfiguration", "quality", false},
        {"Media2 generic encoder settings", true, false, "media2/SetVideoEncoderConfiguration", "quality", false},
        {"generic imaging settings", false, false, "imaging/SetImagingSettings", "brightness", false},
        {"Media10 regular encoder settings", false, true, "SetVideoEncoderConfiguration", "quality", false},
        {"Media10 regular imaging settings", false, true, "imaging/SetImagingSettings", "brightness", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string operation = row.operation;
        VideoHost host;
        FakeDevice fake(
            World::fromJsonText(videoWorld(row.media2, "rtsp://127.0.0.1:9/none",
                                           R"(, "inject": {")" + operation + R"(": {"kind": "trickle", "chunk": 1024,
            "intervalMs": 200, "padding": 204800, "times": 10}})")));
        const std::shared_ptr<QRN8::GDRV::IDevice> device =
            row.regular ? std::shared_ptr<QRN8::GDRV::IDevice>(host.connect<OnvifUtil::Spec2x::Device>(1, fake))
                        : std::shared_ptr<QRN8::GDRV::IDevice>(host.connect<OnvifUtil::Generic::Device>(0, fake));
        const size_t errors = host.log.texts(QRN8::LOG_LEVEL_ERROR).size();
        for (int cut = 0; cut < 10; ++cut) {
            const bool destroy = cut % 2 != 0;
            SCOPED_TRACE(cut);
            VideoHandler handler;
            DriverTest::ActionHandler batch;
            Channel channel(host.channel(*device, handler));
            if (row.setting) {
                EXPECT_EQ(channel->SetValue(row.setting, 40 + cut), 0);
                channel->ApplySettings(&batch);
            }
            const size_t asked = count(fake, operation);
            channel->Start();
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return count(fake, operation) > asked; })) << joined(host.log);
            if (destroy) {
                channel.reset();
            } else {
                channel->Stop();
                EXPECT_TRUE(handler.waitFor("Stopped"));
            }
            EXPECT_EQ(handler.count("SignalLost"), 0u) << ::testing::PrintToString(handler.names());
            if (row.setting) {
                ASSERT_EQ(batch.names(), std::vector<std::string>{"Finished"});
                EXPECT_NE(batch.reports().front().code, 0);
            }
            EXPECT_EQ(profileCuts(host.log), row.profile ? static_cast<std::size_t>(cut + 1) : 0u) << joined(host.log);
        }
        EXPECT_EQ(host.log.texts(QRN8::LOG_LEVEL_ERROR).size(), errors) << joined(host.log);
        if (!row.profile)
            continue;
        VideoHandler handler;
        Channel channel(host.channel(*device, handler));
        channel->Start();
        EXPECT_TRUE(OrlanTest::waitUntil([&] {
            return fake.world().profiles.front().videoEncoderConfiguration == "vec0";
        })) << joined(host.log);
        EXPECT_EQ(channel->encoderConfigurationToken(), "vec0");
        channel->Stop();
        EXPECT_TRUE(handler.waitFor("Stopped"));
    }
}

struct AwayCase {
    const char* name;
    bool media2;
    bool pinned; // the "generic3" type, whose streaming pins vec1
    bool https;
};
void PrintTo(const AwayCase& c, std::ostream* out) {
    *out << c.name;
}

class EncoderStepOfACameraAway : public ::testing::TestWithParam<AwayCase> {};

// A channel started while the camera's SYNs go unanswered: its encoder list call waits out its time-out, which
// says nothing of the encoders. The log names the failed call, and once the camera is back the next set-up sends
// the step's requests, so the stream runs with the configuration the step picks.
TEST_P(EncoderStepOfACameraAway, RunsAtTheSetUpAfterTheCameraIsBack) {
    const AwayCase c = GetParam();
    VideoHost host;
    GstServer rtsp;
    const OrlanTest::Certificates certificates;
    OrlanTest::PeerFolder files("onvif-camera-away");
    World first = World::fromJsonText(videoWorld(c.media2, rtsp.url()));
    if (c.https)
        first.tlsKeyFile =
            files.write("device.pem", OrlanTest::readFile(certificates.identity("good").key) +
                                          OrlanTest::readFile(certificates.identity("good").certificate));
    auto fake = std::make_unique<FakeDevice>(first);
    const int port = fake->port();
    // Verified against the test's own authority: a pin an earlier https test of the process left on 127.0.0.1 is
    // not this camera's.
    const std::map<std::string, std::string> trust = {{"tlsVerification", "verify"},
                                                      {"tlsTrustFile", certificates.ca()}};
    auto device = host.connect<OnvifUtil::Generic::Device>(c.pinned ? 2 : 0, *fake, c.https ? "https://" : "",
                                                           c.https ? trust : std::map<std::string, std::string>());
    // The camera comes back as it was, its certificate too.
    const World world = fake->world();
    fake.reset();
    auto silent = std::make_unique<OrlanTest::UnansweredPort>("127.0.0.1", static_cast<unsigned short>(port));
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    // The encoder call's time-out, then the stream URI's call held in its connect as well.
    const auto timeOut = std::chrono::seconds(OnvifUtil::SOAP_TIMEOUT_SECONDS + 5);
    const auto profileLines = [&] {
        size_t n = 0;
        for (const std::string& line : host.log.texts(QRN8::LOG_LEVEL_ERROR))
            n += line.find("profile") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return profileLines() > 0; }, timeOut)) << joined(host.log);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return silent->connecting() > 0; }, timeOut)) << joined(host.log);
    // Refused from now on: the held connect fails at its next SYN, and so does the set-up.
    silent.reset();
    ASSERT_TRUE(handler.waitFor("SignalLost", 1, timeOut)) << joined(host.log);
    fake = std::make_unique<FakeDevice>(world, "127.0.0.1", port);
    ASSERT_TRUE(handler.waitFor("Frame", 5)) << joined(host.log);

    const std::string encoder = c.pinned ? "vec1" : "vec0";
    EXPECT_EQ(fake->world().profiles.front().videoEncoderConfiguration, encoder);
    EXPECT_EQ(channel->encoderConfigurationToken(), encoder);
    if (c.media2) {
        EXPECT_GE(count(*fake, "media2/GetVideoEncoderConfigurations"), 1u);
        EXPECT_EQ(count(*fake, "media2/AddConfiguration"), 1u);
    } else {
        EXPECT_GE(count(*fake, "GetCompatibleVideoEncoderConfigurations"), 1u);
        EXPECT_GE(count(*fake, "GetProfile"), 1u);
        EXPECT_EQ(count(*fake, "AddVideoEncoderConfiguration"), 1u);
    }
    // The failure is the call's, not the camera's lack of encoders.
    const std::string all = joined(host.log);
    EXPECT_EQ(all.find("No encoder exist"), std::string::npos) << all;
    EXPECT_NE(all.find(c.media2 ? "Can't get video encoder configurations"
                                : "Failed to get compatible video encoder configurations of 'P0' profile"),
              std::string::npos)
        << all;
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

INSTANTIATE_TEST_SUITE_P(MediaServices, EncoderStepOfACameraAway,
                         ::testing::Values(AwayCase{"Media10", false, false, false},
                                           AwayCase{"Media2", true, false, false},
                                           AwayCase{"Media10Pinned", false, true, false},
                                           AwayCase{"Media2Pinned", true, true, false},
                                           AwayCase{"Media2Https", true, false, true}),
                         [](const ::testing::TestParamInfo<AwayCase>& info) { return info.param.name; });

TEST(VideoChannel, StopOnItsOwnThreadIsRefused) {
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(true, rtsp.url())));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    struct Stopping : VideoHandler {
        OnvifUtil::VideoSourceBase* channel = nullptr;
        std::atomic<int> refused{0};
        void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
            VideoHandler::MultimediaFrameReceived(source, buffer);
            try {
                channel->Stop();
            } catch (const boost::thread_resource_error& e) {
                if (e.code() == boost::system::errc::resource_deadlock_would_occur)
                    ++refused;
            }
        }
    } handler;
    OnvifUtil::VideoSourceBase* channel = host.channel(*device, handler);
    handler.channel = channel;
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return handler.refused.load() == 1; }));
    // Stopped already: a Destroy from the host joins the thread that ended by itself.
    channel->Destroy();
    EXPECT_EQ(handler.count("Stopped"), 0u);
}

// A handler that ends its channel from inside its own reports: Destroy from the first frame, or from Started on the
// host's thread. The channel's session ends at the camera soon after (its connection closed), and nothing reaches
// the handler once Destroy has returned (it is freed then).
TEST(VideoChannel, DestroyedFromInsideItsReportsEndsItsSession) {
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(true, rtsp.url())));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    struct Destroying : VideoHandler {
        const char* from = "";
        OnvifUtil::VideoSourceBase* channel = nullptr;
        std::promise<void> destroyed;
        void end(const char* report) {
            if (channel && std::strcmp(report, from) == 0) {
                std::exchange(channel, nullptr)->Destroy();
                destroyed.set_value();
            }
        }
        void Started(QRN8::IContract* source) override {
            VideoHandler::Started(source);
            end("Started");
        }
        void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
            VideoHandler::MultimediaFrameReceived(source, buffer);
            end("Frame");
        }
    };
    for (const char* from : {"Frame", "Started"}) {
        SCOPED_TRACE(from);
        for (int cycle = 0; cycle < 3; ++cycle) {
            auto handler = std::make_unique<Destroying>();
            handler->from = from;
            handler->channel = host.channel(*device, *handler);
            std::future<void> destroyed = handler->destroyed.get_future();
            handler->channel->Start();
            ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << joined(host.log);
            handler.reset();
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnectionsTo(rtsp.port()) == 0; },
                                             std::chrono::seconds(10)))
                << OrlanTest::openConnectionsTo(rtsp.port()) << " connections left open";
        }
    }
}

// Stop on one host thread while another calls Start, with frames flowing: neither waits for the other's work, and
// the channel ends up either started or stopped, each Start heard once and each Stop's Stopped once.
TEST(VideoChannel, StopOnOneThreadWhileAnotherStartsReturns) {
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(true, rtsp.url())));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        channel->Start();
        ASSERT_TRUE(handler.waitFor("Frame", handler.count("Frame") + 1)) << joined(host.log);
        std::promise<void> go;
        std::shared_future<void> both = go.get_future().share();
        auto stopping = std::async(std::launch::async, [&] {
            both.wait();
            channel->Stop();
        });
        auto starting = std::async(std::launch::async, [&] {
            both.wait();
            channel->Start();
        });
        go.set_value();
        ASSERT_EQ(stopping.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "Stop hangs";
        ASSERT_EQ(starting.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "Start hangs";
        channel->Stop();
        ASSERT_TRUE(handler.waitFor("Stopped", handler.count("Started")));
    }
    EXPECT_EQ(handler.count("Stopped"), handler.count("Started"));
}

// Settings of a running channel reach the device before the next session; the break reports nothing.
TEST(VideoChannel, AppliedSettingsReachTheDeviceAtTheNextSession) {
    VideoHost host;
    GstServer rtsp;
    std::string text = videoWorld(true, rtsp.url());
    const std::string plain = R"("sourceToken": "vs0"})";
    text.replace(text.find(plain), plain.size(), R"("sourceToken": "vs0", "rotate": {"mode": "OFF"}})");
    FakeDevice fake(World::fromJsonText(text));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 5));
    DriverTest::ActionHandler first, second;
    EXPECT_EQ(channel->SetValue("rotateMode", "ON"), 0);
    EXPECT_EQ(channel->SetValue("rotateDegree", 90), 0);
    EXPECT_EQ(channel->SetValue("resolution", "640x360"), 0);
    EXPECT_EQ(channel->SetValue("bitRate", 70), 0);
    EXPECT_EQ(channel->SetValue("brightness", 100), 0);
    channel->ApplySettings(&first);
    ASSERT_TRUE(first.waitFor("Finished")) << joined(host.log);
    EXPECT_EQ(first.reports().front().code, 0) << joined(host.log);
    const World changed = fake.world();
    const auto& encoder = changed.videoEncoderConfigurations.front();
    EXPECT_EQ(encoder.width, 640);
    EXPECT_EQ(encoder.height, 360);
    EXPECT_EQ(encoder.bitrateLimit, 70);
    EXPECT_FLOAT_EQ(changed.imaging.at("vs0").brightness, 255.0f);
    EXPECT_EQ(changed.videoSourceConfigurations.front().rotateMode, "ON");
    EXPECT_EQ(changed.videoSourceConfigurations.front().rotateDegree, 90);
    // The generic ver20 update makes its settings persistent.
    for (const auto& r : fake.requests()) {
        if (r.operation == "imaging/SetImagingSettings") {
            EXPECT_EQ(r.forcePersistence, "true");
        }
    }
    const size_t before = handler.count("Frame");
    ASSERT_TRUE(handler.waitFor("Frame", before + 5));
    EXPECT_EQ(handler.count("SignalLost"), 0u);

    // Blocked: the run answers 2817 and stores nothing of its batch.
    channel->BlockConfiguration(true);
    EXPECT_EQ(channel->SetValue("bitRate", 20), 0);
    channel->ApplySettings(&second);
    ASSERT_TRUE(second.waitFor("Finished"));
    EXPECT_EQ(second.reports().front().code, QRN8::Utility::ERR_CONFIGURATION_BLOCKED);
    EXPECT_EQ(fake.world().videoEncoderConfigurations.front().bitrateLimit, 70);
    EXPECT_EQ(boost::any_cast<int>(channel->params().getPersistentParam("bitRate")), 70);
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

// A regular device over Media ver10, or over Media2 alone: the profile comes from the device's own, the encoder
// step picks the configuration and fits the values to the options of the codec.
class RegularDevice : public ::testing::TestWithParam<bool> {};

TEST_P(RegularDevice, FitsValuesToTheOptions) {
    const bool media2 = GetParam();
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(media2, rtsp.url())));
    auto device = host.connect<OnvifUtil::Spec2x::Device>(1, fake);
    // Ver10 creates the stream's profile; Media2 alone keeps the device's.
    const std::string profile = media2 ? "P0" : "profile0F";
    EXPECT_EQ(device->getMediaProfile(0, 0).profileToken, profile);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 5)) << joined(host.log);
    DriverTest::ActionHandler done, blocked;
    EXPECT_EQ(channel->SetValue("codec", "h264"), 0);
    EXPECT_EQ(channel->SetValue("resolution", "max"), 0);
    EXPECT_EQ(channel->SetValue("bitRate", 50), 0);
    EXPECT_EQ(channel->SetValue("quality", 50), 0);
    EXPECT_EQ(channel->SetValue("fps", 25), 0);
    channel->ApplySettings(&done);
    ASSERT_TRUE(done.waitFor("Finished"));
    EXPECT_EQ(done.reports().front().code, 0) << joined(host.log);
    const World changed = fake.world();
    const auto& encoder = changed.videoEncoderConfigurations.front();
    for (const auto& p : changed.profiles) {
        if (p.token == profile) {
            EXPECT_EQ(p.videoEncoderConfiguration, "vec0");
        }
    }
    EXPECT_EQ(encoder.width, 1920);
    EXPECT_EQ(encoder.bitrateLimit, 256 + (8192 - 256) / 2);
    // Ver10 truncates into the integer range, Media2 keeps the real.
    EXPECT_FLOAT_EQ(encoder.quality, media2 ? 3.5f : 3.0f);
    EXPECT_EQ(encoder.frameRateLimit, 30);
    for (const auto& r : fake.requests()) {
        if (r.operation == "SetVideoEncoderConfiguration") {
            EXPECT_EQ(r.forcePersistence, "false");
        }
    }
    const std::string set = media2 ? "media2/SetVideoEncoderConfiguration" : "SetVideoEncoderConfiguration";
    EXPECT_EQ(count(fake, set), 1u);
    // No imaging value in the batch: the camera's imaging settings are not written.
    EXPECT_EQ(count(fake, "imaging/SetImagingSettings") + count(fake, "imaging10/SetImagingSettings"), 0u);

    // Blocked: the run answers 2817 and writes nothing.
    channel->BlockConfiguration(true);
    EXPECT_EQ(channel->SetValue("bitRate", 10), 0);
    channel->ApplySettings(&blocked);
    ASSERT_TRUE(blocked.waitFor("Finished"));
    EXPECT_EQ(blocked.reports().front().code, QRN8::Utility::ERR_CONFIGURATION_BLOCKED) << joined(host.log);
    EXPECT_EQ(count(fake, set), 1u);
    EXPECT_EQ(fake.world().videoEncoderConfigurations.front().bitrateLimit, 256 + (8192 - 256) / 2);
    const size_t before = handler.count("Frame");
    ASSERT_TRUE(handler.waitFor("Frame", before + 5));
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

// The regular variant writes only what the host set: a channel with no encoder value writes no encoder
// configuration, an unset codec keeps the camera's encoding (and is no error),
// the camera's other encoder fields stay, and a value the camera's options cannot take (a bit rate without a range,
// a size where the regular device chooses among "min", "med" and "max") answers 8 while the others are written.
TEST_P(RegularDevice, WritesOnlyWhatTheHostSet) {
    const bool media2 = GetParam();
    VideoHost host;
    GstServer rtsp;
    std::string text = videoWorld(media2, rtsp.url());
    const std::string encoders = R"([{"token": "vec0", "encoding": "H264"}, {"token": "vec1", "encoding": "JPEG"}])";
    text.replace(text.find(encoders), encoders.size(),
                 R"([{"token": "vec0", "encoding": "H264", "quality": 4, "frameRateLimit": 15, "bitrateLimit": 3000,
                      "govLength": 40, "h264Profile": "High"}, {"token": "vec1", "encoding": "JPEG"}])");
    const std::string bitrate = R"("bitrate": [256, 8192],)";
    text.erase(text.find(bitrate), bitrate.size());
    FakeDevice fake(World::fromJsonText(text));
    auto device = host.connect<OnvifUtil::Spec2x::Device>(1, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 5)) << joined(host.log);
    const std::string setEncoder = media2 ? "media2/SetVideoEncoderConfiguration" : "SetVideoEncoderConfiguration";
    const auto imagingWrites = [&] {
        return count(fake, "imaging/SetImagingSettings") + count(fake, "imaging10/SetImagingSettings");
    };
    const auto apply = [&](const std::vector<std::pair<const char*, boost::any>>& values) {
        DriverTest::ActionHandler done;
        for (const auto& v : values) {
            if (const auto* text = boost::any_cast<const char*>(&v.second))
                EXPECT_EQ(channel->SetValue(v.first, *text), 0);
            else
                EXPECT_EQ(channel->SetValue(v.first, boost::any_cast<int>(v.second)), 0);
        }
        channel->ApplySettings(&done);
        EXPECT_TRUE(done.waitFor("Finished"));
        return done.reports().empty() ? -1L : done.reports().front().code;
    };
    const auto vec0 = [&] { return fake.world().videoEncoderConfigurations.front(); };

    // Stored values go again at each session start, so the batch without an encoder value comes first.
    EXPECT_EQ(apply({{"brightness", 100}}), 0) << joined(host.log);
    EXPECT_EQ(count(fake, setEncoder), 0u);
    EXPECT_EQ(imagingWrites(), 1u);
    // Nor is a configuration added to the profile, which had none.
    EXPECT_EQ(count(fake, "AddVideoEncoderConfiguration") + count(fake, "media2/AddConfiguration"), 0u);

    EXPECT_EQ(apply({{"resolution", "min"}}), 0) << joined(host.log);
    EXPECT_EQ(vec0().width, 640);
    EXPECT_EQ(vec0().encoding, "H264");
    EXPECT_FLOAT_EQ(vec0().quality, 4.0f);
    EXPECT_EQ(vec0().frameRateLimit, 15);
    EXPECT_EQ(vec0().bitrateLimit, 3000);
    EXPECT_EQ(vec0().govLength, 40);
    EXPECT_EQ(vec0().h264Profile, "High");
    EXPECT_GE(count(fake, setEncoder), 1u);

    // A regular device chooses "min", "med" or "max": a size named fails either way; over ver10 the options also
    // give no bit rate range.
    EXPECT_EQ(apply({{"resolution", "1280x720"}, {"bitRate", 50}, {"quality", 50}}), QRN8::ERR_UNSUPPORTED)
        << joined(host.log);
    EXPECT_FLOAT_EQ(vec0().quality, media2 ? 3.5f : 3.0f);
    EXPECT_EQ(vec0().width, 640);
    EXPECT_EQ(vec0().bitrateLimit == 3000, !media2);
    EXPECT_TRUE(host.log.contains(std::string("The camera's encoder options cannot take: ") +
                                  (media2 ? "resolution:" : "resolution, bitRate:")))
        << joined(host.log);
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

// The profile the camera has is left as it is: a batch without an encoder value adds no configuration (so a camera
// that refuses the compatible list still answers 0), and one with an encoder value goes to the configuration the
// profile carries, not to the compatible list's entry at the stream's index.
TEST_P(RegularDevice, AddsNothingAndWritesTheProfilesOwnConfiguration) {
    const bool media2 = GetParam();
    VideoHost host;
    GstServer rtsp;
    std::string text =
        videoWorld(media2, rtsp.url(), media2 ? "" : R"(, "inject": {"GetCompatibleVideoEncoderConfigurations":
                                                                 {"kind": "fault", "code": "Receiver"}})");
    const std::string profiles = R"([{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}])";
    text.replace(text.find(profiles), profiles.size(),
                 std::string(R"([{"token": ")") + (media2 ? "P0" : "profile0F") + R"(", "name": "own",
                     "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec1"}])");
    FakeDevice fake(World::fromJsonText(text));
    auto device = host.connect<OnvifUtil::Spec2x::Device>(1, fake);
    const std::string profile = media2 ? "P0" : "profile0F";
    ASSERT_EQ(device->getMediaProfile(0, 0).profileToken, profile);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 5)) << joined(host.log);
    const auto apply = [&](const char* key, boost::any value) {
        DriverTest::ActionHandler done;
        if (const auto* text = boost::any_cast<const char*>(&value))
            EXPECT_EQ(channel->SetValue(key, *text), 0);
        else
            EXPECT_EQ(channel->SetValue(key, boost::any_cast<int>(value)), 0);
        channel->ApplySettings(&done);
        EXPECT_TRUE(done.waitFor("Finished"));
        return done.reports().empty() ? -1L : done.reports().front().code;
    };
    const auto encoderOfProfile = [&] {
        for (const auto& p : fake.world().profiles)
            if (p.token == profile)
                return p.videoEncoderConfiguration;
        return std::string("no profile");
    };
    const auto added = [&] {
        return count(fake, "AddVideoEncoderConfiguration") + count(fake, "media2/AddConfiguration");
    };

    EXPECT_EQ(apply("brightness", 100), 0) << joined(host.log);
    EXPECT_EQ(added(), 0u);
    EXPECT_EQ(encoderOfProfile(), "vec1");

    EXPECT_EQ(apply("resolution", "min"), 0) << joined(host.log);
    EXPECT_EQ(added(), 0u);
    EXPECT_EQ(encoderOfProfile(), "vec1");
    const World changed = fake.world();
    EXPECT_EQ(changed.videoEncoderConfigurations.at(1).width, 640);
    EXPECT_EQ(changed.videoEncoderConfigurations.at(1).encoding, "JPEG");
    EXPECT_NE(changed.videoEncoderConfigurations.at(0).width, 640);
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

INSTANTIATE_TEST_SUITE_P(MediaServices, RegularDevice, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Media2" : "Media10"; });

// A first-generation device (capabilities only, version 1.01): the regular step scales through Imaging ver10 and
// leaves ForcePersistence out.
TEST(VideoChannel, FirstGenerationDeviceTakesImagingThroughVer10) {
    VideoHost host;
    GstServer rtsp;
    FakeDevice fake(World::fromJsonText(videoWorld(false, rtsp.url(), R"(,
        "supportedVersions": ["1.01"], "inject": {"GetServices": {"kind": "fault", "code": "Receiver"}})")));
    auto device = host.connect<OnvifUtil::Spec2x::Device>(1, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 5)) << joined(host.log);
    DriverTest::ActionHandler done;
    EXPECT_EQ(channel->SetValue("codec", "h264"), 0);
    EXPECT_EQ(channel->SetValue("brightness", 40), 0);
    channel->ApplySettings(&done);
    ASSERT_TRUE(done.waitFor("Finished"));
    EXPECT_EQ(done.reports().front().code, 0) << joined(host.log);
    EXPECT_FLOAT_EQ(fake.world().imaging.at("vs0").brightness, 102.0f);
    EXPECT_EQ(count(fake, "imaging/SetImagingSettings"), 0u);
    ASSERT_EQ(count(fake, "imaging10/SetImagingSettings"), 1u);
    for (const auto& r : fake.requests()) {
        if (r.operation == "imaging10/SetImagingSettings") {
            EXPECT_EQ(r.forcePersistence, "");
        }
    }
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

// The server goes away and comes back on its port: one SignalLost, retries at the delay, frames again.
TEST(VideoChannel, KilledServerIsReportedOnceAndRejoined) {
    VideoHost host;
    const unsigned short port = OrlanTest::freeLoopbackPort();
    auto rtsp = std::make_unique<GstServer>("", "", false, nullptr, port);
    FakeDevice fake(World::fromJsonText(videoWorld(true, rtsp->url())));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 5));
    rtsp.reset();
    ASSERT_TRUE(handler.waitFor("SignalLost"));
    EXPECT_EQ(handler.count("SignalLost"), 1u);
    const size_t before = handler.count("Frame");
    rtsp = std::make_unique<GstServer>("", "", false, nullptr, port);
    ASSERT_TRUE(handler.waitFor("Frame", before + 5)) << joined(host.log);
    EXPECT_NE(rtsp->output().find("options"), std::string::npos);
    EXPECT_EQ(handler.count("SignalLost"), 1u);
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

// The device's RTSP port is closed, its web port tunnels: the channel streams over RTSP-over-HTTP.
TEST(VideoChannel, ClosedRtspPortStreamsThroughTheTunnel) {
    VideoHost host;
    GstServer rtsp;
    const unsigned short closed = OrlanTest::freeLoopbackPort();
    FakeDevice fake(World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:" + std::to_string(closed) + "/test",
                                                   R"(, "rtspTunnel": )" + std::to_string(rtsp.port()))));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return device->rtspPortUnreachable.load(); }));
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    channel->Start();
    ASSERT_TRUE(handler.waitFor("Frame", 10)) << joined(host.log);
    EXPECT_EQ(channel->rtspClient().getPreferredTransportProtocol(), QRN8::Utility::RTSPClient::RTSP_OVER_HTTP);
    EXPECT_GE(count(fake, "rtspTunnel"), 2u); // the GET and the POST connection
    EXPECT_FALSE(device->rtspOverHttpUnavailable);
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

// Channels of one device started, set and stopped together from host threads: they share the fall-back flags and
// take the imaging lock in turn; each streams through the tunnel and finishes its batch.
TEST(VideoChannel, SeveralChannelsOfOneDeviceRunTogether) {
    VideoHost host;
    GstServer rtsp;
    const unsigned short closed = OrlanTest::freeLoopbackPort();
    FakeDevice fake(World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:" + std::to_string(closed) + "/test",
                                                   R"(, "rtspTunnel": )" + std::to_string(rtsp.port()))));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return device->rtspPortUnreachable.load(); }));
    constexpr int n = 4;
    std::vector<std::unique_ptr<VideoHandler>> handlers;
    std::vector<std::unique_ptr<DriverTest::ActionHandler>> actions;
    std::vector<Channel> channels;
    for (int i = 0; i < n; ++i) {
        handlers.push_back(std::make_unique<VideoHandler>());
        actions.push_back(std::make_unique<DriverTest::ActionHandler>());
        channels.emplace_back(host.channel(*device, *handlers.back()));
        ASSERT_TRUE(channels.back());
    }
    auto together = [&](const std::function<void(int)>& step) {
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back(step, i);
        for (auto& t : threads)
            t.join();
    };
    together([&](int i) { channels[i]->Start(); });
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(handlers[i]->waitFor("Frame", 3)) << i << "\n" << joined(host.log);
    together([&](int i) {
        channels[i]->SetValue("brightness", 10 * (i + 1));
        channels[i]->ApplySettings(actions[i].get());
    });
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(actions[i]->waitFor("Finished")) << i;
        EXPECT_EQ(actions[i]->reports().front().code, 0) << i << "\n" << joined(host.log);
        ASSERT_TRUE(handlers[i]->waitFor("Frame", handlers[i]->count("Frame") + 1)) << i;
    }
    // Each batch reaches the camera; a channel that restarts on a busy machine applies its settings again.
    EXPECT_GE(count(fake, "imaging/SetImagingSettings"), static_cast<size_t>(n));
    EXPECT_FALSE(device->rtspOverHttpUnavailable);
    together([&](int i) { channels[i]->Stop(); });
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(handlers[i]->waitFor("Stopped"));
    channels.clear();
}

// While the RTSP port is closed the tunnel URI is asked first; a device that cannot give one is not asked again.
TEST(VideoChannel, TunnelFallBackIsOneWayPerDevice) {
    VideoHost host;
    FakeDevice fake(World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:554/a")));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    device->rtspPortUnreachable = true;
    VideoHandler handler;
    Channel channel(host.channel(*device, handler));
    EXPECT_EQ(channel->SetValue("transportProtocol", "udp"), 0);
    channel->ApplySettings(nullptr);
    channel->params().updateParams(channel->params().popParameters()->first);
    QRN8::Utility::initializeRTSPClientFromParams(channel->rtspClient(), channel->params());
    Media2Binding binding(device->serviceAddresses().media2.address, device->getConnectionInfo(), device->soapLogger(),
                          &device->digestSession());
    const auto url = device->requestProfileRtspUriExt(binding, channel->rtspClient(), channel->params(), "P0");
    ASSERT_TRUE(url.port);
    EXPECT_EQ(*url.port, fake.port());
    EXPECT_EQ(channel->rtspClient().getPreferredTransportProtocol(), QRN8::Utility::RTSPClient::RTSP_OVER_HTTP);
    EXPECT_EQ(host.log.count("duck-duck RTSP connection is not avalaible, trying RTSPoverHTTP"), 1u);
    EXPECT_FALSE(device->rtspOverHttpUnavailable);

    // A profile the device does not know: the tunnel request fails, the flag is set, the plain request throws.
    EXPECT_THROW(device->requestProfileRtspUriExt(binding, channel->rtspClient(), channel->params(), "none"),
                 boost::system::system_error);
    EXPECT_TRUE(device->rtspOverHttpUnavailable);
    EXPECT_EQ(host.log.count("Can't get RTSPoverHTTP url"), 1u);
    channel->rtspClient().setPreferredTransportProtocol(QRN8::Utility::RTSPClient::TCP);
    device->requestProfileRtspUriExt(binding, channel->rtspClient(), channel->params(), "P0");
    EXPECT_EQ(channel->rtspClient().getPreferredTransportProtocol(), QRN8::Utility::RTSPClient::TCP);
    EXPECT_EQ(host.log.count("duck-duck"), 2u);
}

// A tunnel asked for, in any letter case: the channel takes the name, and the fall-back warns of nothing.
TEST(VideoChannel, TunnelAskedForInAnyLetterCaseWarnsOfNoFallBack) {
    VideoHost host;
    FakeDevice fake(World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:554/a")));
    auto device = host.connect<OnvifUtil::Generic::Device>(0, fake);
    device->rtspPortUnreachable = true;
    Media2Binding binding(device->serviceAddresses().media2.address, device->getConnectionInfo(), device->soapLogger(),
                          &device->digestSession());
    for (const char* transport : {"http", "HTTP", "https", "Https"}) {
        SCOPED_TRACE(transport);
        VideoHandler handler;
        Channel channel(host.channel(*device, handler));
        ASSERT_EQ(channel->SetValue("transportProtocol", transport), 0);
        channel->ApplySettings(nullptr);
        const auto batch = channel->params().popParameters();
        ASSERT_TRUE(batch);
        channel->params().updateParams(batch->first);
        QRN8::Utility::initializeRTSPClientFromParams(channel->rtspClient(), channel->params());
        device->requestProfileRtspUriExt(binding, channel->rtspClient(), channel->params(), "P0");
        // The connection is plain HTTP, so is the tunnel.
        EXPECT_EQ(channel->rtspClient().getPreferredTransportProtocol(), QRN8::Utility::RTSPClient::RTSP_OVER_HTTP);
    }
    EXPECT_EQ(host.log.count("duck-duck"), 0u);
}

// An https device's streams trust as its SOAP calls: its "tlsVerification", "tlsTrustFile" and
// "tlsCertificateFingerprint", and its pin for the host. A front with another certificate that answers every request
// with a Basic challenge, on another port of the device's host (RTSP over TLS to the stream URI) and then in the
// device's place on its own port (the tunnel over https that the device hands its video, audio and metadata
// channels), is refused in the handshake with an ERROR; its access log stays empty, so no request and no password
// reached it. The device has at most one WARNING, its SOAP pin.
TEST(VideoChannel, StreamsOfAnHttpsDeviceTrustAsItsSoapCalls) {
    const OrlanTest::Certificates certificates;
    OrlanTest::PeerFolder files("onvif-device-trust");
    const std::string devicePem =
        files.write("device.pem", OrlanTest::readFile(certificates.identity("good").key) +
                                      OrlanTest::readFile(certificates.identity("good").certificate));
    const std::string genuine = OrlanTest::certificateFingerprint(certificates.identity("good").certificate);
    struct Row {
        const char* what;
        std::map<std::string, std::string> parameters;
        const char* intruder;
        std::string refusal;
        std::size_t warnings;
    };
    const std::string untrusted = OrlanTest::certificateFingerprint(certificates.identity("untrusted").certificate);
    const std::string wrongName = OrlanTest::certificateFingerprint(certificates.identity("wrongname").certificate);
    const Row rows[] = {
        {"pinned on first use", {}, "untrusted", "refused: SHA-256 " + untrusted + ", expected " + genuine, 1},
        {"verified against the trust file",
         {{"tlsVerification", "verify"}, {"tlsTrustFile", certificates.ca()}},
         "wrongname",
         "refused: SHA-256 " + wrongName + " does not verify against " + certificates.ca(),
         0},
        {"the fingerprint set",
         {{"tlsCertificateFingerprint", genuine}},
         "untrusted",
         "refused: SHA-256 " + untrusted + ", expected " + genuine,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VideoHost host;
        const std::string accessLog =
            files.file(std::string(row.intruder) + "-" + std::to_string(&row - rows) + ".log");
        const auto front = [&](unsigned short port) {
            return std::make_unique<OrlanTest::LighttpdPeer>(std::vector<OrlanTest::HttpUser>{{"admin", "secret"}},
                                                             true, OrlanTest::challengeEveryRequest(accessLog),
                                                             "127.0.0.1", port, certificates.identity(row.intruder));
        };
        const std::unique_ptr<OrlanTest::LighttpdPeer> intruder = front(0);
        World world =
            World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:" + std::to_string(intruder->port()) + "/stream"));
        world.tlsKeyFile = devicePem;
        auto fake = std::make_unique<FakeDevice>(world);
        const unsigned short devicePort = static_cast<unsigned short>(fake->port());
        auto device = host.connect<OnvifUtil::Generic::Device>(0, *fake, "https://", row.parameters);
        EXPECT_EQ(host.log.count("pinned on first use"), row.warnings) << joined(host.log);

        // RTSP over TLS to the stream URI's port.
        VideoHandler handler;
        Channel channel(host.channel(*device, handler));
        ASSERT_EQ(channel->SetValue("transportProtocol", "ssl/tcp"), 0);
        channel->ApplySettings(nullptr);
        channel->Start();
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return host.log.count(row.refusal) >= 1; }, std::chrono::seconds(20)))
            << joined(host.log);
        channel->Stop();
        ASSERT_TRUE(handler.waitFor("Stopped"));

        // The tunnel over https, as the device hands it to its channels (video, audio in, metadata), to the
        // device's own address and port, where a front now stands in for the device.
        device->rtspPortUnreachable = true;
        Media2Binding binding(device->serviceAddresses().media2.address, device->getConnectionInfo(),
                              device->soapLogger(), &device->digestSession());
        boost::asio::io_context io;
        {
            QRN8::Utility::RTSPClient client(io, &host.log);
            QRN8::Utility::UrlInfo url = device->requestProfileRtspUriExt(binding, client, channel->params(), "P0");
            EXPECT_EQ(client.getPreferredTransportProtocol(), QRN8::Utility::RTSPClient::RTSP_OVER_HTTPS);
            ASSERT_TRUE(url.port);
            EXPECT_EQ(*url.port, devicePort);
            fake.reset();
            const std::unique_ptr<OrlanTest::LighttpdPeer> standIn = front(devicePort);
            const std::size_t before = host.log.count(row.refusal);
            EXPECT_TRUE(runToItsEnd(client, url, io));
            EXPECT_GT(host.log.count(row.refusal), before) << joined(host.log);
        }
        io.restart();
        io.run_for(std::chrono::milliseconds(200));
        EXPECT_EQ(host.log.count("pinned on first use"), row.warnings) << joined(host.log);
        EXPECT_EQ(OrlanTest::readFile(accessLog), "");
    }
}

// A device reached by name: RTSP over TLS to its stream and the tunnel over https to its port send that name in
// the ClientHello and verify the certificate by it ("verify", the CA as trust file), so both get through the
// handshake to fronts with a certificate for the name. A device reached by address (its own certificate has the
// address) sends no name, and the stream's certificate for the name is refused, each connection with one ERROR and
// nothing reaching the front.
TEST(VideoChannel, StreamsOfADeviceReachedByNameSendAndCheckTheName) {
    OrlanTest::Certificates certificates;
    certificates.issue("named", "DNS:localhost", true);
    OrlanTest::PeerFolder files("onvif-stream-names");
    const OrlanTest::TlsIdentity named = certificates.identity("named");
    const std::map<std::string, std::string> verify = {{"tlsVerification", "verify"},
                                                       {"tlsTrustFile", certificates.ca()}};
    for (const char* deviceHost : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(deviceHost);
        const bool byName = std::string(deviceHost) == "localhost";
        VideoHost host;
        const std::string accessLog = files.file(std::string(deviceHost) + ".log");
        OrlanTest::LighttpdPeer front({{"admin", "secret"}}, true, OrlanTest::challengeEveryRequest(accessLog),
                                      "127.0.0.1", 0, named);
        OrlanTest::ServerNameRelay streamRelay(front.port());
        World world =
            World::fromJsonText(videoWorld(true, "rtsp://127.0.0.1:" + std::to_string(streamRelay.port()) + "/stream"));
        const OrlanTest::TlsIdentity own = byName ? named : certificates.identity("good");
        world.tlsKeyFile = files.write(std::string(deviceHost) + ".pem",
                                       OrlanTest::readFile(own.key) + OrlanTest::readFile(own.certificate));
        FakeDevice fake(world);
        OrlanTest::ServerNameRelay deviceRelay(static_cast<unsigned short>(fake.port()));
        auto device =
            host.connect<OnvifUtil::Generic::Device>(0, fake, "https://", verify, deviceHost, deviceRelay.port());
        const std::size_t errorsBefore = host.log.texts(QRN8::LOG_LEVEL_ERROR).size();

        // RTSP over TLS to the stream URI, whose host the connection's replaces.
        VideoHandler handler;
        Channel channel(host.channel(*device, handler));
        ASSERT_EQ(channel->SetValue("transportProtocol", "ssl/tcp"), 0);
        channel->ApplySettings(nullptr);
        channel->Start();
        const auto refusals = [&] {
            std::size_t n = 0;
            for (const std::string& text : host.log.texts(QRN8::LOG_LEVEL_ERROR))
                n += text.find("refused: SHA-256") != std::string::npos;
            return n;
        };
        EXPECT_TRUE(
            OrlanTest::waitUntil([&] { return byName ? !OrlanTest::readFile(accessLog).empty() : refusals() > 0; },
                                 std::chrono::seconds(20)))
            << joined(host.log);
        channel->Stop();
        ASSERT_TRUE(handler.waitFor("Stopped"));
        ASSERT_FALSE(streamRelay.names().empty());
        for (const std::string& name : streamRelay.names())
            EXPECT_EQ(name, byName ? "localhost" : "");
        if (byName) {
            EXPECT_EQ(refusals(), 0u) << joined(host.log);
        } else {
            // Each refused connection is one ERROR, the refusal.
            EXPECT_EQ(host.log.texts(QRN8::LOG_LEVEL_ERROR).size() - errorsBefore, refusals()) << joined(host.log);
            EXPECT_EQ(OrlanTest::readFile(accessLog), "");
        }

        // The tunnel over https to the device's port.
        const std::size_t refusedBeforeTunnel = refusals();
        device->rtspPortUnreachable = true;
        Media2Binding binding(device->serviceAddresses().media2.address, device->getConnectionInfo(),
                              device->soapLogger(), &device->digestSession());
        boost::asio::io_context io;
        const std::size_t tunnelsBefore = deviceRelay.names().size();
        {
            QRN8::Utility::RTSPClient client(io, &host.log);
            QRN8::Utility::UrlInfo url = device->requestProfileRtspUriExt(binding, client, channel->params(), "P0");
            EXPECT_EQ(url.host, deviceHost);
            EXPECT_TRUE(runToItsEnd(client, url, io));
        }
        io.restart();
        io.run_for(std::chrono::milliseconds(200));
        const std::vector<std::string> tunnels = deviceRelay.names();
        ASSERT_GT(tunnels.size(), tunnelsBefore);
        for (std::size_t i = tunnelsBefore; i < tunnels.size(); ++i)
            EXPECT_EQ(tunnels[i], byName ? "localhost" : "");
        // The tunnel verified by the name, or by the device's own address: no refusal.
        EXPECT_EQ(refusals(), refusedBeforeTunnel) << joined(host.log);
    }
}

} // namespace
