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
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsHandler.h"
#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "EndingHandler.h"
#include "ErrorCodes.h"
#include "FakeHost.h"
#include "HikvisionNvrCopy.h"
#include "HttpPeers.h"
#include "PeerConnections.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestPaths.h"
#include "ThreadState.h"
#include "UnansweredPort.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "hikvisionnvr/tests/NvrWorld.h"
#include "norvane/tests/CameraPeers.h"
#include "onvif/tests/TlsFront.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "onvif/tests/fakedevice/tests/Certificate.h"

#define ORLAN_GST_RTSP_SERVER TestPaths::rtspServer()
#include "RtspPeers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int CYCLES = 50;
// A row of a live channel ended as a host ends it.
constexpr int LIVE_CYCLES = 20;
const char* const ONVIF = "Orlan.OnvifWrapper";
constexpr long LIMIT_MS = 1000;
// Each count of connections walks the kernel's whole connection table: a wait on one looks every 10 ms.
constexpr std::chrono::milliseconds COUNT_PERIOD{10};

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

using OrlanTest::EndBy;
using OrlanTest::Report;

// The name every block gives a row ended from inside a report: "StopFromStarted", "DestroyFromFrame", ...
std::string endName(Report at, EndBy by) {
    return std::string(by == EndBy::Stop ? "Stop" : "Destroy") + "From" + OrlanTest::nameOf(at);
}

// Two host threads on one channel: `here` on this thread while a second thread, released with it, calls `there`
// (it wakes a few microseconds into this one's call); true when the second call returned within `bound`.
bool meetOnTwoThreads(const std::function<void()>& here, const std::function<void()>& there,
                      std::chrono::milliseconds bound = 20s) {
    std::promise<void> go;
    std::shared_future<void> begun = go.get_future().share();
    auto other = std::async(std::launch::async, [&] {
        begun.wait();
        there();
    });
    go.set_value();
    here();
    return other.wait_for(bound) == std::future_status::ready;
}

// The host's Stop whose Stopped ends the channel, on one core from a thread in the idle class: the stop it posts, that
// Stopped and the handler's end all run before it goes on, so it returns after its channel may be gone, and must
// touch nothing of it by then.
template <class Stop> void timeStopLosingEveryRace(Measures& m, Stop stop) {
    OrlanTest::callLosingEveryRace([&] { m.timeStop(stop); });
}

// The rows, and each (or each that keep takes) again with the device's calls over https, named so.
template <class Row>
std::vector<Row> withHttpsSiblings(
    std::vector<Row> rows,
    const std::function<bool(const typename std::vector<Row>::value_type&)>& keep = [](const Row&) { return true; }) {
    const std::size_t http = rows.size();
    for (std::size_t n = 0; n < http; ++n)
        if (keep(rows[n])) {
            Row sibling = rows[n];
            sibling.name += "OverHttps";
            sibling.tls = true;
            rows.push_back(std::move(sibling));
        }
    return rows;
}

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

// After a row's cycles beside a running video channel (null when the row has none): the channel and the device end.
void endBesideVideo(QRN8::GDRV::IVideoSource* video, QRN8::GDRV::IDevice* device) {
    if (video)
        video->Destroy();
    device->Disconnect();
    device->Destroy();
}

// A row's test name is its name.
struct RowName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};
const RowName rowName;

// Runs a row's cycles, each given its number (one that returns false fails the row with what `why` gives), each
// judged by `judged` once it has returned (at the camera, say), then judges their Stop and Destroy prompt. The row's
// batches are judged answered once by the caller, once the row's device and hub have ended, so whatever a session or
// a held call still delivers after its channel's Destroy has run. A call that waits out its time-out once waits in
// every cycle, and a session left open stays open in every cycle: the first slow or failed cycle ends the run.
void runCycles(const std::string& name, Measures& m, int cycles, const std::function<bool(int)>& cycle,
               const std::function<std::string()>& why, const std::function<void()>& judged = {}) {
    for (int n = 0; n < cycles; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(cycle(n)) << why();
        if (judged)
            judged();
        if (m.stop >= LIMIT_MS || m.destroy >= LIMIT_MS || ::testing::Test::HasFailure())
            break;
    }
    expectPrompt(name.c_str(), m);
}

// The same on a rig that ends its device and hub, the batches judged after that.
template <class Rig>
void runCycles(const std::string& name, Rig& rig, const std::function<bool(Measures&)>& cycle,
               const std::function<std::string()>& why) {
    Measures m;
    runCycles(
        name, m, CYCLES, [&](int) { return cycle(m); }, why);
    rig.end();
    expectAnsweredOnce(m);
}

// The camera's key and certificate for https, made once.
const OnvifFakeTest::Certificate& cameraCertificate() {
    static const OnvifFakeTest::Certificate certificate;
    return certificate;
}

// The fake device's world, served over https when tls.
OnvifFake::World servedWorld(const std::string& json, bool tls) {
    OnvifFake::World world = OnvifFake::World::fromJsonText(json);
    if (tls)
        world.tlsKeyFile = cameraCertificate().pem;
    return world;
}

// The hub in the test's namespace, the device of the row connected to its fake (over https when tls).
struct OnvifRig {
    explicit OnvifRig(const std::string& inject, const std::string& streamUri = NOWHERE, const std::string& extra = "",
                      bool tls = false)
        : tls(tls), fake(servedWorld(onvifWorld(inject, streamUri, extra), tls)),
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
    std::string connection() const {
        return (tls ? "https://127.0.0.1:" : "127.0.0.1:") + std::to_string(fake.port()) + ":admin:secret";
    }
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

    const bool tls;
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

INSTANTIATE_TEST_SUITE_P(Shipped, ChannelStop, ::testing::ValuesIn(onvifRows()), rowName);

// A Disconnect while the device trickles GetServices, then the device's Destroy: both at once, fifty times.
TEST(ChannelStop, DisconnectDuringATrickleAndDestroyReturnAtOnce) {
    OnvifRig rig(trickled("GetServices"));
    ASSERT_TRUE(rig.library.loaded()) << rig.library.error;
    ASSERT_TRUE(rig.library.initialize(&rig.settings));
    rig.initialized = true;
    OrlanTest::DriverRow row(ONVIF, "ONVIF", "generic");
    rig.library.get()->EnumerateDeviceInfo(&row, true);
    Measures m;
    // Disconnect takes Stop's place.
    runCycles(
        "Disconnect", m, CYCLES,
        [&](int) {
            auto handler = std::make_unique<DriverTest::DeviceHandler>();
            QRN8::GDRV::IDevice* device =
                rig.library.get()->CreateDevice(handler.get(), "ONVIF", "generic", "", ONVIF, row.version);
            if (!device)
                return false;
            const std::size_t before = asked(rig.fake, "GetServices");
            device->Connect(rig.connection().c_str());
            const bool held = rig.held("GetServices", before);
            m.timeStop([&] { device->Disconnect(); });
            m.timeDestroy([&] { device->Destroy(); });
            return held;
        },
        [] { return "no device"; });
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

// The server's environment for what it serves; a clip is made in media.
std::vector<std::string> servedEnvironment(Served served, OrlanTest::TempFolder& media) {
    if (served == Served::Metadata)
        return {"GST_RTSP_METADATA=" + std::string(TestPaths::metadataFixtures()) + "/analytics.xml",
                "GST_RTSP_METADATA_PERIOD=50"};
    const std::string clip = media.file("served.mov");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 10;
    recipe.toneRate = 8000;
    recipe.audio = {"-ac", "1", "-c:a", "pcm_mulaw", "-ar", "8000"};
    OrlanTest::makeClip(clip, recipe);
    return {"GST_RTSP_FILE=" + clip, "GST_RTSP_AUDIO=pcmu"};
}

class FlowingChannelStop : public ::testing::TestWithParam<FlowingRow> {};

TEST_P(FlowingChannelStop, StopAndDestroyReturnAtOnceAndReachNoFreedHandler) {
    const FlowingRow& row = GetParam();
    OrlanTest::TempFolder media("channel-stop-flowing");
    GstServer camera(std::string(), std::string(), false, nullptr, 0, servedEnvironment(row.served, media));
    OnvifRig rig("", camera.url(), row.served == Served::Metadata ? METADATA_CONFIGURATIONS : "");
    ASSERT_TRUE(rig.connect({}, row.driver, row.brand)) << rig.library.error;
    runCycles(
        row.name, rig, [&](Measures& m) { return row.cycle(rig, m, row.ending); },
        [&] { return "no channel, or nothing reached its handler; the server printed:\n" + camera.output(); });
}

INSTANTIATE_TEST_SUITE_P(Shipped, FlowingChannelStop, ::testing::ValuesIn(flowingRows()), rowName);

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

// ---- ONVIF live channels (video of both streams, audio in) ended as a host ends them: by their owner chain, from
// inside their own reports, and from two host threads, each in its busy moment (frames flowing from gst-rtsp-server;
// a SignalLost comes from a camera whose RTSP port refuses). Each cycle is judged once the channel's session has
// ended at the camera: no connection of this namespace to the camera is left open.

// How a live row ends its channel: through the owner chain, from inside a report, or beside a second host thread.
enum class LiveEnd {
    OwnerChainStopAndDestroy,
    OwnerChainDestroyAlone,
    StopFromStarted,
    DestroyFromStarted,
    StopFromStopped,
    DestroyFromStopped,
    StopFromSignalLost,
    DestroyFromSignalLost,
    StopFromFrame,
    DestroyFromFrame,
    StopWhileStarting,
    StopWhileApplyingSettings,
};

// The report each end's handler acts in and what it calls there (Report::None: the owner chain and the rows of two
// host threads, named here), in the order of LiveEnd.
struct LiveEndOf {
    Report at;
    EndBy by;
    const char* name;
};
const LiveEndOf LIVE_ENDS[] = {
    {Report::None, EndBy::Stop, "OwnerChainStopAndDestroy"},
    {Report::None, EndBy::Stop, "OwnerChainDestroyAlone"},
    {Report::Started, EndBy::Stop, nullptr},
    {Report::Started, EndBy::Destroy, nullptr},
    {Report::Stopped, EndBy::Stop, nullptr},
    {Report::Stopped, EndBy::Destroy, nullptr},
    {Report::SignalLost, EndBy::Stop, nullptr},
    {Report::SignalLost, EndBy::Destroy, nullptr},
    {Report::Frame, EndBy::Stop, nullptr},
    {Report::Frame, EndBy::Destroy, nullptr},
    {Report::None, EndBy::Stop, "StopWhileStarting"},
    {Report::None, EndBy::Stop, "StopWhileApplyingSettings"},
};
std::string nameOf(const LiveEndOf& end) {
    return end.name ? std::string(end.name) : endName(end.at, end.by);
}

struct LiveRow {
    std::string name;
    LiveEnd end;
    // One cycle on the rig (a fresh one for the owner chain); false when no channel was made or the awaited
    // report never came.
    std::function<bool(OnvifRig&, Measures&, LiveEnd)> cycle;
    // The device's calls over https.
    bool tls = false;
};

void PrintTo(const LiveRow& row, std::ostream* out) {
    *out << row.name;
}

const LiveEndOf& insideOf(LiveEnd end) {
    return LIVE_ENDS[static_cast<int>(end)];
}

// The channel's Stop on one host thread while another makes the second call: both return.
template <class Channel>
void stopBesideASecondThread(Measures& m, Channel& channel, const std::function<void()>& second) {
    EXPECT_TRUE(meetOnTwoThreads([&] { m.timeStop([&] { channel.Stop(); }); }, second))
        << "the second thread's call never returned";
}

// One cycle of a live channel of kind Channel with a handler on Base, ended as the row says; the handler is freed
// as soon as its channel is gone.
template <class Base, class Channel, class Create>
bool liveCycle(OnvifRig& rig, Measures& m, LiveEnd end, Create create) {
    auto handler = std::make_unique<OrlanTest::EndingHandler<Base>>();
    Channel* channel = create(rig, handler.get());
    if (!channel)
        return false;
    const LiveEndOf& inside = insideOf(end);
    handler->arm(inside.at, inside.by, channel);
    const auto outcome = handler->outcome;
    std::future<void> done = handler->ended();
    channel->Start();
    bool came = true;
    if (inside.at == Report::Started || inside.at == Report::SignalLost || inside.at == Report::Frame) {
        came = done.wait_for(20s) == std::future_status::ready;
        // The channel's own thread refuses a Stop; Started runs on the host's thread, where Stop stops.
        if (came && inside.by == EndBy::Stop) {
            EXPECT_EQ(outcome->refused.load(), inside.at != Report::Started);
        }
    } else {
        came = framesArrived(*handler);
        if (end == LiveEnd::StopWhileStarting || end == LiveEnd::StopWhileApplyingSettings) {
            QRN8::IAsyncActionHandler* batch = end == LiveEnd::StopWhileApplyingSettings ? m.batch() : nullptr;
            stopBesideASecondThread(m, *channel, [&] {
                if (batch)
                    adjusterOf(channel)->ApplySettings(batch);
                else
                    channel->Start();
            });
        } else if (inside.at == Report::Stopped) {
            adjusterOf(channel)->ApplySettings(m.batch());
            timeStopLosingEveryRace(m, [&] { channel->Stop(); });
        } else if (end != LiveEnd::OwnerChainDestroyAlone) {
            adjusterOf(channel)->ApplySettings(m.batch());
            m.timeStop([&] { channel->Stop(); });
        } else {
            adjusterOf(channel)->ApplySettings(m.batch());
        }
        if (inside.at == Report::Stopped)
            came = came && done.wait_for(20s) == std::future_status::ready;
    }
    if (!outcome->destroyed) {
        if (end != LiveEnd::OwnerChainDestroyAlone && inside.at != Report::None)
            m.timeStop([&] { channel->Stop(); });
        m.timeDestroy([&] { channel->Destroy(); });
    }
    handler.reset();
    return came;
}

// No connection of this namespace to the camera's port is left open, soon after the cycle.
void expectSessionEnded(unsigned short cameraPort) {
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnectionsTo(cameraPort) == 0; }, 10s, COUNT_PERIOD))
        << OrlanTest::openConnectionsTo(cameraPort) << " connections to the camera left open";
}

std::vector<LiveRow> liveRows() {
    const auto video = [](unsigned stream) {
        return [stream](OnvifRig& rig, Measures& m, LiveEnd end) {
            return liveCycle<DriverTest::VideoFrameHandler, QRN8::GDRV::IVideoSource>(
                rig, m, end,
                [stream](OnvifRig& r, auto* h) { return r.device->CreateVideoSource(h, 0, stream, &r.frames); });
        };
    };
    const std::vector<std::pair<std::string, std::function<bool(OnvifRig&, Measures&, LiveEnd)>>> kinds = {
        {"OnvifVideo", video(0)},
        {"OnvifVideoSecondStream", video(1)},
        {"OnvifAudioIn",
         [](OnvifRig& rig, Measures& m, LiveEnd end) {
             return liveCycle<CountingAudioHandler, QRN8::GDRV::IAudioSource>(
                 rig, m, end, [](OnvifRig& r, auto* h) { return r.device->CreateAudioSource(h, 0, &r.frames); });
         }},
    };
    std::vector<LiveRow> rows;
    for (const auto& kind : kinds)
        for (int end = 0; end <= static_cast<int>(LiveEnd::StopWhileApplyingSettings); ++end)
            rows.push_back({kind.first + nameOf(LIVE_ENDS[end]), static_cast<LiveEnd>(end), kind.second});
    // The second stream's session takes the first's road over https, with another profile.
    return withHttpsSiblings(rows, [](const LiveRow& row) { return row.name.rfind("OnvifVideoSecondStream", 0) != 0; });
}

class OnvifLiveChannelStop : public ::testing::TestWithParam<LiveRow> {};

TEST_P(OnvifLiveChannelStop, EndedAsAHostEndsItNothingHangsOrStaysConnected) {
    const LiveRow& row = GetParam();
    OrlanTest::TempFolder media("live-channel-stop");
    const std::string clip = media.file("served.mov");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 10;
    recipe.toneRate = 8000;
    recipe.audio = {"-ac", "1", "-c:a", "pcm_mulaw", "-ar", "8000"};
    OrlanTest::makeClip(clip, recipe);
    GstServer camera(std::string(), std::string(), false, nullptr, 0, {"GST_RTSP_FILE=" + clip, "GST_RTSP_AUDIO=pcmu"});
    // A SignalLost comes from a stream URI whose port refuses: every session attempt fails at its connect.
    const bool lost = insideOf(row.end).at == Report::SignalLost;
    const std::string streamUri =
        lost ? "rtsp://127.0.0.1:" + std::to_string(OrlanTest::freeLoopbackPort()) + "/none" : camera.url();
    const auto why = [&] { return "no channel, or its report never came; the server printed:\n" + camera.output(); };
    const auto judged = [&] { expectSessionEnded(camera.port()); };
    Measures m;
    const bool ownerChain = row.end == LiveEnd::OwnerChainStopAndDestroy || row.end == LiveEnd::OwnerChainDestroyAlone;
    if (ownerChain) {
        // A new device and hub for every cycle, each ended at once behind the channel.
        runCycles(
            row.name, m, LIVE_CYCLES,
            [&](int) {
                OnvifRig rig("", streamUri, "", row.tls);
                if (!rig.connect()) {
                    ADD_FAILURE() << "no device: " << rig.library.error;
                    return false;
                }
                const bool ended = row.cycle(rig, m, row.end);
                m.timeDestroy([&] {
                    rig.device->Disconnect();
                    rig.end();
                });
                return ended;
            },
            why, judged);
        expectAnsweredOnce(m);
        return;
    }
    OnvifRig rig("", streamUri, "", row.tls);
    ASSERT_TRUE(rig.connect()) << rig.library.error;
    runCycles(
        row.name, m, LIVE_CYCLES, [&](int) { return row.cycle(rig, m, row.end); }, why, judged);
    rig.end();
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, OnvifLiveChannelStop, ::testing::ValuesIn(liveRows()), rowName);

// The I/O channel on the device's event source: Stop while the source's worker holds the source's own call (the pull
// point's creation, the metadata track's configurations) sends the unsubscription and Stopped at once; Stop and Destroy
// from inside Started (on the source's worker) and Stopped, and Stop beside a second host thread's Start, hang nothing
// and reach no freed handler.
struct IoRow {
    std::string name;
    std::string inject;
    int eventSource;
    // The call the source holds, awaited before the Stop; empty for none.
    const char* held;
    LiveEnd end;
    std::string extra = "";
    // The device's calls, the source's held one too, over https.
    bool tls = false;
};

void PrintTo(const IoRow& row, std::ostream* out) {
    *out << row.name;
}

class OnvifIoChannelStop : public ::testing::TestWithParam<IoRow> {};

TEST_P(OnvifIoChannelStop, StoppedComesAtOnceAndNothingHangs) {
    const IoRow& row = GetParam();
    OnvifRig rig(row.inject, NOWHERE, row.extra, row.tls);
    ASSERT_TRUE(rig.connect({{"eventSource", row.eventSource}})) << rig.library.error;
    Measures m;
    long stoppedAfter = 0;
    // The call held, Started, Stopped or the handler's report that never came.
    std::string missing;
    const auto cycle = [&](int) {
        auto handler = std::make_unique<OrlanTest::EndingHandler<DriverTest::IODeviceHandler>>();
        QRN8::GDRV::IIODevice* channel = rig.device->CreateIODevice(handler.get(), 0);
        if (!channel)
            return false;
        const Report inside = insideOf(row.end).at;
        handler->arm(inside, insideOf(row.end).by, channel);
        const auto outcome = handler->outcome;
        std::future<void> done = handler->ended();
        const std::size_t before = *row.held ? asked(rig.fake, row.held) : 0;
        channel->Start();
        if (*row.held ? !rig.held(row.held, before)
                      : inside != Report::Started && !handler->waitFor("Started", 1, 20s)) {
            missing = *row.held ? row.held : "Started";
            return false;
        }
        if (row.end == LiveEnd::StopWhileStarting) {
            stopBesideASecondThread(m, *channel, [&] { channel->Start(); });
        } else if (inside != Report::Started) {
            const auto begun = Clock::now();
            if (inside == Report::Stopped)
                timeStopLosingEveryRace(m, [&] { channel->Stop(); });
            else
                m.timeStop([&] { channel->Stop(); });
            // The unsubscription waits for no call the source holds: Stopped follows at once.
            if (!handler->waitFor("Stopped", 1, 20s)) {
                missing = "Stopped";
                return false;
            }
            stoppedAfter = std::max(stoppedAfter, since(begun));
        }
        if (inside != Report::None && done.wait_for(20s) != std::future_status::ready) {
            missing = "the handler's report";
            return false;
        }
        if (!outcome->destroyed) {
            m.timeStop([&] { channel->Stop(); });
            m.timeDestroy([&] { channel->Destroy(); });
        }
        return true;
    };
    runCycles(row.name, m, LIVE_CYCLES, cycle,
              [&] { return missing.empty() ? "no channel" : missing + " never came"; });
    std::cout << row.name << ": Stopped at most " << stoppedAfter << " ms after Stop\n";
    EXPECT_LT(stoppedAfter, LIMIT_MS);
    rig.end();
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, OnvifIoChannelStop,
                         ::testing::ValuesIn(withHttpsSiblings<IoRow>(
                             {IoRow{"PullPointCreationHeld", trickled("CreatePullPointSubscription"), 1,
                                    "CreatePullPointSubscription", LiveEnd::OwnerChainStopAndDestroy},
                              IoRow{"MetadataConfigurationsHeld", trickled("media2/GetMetadataConfigurations"), 0,
                                    "media2/GetMetadataConfigurations", LiveEnd::OwnerChainStopAndDestroy,
                                    METADATA_CONFIGURATIONS},
                              IoRow{"StopFromStarted", "", 1, "", LiveEnd::StopFromStarted},
                              IoRow{"DestroyFromStarted", "", 1, "", LiveEnd::DestroyFromStarted},
                              IoRow{"StopFromStopped", "", 1, "", LiveEnd::StopFromStopped},
                              IoRow{"DestroyFromStopped", "", 1, "", LiveEnd::DestroyFromStopped},
                              IoRow{"StopWhileStarting", "", 1, "", LiveEnd::StopWhileStarting}})),
                         rowName);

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
    std::string name;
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

// A channel ended by its handler from inside its Started, or inside the Stopped of the host's Stop (which loses every
// race); the handler is freed as soon as its channel is gone. False when no channel was made or the end never came.
template <class Handler, class Create> bool insideCycle(Measures& m, Report at, EndBy by, Create create) {
    auto handler = std::make_unique<OrlanTest::EndingHandler<Handler>>();
    auto* channel = create(handler.get());
    if (!channel)
        return false;
    handler->arm(at, by, channel);
    const auto outcome = handler->outcome;
    std::future<void> ended = handler->ended();
    channel->Start();
    if (at == Report::Stopped) {
        if (!handler->waitFor("Started", 1, 20s))
            return false;
        timeStopLosingEveryRace(m, [&] { channel->Stop(); });
    }
    if (ended.wait_for(20s) != std::future_status::ready)
        return false;
    if (!outcome->destroyed) {
        m.timeStop([&] { channel->Stop(); });
        m.timeDestroy([&] { channel->Destroy(); });
    }
    handler.reset();
    return true;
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
    // The same channel ended by its handler from inside a report.
    const auto insideDetector = [](const char* id, Report at, EndBy by) {
        return [id, at, by](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim&, Measures& m,
                            OrlanTest::RecordingFrameFactory&) {
            return insideCycle<AnalyticsTest::AnalyticsHandler>(
                m, at, by, [&](AnalyticsTest::AnalyticsHandler* h) { return device.CreateVideoAnalytics(h, 0, id); });
        };
    };
    const auto insideRelays = [](Report at, EndBy by) {
        return [at, by](QRN8::GDRV::IDevice& device, DynacolorTest::DynacolorSim&, Measures& m,
                        OrlanTest::RecordingFrameFactory&) {
            return insideCycle<DriverTest::IODeviceHandler>(
                m, at, by, [&](DriverTest::IODeviceHandler* h) { return device.CreateIODevice(h, 0); });
        };
    };
    std::vector<DynacolorRow> inside;
    for (Report at : {Report::Started, Report::Stopped})
        for (EndBy by : {EndBy::Stop, EndBy::Destroy}) {
            for (const auto& [kind, id] :
                 {std::make_pair("DynacolorAudioDetector", "audioDetection"),
                  std::make_pair("DynacolorTamper", "tamper"), std::make_pair("DynacolorMotion", "motion")})
                inside.push_back({kind + endName(at, by), insideDetector(id, at, by)});
            inside.push_back({"DynacolorRelays" + endName(at, by), insideRelays(at, by)});
        }
    std::vector<DynacolorRow> rows = {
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
    rows.insert(rows.end(), inside.begin(), inside.end());
    return rows;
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
                          runCycles(
                              row.name, m, CYCLES, [&](int) { return row.cycle(*device, camera, m, frames); },
                              [] { return "no channel, its held request never came or its frames never flowed"; });
                          endBesideVideo(video, device);
                      });
    });
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DynacolorChannelStop, ::testing::ValuesIn(dynacolorRows()), rowName);

// ---- Dynacolor live channels ended by their owners, from inside their reports, and from two host threads

// The Dynacolor camera's connections still open at its RTSP server.
std::size_t rtspConnections(const DynacolorTest::DynacolorSim& camera) {
    return OrlanTest::openConnections(camera.rtspPid(), 8554);
}

// Soon after a cycle the camera's RTSP server holds this many connections.
void expectConnectionsAtCamera(const DynacolorTest::DynacolorSim& camera, std::size_t kept) {
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return rtspConnections(camera) == kept; }, 20s, COUNT_PERIOD))
        << rtspConnections(camera) << " RTSP connections at the camera, not " << kept;
}

// The simulator with its streams (the clip with AAC audio on every path, or no RTSP server at all), the hub library
// and its settings in the lab's host namespace.
struct DynacolorLab {
    explicit DynacolorLab(bool streams)
        : camera(*lab.network(0).ns, lab.network(0).deviceAddress), library(TestPaths::deviceHubLibrary()),
          settings(&log, TestPaths::driverFolder()) {
        camera.startCamera(HELD_DYNACOLOR, {{"admin", "secret"}});
        if (streams) {
            const std::string clip = media.file("served.mp4");
            OrlanTest::ClipRecipe recipe;
            recipe.toneRate = 16000;
            recipe.audio = {"-c:a", "aac", "-ac", "1", "-b:a", "32k"};
            OrlanTest::makeClip(clip, recipe);
            camera.startRtsp(8554, "/h264,/jpeg,/h264_2", clip, "aac");
        }
    }
    // Runs body with a connected device in the host namespace; the hub is finalized after it, the body ends the
    // device.
    void withDevice(const std::function<void(QRN8::GDRV::IDevice*)>& body) {
        lab.host().run([&] {
            withHubDevice(library, settings, {"Orlan.Dynacolor", "Dynacolor", "W2S1-6(W6)", "V1"},
                          lab.network(0).deviceAddress + ":80:admin:secret", body);
        });
    }
    OrlanTest::RegistryTree registry;
    DiscoveryTest::DiscoveryLab lab{1};
    DynacolorTest::DynacolorSim camera;
    OrlanTest::DeviceHubLibrary library;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings;
    OrlanTest::TempFolder media{"channel-stop-media"};
    OrlanTest::RecordingFrameFactory frames;
};

// The live channel kinds: video of stream 0 or 1, or the audio input beside a running video of stream 0.
enum class LiveKind { Video0, Video1, AudioIn };

const char* kindName(LiveKind kind) {
    return kind == LiveKind::Video0 ? "Video" : kind == LiveKind::Video1 ? "VideoSecondStream" : "AudioIn";
}

struct DynacolorLiveRow {
    std::string name;
    LiveKind kind;
    // "chain": the owner chain, a new device and hub each cycle; "inside": a handler's own Stop or Destroy from the
    // report `at`, named in `from`; "threads": Stop on one thread while another calls `from` (Start or
    // ApplySettings); "batch": a batch in flight at the end.
    std::string what;
    std::string from;
    // Destroy (alone, or from inside) rather than Stop.
    bool destroy = false;
    // Owner chain: an audio input of the same source beside the video, ended with it.
    bool withAudio = false;
    Report at = Report::None;
};

void PrintTo(const DynacolorLiveRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<DynacolorLiveRow> dynacolorLiveRows() {
    std::vector<DynacolorLiveRow> rows;
    for (LiveKind kind : {LiveKind::Video0, LiveKind::Video1, LiveKind::AudioIn}) {
        const std::string k = kindName(kind);
        for (bool destroy : {false, true})
            for (bool audio : {false, true}) {
                if (audio && kind == LiveKind::AudioIn)
                    continue;
                rows.push_back(
                    {k + (audio ? "WithAudio" : "") + (destroy ? "DestroyAloneThenDevice" : "StopDestroyThenDevice"),
                     kind, "chain", "", destroy, audio});
            }
        for (Report at : {Report::Started, Report::Stopped, Report::SignalLost, Report::Frame})
            for (EndBy by : {EndBy::Stop, EndBy::Destroy})
                rows.push_back(
                    {k + endName(at, by), kind, "inside", OrlanTest::nameOf(at), by == EndBy::Destroy, false, at});
        for (const char* other : {"Start", "ApplySettings"})
            rows.push_back({k + "StopWhileAnotherThreadCalls" + other, kind, "threads", other});
        for (bool destroy : {false, true})
            rows.push_back(
                {k + (destroy ? "BatchInFlightAtDestroy" : "BatchInFlightAtStop"), kind, "batch", "", destroy});
    }
    return rows;
}

// The row's channel on the device, with its handler; the audio input's video of stream 0 runs beside it (made by the
// caller). Null when none was made.
template <class Handler>
auto* liveChannel(QRN8::GDRV::IDevice& device, LiveKind kind, Handler* handler,
                  QRN8::MFF::IMultimediaFrameFactory* frames) {
    if constexpr (std::is_base_of<QRN8::GDRV::IVideoSourceHandler, Handler>::value)
        return device.CreateVideoSource(handler, 0, kind == LiveKind::Video1 ? 1 : 0, frames);
    else
        return device.CreateAudioSource(handler, 0, frames);
}

class DynacolorLiveChannelStop : public ::testing::TestWithParam<DynacolorLiveRow> {
protected:
    // One cycle of the row on a connected device; false when a channel was not made or nothing came.
    template <class Handler>
    bool cycle(const DynacolorLiveRow& row, QRN8::GDRV::IDevice& device, Measures& m, DynacolorLab& rig) {
        if (row.what == "inside") {
            auto handler = std::make_unique<OrlanTest::EndingHandler<Handler>>();
            auto* channel = liveChannel(device, row.kind, handler.get(), &rig.frames);
            if (!channel)
                return false;
            handler->arm(row.at, row.destroy ? EndBy::Destroy : EndBy::Stop, channel);
            std::future<void> ended = handler->ended();
            channel->Start();
            if (row.at == Report::Stopped) {
                if (!handler->waitFor("Frame", 1, 20s))
                    return false;
                timeStopLosingEveryRace(m, [&] { channel->Stop(); });
            }
            if (ended.wait_for(20s) != std::future_status::ready)
                return false;
            // The Dynacolor channels take a Stop on their own thread.
            EXPECT_FALSE(handler->refused());
            if (!row.destroy)
                m.timeDestroy([&] { channel->Destroy(); });
            return true;
        }
        if (row.what == "threads") {
            auto handler = std::make_unique<Handler>();
            auto* channel = liveChannel(device, row.kind, handler.get(), &rig.frames);
            if (!channel)
                return false;
            if (row.from == "ApplySettings") {
                channel->Start();
                if (!handler->waitFor("Frame", 1, 20s))
                    return false;
            }
            QRN8::IAsyncActionHandler* batch = row.from == "ApplySettings" ? m.batch() : nullptr;
            const bool returned = meetOnTwoThreads([&] { m.timeStop([&] { channel->Stop(); }); },
                                                   [&] {
                                                       if (batch)
                                                           adjusterOf(channel)->ApplySettings(batch);
                                                       else
                                                           channel->Start();
                                                   },
                                                   std::chrono::milliseconds(LIMIT_MS * 5));
            if (!returned)
                return false;
            m.timeDestroy([&] { channel->Destroy(); });
            return true;
        }
        return flowingCycle<Handler>(
            m, [&](Handler* h) { return liveChannel(device, row.kind, h, &rig.frames); },
            row.destroy ? Ending::DestroyAlone : Ending::StopAndDestroy, true);
    }
};

// Each cycle ends its channel as the row says and is judged once the channel's own work has ended: the session it
// used (the video's own, or for the audio input its video's) closed at the camera, or the one its video keeps left
// alone. The owner chain makes a device and a hub for every cycle and ends them at once after the channel.
TEST_P(DynacolorLiveChannelStop, EndsPromptlyLeavesNoSessionAndReachesNoFreedHandler) {
    const DynacolorLiveRow& row = GetParam();
    const bool audio = row.kind == LiveKind::AudioIn;
    DynacolorLab rig(row.from != "SignalLost");
    Measures m;
    if (row.what == "chain") {
        const auto end = [&](auto* channel) {
            if (!row.destroy)
                m.timeStop([&] { channel->Stop(); });
            m.timeDestroy([&] { channel->Destroy(); });
        };
        long longestDeviceEnd = 0;
        const auto cycle = [&](int) {
            long deviceEnd = 0;
            rig.withDevice([&](QRN8::GDRV::IDevice* device) {
                auto videoHandler = std::make_unique<DriverTest::VideoFrameHandler>();
                auto audioHandler = std::make_unique<CountingAudioHandler>();
                QRN8::GDRV::IVideoSource* video =
                    device->CreateVideoSource(videoHandler.get(), 0, row.kind == LiveKind::Video1 ? 1 : 0, &rig.frames);
                ASSERT_TRUE(video);
                video->Start();
                ASSERT_TRUE(videoHandler->waitFor("Frame", 1, 20s));
                QRN8::GDRV::IAudioSource* input = nullptr;
                if (audio || row.withAudio) {
                    input = device->CreateAudioSource(audioHandler.get(), 0, &rig.frames);
                    ASSERT_TRUE(input);
                    input->Start();
                    ASSERT_TRUE(audioHandler->waitFor("Frame", 1, 20s));
                }
                // The row's channel first, then the one beside it, each handler freed at once.
                if (audio) {
                    end(input);
                    audioHandler.reset();
                }
                end(video);
                videoHandler.reset();
                if (input && !audio) {
                    end(input);
                    audioHandler.reset();
                }
                const auto begun = Clock::now();
                device->Disconnect();
                device->Destroy();
                deviceEnd = since(begun);
            });
            if (HasFatalFailure())
                return false;
            longestDeviceEnd = std::max(longestDeviceEnd, deviceEnd);
            EXPECT_LT(deviceEnd, LIMIT_MS) << "the device's Disconnect and Destroy";
            return true;
        };
        runCycles(
            row.name, m, LIVE_CYCLES, cycle, [] { return "no channel, or nothing came"; },
            [&] { expectConnectionsAtCamera(rig.camera, 0); });
        std::cout << row.name << ": longest Disconnect and Destroy of the device " << longestDeviceEnd << " ms\n";
        expectAnsweredOnce(m);
        return;
    }
    rig.withDevice([&](QRN8::GDRV::IDevice* device) {
        DriverTest::VideoFrameHandler videoHandler;
        QRN8::GDRV::IVideoSource* video = audio ? device->CreateVideoSource(&videoHandler, 0, 0, &rig.frames) : nullptr;
        if (video) {
            video->Start();
            if (row.from != "SignalLost") {
                ASSERT_TRUE(videoHandler.waitFor("Frame", 1, 20s));
            }
        }
        // Beside a running video the audio input shares its session: one connection stays.
        const std::size_t kept = video && row.from != "SignalLost" ? 1 : 0;
        runCycles(
            row.name, m, LIVE_CYCLES,
            [&](int) {
                return audio ? cycle<CountingAudioHandler>(row, *device, m, rig)
                             : cycle<DriverTest::VideoFrameHandler>(row, *device, m, rig);
            },
            [] { return "no channel, nothing came or the handler's call never returned"; },
            [&] { expectConnectionsAtCamera(rig.camera, kept); });
        endBesideVideo(video, device);
    });
    expectConnectionsAtCamera(rig.camera, 0);
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DynacolorLiveChannelStop, ::testing::ValuesIn(dynacolorLiveRows()), rowName);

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
        if (OrlanTest::waitUntil([&] { return held() > before; }, 20s, COUNT_PERIOD))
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

INSTANTIATE_TEST_SUITE_P(Shipped, DroppedChannelStop, ::testing::ValuesIn(droppedRows()), rowName);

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

// The recorder's live media in its busy moment, video of the main or the sub stream over the vendor's real play (the
// SDK's data callback on the stand-in's thread) and over RTSP, and audio over RTSP beside a running video channel:
// fifty cycles of Start, Stop and Destroy at once once the first frames reached the handler, which is freed at once.
// Judged once the device and the hub have ended: the real play's thread and the RTSP sessions' teardowns have run by
// then, and nothing of them, frame or Stopped, may have reached a freed handler.
enum class NvrMedia { RealPlay, Rtsp, RtspAudio };

struct NvrMediaRow {
    const char* name;
    NvrMedia media;
    unsigned stream = 0;
};

void PrintTo(const NvrMediaRow& row, std::ostream* out) {
    *out << row.name;
}

// The RTSP path the recorder serves the first channel's stream on.
std::string nvrMount(unsigned stream) {
    return stream != 0 ? "/H264/ch33/sub/av_stream" : "/H264/ch33/main/av_stream";
}

// Every real play the journal holds asked for the stream (main or sub) of the row.
void expectRealPlaysOf(const std::string& journal, unsigned stream) {
    std::istringstream lines(journal);
    for (std::string line; std::getline(lines, line);) {
        const Json::Value call = NvrTest::parse(line);
        if (call["call"].asString() == "NET_DVR_RealPlay_V30") {
            EXPECT_EQ(call["sub"].asBool(), stream != 0) << line;
        }
    }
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
    // The stand-in sends a real play's file once; a channel started before its predecessor's stop step ran keeps
    // that real play, as from a recorder, so the file outlasts such a chain (a slow media thread under load).
    recipe.seconds = rtsp ? 10 : 30;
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
                                     "GST_RTSP_MOUNTS=" + nvrMount(row.stream)});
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
            runCycles(
                row.name, m, CYCLES,
                [&](int) {
                    if (video)
                        return flowingCycle<CountingAudioHandler>(
                            m, [&](CountingAudioHandler* h) { return device->CreateAudioSource(h, 0, &frames); });
                    return flowingCycle<DriverTest::VideoFrameHandler>(m, [&](DriverTest::VideoFrameHandler* h) {
                        QRN8::GDRV::IVideoSource* channel = device->CreateVideoSource(h, 0, row.stream, &frames);
                        if (channel && rtsp)
                            streamOverRtsp(channel, m);
                        return channel;
                    });
                },
                why);
            endBesideVideo(video, device);
        });
    expectAnsweredOnce(m);
    expectRealPlaysOf(world.journal(), row.stream);
}

INSTANTIATE_TEST_SUITE_P(Shipped, NvrMediaChannelStop,
                         ::testing::Values(NvrMediaRow{"NvrVideoRealPlayFlowing", NvrMedia::RealPlay},
                                           NvrMediaRow{"NvrVideoRtspFlowing", NvrMedia::Rtsp},
                                           NvrMediaRow{"NvrAudioInRtspFlowing", NvrMedia::RtspAudio},
                                           NvrMediaRow{"NvrVideoRealPlaySubStreamFlowing", NvrMedia::RealPlay, 1},
                                           NvrMediaRow{"NvrVideoRtspSubStreamFlowing", NvrMedia::Rtsp, 1}),
                         rowName);

// ---- The NVR channels ended in a host's other orders

// The recorder's channels (video of either stream by real play and by RTSP, audio in over RTSP beside a running
// video, playback) ended as a host may end them, twenty cycles a row, each channel in its busy moment and its handler
// freed at once: the owner chain (the channel's end, then at once the device's Disconnect and Destroy and the hub's
// Finalize, a new device every cycle), Stop and Destroy from inside the channel's Started, Stopped, SignalLost and
// frame, Stop on one host thread while another starts the channel or applies its settings, and a batch in flight at
// Stop and at Destroy. Judged once the hub has ended: every real play and playback opened was stopped (the journal), no
// connection is left at the RTSP server, every batch was answered once, and nothing reached a freed handler
// (AddressSanitizer).
constexpr int NVR_CYCLES = 20;

enum class NvrKind { RealPlay, Rtsp, RtspAudio, Playback };
enum class NvrEnd {
    OwnerChain,
    FromStarted,
    FromStopped,
    FromSignalLost,
    FromFrame,
    StopBesideStart,
    StopBesideApplySettings,
    BatchAtStop,
    BatchAtDestroy
};

struct NvrLifeRow {
    std::string name;
    NvrKind kind;
    NvrEnd end;
    // Destroy where the row may Stop (or, for a playback, Teardown).
    bool destroy;
    // The video channel's stream: 0 main, 1 sub.
    unsigned stream = 0;
};

void PrintTo(const NvrLifeRow& row, std::ostream* out) {
    *out << row.name;
}

class NvrPlaybackHandler : public DriverTest::PlaybackHandler, public DriverTest::ReportLog {
public:
    void MultimediaFrameReceived(QRN8::IContract* source, const char*, QRN8::MFF::IMultimediaBuffer* buffer) override {
        add("Frame", source);
        if (buffer)
            buffer->Destroy();
        if (ending && !done_.exchange(true)) {
            ending();
            ended.set_value();
        }
    }
    void Torndown() override { add("Torndown", nullptr); }
    std::function<void()> ending;
    std::promise<void> ended;

private:
    std::atomic<bool> done_{false};
};

// One channel of the row's kind as the cycles see it: its calls and its handler's log.
struct NvrChannel {
    std::function<void()> start, stop, destroy;
    QRN8::IAsyncAdjuster* adjuster = nullptr;
};

std::size_t journalCalls(const std::string& journal, const char* call) {
    std::istringstream lines(journal);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line);)
        n += NvrTest::parse(line)["call"].asString() == call;
    return n;
}

// The row's world (a stream for channel 33 unless the row is lost, by real play, by RTSP from gst-rtsp-server or as a
// recording) and hub.
class NvrLifeRig {
public:
    explicit NvrLifeRig(const NvrLifeRow& row) : row_(row), folder_("stop-nvr-life") {
        const bool rtsp = row.kind == NvrKind::Rtsp || row.kind == NvrKind::RtspAudio;
        const bool lost = row.end == NvrEnd::FromSignalLost;
        OrlanTest::ClipRecipe recipe;
        // Long enough for real plays a next channel keeps (see NvrMediaChannelStop) and for twenty playbacks.
        recipe.seconds = 30;
        if (!rtsp)
            recipe.output = {"-f", "vob"};
        if (row.kind == NvrKind::RtspAudio) {
            recipe.toneRate = 8000;
            recipe.audio = {"-ac", "1", "-c:a", "pcm_alaw"};
        }
        const std::string clip = folder_.file(rtsp ? "served.mov" : "ch33.mpg");
        if (!lost)
            OrlanTest::makeClip(clip, recipe);
        nvr_ = NvrTest::recorder("HK0001", "44-19-b6-00-00-01", rtsp ? "127.0.0.1" : "192.0.2.11");
        if (rtsp && !lost) {
            server_ = std::make_unique<GstServer>(
                std::string(), std::string(), false, nullptr, 0,
                std::vector<std::string>{"GST_RTSP_FILE=" + clip,
                                         row.kind == NvrKind::RtspAudio ? "GST_RTSP_AUDIO=pcma" : "GST_RTSP_AUDIO=none",
                                         "GST_RTSP_MOUNTS=" + nvrMount(row.stream)});
            nvr_["rtspPort"] = server_->port();
        } else if (rtsp) {
            // Nobody listens there: every session fails before its first frame.
            nvr_["rtspPort"] = OrlanTest::freeLoopbackPort();
        } else if (row.kind == NvrKind::Playback) {
            Json::Value file(Json::objectValue);
            file["begin"] = "2024-05-01T10:00:00";
            file["end"] = "2024-05-01T12:00:00";
            file["stream"] = clip;
            nvr_["recordings"]["33"]["files"].append(file);
        } else if (!lost) {
            nvr_["media"]["33"]["programStream"] = clip;
        }
        Json::Value content = NvrTest::worldOf({nvr_});
        content["origin"] = "2024-05-01T10:59:59.500";
        world_ = std::make_unique<OrlanTest::NvrWorldFile>(folder_, NvrTest::text(content));
    }

    std::string why() const {
        return "no channel, or it never got busy; errors: " +
               ::testing::PrintToString(log_.texts(QRN8::LOG_LEVEL_ERROR)) + (server_ ? server_->output() : "");
    }
    // Runs body with a connected device of a hub of its own; the hub is finalized after.
    void withDevice(const std::function<void(QRN8::GDRV::IDevice*)>& body) {
        withHubDevice(library_, settings_, {"HikvisionNvr", "Hikvision", "DS-7604NI", ""},
                      nvr_["ipv4"].asString() + ":8000:admin:Secret123", body);
    }
    // Once the hub has ended: each real play and playback opened was stopped, and no connection is left at the server.
    void expectEnded() const {
        const std::string journal = world_->journal();
        if (row_.end != NvrEnd::FromSignalLost) {
            EXPECT_EQ(journalCalls(journal, "NET_DVR_RealPlay_V30"), journalCalls(journal, "NET_DVR_StopRealPlay"));
        }
        expectRealPlaysOf(journal, row_.stream);
        EXPECT_EQ(journalCalls(journal, "NET_DVR_PlayBackByTime"), journalCalls(journal, "NET_DVR_StopPlayBack"));
        if (server_) {
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnections(0, server_->port()) == 0; }, 20s,
                                             COUNT_PERIOD))
                << OrlanTest::openConnections(0, server_->port()) << " connections left at the server";
        }
    }

    OrlanTest::RecordingFrameFactory frames;

private:
    const NvrLifeRow& row_;
    OrlanTest::RegistryTree registry_;
    OrlanTest::TempFolder folder_;
    std::unique_ptr<GstServer> server_;
    Json::Value nvr_;
    std::unique_ptr<OrlanTest::NvrWorldFile> world_;
    OrlanTest::DeviceHubLibrary library_{TestPaths::deviceHubLibrary()};
    OrlanTest::RecordingLogger log_;
    OrlanTest::HubSettings settings_{&log_, TestPaths::driverFolder()};
};

// The audio channel of source 0, or its video channel of the row's stream (over RTSP when the row's kind says so); no
// calls when none was made.
NvrChannel nvrChannelOf(QRN8::GDRV::IDevice& device, QRN8::GDRV::IAudioSourceHandler* handler, NvrLifeRig& rig,
                        Measures&, const NvrLifeRow&) {
    QRN8::GDRV::IAudioSource* audio = device.CreateAudioSource(handler, 0, &rig.frames);
    if (!audio)
        return {};
    return {[audio] { audio->Start(); }, [audio] { audio->Stop(); }, [audio] { audio->Destroy(); }, adjusterOf(audio)};
}
NvrChannel nvrChannelOf(QRN8::GDRV::IDevice& device, QRN8::GDRV::IVideoSourceHandler* handler, NvrLifeRig& rig,
                        Measures& m, const NvrLifeRow& row) {
    QRN8::GDRV::IVideoSource* video = device.CreateVideoSource(handler, 0, row.stream, &rig.frames);
    if (!video)
        return {};
    if (row.kind == NvrKind::Rtsp)
        streamOverRtsp(video, m);
    return {[video] { video->Start(); }, [video] { video->Stop(); }, [video] { video->Destroy(); }, adjusterOf(video)};
}

// Runs one cycle of a live row with a channel of its kind made on the device, its handler made for the cycle and freed
// once the cycle has ended its channel; false when the channel never got busy or its end never came.
template <class Handler>
bool nvrLiveCycle(const NvrLifeRow& row, QRN8::GDRV::IDevice& device, NvrLifeRig& rig, Measures& m) {
    auto handler = std::make_unique<OrlanTest::EndingHandler<Handler>>();
    NvrChannel channel = nvrChannelOf(device, handler.get(), rig, m, row);
    if (!channel.start)
        return false;
    const Report at = row.end == NvrEnd::FromStarted      ? Report::Started
                      : row.end == NvrEnd::FromStopped    ? Report::Stopped
                      : row.end == NvrEnd::FromSignalLost ? Report::SignalLost
                      : row.end == NvrEnd::FromFrame      ? Report::Frame
                                                          : Report::None;
    handler->arm(at, row.destroy ? EndBy::Destroy : EndBy::Stop, channel.stop, channel.destroy);
    std::future<void> ended = handler->ended();
    const auto busy = [&] { return handler->waitFor("Frame", 1, 20s); };
    // Its own end came (the handler's, from inside), then the rest of the row's end: Stopped and the Destroy.
    const auto endedInside = [&] {
        if (ended.wait_for(20s) != std::future_status::ready)
            return false;
        // The NVR channels take a Stop on their own thread.
        EXPECT_FALSE(handler->refused());
        if (!row.destroy) {
            if (!handler->waitFor("Stopped"))
                return false;
            m.timeDestroy(channel.destroy);
        }
        return true;
    };
    bool ok = true;
    switch (row.end) {
    case NvrEnd::OwnerChain:
        channel.start();
        ok = busy();
        if (!row.destroy)
            m.timeStop(channel.stop);
        m.timeDestroy(channel.destroy);
        break;
    case NvrEnd::FromStarted:
    case NvrEnd::FromSignalLost:
    case NvrEnd::FromFrame:
        m.timeStop(channel.start);
        ok = endedInside();
        break;
    case NvrEnd::FromStopped:
        channel.start();
        ok = busy();
        timeStopLosingEveryRace(m, channel.stop);
        if (ended.wait_for(20s) != std::future_status::ready)
            return false;
        if (!row.destroy)
            m.timeDestroy(channel.destroy);
        break;
    case NvrEnd::StopBesideStart:
    case NvrEnd::StopBesideApplySettings: {
        const bool settings = row.end == NvrEnd::StopBesideApplySettings;
        if (settings) {
            channel.start();
            ok = busy();
        }
        QRN8::IAsyncActionHandler* batch = settings ? m.batch() : nullptr;
        // A second thread's Stop a few microseconds into Start, or its ApplySettings into Stop.
        const auto stop = [&] { m.timeStop(channel.stop); };
        if (settings)
            ok = meetOnTwoThreads(stop, [&] { channel.adjuster->ApplySettings(batch); }) && ok;
        else
            ok = meetOnTwoThreads(channel.start, stop) && ok;
        channel.stop();
        ok = ok && OrlanTest::waitUntil([&] { return handler->count("Stopped") == handler->count("Started"); }, 20s);
        m.timeDestroy(channel.destroy);
        break;
    }
    case NvrEnd::BatchAtStop:
    case NvrEnd::BatchAtDestroy:
        channel.start();
        ok = busy();
        channel.adjuster->ApplySettings(m.batch());
        if (row.end == NvrEnd::BatchAtStop) {
            m.timeStop(channel.stop);
            ok = ok && handler->waitFor("Stopped");
        }
        m.timeDestroy(channel.destroy);
        break;
    }
    return ok;
}

// A playback cycle: Seek and Play, then, once frames flow, Teardown and Destroy at once, Destroy alone, or from inside
// a frame Destroy, or Teardown then (on Torndown) Destroy.
bool nvrPlaybackCycle(const NvrLifeRow& row, QRN8::GDRV::IDevice& device, NvrLifeRig& rig, Measures& m) {
    auto* storage =
        static_cast<QRN8::GDRV::IStorageDevice*>(device.QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDevice>()));
    auto handler = std::make_unique<NvrPlaybackHandler>();
    QRN8::GDRV::IRecordingPlayback* playback =
        storage ? storage->CreateRecordingPlayback("channel0", &rig.frames, nullptr, handler.get()) : nullptr;
    if (!playback)
        return false;
    std::future<void> ended = handler->ended.get_future();
    if (row.end == NvrEnd::FromFrame)
        handler->ending = [&, playback] {
            if (row.destroy)
                m.timeDestroy([playback] { playback->Destroy(); });
            else
                m.timeStop([playback] { playback->Teardown(); });
        };
    const std::uint64_t tenOClock = 1714557600000ull;
    playback->Seek(tenOClock, m.batch());
    playback->Play(1, m.batch());
    bool ok = handler->waitFor("Frame", 1, 20s);
    if (row.end == NvrEnd::FromFrame) {
        ok = ok && ended.wait_for(20s) == std::future_status::ready;
        if (ok && !row.destroy) {
            ok = handler->waitFor("Torndown");
            m.timeDestroy([playback] { playback->Destroy(); });
        }
    } else {
        if (!row.destroy)
            m.timeStop([playback] { playback->Teardown(); });
        m.timeDestroy([playback] { playback->Destroy(); });
    }
    return ok;
}

bool nvrCycle(const NvrLifeRow& row, QRN8::GDRV::IDevice& device, NvrLifeRig& rig, Measures& m) {
    if (row.kind == NvrKind::Playback)
        return nvrPlaybackCycle(row, device, rig, m);
    if (row.kind == NvrKind::RtspAudio)
        return nvrLiveCycle<CountingAudioHandler>(row, device, rig, m);
    return nvrLiveCycle<DriverTest::VideoFrameHandler>(row, device, rig, m);
}

std::vector<NvrLifeRow> nvrLifeRows() {
    const struct {
        const char* name;
        NvrKind kind;
        unsigned stream;
    } kinds[] = {{"NvrVideoRealPlay", NvrKind::RealPlay, 0},          {"NvrVideoRtsp", NvrKind::Rtsp, 0},
                 {"NvrAudioInRtsp", NvrKind::RtspAudio, 0},           {"NvrPlayback", NvrKind::Playback, 0},
                 {"NvrVideoRealPlaySubStream", NvrKind::RealPlay, 1}, {"NvrVideoRtspSubStream", NvrKind::Rtsp, 1}};
    const struct {
        std::string name;
        NvrEnd end;
        bool destroy;
    } ends[] = {{"OwnerChainStopAndDestroy", NvrEnd::OwnerChain, false},
                {"OwnerChainDestroyAlone", NvrEnd::OwnerChain, true},
                {endName(Report::Started, EndBy::Stop), NvrEnd::FromStarted, false},
                {endName(Report::Started, EndBy::Destroy), NvrEnd::FromStarted, true},
                {endName(Report::Stopped, EndBy::Stop), NvrEnd::FromStopped, false},
                {endName(Report::Stopped, EndBy::Destroy), NvrEnd::FromStopped, true},
                {endName(Report::SignalLost, EndBy::Stop), NvrEnd::FromSignalLost, false},
                {endName(Report::SignalLost, EndBy::Destroy), NvrEnd::FromSignalLost, true},
                {endName(Report::Frame, EndBy::Stop), NvrEnd::FromFrame, false},
                {endName(Report::Frame, EndBy::Destroy), NvrEnd::FromFrame, true},
                {"StopBesideStart", NvrEnd::StopBesideStart, false},
                {"StopBesideApplySettings", NvrEnd::StopBesideApplySettings, false},
                {"BatchAtStop", NvrEnd::BatchAtStop, false},
                {"BatchAtDestroy", NvrEnd::BatchAtDestroy, true}};
    std::vector<NvrLifeRow> rows;
    for (const auto& kind : kinds)
        for (const auto& end : ends) {
            // A playback has no Started, Stopped or loss and no settings; its Teardown takes Stop's place. The audio
            // channel's loss comes only with its video's, after the source's 3 s restart wait.
            const bool playback = kind.kind == NvrKind::Playback;
            if (playback && end.end != NvrEnd::OwnerChain && end.end != NvrEnd::FromFrame)
                continue;
            if (kind.kind == NvrKind::RtspAudio && end.end == NvrEnd::FromSignalLost)
                continue;
            rows.push_back(
                {std::string(kind.name) + (playback && !end.destroy
                                               ? std::string(end.name).replace(end.name.find("Stop"), 4, "Teardown")
                                               : end.name),
                 kind.kind, end.end, end.destroy, kind.stream});
        }
    return rows;
}

class NvrLifeChannelStop : public ::testing::TestWithParam<NvrLifeRow> {};

TEST_P(NvrLifeChannelStop, EndedInAnyOrderNothingHangsOrReachesAFreedHandlerAndNothingStaysOpen) {
    const NvrLifeRow& row = GetParam();
    NvrLifeRig rig(row);
    Measures m;
    // The audio channel's stream runs while a video channel of its source does.
    const auto withVideoBeside = [&](QRN8::GDRV::IDevice* device, const std::function<void()>& body) {
        DriverTest::VideoFrameHandler videoHandler;
        QRN8::GDRV::IVideoSource* video = nullptr;
        if (row.kind == NvrKind::RtspAudio) {
            video = device->CreateVideoSource(&videoHandler, 0, 0, &rig.frames);
            ASSERT_TRUE(video);
            streamOverRtsp(video, m);
            video->Start();
            ASSERT_TRUE(videoHandler.waitFor("Frame", 1, 20s)) << rig.why();
        }
        body();
        if (video)
            video->Destroy();
    };
    const auto why = [&] { return rig.why(); };
    if (row.end == NvrEnd::OwnerChain) {
        runCycles(
            row.name, m, NVR_CYCLES,
            [&](int) {
                bool ok = false;
                rig.withDevice([&](QRN8::GDRV::IDevice* device) {
                    withVideoBeside(device, [&] { ok = nvrCycle(row, *device, rig, m); });
                    device->Disconnect();
                    device->Destroy();
                });
                return ok;
            },
            why, [&] { rig.expectEnded(); });
    } else {
        rig.withDevice([&](QRN8::GDRV::IDevice* device) {
            withVideoBeside(device, [&] {
                runCycles(
                    row.name, m, NVR_CYCLES, [&](int) { return nvrCycle(row, *device, rig, m); }, why);
            });
            device->Disconnect();
            device->Destroy();
        });
        rig.expectEnded();
    }
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, NvrLifeChannelStop, ::testing::ValuesIn(nvrLifeRows()), rowName);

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

// The brand's camera in a lab network: the fake ONVIF device and the analytics CGI (its answers held by trickleBlanks
// blanks), with records a metadata track of both detectors' records from gst-rtsp-server (else a stream URI that
// refuses), and the hub whose host offers target lists. `run` runs a body with a device connected through the hub.
struct BrandDetectorRig {
    // tls: the device's ONVIF calls over https.
    explicit BrandDetectorRig(int trickleBlanks, bool records = false, bool tls = false)
        : tls(tls), lab(1), network(lab.network(0)) {
        network.ns->run([&] {
            std::string streamUri = "rtsp://" + network.deviceAddress + ":9/none";
            if (records) {
                camera = std::make_unique<GstServer>(
                    std::string(), std::string(), false, nullptr, 0,
                    std::vector<std::string>{"GST_RTSP_ADDRESS=" + network.deviceAddress,
                                             "GST_RTSP_METADATA=" + std::string(TestPaths::brandFixtures()) +
                                                 "/tracker.xml",
                                             "GST_RTSP_METADATA_PERIOD=30"});
                streamUri = "rtsp://" + network.deviceAddress + ":" + std::to_string(camera->port()) + "/test";
            }
            fake = std::make_unique<OnvifFake::FakeDevice>(servedWorld(NorvaneTest::brandWorld(streamUri), tls),
                                                           network.deviceAddress);
            // One web server on the camera: over https the CGI shows the certificate the device pinned.
            cgi = std::make_unique<OrlanTest::LighttpdPeer>(
                std::vector<OrlanTest::HttpUser>{{"admin", "secret"}}, true, NorvaneTest::AIAPP_CONFIG,
                network.deviceAddress, 443,
                tls ? OrlanTest::TlsIdentity{cameraCertificate().certificate, cameraCertificate().key}
                    : OrlanTest::TlsIdentity());
        });
        cgi->addDocument("cgi-bin/aiapp", NorvaneTest::aiappScript(cgi->folder().path(), trickleBlanks));
        cgi->folder().write("config.json", R"({"version": 1})");
        cgi->folder().write("aiapp.log", "");
        cgi->folder().write("aiapp.ended", "");
    }
    void run(const std::function<void(QRN8::GDRV::IDevice*)>& body) {
        lab.host().run([&] {
            withHubDevice(library, settings, {"Orlan.Norvane", "Norvane", "generic", ""},
                          (tls ? "https://" : "") + network.deviceAddress + ":" + std::to_string(fake->port()) +
                              ":admin:secret",
                          body);
        });
    }

    const bool tls;
    OrlanTest::RegistryTree registry;
    DiscoveryTest::DiscoveryLab lab;
    const DiscoveryTest::DeviceNetwork& network;
    std::unique_ptr<GstServer> camera;
    std::unique_ptr<OnvifFake::FakeDevice> fake;
    std::unique_ptr<OrlanTest::LighttpdPeer> cgi;
    OrlanTest::DeviceHubLibrary library{TestPaths::deviceHubLibrary()};
    OrlanTest::RecordingLogger log;
    TargetHubSettings settings{&log, TestPaths::driverFolder()};
};

TEST_P(NorvaneDetectorChannelStop, StopAndDestroyReturnAtOnceReachNoFreedHandlerAndAnswerEveryBatchOnce) {
    const NorvaneDetectorRow& row = GetParam();
    BrandDetectorRig rig(row.trickleBlanks);
    ASSERT_TRUE(rig.library.loaded()) << rig.library.error;
    OrlanTest::TempFolder& cgi = rig.cgi->folder();
    OrlanTest::RecordingLogger& log = rig.log;
    Measures m;
    rig.run([&](QRN8::GDRV::IDevice* device) {
        const auto cycle = [&](int n) {
            const std::size_t before = linesOf(cgi, "aiapp.log");
            return startedCycle<AnalyticsTest::AnalyticsHandler>(
                m, [&](AnalyticsTest::AnalyticsHandler* h) { return device->CreateVideoAnalytics(h, 0, row.detector); },
                [&](QRN8::GDRV::IVideoAnalytics& channel) {
                    channel.Start();
                    adjusterOf(&channel)->ApplySettings(m.batch());
                    // The first cycle's read is held; later ones wait behind it in the driver.
                    return n > 0 || row.trickleBlanks == 0 ||
                           OrlanTest::waitUntil([&] { return linesOf(cgi, "aiapp.log") > before; }, 20s);
                });
        };
        runCycles(row.name, m, CYCLES, cycle, [&] {
            return "no channel, or its configuration read never came; errors: " +
                   ::testing::PrintToString(log.texts(QRN8::LOG_LEVEL_ERROR));
        });
        // The camera's held answers have all gone out: the completions they end run before the device goes.
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return linesOf(cgi, "aiapp.ended") == linesOf(cgi, "aiapp.log"); }, 60s))
            << cgi.read("aiapp.log");
        device->Disconnect();
        device->Destroy();
    });
    expectAnsweredOnce(m);
    EXPECT_EQ(log.count(" Incorrect remove detection"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shipped, NorvaneDetectorChannelStop,
                         ::testing::Values(NorvaneDetectorRow{"NorvaneTracker", "EmbeddedTracker", 0},
                                           NorvaneDetectorRow{"NorvaneTrackerHeld", "EmbeddedTracker", 20},
                                           NorvaneDetectorRow{"NorvanePose", "HumanBoneDetector", 0},
                                           NorvaneDetectorRow{"NorvanePoseHeld", "HumanBoneDetector", 20}),
                         rowName);

// ---- The ONVIF detector on the metadata track and the brand's video ended from inside their own reports, and by a
// second host thread

// What ends the channel: the handler's Stop or Destroy from inside a report (its Started, the Stopped of the host's
// Stop, or its first record: an event or a target list of the detector, a frame of the video), or a second host
// thread's Start or ApplySettings beside the host's Stop.
enum class Ender { Stop, Destroy, StartBesideStop, SettingsBesideStop };

// A record it ends in gets no raiser: the channel may be gone when the raise returns, and a host may answer null.
class EndingAnalyticsHandler : public OrlanTest::EndingHandler<AnalyticsTest::AnalyticsHandler> {
public:
    QRN8::Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time,
                                                                       unsigned int phase) override {
        if (record())
            return nullptr;
        return AnalyticsHandler::BeginOccasionalEventRaising(sender, name, time, phase);
    }
    QRN8::Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time) override {
        if (record())
            return nullptr;
        return AnalyticsHandler::BeginPeriodicalEventRaising(sender, name, time);
    }
    bool arrived() {
        return OrlanTest::waitUntil([&] { return records > 0; }, 20s);
    }

private:
    bool record() {
        ++records;
        return endFrom(Report::Record);
    }
    std::atomic<int> records{0};
};

using EndingVideoHandler = OrlanTest::EndingHandler<DriverTest::VideoFrameHandler>;

struct EndingRow {
    std::string name;
    Served served;
    Report inside;
    Ender ender;
    // Judged at the camera after every cycle: no connection to it is left.
    bool sessionEnded = false;
    // The device's calls over https.
    bool tls = false;
};

void PrintTo(const EndingRow& row, std::ostream* out) {
    *out << row.name;
}

constexpr int ENDING_CYCLES = 20;

// One cycle: the channel started, ended as the row says, then whatever is left of it stopped and destroyed at once
// and the handler freed. Every call is timed; false when no channel was made or the end never came.
template <class Handler, class Channel, class Create, class Arrived>
bool endingCycle(Report inside, Ender ender, Measures& m, Create create, Arrived arrived) {
    auto handler = std::make_unique<Handler>();
    Channel* channel = create(handler.get());
    if (!channel)
        return false;
    const bool fromInside = ender == Ender::Stop || ender == Ender::Destroy;
    if (fromInside)
        handler->arm(inside, ender == Ender::Stop ? EndBy::Stop : EndBy::Destroy, channel);
    std::future<void> ended = handler->ended();
    channel->Start();
    bool reached = true;
    if (!fromInside) {
        // A second host thread meets the Stop once the channel is busy.
        reached = arrived(*handler);
        QRN8::IAsyncActionHandler* batch = ender == Ender::SettingsBesideStop ? m.batch() : nullptr;
        reached = meetOnTwoThreads([&] { m.timeStop([&] { channel->Stop(); }); },
                                   [&] {
                                       if (batch)
                                           adjusterOf(channel)->ApplySettings(batch);
                                       else
                                           channel->Start();
                                   }) &&
                  reached;
        if (!reached)
            return false;
    } else {
        if (inside == Report::Stopped) {
            reached = arrived(*handler);
            timeStopLosingEveryRace(m, [&] { channel->Stop(); });
        }
        reached = ended.wait_for(20s) == std::future_status::ready && reached;
        if (!reached)
            return false;
        // A Stop on the video's own thread, where its frames and its SignalLost come from, is refused.
        if ((inside == Report::Frame || inside == Report::SignalLost) && ender == Ender::Stop) {
            EXPECT_TRUE(handler->refused());
        }
    }
    if (!handler->destroyed()) {
        adjusterOf(channel)->ApplySettings(m.batch());
        m.timeStop([&] { channel->Stop(); });
        m.timeDestroy([&] { channel->Destroy(); });
    }
    return true;
}

// The detector ends from its Started, the Stopped of a Stop and its first record, the video from its Started, the
// Stopped of a Stop, its first frame and its SignalLost (its stream's port refuses); both by a Stop beside a second
// thread's Start or ApplySettings. The video's rows that came with the session loop's mends and its SignalLost rows
// are judged at the camera in every cycle as well.
std::vector<EndingRow> endingRows() {
    std::vector<EndingRow> rows;
    for (Report at : {Report::Started, Report::Stopped, Report::Record})
        for (EndBy by : {EndBy::Stop, EndBy::Destroy}) {
            const Ender ender = by == EndBy::Stop ? Ender::Stop : Ender::Destroy;
            const std::string call = by == EndBy::Stop ? "Stop" : "Destroy";
            rows.push_back({"OnvifMetadata" + (at == Report::Record ? call + "FromARecord" : endName(at, by)),
                            Served::Metadata, at, ender});
            // The video's record is its frame.
            const Report videoAt = at == Report::Record ? Report::Frame : at;
            const bool mended = videoAt == Report::Frame || (at == Report::Started && by == EndBy::Destroy);
            rows.push_back({"NorvaneVideo" + endName(videoAt, by), Served::Clip, videoAt, ender, mended});
        }
    for (EndBy by : {EndBy::Stop, EndBy::Destroy})
        rows.push_back({"NorvaneVideo" + endName(Report::SignalLost, by), Served::Clip, Report::SignalLost,
                        by == EndBy::Stop ? Ender::Stop : Ender::Destroy, true});
    rows.push_back({"OnvifMetadataStopBesideStart", Served::Metadata, Report::None, Ender::StartBesideStop});
    rows.push_back({"OnvifMetadataStopBesideSettings", Served::Metadata, Report::None, Ender::SettingsBesideStop});
    rows.push_back({"NorvaneVideoStopBesideStart", Served::Clip, Report::None, Ender::StartBesideStop, true});
    rows.push_back({"NorvaneVideoStopBesideSettings", Served::Clip, Report::None, Ender::SettingsBesideStop});
    return withHttpsSiblings(rows);
}

class EndingChannelStop : public ::testing::TestWithParam<EndingRow> {};

// Each end returns within its bound, nothing reaches a freed handler, and every batch (one sent beside the Stop, one
// in flight at the final Stop and Destroy) is answered exactly once, judged once the device and the hub have ended.
TEST_P(EndingChannelStop, EndedFromInsideOrBesideAStopNothingHangsOrReachesAFreedHandler) {
    const EndingRow& row = GetParam();
    OrlanTest::TempFolder media("channel-stop-ending");
    GstServer camera(std::string(), std::string(), false, nullptr, 0, servedEnvironment(row.served, media));
    const bool metadata = row.served == Served::Metadata;
    // A SignalLost comes from a stream URI whose port refuses: every session attempt fails at its connect.
    const bool lost = row.inside == Report::SignalLost;
    const unsigned short streamPort = lost ? OrlanTest::freeLoopbackPort() : camera.port();
    const std::string streamUri = lost ? "rtsp://127.0.0.1:" + std::to_string(streamPort) + "/none" : camera.url();
    OnvifRig rig("", streamUri, metadata ? METADATA_CONFIGURATIONS : "", row.tls);
    ASSERT_TRUE(metadata ? rig.connect() : rig.connect({}, "Orlan.Norvane", "Norvane")) << rig.library.error;
    Measures m;
    const auto cycle = [&](int) {
        if (metadata)
            return endingCycle<EndingAnalyticsHandler, QRN8::GDRV::IVideoAnalytics>(
                row.inside, row.ender, m,
                [&](EndingAnalyticsHandler* h) { return rig.device->CreateVideoAnalytics(h, 0, "CellMotion"); },
                [](EndingAnalyticsHandler& h) { return h.arrived(); });
        return endingCycle<EndingVideoHandler, QRN8::GDRV::IVideoSource>(
            row.inside, row.ender, m,
            [&](EndingVideoHandler* h) { return rig.device->CreateVideoSource(h, 0, 0, &rig.frames); },
            [](EndingVideoHandler& h) { return framesArrived(h); });
    };
    runCycles(
        row.name, m, ENDING_CYCLES, cycle,
        [&] { return "no channel, or its end never came or never returned; the server printed:\n" + camera.output(); },
        [&] {
            if (row.sessionEnded)
                expectSessionEnded(streamPort);
        });
    rig.end();
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, EndingChannelStop, ::testing::ValuesIn(endingRows()), rowName);

// The brand's detectors on the camera's analytics CGI, ended from their Started, from the Stopped of a Stop and from
// their first record (a target list of the metadata track, the session judged ended at the camera in every cycle),
// and by a second host thread's Start or ApplySettings beside the Stop once started: nothing hangs or reaches a freed
// handler, and every batch is answered once, judged once the device and the hub have ended. Their receiver reports
// no SignalLost (a failed session is retried without a report), so they have no rows from one.
struct BrandEndingRow {
    std::string name;
    const char* detector;
    Report inside;
    Ender ender;
    // The device's ONVIF calls over https (the analytics CGI always is).
    bool tls = false;
};

void PrintTo(const BrandEndingRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<BrandEndingRow> brandEndingRows() {
    std::vector<BrandEndingRow> rows;
    for (const auto& detector :
         {std::make_pair("NorvaneTracker", "EmbeddedTracker"), std::make_pair("NorvanePose", "HumanBoneDetector")}) {
        const std::string name = detector.first;
        for (const auto& place :
             {std::make_pair("FromStarted", Report::Started), std::make_pair("FromStopped", Report::Stopped),
              std::make_pair("FromARecord", Report::Record)})
            for (const auto& call : {std::make_pair("Stop", Ender::Stop), std::make_pair("Destroy", Ender::Destroy)})
                rows.push_back({name + call.first + place.first, detector.second, place.second, call.second});
        rows.push_back({name + "StopBesideStart", detector.second, Report::Started, Ender::StartBesideStop});
        rows.push_back({name + "StopBesideSettings", detector.second, Report::Started, Ender::SettingsBesideStop});
    }
    // The pose detector takes the tracker's road to the camera.
    return withHttpsSiblings(rows, [](const BrandEndingRow& row) { return row.name.rfind("NorvaneTracker", 0) == 0; });
}

class BrandDetectorEndingChannelStop : public ::testing::TestWithParam<BrandEndingRow> {};

TEST_P(BrandDetectorEndingChannelStop, EndedFromInsideOrBesideAStopNothingHangsOrReachesAFreedHandler) {
    const BrandEndingRow& row = GetParam();
    const bool records = row.inside == Report::Record;
    BrandDetectorRig rig(0, records, row.tls);
    ASSERT_TRUE(rig.library.loaded()) << rig.library.error;
    Measures m;
    rig.run([&](QRN8::GDRV::IDevice* device) {
        runCycles(
            row.name, m, ENDING_CYCLES,
            [&](int) {
                return endingCycle<EndingAnalyticsHandler, QRN8::GDRV::IVideoAnalytics>(
                    row.inside, row.ender, m,
                    [&](EndingAnalyticsHandler* h) { return device->CreateVideoAnalytics(h, 0, row.detector); },
                    [](EndingAnalyticsHandler& h) { return h.waitFor("Started", 1, 20s); });
            },
            [&] {
                return "no channel, or its end never came or never returned; errors: " +
                       ::testing::PrintToString(rig.log.texts(QRN8::LOG_LEVEL_ERROR));
            },
            [&] {
                // The receiver's session ends with its last detector.
                if (records)
                    expectSessionEnded(rig.camera->port());
            });
        device->Disconnect();
        device->Destroy();
    });
    expectAnsweredOnce(m);
    EXPECT_EQ(rig.log.count(" Incorrect remove detection"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shipped, BrandDetectorEndingChannelStop, ::testing::ValuesIn(brandEndingRows()), rowName);

// The brand detectors' owner chain: a started detector with a batch in flight ended (Stop and Destroy, or Destroy
// alone), then at once the device's Disconnect and Destroy and the hub's Finalize, a new hub and device every cycle.
struct BrandChainRow {
    std::string name;
    const char* detector;
    Ending ending;
    // The device's ONVIF calls over https.
    bool tls = false;
};

void PrintTo(const BrandChainRow& row, std::ostream* out) {
    *out << row.name;
}

class BrandDetectorOwnerChainChannelStop : public ::testing::TestWithParam<BrandChainRow> {};

TEST_P(BrandDetectorOwnerChainChannelStop, TheDeviceAndTheHubEndAtOnceAfterTheChannel) {
    const BrandChainRow& row = GetParam();
    BrandDetectorRig rig(0, false, row.tls);
    ASSERT_TRUE(rig.library.loaded()) << rig.library.error;
    Measures m;
    const auto cycle = [&](int) {
        bool started = false;
        rig.run([&](QRN8::GDRV::IDevice* device) {
            started = flowingCycle<AnalyticsTest::AnalyticsHandler>(
                m, [&](AnalyticsTest::AnalyticsHandler* h) { return device->CreateVideoAnalytics(h, 0, row.detector); },
                [](AnalyticsTest::AnalyticsHandler& h) { return h.waitFor("Started", 1, 20s); }, row.ending, true);
            device->Disconnect();
            m.timeDestroy([&] { device->Destroy(); });
        });
        return started;
    };
    runCycles(row.name, m, ENDING_CYCLES, cycle, [&] {
        return "no channel, or it never started; errors: " +
               ::testing::PrintToString(rig.log.texts(QRN8::LOG_LEVEL_ERROR));
    });
    expectAnsweredOnce(m);
    EXPECT_EQ(rig.log.count(" Incorrect remove detection"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shipped, BrandDetectorOwnerChainChannelStop,
                         ::testing::ValuesIn(withHttpsSiblings<BrandChainRow>(
                             {{"NorvaneTracker", "EmbeddedTracker", Ending::StopAndDestroy},
                              {"NorvaneTrackerDestroyedAlone", "EmbeddedTracker", Ending::DestroyAlone},
                              {"NorvanePose", "HumanBoneDetector", Ending::StopAndDestroy},
                              {"NorvanePoseDestroyedAlone", "HumanBoneDetector", Ending::DestroyAlone}},
                             [](const BrandChainRow& row) { return row.name.rfind("NorvaneTracker", 0) == 0; })),
                         rowName);

// The owner chain: the channel ended in its busy moment (Stop and Destroy, or Destroy alone, a batch just sent), then
// at once the device's Disconnect and Destroy and the hub's Finalize, a new hub and device every cycle. A cycle is
// judged once the camera holds no RTSP connection any more.
struct ChainRow {
    std::string name;
    Served served;
    Ending ending;
    // The device's calls over https.
    bool tls = false;
};

void PrintTo(const ChainRow& row, std::ostream* out) {
    *out << row.name;
}

class OwnerChainChannelStop : public ::testing::TestWithParam<ChainRow> {};

TEST_P(OwnerChainChannelStop, TheDeviceAndTheHubEndAtOnceAfterTheChannelAndNoSessionStaysAtTheCamera) {
    const ChainRow& row = GetParam();
    OrlanTest::TempFolder media("channel-stop-chain");
    GstServer camera(std::string(), std::string(), false, nullptr, 0, servedEnvironment(row.served, media));
    const bool metadata = row.served == Served::Metadata;
    Measures m;
    const auto cycle = [&](int) {
        OnvifRig rig("", camera.url(), metadata ? METADATA_CONFIGURATIONS : "", row.tls);
        if (!(metadata ? rig.connect() : rig.connect({}, "Orlan.Norvane", "Norvane"))) {
            ADD_FAILURE() << "no device: " << rig.library.error;
            return false;
        }
        // Busy: its first records or frames came, and the camera holds its session.
        const auto held = [&] { return OrlanTest::openConnections(0, camera.port()) > 0; };
        bool busy = false;
        if (metadata)
            busy = flowingCycle<AnalyticsTest::AnalyticsHandler>(
                m,
                [&](AnalyticsTest::AnalyticsHandler* h) {
                    return rig.device->CreateVideoAnalytics(h, 0, "CellMotion");
                },
                [&](AnalyticsTest::AnalyticsHandler& h) {
                    return OrlanTest::waitUntil([&] { return !h.host.events().empty(); }, 20s) && held();
                },
                row.ending, true);
        else
            busy = flowingCycle<DriverTest::VideoFrameHandler>(
                m,
                [&](DriverTest::VideoFrameHandler* h) { return rig.device->CreateVideoSource(h, 0, 0, &rig.frames); },
                [&](DriverTest::VideoFrameHandler& h) { return framesArrived(h) && held(); }, row.ending, true);
        rig.device->Disconnect();
        m.timeDestroy([&] { rig.end(); });
        return busy;
    };
    runCycles(
        row.name, m, ENDING_CYCLES, cycle,
        [&] { return "no channel, or nothing reached its handler; the server printed:\n" + camera.output(); },
        [&] {
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnections(0, camera.port()) == 0; }, 20s,
                                             COUNT_PERIOD))
                << OrlanTest::openConnections(0, camera.port()) << " RTSP connections left at the camera";
        });
    expectAnsweredOnce(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, OwnerChainChannelStop,
                         ::testing::ValuesIn(withHttpsSiblings<ChainRow>({
                             {"OnvifMetadata", Served::Metadata, Ending::StopAndDestroy},
                             {"OnvifMetadataDestroyedAlone", Served::Metadata, Ending::DestroyAlone},
                             {"NorvaneVideo", Served::Clip, Ending::StopAndDestroy},
                             {"NorvaneVideoDestroyedAlone", Served::Clip, Ending::DestroyAlone},
                         })),
                         rowName);

} // namespace
