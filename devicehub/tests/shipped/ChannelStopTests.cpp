// Stop and Destroy never wait on a device: the hub over the built driver folder with every shipped plug-in, one
// channel of each kind against a peer that holds (trickles, delays) the call the channel is making (the fake ONVIF
// device for the ONVIF and Norvane drivers, the brand's analytics CGI, the Dynacolor simulator), fifty cycles of
// Start, then Stop and Destroy at once and the handler freed without waiting for Stopped. A live row also runs in
// its busy moment: Stop and Destroy come once its first frames reached the handler, its session still delivering (the
// ONVIF and Norvane live rows stream from gst-rtsp-server, the Dynacolor ones from the simulator's).
// Each Stop and Destroy returns within a second (a hang check, by the test's own clock), no report reaches a freed
// handler (AddressSanitizer) and every batch is answered exactly once, both counted once the row's device and hub
// have ended, so whatever the channels' own work (a session's teardown, a held call) still did has run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsHandler.h"
#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "ErrorCodes.h"
#include "FakeHost.h"
#include "HikvisionNvrCopy.h"
#include "HttpPeers.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestPaths.h"
#include "UnansweredPort.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "hikvisionnvr/tests/NvrWorld.h"
#include "norvane/tests/CameraPeers.h"
#include "onvif/tests/TlsFront.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

#define ORLAN_GST_RTSP_SERVER TestPaths::rtspServer()
#include "RtspPeers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int CYCLES = 50;
const char* const ONVIF = "Orlan.OnvifWrapper";
constexpr long LIMIT_MS = 1000;

// One camera for every ONVIF kind: Media2 video of two streams (a profile and an encoder each) and audio both ways,
// Device I/O, events, imaging, PTZ, streams at the URI given (by default nowhere); the row adds its injection and
// further members of the world.
const char* const NOWHERE = "rtsp://127.0.0.1:9/none";
std::string onvifWorld(const std::string& inject, const std::string& streamUri = NOWHERE,
                       const std::string& extra = "") {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "tokenReplayCheck": false,
        "services": ["device", "media2", "deviceio", "events", "imaging", "ptz", "replay"],
        "streamUri": ")" +
           streamUri + R"(",
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "encoding": "H264"}, {"token": "vec1", "encoding": "H264"}],
        "audioSources": ["as0"], "audioOutputs": ["ao0"],
        "audioSourceConfigurations": [{"token": "asc0", "sourceToken": "as0"}],
        "audioEncoderConfigurations": [{"token": "aec0", "encoding": "G711", "bitrate": 64, "sampleRate": 8}],
        "audioEncoderOptions": [{"encoding": "G711", "bitrates": [64], "sampleRates": [8]}],
        "audioOutputConfigurations": [{"token": "aoc0", "outputToken": "ao0"}],
        "audioDecoderConfigurations": [
            {"token": "adc0", "options": [{"encoding": "G711", "bitrates": [64], "sampleRates": [8]}]}],
        "relays": ["R1"],
        "imaging": {"vs0": {"focusMode": "MANUAL"}},
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"},
                     {"token": "P1", "name": "P1", "videoSourceConfiguration": "vsc0"}],)" +
           extra + R"(
        "inject": {)" +
           inject + "}}";
}

// The operation's answer trickles, 1 KiB every 0.2 s after 200 KiB of blanks (40 s), after the first calls.
std::string trickled(const std::string& operation, int after = 0) {
    return "\"" + operation +
           R"(": {"kind": "trickle", "chunk": 1024, "intervalMs": 200, "padding": 204800, "after": )" +
           std::to_string(after) + "}";
}

std::size_t asked(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    std::size_t n = 0;
    for (const auto& r : fake.requests())
        n += r.operation == operation;
    return n;
}

long since(Clock::time_point begun) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count());
}

// The longest Stop and Destroy of a row, and its batches, each kept to count its answers.
struct Measures {
    long stop = 0, destroy = 0;
    std::vector<std::unique_ptr<DriverTest::ActionHandler>> batches;
    QRN8::IAsyncActionHandler* batch() {
        batches.push_back(std::make_unique<DriverTest::ActionHandler>());
        return batches.back().get();
    }
    template <class F> void timeStop(F f) {
        const auto begun = Clock::now();
        f();
        stop = std::max(stop, since(begun));
    }
    template <class F> void timeDestroy(F f) {
        const auto begun = Clock::now();
        f();
        destroy = std::max(destroy, since(begun));
    }
};

// A channel made with a handler of its own: `started` starts it, sends its batch and waits for its held call (false
// when it never came), then Stop and Destroy are timed and the handler freed at once. False when no channel was made.
template <class Handler, class Create, class Started> bool startedCycle(Measures& m, Create create, Started started) {
    auto handler = std::make_unique<Handler>();
    auto* channel = create(handler.get());
    if (!channel)
        return false;
    const bool held = started(*channel);
    m.timeStop([&] { channel->Stop(); });
    m.timeDestroy([&] { channel->Destroy(); });
    return held;
}

template <class Channel> QRN8::IAsyncAdjuster* adjusterOf(Channel* channel) {
    return static_cast<QRN8::IAsyncAdjuster*>(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
}

// How a busy channel ends: Stop then Destroy, or Destroy alone.
enum class Ending { StopAndDestroy, DestroyAlone };

// A live channel in its busy moment: its end comes once `arrived` saw its first frames or records reach the handler
// (with a settings batch sent just before, when asked), and the handler is freed at once; false when no channel was
// made or nothing came.
template <class Handler, class Create, class Arrived>
bool flowingCycle(Measures& m, Create create, Arrived arrived, Ending ending = Ending::StopAndDestroy,
                  bool batch = false) {
    auto handler = std::make_unique<Handler>();
    auto* channel = create(handler.get());
    if (!channel)
        return false;
    channel->Start();
    const bool flowing = arrived(*handler);
    if (batch)
        adjusterOf(channel)->ApplySettings(m.batch());
    if (ending == Ending::StopAndDestroy)
        m.timeStop([&] { channel->Stop(); });
    m.timeDestroy([&] { channel->Destroy(); });
    return flowing;
}
template <class Handler> bool framesArrived(Handler& handler) {
    return handler.waitFor("Frame", 1, 20s);
}
template <class Handler, class Create>
bool flowingCycle(Measures& m, Create create, Ending ending = Ending::StopAndDestroy, bool batch = false) {
    return flowingCycle<Handler>(m, create, framesArrived<Handler>, ending, batch);
}

// A row's verdict, before its device ends: its longest Stop and Destroy under the limit, every batch answered.
void expectPrompt(const char* name, const Measures& m) {
    std::cout << name << ": longest Stop " << m.stop << " ms, longest Destroy " << m.destroy << " ms\n";
    EXPECT_LT(m.stop, LIMIT_MS);
    EXPECT_LT(m.destroy, LIMIT_MS);
    for (const auto& batch : m.batches)
        EXPECT_TRUE(batch->waitFor("Finished", 1, 20s));
}

// Once the device and the hub have ended, nothing of the row's channels runs any more: each batch was answered once.
void expectAnsweredOnce(const Measures& m) {
    for (const auto& batch : m.batches)
        EXPECT_EQ(batch->count("Finished"), 1u) << ::testing::PrintToString(batch->names());
}

// After a row's cycles beside a running video channel (null when the row has none): Stop and Destroy were prompt,
// and the channel and the device end.
void endBesideVideo(const char* name, const Measures& m, QRN8::GDRV::IVideoSource* video, QRN8::GDRV::IDevice* device) {
    expectPrompt(name, m);
    if (video)
        video->Destroy();
    device->Disconnect();
    device->Destroy();
}

// Runs a row's cycles on its rig (a cycle that returns false fails the row with what `why` gives), then judges them:
// Stop and Destroy prompt in each, and every batch answered once, judged once the rig's device and hub have ended, so
// whatever a session or a held call still delivers after its channel's Destroy has run. A call that waits out its
// time-out once waits in every cycle: the first slow cycle ends the run.
template <class Rig, class Cycle, class Why> void runCycles(const std::string& name, Rig& rig, Cycle cycle, Why why) {
    Measures m;
    for (int n = 0; n < CYCLES; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(cycle(m)) << why();
        if (m.stop >= LIMIT_MS || m.destroy >= LIMIT_MS)
            break;
    }
    expectPrompt(name.c_str(), m);
    rig.end();
    expectAnsweredOnce(m);
}

// The hub in the test's namespace, the device of the row connected to its fake.
struct OnvifRig {
    explicit OnvifRig(const std::string& inject, const std::string& streamUri = NOWHERE, const std::string& extra = "")
        : fake(OnvifFake::World::fromJsonText(onvifWorld(inject, streamUri, extra))),
          library(TestPaths::deviceHubLibrary()), settings(&log, TestPaths::driverFolder()) {}
    ~OnvifRig() { end(); }
    // The device destroyed and the hub finalized: every thread of the row's channels has ended.
    void end() {
        if (device)
            std::exchange(device, nullptr)->Destroy();
        if (std::exchange(initialized, false))
            library.finalize();
    }
    // A connected device of the driver's generic model, with the device parameters given; false when it did not
    // come up.
    bool connect(const std::vector<std::pair<const char*, int>>& parameters = {}, const char* driver = ONVIF,
                 const char* brand = "ONVIF") {
        if (!library.loaded() || !library.initialize(&settings))
            return false;
        initialized = true;
        OrlanTest::DriverRow row(driver, brand, "generic");
        library.get()->EnumerateDeviceInfo(&row, true);
        device = library.get()->CreateDevice(&deviceHandler, brand, "generic", "", driver, row.version);
        if (!device)
            return false;
        device->Connect(connection().c_str());
        if (!deviceHandler.waitFor("Connected", 1, 20s))
            return false;
        if (!parameters.empty()) {
            auto* adjuster =
                static_cast<QRN8::IAsyncAdjuster*>(device->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
            for (const auto& p : parameters)
                adjuster->SetValue(p.first, p.second);
            DriverTest::ActionHandler applied;
            adjuster->ApplySettings(&applied);
            return applied.waitFor("Finished") && applied.reports()[0].code == 0;
        }
        return true;
    }
    std::string connection() const { return "127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret"; }
    // Waits until the held operation has come once more than before.
    bool held(const std::string& operation, std::size_t before) {
        if (OrlanTest::waitUntil([&] { return asked(fake, operation) > before; }, 20s))
            return true;
        std::string seen;
        for (const auto& r : fake.requests())
            seen += " " + r.operation;
        ADD_FAILURE() << operation << " did not come; the device saw:" << seen;
        return false;
    }

    OrlanTest::RegistryTree registry;
    OnvifFake::FakeDevice fake;
    OrlanTest::DeviceHubLibrary library;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings;
    bool initialized = false;
    DriverTest::DeviceHandler deviceHandler;
    QRN8::GDRV::IDevice* device = nullptr;
    OrlanTest::RecordingFrameFactory frames;
};

struct Row {
    const char* name;
    std::string inject;
    std::vector<std::pair<const char*, int>> parameters;
    // One cycle; false when the held call never came.
    std::function<bool(OnvifRig&, Measures&)> cycle;
    const char* driver = ONVIF;
    const char* brand = "ONVIF";
};

class ReplayHandler : public DriverTest::PlaybackHandler {
public:
    void MultimediaFrameReceived(QRN8::IContract*, const char*, QRN8::MFF::IMultimediaBuffer*) override {}
};

class CountingAudioHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IAudioSourceHandler> {
public:
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        add("Frame", source);
        if (buffer)
            buffer->Destroy();
    }
};

// A channel started while the device holds `operation`; `send` sends its batch, before the Start or while the call
// is held.
enum class BatchAt { Start, Held };
template <class Handler, class Create, class Send>
bool heldStartCycle(OnvifRig& rig, Measures& m, const char* operation, Create create, BatchAt at, Send send) {
    return startedCycle<Handler>(m, create, [&](auto& channel) {
        if (at == BatchAt::Start)
            send(channel);
        const std::size_t before = asked(rig.fake, operation);
        channel.Start();
        const bool held = rig.held(operation, before);
        if (at == BatchAt::Held)
            send(channel);
        return held;
    });
}

// A live channel (video or audio in): a batch waits for the session, whose stream URI is held.
template <class Handler, class Create> bool sessionCycle(OnvifRig& rig, Measures& m, Create create) {
    return heldStartCycle<Handler>(
        rig, m, "media2/GetStreamUri", [&](Handler* h) { return create(rig, h); }, BatchAt::Start,
        [&](auto& channel) {
            if (auto* adjuster = adjusterOf(&channel))
                adjuster->ApplySettings(m.batch());
        });
}

std::vector<Row> onvifRows() {
    const auto video = [](unsigned stream) {
        return [stream](OnvifRig& rig, Measures& m) {
            return sessionCycle<DriverTest::VideoFrameHandler>(rig, m, [stream](OnvifRig& r, auto* h) {
                return r.device->CreateVideoSource(h, 0, stream, &r.frames);
            });
        };
    };
    return {
        {"OnvifVideo", trickled("media2/GetStreamUri", 1), {}, video(0)},
        {"OnvifVideoSecondStream", trickled("media2/GetStreamUri", 1), {}, video(1)},
        {"OnvifAudioIn",
         trickled("media2/GetStreamUri", 1),
         {},
         [](OnvifRig& rig, Measures& m) {
             return sessionCycle<CountingAudioHandler>(
                 rig, m, [](OnvifRig& r, auto* h) { return r.device->CreateAudioSource(h, 0, &r.frames); });
         }},
        {"OnvifAudioOut",
         trickled("media2/GetStreamUri", 1),
         {},
         [](OnvifRig& rig, Measures& m) {
             auto* handler = new DriverTest::AudioDestinationHandler;
             QRN8::GDRV::IAudioDestination* channel = rig.device->CreateAudioDestination(handler, 0);
             if (!channel) {
                 delete handler;
                 return false;
             }
             adjusterOf(channel)->ApplySettings(m.batch());
             const std::size_t before = asked(rig.fake, "media2/GetStreamUri");
             channel->Call();
             const bool held = rig.held("media2/GetStreamUri", before);
             m.timeStop([&] { channel->HangUp(); });
             m.timeDestroy([&] { channel->Destroy(); });
             delete handler;
             return held;
         }},
        {"OnvifRelays",
         trickled("GetRelayOutputs"),
         {},
         [](OnvifRig& rig, Measures& m) {
             return heldStartCycle<DriverTest::IODeviceHandler>(
                 rig, m, "GetRelayOutputs", [&](auto* h) { return rig.device->CreateIODevice(h, 0); }, BatchAt::Held,
                 [&](QRN8::GDRV::IIODevice& channel) { channel.SetRelayStatus(m.batch(), 0, true); });
         }},
        // The pull point's stop: the last user's Unsubscribe is held.
        {"OnvifPullPointStop",
         trickled("Unsubscribe"),
         {{"eventSource", 1}},
         [](OnvifRig& rig, Measures& m) {
             auto* handler = new DriverTest::IODeviceHandler;
             QRN8::GDRV::IIODevice* channel = rig.device->CreateIODevice(handler, 0);
             if (!channel) {
                 delete handler;
                 return false;
             }
             const std::size_t before = asked(rig.fake, "CreatePullPointSubscription");
             channel->Start();
             const bool pulled = rig.held("CreatePullPointSubscription", before);
             const std::size_t unsubscribed = asked(rig.fake, "Unsubscribe");
             m.timeStop([&] { channel->Stop(); });
             const bool held = pulled && rig.held("Unsubscribe", unsubscribed);
             m.timeDestroy([&] { channel->Destroy(); });
             delete handler;
             return held;
         }},
        // A detector whose pull point's creation is held; its batch waits behind it on the source's worker.
        {"OnvifAnalytics",
         trickled("CreatePullPointSubscription"),
         {{"eventSource", 1}},
         [](OnvifRig& rig, Measures& m) {
             return heldStartCycle<AnalyticsTest::AnalyticsHandler>(
                 rig, m, "CreatePullPointSubscription",
                 [&](auto* h) { return rig.device->CreateVideoAnalytics(h, 0, "CellMotion"); }, BatchAt::Held,
                 [&](QRN8::GDRV::IVideoAnalytics& channel) { adjusterOf(&channel)->ApplySettings(m.batch()); });
         }},
        // A recording's replay, its replay URI held: Teardown is its stop.
        {"OnvifReplay",
         trickled("GetReplayUri"),
         {},
         [](OnvifRig& rig, Measures& m) {
             auto* storage = static_cast<QRN8::GDRV::IStorageDevice*>(
                 rig.device->QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDevice>()));
             if (!storage)
                 return false;
             auto* handler = new ReplayHandler;
             const std::size_t before = asked(rig.fake, "GetReplayUri");
             QRN8::GDRV::IRecordingPlayback* playback =
                 storage->CreateRecordingPlayback("rec0", &rig.frames, nullptr, handler);
             if (!playback) {
                 delete handler;
                 return false;
             }
             const bool held = rig.held("GetReplayUri", before);
             playback->Play(1000, m.batch());
             m.timeStop([&] { playback->Teardown(); });
             m.timeDestroy([&] { playback->Destroy(); });
             delete handler;
             return held;
         }},
        // The brand's camera driver on the ONVIF code: its video channel.
        {"NorvaneVideo", trickled("media2/GetStreamUri", 1), {}, video(0), "Orlan.Norvane", "Norvane"},
        {"NorvaneVideoSecondStream", trickled("media2/GetStreamUri", 1), {}, video(1), "Orlan.Norvane", "Norvane"},
        // The PTZ channel's settings batch (auto focus) is held in the imaging service.
        {"OnvifPtz",
         trickled("imaging/GetImagingSettings"),
         {},
         [](OnvifRig& rig, Measures& m) {
             QRN8::GDRV::ITelemetry* channel = rig.device->CreateTelemetry(0);
             if (!channel)
                 return false;
             QRN8::IAsyncAdjuster* adjuster = adjusterOf(channel);
             adjuster->SetValue("autoFocus", false);
             const std::size_t before = asked(rig.fake, "imaging/GetImagingSettings");
             adjuster->ApplySettings(m.batch());
             const bool held = rig.held("imaging/GetImagingSettings", before);
             m.timeDestroy([&] { channel->Destroy(); });
             return held;
         }},
    };
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class ChannelStop : public ::testing::TestWithParam<Row> {};

TEST_P(ChannelStop, StopAndDestroyReturnAtOnceAndEveryBatchIsAnsweredOnce) {
    const Row& row = GetParam();
    OnvifRig rig(row.inject);
    ASSERT_TRUE(rig.connect(row.parameters, row.driver, row.brand)) << rig.library.error;
    runCycles(
        row.name, rig, [&](Measures& m) { return row.cycle(rig, m); }, [] { return "the held call never came"; });
}

INSTANTIATE_TEST_SUITE_P(Shipped, ChannelStop, ::testing::ValuesIn(onvifRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A Disconnect while the device trickles GetServices, then the device's Destroy: both at once, fifty times.
TEST(ChannelStop, DisconnectDuringATrickleAndDestroyReturnAtOnce) {
    OnvifRig rig(trickled("GetServices"));
    ASSERT_TRUE(rig.library.loaded()) << rig.library.error;
    ASSERT_TRUE(rig.library.initialize(&rig.settings));
    rig.initialized = true;
    OrlanTest::DriverRow row(ONVIF, "ONVIF", "generic");
    rig.library.get()->EnumerateDeviceInfo(&row, true);
    Measures m;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        SCOPED_TRACE(cycle);
        auto* handler = new DriverTest::DeviceHandler;
        QRN8::GDRV::IDevice* device =
            rig.library.get()->CreateDevice(handler, "ONVIF", "generic", "", ONVIF, row.version);
        ASSERT_TRUE(device);
        const std::size_t before = asked(rig.fake, "GetServices");
        device->Connect(rig.connection().c_str());
        ASSERT_TRUE(rig.held("GetServices", before));
        m.timeStop([&] { device->Disconnect(); });
        m.timeDestroy([&] { device->Destroy(); });
        delete handler;
    }
    std::cout << "Disconnect: longest " << m.stop << " ms, longest Destroy " << m.destroy << " ms\n";
    EXPECT_LT(m.stop, LIMIT_MS);
    EXPECT_LT(m.destroy, LIMIT_MS);
}

// ---- ONVIF and brand live channels in their busy moment, over gst-rtsp-server

// The camera's streams: a ten-second clip of H.264 and a G.711 tone served from each session's start, or the ONVIF
// metadata track of the analytics fixture (a cell-motion event and object frames), a document every 50 ms.
enum class Served { Clip, Metadata };

struct FlowingRow {
    std::string name;
    Served served;
    // One cycle ended so: false when no channel was made or nothing reached its handler.
    std::function<bool(OnvifRig&, Measures&, Ending)> cycle;
    const char* driver = ONVIF;
    const char* brand = "ONVIF";
    Ending ending = Ending::StopAndDestroy;
};

void PrintTo(const FlowingRow& row, std::ostream* out) {
    *out << row.name;
}

// The metadata track's profile preparation finds these to attach.
const char* const METADATA_CONFIGURATIONS = R"(
        "metadataConfigurations": [{"token": "m0", "analytics": "true", "events": true}],
        "analyticsConfigurations": [{"token": "va0"}],)";

// Each channel twice: stopped and destroyed, and destroyed alone; a settings batch is sent in the busy moment.
std::vector<FlowingRow> flowingRows() {
    const auto video = [](unsigned stream) {
        return [stream](OnvifRig& rig, Measures& m, Ending ending) {
            return flowingCycle<DriverTest::VideoFrameHandler>(
                m,
                [&](DriverTest::VideoFrameHandler* h) {
                    return rig.device->CreateVideoSource(h, 0, stream, &rig.frames);
                },
                ending, true);
        };
    };
    const std::vector<FlowingRow> channels = {
        {"OnvifVideoFlowing", Served::Clip, video(0)},
        {"OnvifVideoSecondStreamFlowing", Served::Clip, video(1)},
        {"OnvifAudioInFlowing", Served::Clip,
         [](OnvifRig& rig, Measures& m, Ending ending) {
             return flowingCycle<CountingAudioHandler>(
                 m, [&](CountingAudioHandler* h) { return rig.device->CreateAudioSource(h, 0, &rig.frames); }, ending,
                 true);
         }},
        // The cell-motion detector on the metadata track (the device's default event source): ended once its first
        // event or object frame reached the host.
        {"OnvifMetadataFlowing", Served::Metadata,
         [](OnvifRig& rig, Measures& m, Ending ending) {
             return flowingCycle<AnalyticsTest::AnalyticsHandler>(
                 m,
                 [&](AnalyticsTest::AnalyticsHandler* h) {
                     return rig.device->CreateVideoAnalytics(h, 0, "CellMotion");
                 },
                 [](AnalyticsTest::AnalyticsHandler& h) {
                     return OrlanTest::waitUntil([&] { return !h.host.events().empty(); }, 20s);
                 },
                 ending, true);
         }},
        {"NorvaneVideoFlowing", Served::Clip, video(0), "Orlan.Norvane", "Norvane"},
    };
    std::vector<FlowingRow> rows;
    for (const FlowingRow& channel : channels) {
        rows.push_back(channel);
        rows.push_back(channel);
        rows.back().name += "DestroyedAlone";
        rows.back().ending = Ending::DestroyAlone;
    }
    return rows;
}

class FlowingChannelStop : public ::testing::TestWithParam<FlowingRow> {};

TEST_P(FlowingChannelStop, StopAndDestroyReturnAtOnceAndReachNoFreedHandler) {
    const FlowingRow& row = GetParam();
    OrlanTest::TempFolder media("channel-stop-flowing");
    std::vector<std::string> environment;
    if (row.served == Served::Clip) {
        const std::string clip = media.file("served.mov");
        OrlanTest::ClipRecipe recipe;
        recipe.seconds = 10;
        recipe.toneRate = 8000;
        recipe.audio = {"-ac", "1", "-c:a", "pcm_mulaw", "-ar", "8000"};
        OrlanTest::makeClip(clip, recipe);
        environment = {"GST_RTSP_FILE=" + clip, "GST_RTSP_AUDIO=pcmu"};
    } else {
        environment = {"GST_RTSP_METADATA=" + std::string(TestPaths::metadataFixtures()) + "/analytics.xml",
                       "GST_RTSP_METADATA_PERIOD=50"};
    }
    GstServer camera(std::string(), std::string(), false, nullptr, 0, environment);
    OnvifRig rig("", camera.url(), row.served == Served::Metadata ? METADATA_CONFIGURATIONS : "");
    ASSERT_TRUE(rig.connect({}, row.driver, row.brand)) << rig.library.error;
    runCycles(
        row.name, rig, [&](Measures& m) { return row.cycle(rig, m, row.ending); },
        [&] { return "no channel, or nothing reached its handler; the server printed:\n" + camera.output(); });
}

INSTANTIATE_TEST_SUITE_P(Shipped, FlowingChannelStop, ::testing::ValuesIn(flowingRows()),
                         [](const ::testing::TestParamInfo<FlowingRow>& info) { return info.param.name; });

// The detector's handler that holds the source's worker inside the first cell-motion report of each start and
// counts the records reaching it once Stop returned.
class HoldingAnalyticsHandler : public AnalyticsTest::AnalyticsHandler {
public:
    QRN8::Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time,
                                                                       unsigned int phase) override {
        arrived();
        if (armed_.exchange(false)) {
            held_.set_value();
            release_.wait_for(20s);
        }
        return AnalyticsHandler::BeginOccasionalEventRaising(sender, name, time, phase);
    }
    QRN8::Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time) override {
        arrived();
        return AnalyticsHandler::BeginPeriodicalEventRaising(sender, name, time);
    }
    // The next start holds its first cell-motion report until release.
    std::future<void> arm() {
        stopReturned = false;
        held_ = std::promise<void>();
        releasing_ = std::promise<void>();
        release_ = releasing_.get_future().share();
        armed_ = true;
        return held_.get_future();
    }
    void release() { releasing_.set_value(); }
    std::atomic<bool> stopReturned{false};
    std::atomic<int> late{0};

private:
    void arrived() {
        if (stopReturned)
            ++late;
    }
    std::atomic<bool> armed_{false};
    std::promise<void> held_, releasing_;
    std::shared_future<void> release_;
};

// The metadata track's records end with Stop, though its posted stop ends the session later: Stop comes while the
// worker is inside a document's cell-motion report, and neither the rest of that document (its object frame), nor a
// later one, nor the ends of the open events reach the handler after Stop returned. A Start after Stop delivers
// again.
TEST(ChannelStop, NoDetectorRecordReachesTheHandlerAfterStopReturned) {
    GstServer camera(std::string(), std::string(), false, nullptr, 0,
                     {"GST_RTSP_METADATA=" + std::string(TestPaths::metadataFixtures()) + "/analytics.xml",
                      "GST_RTSP_METADATA_PERIOD=50"});
    OnvifRig rig("", camera.url(), METADATA_CONFIGURATIONS);
    ASSERT_TRUE(rig.connect()) << rig.library.error;
    HoldingAnalyticsHandler handler;
    QRN8::GDRV::IVideoAnalytics* channel = rig.device->CreateVideoAnalytics(&handler, 0, "CellMotion");
    ASSERT_TRUE(channel);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        std::future<void> held = handler.arm();
        channel->Start();
        ASSERT_EQ(held.wait_for(20s), std::future_status::ready) << camera.output();
        auto stopping = std::async(std::launch::async, [&] {
            channel->Stop();
            handler.stopReturned = true;
        });
        // A Stop that only posts returns meanwhile; one that closes the records waits for the held report.
        stopping.wait_for(500ms);
        handler.release();
        stopping.wait();
        // Stopped comes from the posted stop, once the session has ended.
        ASSERT_TRUE(handler.waitFor("Stopped", static_cast<std::size_t>(cycle) + 1, 20s));
        EXPECT_EQ(handler.late.load(), 0);
    }
    channel->Destroy();
    rig.end();
    EXPECT_EQ(handler.late.load(), 0);
}

// A batch for a live channel that never started waits for a session that never comes: its Destroy answers it 9.
TEST(ChannelStop, ABatchOfALiveChannelNeverStartedIsAnsweredByItsDestroy) {
    OnvifRig rig("");
    ASSERT_TRUE(rig.connect()) << rig.library.error;
    DriverTest::VideoFrameHandler videoHandler;
    CountingAudioHandler audioHandler;
    DriverTest::ActionHandler videoBatch, audioBatch;
    QRN8::GDRV::IVideoSource* video = rig.device->CreateVideoSource(&videoHandler, 0, 0, &rig.frames);
    QRN8::GDRV::IAudioSource* audio = rig.device->CreateAudioSource(&audioHandler, 0, &rig.frames);
    ASSERT_TRUE(video && audio);
    adjusterOf(video)->ApplySettings(&videoBatch);
    adjusterOf(audio)->ApplySettings(&audioBatch);
    video->Destroy();
    audio->Destroy();
    for (const DriverTest::ActionHandler* batch : {&videoBatch, &audioBatch}) {
        EXPECT_EQ(batch->count("Finished"), 1u) << (batch == &videoBatch ? "video" : "audio in");
        if (!batch->reports().empty()) {
            EXPECT_EQ(batch->reports()[0].code, QRN8::ERR_INVALID_STATE);
        }
    }
}

// The Dynacolor camera of the simulator, each event group's state request held 40 s, its streams on port 8554; the
// hub runs in the lab's host namespace.
const char* const HELD_DYNACOLOR = R"({"identityRoot": "/cgi-bin",
    "parameters": ["Brand.Brand=Dynacolor", "Brand.ProdShortName=NH063", "Properties.Firmware.Version=V1",
                   "Network.RTSP.Port=8554"],
    "paths": {"/cgi-bin/admin/eventdata.cgi": {"delay": 40}, "/cgi-bin/io/input.cgi": {"delay": 40}}})";

// A device of the driver made through the initialized hub and connected; null when it did not come up (then
// destroyed).
struct DeviceKind {
    const char* driver;
    const char* brand;
    const char* model;
    const char* firmware;
};
QRN8::GDRV::IDevice* connectedDevice(OrlanTest::DeviceHubLibrary& library, DriverTest::DeviceHandler& handler,
                                     const DeviceKind& kind, const std::string& connection) {
    OrlanTest::DriverRow row(kind.driver, kind.brand, kind.model);
    library.get()->EnumerateDeviceInfo(&row, true);
    QRN8::GDRV::IDevice* device =
        library.get()->CreateDevice(&handler, kind.brand, kind.model, kind.firmware, kind.driver, row.version);
    if (!device)
        return nullptr;
    device->Connect(connection.c_str());
    if (handler.waitFor("Connected", 1, 20s))
        return device;
    device->Destroy();
    return nullptr;
}

// Runs body with a device of the kind connected through the hub the settings initialize; the hub is finalized after,
// whatever body did. The body ends the device.
void withHubDevice(OrlanTest::DeviceHubLibrary& library, OrlanTest::HubSettings& settings, const DeviceKind& kind,
                   const std::string& connection, const std::function<void(QRN8::GDRV::IDevice*)>& body) {
    ASSERT_TRUE(library.initialize(&settings));
    std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
        &library, [](OrlanTest::DeviceHubLibrary* l) { l->finalize(); });
    DriverTest::DeviceHandler deviceHandler;
    QRN8::GDRV::IDevice* device = connectedDevice(library, deviceHandler, kind, connection);
    ASSERT_TRUE(device);
    body(device);
}

struct DynacolorRow {
    const char* name;
    // One cycle on the connected device with the host's frame factory; false when the channel was not made, its
    // held request never came or its frames never flowed.
    std::function<bool(QRN8::GDRV::IDevice&, DynacolorTest::DynacolorSim&, Measures&,
                       OrlanTest::RecordingFrameFactory&)>
        cycle;
    // The camera streams a clip on every path, with this audio ("none" or "aac"); null: no stream.
    const char* streams = nullptr;
    // A video channel of stream 0 runs beside the row's channels (the audio input takes its stream).
    bool withVideo = false;
};

std::size_t requested(const DynacolorTest::DynacolorSim& camera, const char* fragment) {
    const auto lines = camera.requests();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

void PrintTo(const DynacolorRow& row, std::ostream* out) {
    *out << row.name;
}

// held: what the channel's held request line holds; null for a channel that asks no CGI at its start.
template <class Handler, class Create>
bool cameraCycle(Measures& m, DynacolorTest::DynacolorSim& camera, const char* held, Create create) {
    return startedCycle<Handler>(m, create, [&](auto& channel) {
        if (auto* adjuster = adjusterOf(&channel))
            adjuster->ApplySettings(m.batch());
        const std::size_t before = held ? requested(camera, held) : 0;
        channel.Start();
        // The first cycle's request is held for good; later ones may queue behind it at the camera.
        return !held || before > 0 || OrlanTest::waitUntil([&] { return requested(camera, held) > before; }, 20s);
    });
}

std::vector<DynacolorRow> dynacolorRows() {
    const auto detector = [](const char* id, const char* held) {
        return [id, held](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim& camera, Measures& m,
                          OrlanTest::RecordingFrameFactory&) {
            return cameraCycle<AnalyticsTest::AnalyticsHandler>(
                m, camera, held,
                [&](AnalyticsTest::AnalyticsHandler* h) { return device.CreateVideoAnalytics(h, 0, id); });
        };
    };
    // The video channel of a stream: it asks no CGI at its start.
    const auto video = [](unsigned stream) {
        return [stream](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim& camera, Measures& m,
                        OrlanTest::RecordingFrameFactory& frames) {
            return cameraCycle<DriverTest::VideoFrameHandler>(
                m, camera, nullptr,
                [&](DriverTest::VideoFrameHandler* h) { return device.CreateVideoSource(h, 0, stream, &frames); });
        };
    };
    // The same in its busy moment.
    const auto flowingVideo = [](unsigned stream) {
        return [stream](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim&, Measures& m,
                        OrlanTest::RecordingFrameFactory& frames) {
            return flowingCycle<DriverTest::VideoFrameHandler>(
                m, [&](DriverTest::VideoFrameHandler* h) { return device.CreateVideoSource(h, 0, stream, &frames); });
        };
    };
    return {
        {"DynacolorAudioDetector", detector("audioDetection", "group=Audio")},
        {"DynacolorTamper", detector("tamper", "group=T0")},
        {"DynacolorMotion", detector("motion", nullptr)},
        {"DynacolorRelays",
         [](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim& camera, Measures& m,
            OrlanTest::RecordingFrameFactory&) {
             return cameraCycle<DriverTest::IODeviceHandler>(
                 m, camera, "input.cgi", [&](DriverTest::IODeviceHandler* h) { return device.CreateIODevice(h, 0); });
         }},
        {"DynacolorVideo", video(0)},
        {"DynacolorVideoSecondStream", video(1)},
        {"DynacolorVideoFlowing", flowingVideo(0), "none"},
        {"DynacolorVideoSecondStreamFlowing", flowingVideo(1), "none"},
        // The audio input on the running video's stream, stopped once its first audio buffers reached the handler.
        {"DynacolorAudioInFlowing",
         [](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim&, Measures& m,
            OrlanTest::RecordingFrameFactory& frames) {
             return flowingCycle<CountingAudioHandler>(
                 m, [&](CountingAudioHandler* h) { return device.CreateAudioSource(h, 0, &frames); });
         },
         "aac", true},
    };
}

class DynacolorChannelStop : public ::testing::TestWithParam<DynacolorRow> {};

TEST_P(DynacolorChannelStop, StopAndDestroyReturnAtOnceAndEveryBatchIsAnsweredOnce) {
    const DynacolorRow& row = GetParam();
    OrlanTest::RegistryTree registry;
    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim camera(*lab.network(0).ns, lab.network(0).deviceAddress);
    camera.startCamera(HELD_DYNACOLOR, {{"admin", "secret"}});
    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, TestPaths::driverFolder());
    OrlanTest::TempFolder media("channel-stop-media");
    if (row.streams) {
        const std::string clip = media.file("served.mp4");
        OrlanTest::ClipRecipe recipe;
        if (std::string(row.streams) == "aac") {
            recipe.toneRate = 16000;
            recipe.audio = {"-c:a", "aac", "-ac", "1", "-b:a", "32k"};
        }
        OrlanTest::makeClip(clip, recipe);
        camera.startRtsp(8554, "/h264,/jpeg,/h264_2", clip, row.streams);
    }
    OrlanTest::RecordingFrameFactory frames;
    Measures m;
    lab.host().run([&] {
        withHubDevice(library, settings, {"Orlan.Dynacolor", "Dynacolor", "W2S1-6(W6)", "V1"},
                      lab.network(0).deviceAddress + ":80:admin:secret", [&](QRN8::GDRV::IDevice* device) {
                          DriverTest::VideoFrameHandler videoHandler;
                          QRN8::GDRV::IVideoSource* video =
                              row.withVideo ? device->CreateVideoSource(&videoHandler, 0, 0, &frames) : nullptr;
                          if (video) {
                              video->Start();
                              ASSERT_TRUE(videoHandler.waitFor("Frame", 1, 20s));
                          }
                          for (int cycle = 0; cycle < CYCLES; ++cycle) {
                              SCOPED_TRACE(cycle);
                              ASSERT_TRUE(row.cycle(*device, camera, m, frames))
                                  << "no channel, its held request never came or its frames never flowed";
                          }
                          endBesideVideo(row.name, m, video, device);
                      });
    });
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DynacolorChannelStop, ::testing::ValuesIn(dynacolorRows()),
                         [](const ::testing::TestParamInfo<DynacolorRow>& info) {
                             return std::string(info.param.name);
                         });

// ---- ONVIF calls held in their connect or their TLS handshake

// The hub and a device connected to the fake ONVIF device, directly or through lighttpd's TLS front; then the
// camera drops off: on the port the device talks to, a peer takes over that holds every new connection in its
// connect (its SYNs unanswered) or in its handshake (the ClientHello read, never answered).
struct DroppedRig {
    explicit DroppedRig(bool tls)
        : tls(tls), fake(std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(onvifWorld("")))),
          library(TestPaths::deviceHubLibrary()), settings(&log, TestPaths::driverFolder()) {
        if (tls)
            front = std::make_unique<OnvifTest::TlsFront>(fake->port());
        port = tls ? front->peer.port() : fake->port();
    }
    ~DroppedRig() { end(); }
    // The device destroyed and the hub finalized: every thread of the row's channels has ended.
    void end() {
        if (device)
            std::exchange(device, nullptr)->Destroy();
        if (std::exchange(initialized, false))
            library.finalize();
    }
    std::string connection() const {
        return (tls ? "https://" : "") + std::string("127.0.0.1:") + std::to_string(port) + ":admin:secret";
    }
    QRN8::GDRV::IDevice* create(DriverTest::DeviceHandler* handler) {
        return library.get()->CreateDevice(handler, "ONVIF", "generic", "", ONVIF, row.version);
    }
    // The device connected, then the camera gone; false when it did not come up.
    bool connectAndDrop() {
        if (!library.loaded() || !library.initialize(&settings))
            return false;
        initialized = true;
        library.get()->EnumerateDeviceInfo(&row, true);
        device = create(&deviceHandler);
        if (!device)
            return false;
        device->Connect(connection().c_str());
        if (!deviceHandler.waitFor("Connected", 1, 20s))
            return false;
        if (tls) {
            front.reset();
            mute = std::make_unique<OrlanTest::ScriptedServer>(
                std::vector<OrlanTest::ScriptedServer::Reply>(8, {"", OrlanTest::ScriptedServer::Reply::Hang}),
                "127.0.0.1", static_cast<unsigned short>(port));
        } else {
            fake.reset();
            silent = std::make_unique<OrlanTest::UnansweredPort>("127.0.0.1", static_cast<unsigned short>(port));
        }
        return true;
    }
    // Grows once a new call is held: a connect sending SYNs, or a connection accepted for a handshake.
    std::size_t held() const { return tls ? static_cast<std::size_t>(mute->connections()) : silent->connecting(); }
    // Runs the step that makes a call, true once the call is held there.
    template <class Step> bool holds(Step step) {
        const std::size_t before = held();
        step();
        if (OrlanTest::waitUntil([&] { return held() > before; }, 20s))
            return true;
        ADD_FAILURE() << "no call came";
        return false;
    }

    const bool tls;
    int port = 0;
    OrlanTest::RegistryTree registry;
    std::unique_ptr<OnvifFake::FakeDevice> fake;
    std::unique_ptr<OnvifTest::TlsFront> front;
    std::unique_ptr<OrlanTest::UnansweredPort> silent;
    std::unique_ptr<OrlanTest::ScriptedServer> mute;
    OrlanTest::DeviceHubLibrary library;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings;
    OrlanTest::DriverRow row{ONVIF, "ONVIF", "generic"};
    bool initialized = false;
    DriverTest::DeviceHandler deviceHandler;
    QRN8::GDRV::IDevice* device = nullptr;
    OrlanTest::RecordingFrameFactory frames;
};

struct DroppedRow {
    const char* name;
    bool tls;
    // One cycle; false when the call was not held.
    std::function<bool(DroppedRig&, Measures&)> cycle;
};

void PrintTo(const DroppedRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<DroppedRow> droppedRows() {
    // The relays read at the channel's start, a relay switched meanwhile.
    const auto relays = [](DroppedRig& rig, Measures& m) {
        return startedCycle<DriverTest::IODeviceHandler>(
            m, [&](DriverTest::IODeviceHandler* h) { return rig.device->CreateIODevice(h, 0); },
            [&](QRN8::GDRV::IIODevice& channel) {
                const bool held = rig.holds([&] { channel.Start(); });
                channel.SetRelayStatus(m.batch(), 0, true);
                return held;
            });
    };
    // The session's set-up, a settings batch waiting for it.
    const auto video = [](DroppedRig& rig, Measures& m) {
        return startedCycle<DriverTest::VideoFrameHandler>(
            m, [&](DriverTest::VideoFrameHandler* h) { return rig.device->CreateVideoSource(h, 0, 0, &rig.frames); },
            [&](QRN8::GDRV::IVideoSource& channel) {
                adjusterOf(&channel)->ApplySettings(m.batch());
                return rig.holds([&] { channel.Start(); });
            });
    };
    // A second device's connect attempt, then its Disconnect and Destroy.
    const auto connect = [](DroppedRig& rig, Measures& m) {
        auto handler = std::make_unique<DriverTest::DeviceHandler>();
        QRN8::GDRV::IDevice* device = rig.create(handler.get());
        if (!device)
            return false;
        const bool held = rig.holds([&] { device->Connect(rig.connection().c_str()); });
        m.timeStop([&] { device->Disconnect(); });
        m.timeDestroy([&] { device->Destroy(); });
        return held;
    };
    return {{"OnvifRelaysInTheirConnect", false, relays}, {"OnvifVideoInItsConnect", false, video},
            {"OnvifConnectInItsConnect", false, connect}, {"OnvifRelaysInTheirHandshake", true, relays},
            {"OnvifVideoInItsHandshake", true, video},    {"OnvifConnectInItsHandshake", true, connect}};
}

class DroppedChannelStop : public ::testing::TestWithParam<DroppedRow> {};

TEST_P(DroppedChannelStop, StopAndDestroyReturnAtOnceAndEveryBatchIsAnsweredOnce) {
    const DroppedRow& row = GetParam();
    DroppedRig rig(row.tls);
    ASSERT_TRUE(rig.connectAndDrop()) << rig.library.error;
    runCycles(
        row.name, rig, [&](Measures& m) { return row.cycle(rig, m); }, [] { return "the call was not held"; });
}

INSTANTIATE_TEST_SUITE_P(Shipped, DroppedChannelStop, ::testing::ValuesIn(droppedRows()),
                         [](const ::testing::TestParamInfo<DroppedRow>& info) { return std::string(info.param.name); });

// The recorder's relays over the NVR world: each cycle switches relay 0 on while the I/O channel is stopped (before
// its Start and after its Stop), and off while it runs, then Stop and Destroy at once. A relay asked for while
// stopped answers 9 before SetRelayStatus returns and never reaches the recorder, neither at the next, unrelated
// Start nor later; every relay is answered exactly once.
TEST(NvrChannelStop, ARelaySwitchedWhileStoppedAnswersNineAtOnceAndNeverFires) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder folder("stop-nvr");
    OrlanTest::NvrWorldFile world(
        folder, NvrTest::text(NvrTest::worldOf({NvrTest::recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11")})));
    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, TestPaths::driverFolder());
    ASSERT_TRUE(library.initialize(&settings));
    std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
        &library, [](OrlanTest::DeviceHubLibrary* l) { l->finalize(); });
    OrlanTest::DriverRow row("HikvisionNvr", "Hikvision", "DS-7604NI");
    library.get()->EnumerateDeviceInfo(&row, true);
    DriverTest::DeviceHandler deviceHandler;
    QRN8::GDRV::IDevice* device =
        library.get()->CreateDevice(&deviceHandler, "Hikvision", "DS-7604NI", "", "HikvisionNvr", row.version);
    ASSERT_NE(device, nullptr);
    device->Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(deviceHandler.waitFor("Connected", 1, 30s)) << ::testing::PrintToString(deviceHandler.names());
    Measures m;
    const auto refusedAtOnce = [&](QRN8::GDRV::IIODevice& channel) {
        QRN8::IAsyncActionHandler* batch = m.batch();
        channel.SetRelayStatus(batch, 0, true);
        const DriverTest::ActionHandler& answer = *m.batches.back();
        return answer.count("Finished") == 1 && answer.reports()[0].code == QRN8::ERR_INVALID_STATE;
    };
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        SCOPED_TRACE(cycle);
        auto handler = std::make_unique<DriverTest::IODeviceHandler>();
        QRN8::GDRV::IIODevice* channel = device->CreateIODevice(handler.get(), 0);
        ASSERT_NE(channel, nullptr);
        const bool before = refusedAtOnce(*channel);
        EXPECT_TRUE(before) << "before the Start";
        channel->Start();
        channel->SetRelayStatus(m.batch(), 0, false);
        m.timeStop([&] { channel->Stop(); });
        const bool after = refusedAtOnce(*channel);
        EXPECT_TRUE(after) << "after the Stop";
        m.timeDestroy([&] { channel->Destroy(); });
        // One cycle shows the fault; each unanswered relay would be awaited below.
        if (!before || !after)
            break;
    }
    expectPrompt("NvrRelays", m);
    device->Disconnect();
    device->Destroy();
    finalizer.reset();
    expectAnsweredOnce(m);
    std::istringstream lines(world.journal());
    std::size_t switchedOn = 0;
    for (std::string line; std::getline(lines, line);) {
        const Json::Value call = NvrTest::parse(line);
        switchedOn += call["call"].asString() == "NET_DVR_SetAlarmOut" && call["on"].asInt() == 1;
    }
    EXPECT_EQ(switchedOn, 0u);
}

// The recorder's live media in its busy moment, video over the vendor's real play (the SDK's data callback on the
// stand-in's thread) and over RTSP, and audio over RTSP beside a running video channel: fifty cycles of Start, Stop and
// Destroy at once once the first frames reached the handler, which is freed at once. Judged once the device and the
// hub have ended: the real play's thread and the RTSP sessions' teardowns have run by then, and nothing of them,
// frame or Stopped, may have reached a freed handler.
enum class NvrMedia { RealPlay, Rtsp, RtspAudio };

struct NvrMediaRow {
    const char* name;
    NvrMedia media;
};

void PrintTo(const NvrMediaRow& row, std::ostream* out) {
    *out << row.name;
}

// The codec that asks for RTSP, taken before the channel starts.
void streamOverRtsp(QRN8::GDRV::IVideoSource* channel, Measures& m) {
    EXPECT_EQ(adjusterOf(channel)->SetValue("codec", "h264"), 0);
    adjusterOf(channel)->ApplySettings(m.batch());
    m.batches.back()->waitFor("Finished", 1, 20s);
}

class NvrMediaChannelStop : public ::testing::TestWithParam<NvrMediaRow> {};

TEST_P(NvrMediaChannelStop, StopAndDestroyWhileFramesFlowReturnAtOnceAndReachNoFreedHandler) {
    const NvrMediaRow& row = GetParam();
    const bool rtsp = row.media != NvrMedia::RealPlay;
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder folder("stop-nvr-media");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 10;
    if (!rtsp)
        recipe.output = {"-f", "vob"};
    if (row.media == NvrMedia::RtspAudio) {
        recipe.toneRate = 8000;
        recipe.audio = {"-ac", "1", "-c:a", "pcm_alaw"};
    }
    const std::string clip = folder.file(rtsp ? "served.mov" : "ch33.mpg");
    OrlanTest::makeClip(clip, recipe);
    std::unique_ptr<GstServer> server;
    Json::Value nvr = NvrTest::recorder("HK0001", "44-19-b6-00-00-01", rtsp ? "127.0.0.1" : "192.0.2.11");
    if (rtsp) {
        server = std::make_unique<GstServer>(
            std::string(), std::string(), false, nullptr, 0,
            std::vector<std::string>{"GST_RTSP_FILE=" + clip,
                                     row.media == NvrMedia::RtspAudio ? "GST_RTSP_AUDIO=pcma" : "GST_RTSP_AUDIO=none",
                                     "GST_RTSP_MOUNTS=/H264/ch33/main/av_stream"});
        nvr["rtspPort"] = server->port();
    } else {
        nvr["media"]["33"]["programStream"] = clip;
    }
    OrlanTest::NvrWorldFile world(folder, NvrTest::text(NvrTest::worldOf({nvr})));
    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, TestPaths::driverFolder());
    OrlanTest::RecordingFrameFactory frames;
    Measures m;
    withHubDevice(
        library, settings, {"HikvisionNvr", "Hikvision", "DS-7604NI", ""},
        nvr["ipv4"].asString() + ":8000:admin:Secret123", [&](QRN8::GDRV::IDevice* device) {
            const auto why = [&] {
                return "no channel, or its frames never flowed; errors: " +
                       ::testing::PrintToString(log.texts(QRN8::LOG_LEVEL_ERROR)) + (server ? server->output() : "");
            };
            // The audio channel's stream runs while a video channel of its source does.
            DriverTest::VideoFrameHandler videoHandler;
            QRN8::GDRV::IVideoSource* video = nullptr;
            if (row.media == NvrMedia::RtspAudio) {
                video = device->CreateVideoSource(&videoHandler, 0, 0, &frames);
                ASSERT_TRUE(video);
                streamOverRtsp(video, m);
                video->Start();
                ASSERT_TRUE(videoHandler.waitFor("Frame", 1, 20s)) << why();
            }
            for (int cycle = 0; cycle < CYCLES; ++cycle) {
                SCOPED_TRACE(cycle);
                if (video) {
                    ASSERT_TRUE(flowingCycle<CountingAudioHandler>(m, [&](CountingAudioHandler* h) {
                        return device->CreateAudioSource(h, 0, &frames);
                    })) << why();
                    continue;
                }
                ASSERT_TRUE(flowingCycle<DriverTest::VideoFrameHandler>(m, [&](DriverTest::VideoFrameHandler* h) {
                    QRN8::GDRV::IVideoSource* channel = device->CreateVideoSource(h, 0, 0, &frames);
                    if (channel && rtsp)
                        streamOverRtsp(channel, m);
                    return channel;
                })) << why();
            }
            endBesideVideo(row.name, m, video, device);
        });
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, NvrMediaChannelStop,
                         ::testing::Values(NvrMediaRow{"NvrVideoRealPlayFlowing", NvrMedia::RealPlay},
                                           NvrMediaRow{"NvrVideoRtspFlowing", NvrMedia::Rtsp},
                                           NvrMediaRow{"NvrAudioInRtspFlowing", NvrMedia::RtspAudio}),
                         [](const ::testing::TestParamInfo<NvrMediaRow>& info) {
                             return std::string(info.param.name);
                         });

// The brand's detectors (the tracker and the pose detector): Start, an empty ApplySettings, Stop and Destroy at once,
// the camera's analytics document answered at once (quiet) or held 4 s (busy: the start's read, the batch's and the
// stop's wait behind it). Once every read and write the camera got has ended, the device and the hub end; nothing
// may have reached a freed handler meanwhile, and each batch was answered once, by Destroy at the latest.
struct NorvaneDetectorRow {
    const char* name;
    const char* detector;
    int trickleBlanks;
};

void PrintTo(const NorvaneDetectorRow& row, std::ostream* out) {
    *out << row.name;
}

std::size_t linesOf(const OrlanTest::TempFolder& folder, const char* file) {
    const std::string text = folder.read(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The host's settings offer the target lists the brand's detectors build their events from.
class TargetHubSettings : public OrlanTest::HubSettings {
public:
    using HubSettings::HubSettings;
    const void* QueryConstContract(const char* name) const override {
        if (QRN8::isContractKey<QRN8::PLUGIN::IServiceProvider>(name))
            return static_cast<const QRN8::PLUGIN::IServiceProvider*>(&targets_);
        return HubSettings::QueryConstContract(name);
    }

private:
    AnalyticsTest::FakeTargetFactory targets_;
};

class NorvaneDetectorChannelStop : public ::testing::TestWithParam<NorvaneDetectorRow> {};

TEST_P(NorvaneDetectorChannelStop, StopAndDestroyReturnAtOnceReachNoFreedHandlerAndAnswerEveryBatchOnce) {
    const NorvaneDetectorRow& row = GetParam();
    OrlanTest::RegistryTree registry;
    DiscoveryTest::DiscoveryLab lab(1);
    const DiscoveryTest::DeviceNetwork& network = lab.network(0);
    std::unique_ptr<OnvifFake::FakeDevice> fake;
    std::unique_ptr<OrlanTest::LighttpdPeer> cgi;
    network.ns->run([&] {
        fake = std::make_unique<OnvifFake::FakeDevice>(
            OnvifFake::World::fromJsonText(NorvaneTest::brandWorld("rtsp://" + network.deviceAddress + ":9/none")),
            network.deviceAddress);
        cgi = std::make_unique<OrlanTest::LighttpdPeer>(std::vector<OrlanTest::HttpUser>{{"admin", "secret"}}, true,
                                                        NorvaneTest::AIAPP_CONFIG, network.deviceAddress, 443);
    });
    cgi->addDocument("cgi-bin/aiapp", NorvaneTest::aiappScript(cgi->folder().path(), row.trickleBlanks));
    cgi->folder().write("config.json", R"({"version": 1})");
    cgi->folder().write("aiapp.log", "");
    cgi->folder().write("aiapp.ended", "");
    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    TargetHubSettings settings(&log, TestPaths::driverFolder());
    Measures m;
    lab.host().run([&] {
        withHubDevice(
            library, settings, {"Orlan.Norvane", "Norvane", "generic", ""},
            network.deviceAddress + ":" + std::to_string(fake->port()) + ":admin:secret",
            [&](QRN8::GDRV::IDevice* device) {
                for (int cycle = 0; cycle < CYCLES; ++cycle) {
                    SCOPED_TRACE(cycle);
                    const std::size_t before = linesOf(cgi->folder(), "aiapp.log");
                    const bool held = startedCycle<AnalyticsTest::AnalyticsHandler>(
                        m,
                        [&](AnalyticsTest::AnalyticsHandler* h) {
                            return device->CreateVideoAnalytics(h, 0, row.detector);
                        },
                        [&](QRN8::GDRV::IVideoAnalytics& channel) {
                            channel.Start();
                            adjusterOf(&channel)->ApplySettings(m.batch());
                            // The first cycle's read is held; later ones wait behind it in the driver.
                            return cycle > 0 || row.trickleBlanks == 0 ||
                                   OrlanTest::waitUntil([&] { return linesOf(cgi->folder(), "aiapp.log") > before; },
                                                        20s);
                        });
                    ASSERT_TRUE(held) << "no channel, or its configuration read never came; errors: "
                                      << ::testing::PrintToString(log.texts(QRN8::LOG_LEVEL_ERROR));
                }
                expectPrompt(row.name, m);
                // The camera's held answers have all gone out: the completions they end run before the device goes.
                EXPECT_TRUE(OrlanTest::waitUntil(
                    [&] { return linesOf(cgi->folder(), "aiapp.ended") == linesOf(cgi->folder(), "aiapp.log"); }, 60s))
                    << cgi->folder().read("aiapp.log");
                device->Disconnect();
                device->Destroy();
            });
    });
    expectAnsweredOnce(m);
    EXPECT_EQ(log.count(" Incorrect remove detection"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shipped, NorvaneDetectorChannelStop,
                         ::testing::Values(NorvaneDetectorRow{"NorvaneTracker", "EmbeddedTracker", 0},
                                           NorvaneDetectorRow{"NorvaneTrackerHeld", "EmbeddedTracker", 20},
                                           NorvaneDetectorRow{"NorvanePose", "HumanBoneDetector", 0},
                                           NorvaneDetectorRow{"NorvanePoseHeld", "HumanBoneDetector", 20}),
                         [](const ::testing::TestParamInfo<NorvaneDetectorRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
