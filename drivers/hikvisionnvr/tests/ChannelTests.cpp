// The recorder's alarm inputs and relays, PTZ with the decoder's serial settings,
// and two-way audio, over the SDK stand-in and a world of each test's own.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingFrameFactory.h"
#include "WaitUntil.h"
#include "hikvisionnvr/AudioDestination.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/IODevice.h"
#include "hikvisionnvr/TelemetryChannel.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::Device;
using NvrTest::recorder;
using NvrTest::worldOf;

// A connected recorder of the world (first channel 33), the device made for a given model.
class ConnectedFixture : public NvrTest::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        writeWorld(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11")}));
    }
    void TearDown() override {
        if (device_) {
            device_->Disconnect();
            device_->Destroy();
        }
        ModuleFixture::TearDown();
    }
    Device& device(const char* model = "DS-7604NI", bool connected = true) {
        device_ = static_cast<Device*>(module().CreateDevice(&deviceHandler, "Hikvision", model, "V4.30.000"));
        EXPECT_NE(device_, nullptr);
        if (connected) {
            device_->Connect("192.0.2.11:8000:admin:Secret123");
            EXPECT_TRUE(deviceHandler.waitFor("Connected", 1, 10s));
        }
        return *device_;
    }
    void change(const std::function<void(Json::Value&)>& edit) {
        Json::Value value = readWorld();
        edit(value["devices"][0]);
        writeWorld(value);
    }
    // The journal's lines of one call, oldest first.
    std::vector<Json::Value> calls(const std::string& name) const {
        std::vector<Json::Value> found;
        std::istringstream lines(world->journal());
        for (std::string line; std::getline(lines, line);) {
            Json::Value value = NvrTest::parse(line);
            if (value["call"].asString() == name)
                found.push_back(value);
        }
        return found;
    }
    Json::Value worldDevice() const { return readWorld()["devices"][0]; }
    std::string config(const std::string& key) const { return worldDevice()["configs"][key].asString(); }

    DriverTest::DeviceHandler deviceHandler;
    Device* device_ = nullptr;
};

// ---- alarm inputs and relays

class IOFixture : public ConnectedFixture {
protected:
    // Stopped comes on the global service after Stop, and only while the channel lives: a test waits for it
    // before the channel goes.
    void stop(HikvisionNvr::IODevice& io) {
        io.Stop();
        EXPECT_TRUE(handler.waitFor("Stopped", handler.count("Started"), 5s));
    }
    void TearDown() override {
        EXPECT_TRUE(handler.waitFor("Stopped", handler.count("Started"), 5s));
        ConnectedFixture::TearDown();
    }
    std::unique_ptr<HikvisionNvr::IODevice> channel(Device& recorder, std::chrono::milliseconds period = 3s) {
        return std::make_unique<HikvisionNvr::IODevice>(&handler, 0, &recorder, period, [this] { return now.load(); });
    }
    DriverTest::IODeviceHandler handler;
    DriverTest::ActionHandler action;
    std::atomic<std::uint64_t> now{1000000};
};

TEST_F(IOFixture, CountsComeFromTheDeviceTypesDefinition) {
    const struct {
        const char* model;
        unsigned int inputs, relays;
    } cases[] = {{"DS-7604NI", 4, 1}, {"DS-7616NI", 16, 4}, {"YR-NVR32", 16, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Device* recorder =
            static_cast<Device*>(module().CreateDevice(&deviceHandler, "Hikvision", c.model, "V4.30.000"));
        ASSERT_NE(recorder, nullptr);
        std::unique_ptr<QRN8::GDRV::IIODevice, void (*)(QRN8::GDRV::IIODevice*)> created(
            recorder->CreateIODevice(&handler, 0), [](QRN8::GDRV::IIODevice* d) { d->Destroy(); });
        ASSERT_NE(created, nullptr);
        auto* io = static_cast<HikvisionNvr::IODevice*>(created.get());
        EXPECT_EQ(io->inputCount(), c.inputs);
        EXPECT_EQ(io->relayCount(), c.relays);
        EXPECT_EQ(recorder->CreateIODevice(&handler, 1), nullptr);
        created.reset();
        recorder->Destroy();
    }
}

TEST_F(IOFixture, StartConfiguresEachReadableInputAndOpensTheAlarmChannel) {
    change([](Json::Value& d) { d["failures"]["NET_DVR_GetDVRConfig/1024/2"] = 17; });
    auto io = channel(device());
    io->Start();
    io->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_SetupAlarmChan_V30").size() == 1; }));
    EXPECT_EQ(calls("NET_DVR_GetDVRConfig").size(), 4u + 3u); // the login's three reads, then inputs 0..3
    for (const char* key : {"1025/0", "1025/1", "1025/3"}) {
        SCOPED_TRACE(key);
        const std::string record = config(key);
        ASSERT_EQ(record.size(), 2040u);
        EXPECT_EQ(record.substr(72, 4), "0001");
        EXPECT_EQ(record.substr(80, 8), "04000000");
        EXPECT_EQ(record.find_first_not_of('0', 88), std::string::npos);
    }
    EXPECT_TRUE(config("1025/2").empty());
    io->Stop();
    io->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped", 1, 5s));
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Started", "Stopped"}));
    EXPECT_EQ(calls("NET_DVR_CloseAlarmChan_V30").size(), 1u);
}

TEST_F(IOFixture, ARefusedAlarmChannelIsLoggedAndTheChannelRuns) {
    change([](Json::Value& d) { d["failures"]["NET_DVR_SetupAlarmChan_V30"] = 17; });
    auto io = channel(device());
    io->Start();
    ASSERT_TRUE(OrlanTest::waitUntil(
        [&] { return log.contains("Hikvision: \"NET_DVR_SetupAlarmChan_V30\" error returned."); }));
    io->SetRelayStatus(&action, 0, true);
    ASSERT_TRUE(action.waitFor("Finished"));
    EXPECT_EQ(action.reports().front().code, 0);
    stop(*io);
    EXPECT_TRUE(calls("NET_DVR_CloseAlarmChan_V30").empty());
}

TEST_F(IOFixture, RelaysSwitchInTheWorldAndFailuresAreCoded) {
    auto io = channel(device("DS-7616NI"));
    io->Start();
    const struct {
        unsigned int relay;
        bool on;
        unsigned failure;
        long code;
        const char* logged;
    } cases[] = {{3, true, 0, 0, nullptr},
                 {0, true, 0, 0, nullptr},
                 {3, false, 0, 0, nullptr},
                 {4, true, 0, 6, "Hikvision: relay number out of range."},
                 {1, true, 17, 2048, "Hikvision: Couldn't set relay 1 status"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relay);
        change([&](Json::Value& d) {
            d["failures"] = Json::Value(Json::objectValue);
            if (c.failure)
                d["failures"]["NET_DVR_SetAlarmOut"] = c.failure;
        });
        action.clear();
        io->SetRelayStatus(&action, c.relay, c.on);
        ASSERT_TRUE(action.waitFor("Finished"));
        EXPECT_EQ(action.reports().front().code, c.code);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    const Json::Value relays = worldDevice()["relays"];
    EXPECT_TRUE(relays[0].asBool());
    EXPECT_FALSE(relays[1].asBool());
    EXPECT_FALSE(relays[3].asBool());
    stop(*io);
}

// A relay drives a door or a siren: one asked for while the channel is stopped is refused at once and never
// switches, neither at the next, unrelated Start nor later.
TEST_F(IOFixture, ARelayAskedForWhileStoppedIsRefusedAtOnceAndNeverSent) {
    auto io = channel(device());
    io->SetRelayStatus(&action, 0, true);
    ASSERT_EQ(action.count("Finished"), 1u);
    EXPECT_EQ(action.reports().front().code, 9);
    io->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_SetupAlarmChan_V30").size() == 1; }));
    stop(*io);
    io->SetRelayStatus(&action, 0, true);
    EXPECT_EQ(action.count("Finished"), 2u);
    io.reset();
    EXPECT_TRUE(calls("NET_DVR_SetAlarmOut").empty());
    EXPECT_FALSE(worldDevice()["relays"][0].asBool());
    EXPECT_EQ(action.count("Finished"), 2u);
}

// One relay held in the recorder, a second one waiting behind it: the Stop, or a Destroy without one, answers the
// waiting one 9 before it returns and it is never sent; the held one ends with its own answer.
TEST_F(IOFixture, ARelayStillWaitingWhenTheChannelStopsIsRefused) {
    change([](Json::Value& d) { d["delays"]["NET_DVR_SetAlarmOut"] = 500; });
    Device& recorder = device("DS-7616NI");
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "Destroy" : "Stop");
        // Its Stopped may never come after a Destroy: not the fixture's handler.
        DriverTest::IODeviceHandler own;
        auto io = std::make_unique<HikvisionNvr::IODevice>(&own, 0, &recorder);
        const std::size_t before = calls("NET_DVR_SetAlarmOut").size();
        DriverTest::ActionHandler held, waiting;
        io->Start();
        io->SetRelayStatus(&held, 1, true);
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_SetAlarmOut").size() == before + 1; }));
        io->SetRelayStatus(&waiting, 2, true);
        if (!destroy)
            io->Stop();
        else
            io.reset();
        ASSERT_EQ(waiting.count("Finished"), 1u);
        EXPECT_EQ(waiting.reports().front().code, 9);
        ASSERT_TRUE(held.waitFor("Finished"));
        EXPECT_EQ(held.reports().front().code, 0);
        EXPECT_EQ(calls("NET_DVR_SetAlarmOut").size(), before + 1);
        EXPECT_FALSE(worldDevice()["relays"][2].asBool());
        if (io) {
            EXPECT_TRUE(own.waitFor("Stopped"));
        }
    }
}

// A host that stops the channel from inside a relay's answer, on the channel's worker.
class StoppingAction : public DriverTest::ActionHandler {
public:
    void Finished(QRN8::IContract* source, long code) override {
        io->Stop();
        ActionHandler::Finished(source, code);
    }
    HikvisionNvr::IODevice* io = nullptr;
};

TEST_F(IOFixture, AStopFromARelayAnswerDoesNotWaitForItself) {
    auto io = channel(device());
    StoppingAction stopping;
    stopping.io = io.get();
    io->Start();
    io->SetRelayStatus(&stopping, 0, true);
    ASSERT_TRUE(stopping.waitFor("Finished"));
    ASSERT_TRUE(handler.waitFor("Stopped"));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_CloseAlarmChan_V30").size() == 1; }));
    io->Start();
    io->SetRelayStatus(&action, 0, false);
    ASSERT_TRUE(action.waitFor("Finished"));
    stop(*io);
    EXPECT_FALSE(worldDevice()["relays"][0].asBool());
}

TEST_F(IOFixture, AnInputGoesInactiveThreeToSixSecondsAfterItsLastReport) {
    change([](Json::Value& d) {
        Json::Value timeline(Json::arrayValue);
        for (int input : {1, 1, 4, 9}) {
            Json::Value entry(Json::objectValue);
            entry["after"] = 5;
            entry["input"] = input;
            timeline.append(entry);
        }
        d["alarmInputs"] = timeline;
    });
    auto io = channel(device(), 20ms);
    io->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("COMM_ALARM_V30").size() == 4; }));
    // Inputs 4 and 9 lie past the four inputs; the clock has not moved.
    now += 2999;
    EXPECT_FALSE(handler.waitFor("Ray1=0", 1, 150ms));
    now += 1;
    ASSERT_TRUE(handler.waitFor("Ray1=0"));
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Started", "Ray1=1", "Ray1=0"}));
    stop(*io);
}

TEST_F(IOFixture, ALostSignalRefreshesEveryInputAtTheNextReport) {
    change([](Json::Value& d) {
        d["alarmInputs"] = NvrTest::parse(R"([{"after": 0, "input": 0}, {"after": 5, "signalLost": true},
            {"after": 5, "signalLost": true}, {"after": 5, "input": 2}, {"after": 5, "input": 2}])");
    });
    auto io = channel(device());
    io->Start();
    ASSERT_TRUE(handler.waitFor("Ray3=0"));
    EXPECT_EQ(handler.names(),
              (std::vector<std::string>{"Started", "Ray0=1", "SignalLost", "Ray0=1", "Ray1=0", "Ray2=1", "Ray3=0"}));
    EXPECT_EQ(handler.reports()[2].code, 261);
    io->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(handler.count("SignalLost"), 1u);
    EXPECT_EQ(handler.count("Ray2=1"), 1u);
}

TEST_F(IOFixture, WithoutALoginTheChannelStartsAndReportsNothing) {
    auto io = channel(device("DS-7604NI", false));
    io->Start();
    ASSERT_TRUE(OrlanTest::waitUntil(
        [&] { return log.contains("Hikvision: \"NET_DVR_SetupAlarmChan_V30\" error returned."); }));
    io->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_TRUE(calls("NET_DVR_SetDVRConfig").empty());
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Started", "Stopped"}));
}

// A host that holds its own lock around Stop and takes it in every report.
class LockingIOHandler : public DriverTest::IODeviceHandler {
public:
    void RayStateChanged(QRN8::IContract* source, unsigned int ray, bool state) override {
        std::lock_guard<std::mutex> guard(hostLock);
        IODeviceHandler::RayStateChanged(source, ray, state);
    }
    std::mutex hostLock;
};

TEST_F(IOFixture, InputReportsMeetStopUnderAHostLock) {
    change([](Json::Value& d) {
        Json::Value timeline(Json::arrayValue);
        for (int i = 0; i < 400; ++i) {
            Json::Value entry(Json::objectValue);
            entry["after"] = 1;
            entry["input"] = i % 4;
            timeline.append(entry);
        }
        d["alarmInputs"] = timeline;
    });
    LockingIOHandler host;
    HikvisionNvr::IODevice io(&host, 0, &device(), 5ms, [this] { return now.fetch_add(1000); });
    for (int round = 0; round < 15; ++round) {
        io.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        std::lock_guard<std::mutex> guard(host.hostLock);
        io.Stop();
    }
    EXPECT_TRUE(host.waitFor("Stopped", 15, 10s));
}

// ---- PTZ

class PtzFixture : public ConnectedFixture {
protected:
    Json::Value lastCall(const std::string& name) const {
        std::vector<Json::Value> found = calls(name);
        return found.empty() ? Json::Value() : found.back();
    }
};

TEST_F(PtzFixture, MovesMapToCommandsOfTheChannel) {
    Device& recorder = device();
    std::unique_ptr<QRN8::GDRV::ITelemetry, void (*)(QRN8::GDRV::ITelemetry*)> ptz(
        recorder.CreateTelemetry(1), [](QRN8::GDRV::ITelemetry* t) { t->Destroy(); });
    ASSERT_NE(ptz, nullptr);
    const struct {
        const char* name;
        std::function<long()> move;
        long code;
        const char* call;
        unsigned int command, speed;
    } cases[] = {
        {"diagonal", [&] { return ptz->MoveContinuous(-3, 2); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 25, 3},
        {"down", [&] { return ptz->MoveContinuous(0, -5); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 22, 5},
        {"stop", [&] { return ptz->MoveContinuous(0, 0); }, 0, "NET_DVR_PTZControl_Other", 22, 0},
        {"right down", [&] { return ptz->MoveContinuous(7, -7); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 28, 7},
        {"zoom in", [&] { return ptz->ZoomContinuous(4); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 11, 4},
        {"zoom stop", [&] { return ptz->ZoomContinuous(0); }, 0, "NET_DVR_PTZControl_Other", 11, 0},
        {"focus near", [&] { return ptz->FocusContinuous(-2); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 13, 2},
        {"iris open", [&] { return ptz->IrisContinuous(1); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 15, 1},
        {"iris close", [&] { return ptz->IrisContinuous(-7); }, 0, "NET_DVR_PTZControlWithSpeed_Other", 16, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.move(), c.code);
        const Json::Value call = lastCall(c.call);
        EXPECT_EQ(call["channel"].asInt(), 34);
        EXPECT_EQ(call["command"].asUInt(), c.command);
        if (c.speed)
            EXPECT_EQ(call["speed"].asUInt(), c.speed);
        else
            EXPECT_EQ(call["stop"].asUInt(), 1u);
    }
    const std::size_t sent = calls("NET_DVR_PTZControlWithSpeed_Other").size();
    const struct {
        std::function<long()> move;
        const char* logged;
    } refused[] = {
        {[&] { return ptz->MoveContinuous(8, 0); }, "Hikvision error: pan or tilt speed value out of range"},
        {[&] { return ptz->MoveContinuous(0, -8); }, "Hikvision error: pan or tilt speed value out of range"},
        {[&] { return ptz->ZoomContinuous(-8); }, "Hikvision error: zoom speed value out of range"},
        {[&] { return ptz->FocusContinuous(9); }, "Hikvision error: focus speed value out of range"},
        {[&] { return ptz->IrisContinuous(8); }, "Hikvision error: iris speed value out of range"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.logged);
        EXPECT_EQ(r.move(), 6);
        EXPECT_TRUE(log.contains(r.logged));
    }
    EXPECT_EQ(calls("NET_DVR_PTZControlWithSpeed_Other").size(), sent);
    EXPECT_EQ(ptz->MoveDiscrete(1, 1, 1, 1), 8);
}

TEST_F(PtzFixture, PresetsAreNumberedFromOneAndBounded) {
    Device& recorder = device();
    HikvisionNvr::TelemetryChannel ptz(0, &recorder);
    const struct {
        std::function<long()> call;
        long code;
        unsigned int command, preset;
    } cases[] = {{[&] { return ptz.GoPreset(254, 3); }, 0, 39, 255},
                 {[&] { return ptz.SetPreset(0); }, 0, 8, 1},
                 {[&] { return ptz.ClearPreset(15); }, 0, 9, 16},
                 {[&] { return ptz.GoPreset(255, 0); }, 6, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::size_t before = calls("NET_DVR_PTZPreset_Other").size();
        EXPECT_EQ(c.call(), c.code);
        if (c.code == 0) {
            const Json::Value call = calls("NET_DVR_PTZPreset_Other").back();
            EXPECT_EQ(call["channel"].asInt(), 33);
            EXPECT_EQ(call["command"].asUInt(), c.command);
            EXPECT_EQ(call["preset"].asUInt(), c.preset);
        } else {
            EXPECT_EQ(calls("NET_DVR_PTZPreset_Other").size(), before);
            EXPECT_TRUE(log.contains("Hikvision error: preset index out of range: 255"));
        }
    }
    change([](Json::Value& d) {
        d["failures"]["NET_DVR_PTZPreset_Other"] = 23;
        d["failures"]["NET_DVR_PTZControlWithSpeed_Other"] = 23;
    });
    EXPECT_EQ(ptz.GoPreset(1, 0), 2304);
    EXPECT_EQ(ptz.MoveContinuous(1, 0), 4);
}

TEST_F(PtzFixture, ADisconnectedDeviceAnswersAfterTheWaitAndNeverMovesLate) {
    Device& recorder = device("DS-7604NI", false);
    HikvisionNvr::TelemetryChannel ptz(0, &recorder, 50ms);
    EXPECT_EQ(ptz.MoveContinuous(2, 0), 4);
    EXPECT_EQ(ptz.GoPreset(2, 0), 2304);
    recorder.Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(deviceHandler.waitFor("Connected", 1, 10s));
    EXPECT_EQ(ptz.ZoomContinuous(1), 0);
    EXPECT_TRUE(calls("NET_DVR_PTZControlWithSpeed_Other").size() == 1u);
    EXPECT_TRUE(calls("NET_DVR_PTZPreset_Other").empty());
}

// A handler that runs a move from inside the device thread: it must not wait for itself.
class InlineMove : public DriverTest::ActionHandler {
public:
    void Finished(QRN8::IContract* source, long code) override {
        moved = ptz->MoveContinuous(1, 1);
        ActionHandler::Finished(source, code);
    }
    HikvisionNvr::TelemetryChannel* ptz = nullptr;
    long moved = -1;
};

TEST_F(PtzFixture, SerialSettingsWriteTheDecoderRecordOfIndexPlusOne) {
    Device& recorder = device();
    HikvisionNvr::TelemetryChannel ptz(0, &recorder);
    InlineMove handler;
    handler.ptz = &ptz;
    ASSERT_EQ(ptz.SetValue("baudRate", 19200), 0);
    ptz.ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    EXPECT_EQ(handler.reports().front().code, 0);
    EXPECT_EQ(handler.moved, 0);
    EXPECT_EQ(calls("NET_DVR_PTZControlWithSpeed_Other").back()["command"].asUInt(), 26u);
    const std::vector<Json::Value> reads = calls("NET_DVR_GetDVRConfig");
    EXPECT_EQ(reads.back()["command"].asUInt(), 1042u);
    EXPECT_EQ(reads.back()["channel"].asInt(), 1);
    // Size word, then 19200, 8 data bits, 1 stop bit, no parity, no flow control, protocol 0, address 1.
    EXPECT_EQ(config("1043/1").substr(0, 32), "10030000004b0000080100000000"
                                              "0100");

    handler.clear();
    ptz.ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    EXPECT_EQ(handler.reports().front().code, 0);
    EXPECT_EQ(calls("NET_DVR_GetDVRConfig").size(), reads.size());

    change([](Json::Value& d) { d["failures"]["NET_DVR_GetDVRConfig/1042/1"] = 23; });
    handler.clear();
    ASSERT_EQ(ptz.SetValue("address", 7), 0);
    ptz.ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    EXPECT_EQ(handler.reports().front().code, 512);
    EXPECT_TRUE(log.contains("Hikvision: Couldn't obtain telemetry settings from device."));
}

TEST_F(PtzFixture, WaitsMeetDisconnectAndDestruction) {
    Device& recorder = device();
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    auto ptz = std::make_unique<HikvisionNvr::TelemetryChannel>(0, &recorder, 200ms);
    std::thread mover([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            const long code = ptz->MoveContinuous(i % 3 - 1, 1);
            if (code == 0 || code == 4)
                ++answered;
            ptz->ApplySettings(nullptr);
        }
    });
    for (int round = 0; round < 5; ++round) {
        recorder.Disconnect();
        recorder.Connect("192.0.2.11:8000:admin:Secret123");
        ASSERT_TRUE(deviceHandler.waitFor("Connected", static_cast<std::size_t>(round) + 2, 10s));
    }
    done = true;
    mover.join();
    ptz.reset();
    EXPECT_GT(answered.load(), 0);
}

// ---- two-way audio

class TalkHandler : public DriverTest::ContractOf<QRN8::GDRV::IAudioDestinationHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void CallStarted(QRN8::IContract* source) override { add("CallStarted", source); }
    void CallEnded(QRN8::IContract* source) override { add("CallEnded", source); }
};

class TalkFixture : public ConnectedFixture {
protected:
    QRN8::MFF::IAudioBuffer* frame(const std::string& bytes) {
        QRN8::MFF::IAudioBuffer* buffer =
            factory.AllocateAudioCompressedFrame("G.711A", static_cast<unsigned int>(bytes.size()), 0);
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
        return buffer;
    }
    using Talk = std::unique_ptr<QRN8::GDRV::IAudioDestination, void (*)(QRN8::GDRV::IAudioDestination*)>;
    Talk talk(Device& recorder, unsigned int index) {
        return Talk(recorder.CreateAudioDestination(&handler, index),
                    [](QRN8::GDRV::IAudioDestination* d) { d->Destroy(); });
    }
    OrlanTest::RecordingFrameFactory factory;
    TalkHandler handler;
};

TEST_F(TalkFixture, FramesReachTheVoiceChannelOfIndexPlusOneAsTheyAre) {
    Device& recorder = device();
    Talk channel = talk(recorder, 0);
    ASSERT_NE(channel, nullptr);
    channel->Call();
    ASSERT_TRUE(handler.waitFor("CallStarted"));
    EXPECT_EQ(calls("NET_DVR_StartVoiceCom_MR_V30").back()["channel"].asUInt(), 1u);
    EXPECT_EQ(channel->PushAudioFrame(frame("\x01\x02\xd5")), 0);
    EXPECT_EQ(channel->PushAudioFrame(frame(std::string(320, '\x55'))), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_VoiceComSendData").size() == 2; }));
    channel->HangUp();
    ASSERT_TRUE(handler.waitFor("CallEnded"));
    const Json::Value sent = worldDevice()["voice"]["1"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].asString(), "0102d5");
    EXPECT_EQ(sent[1].asString(), std::string(640, '5'));
    EXPECT_EQ(calls("NET_DVR_StopVoiceCom").size(), 1u);
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"CallStarted", "CallEnded"}));
}

TEST_F(TalkFixture, DestroyingDuringACallStopsTheVoiceTalk) {
    Device& recorder = device();
    Talk channel = talk(recorder, 0);
    channel->Call();
    ASSERT_TRUE(handler.waitFor("CallStarted"));
    channel->PushAudioFrame(frame("ab"));
    channel.reset();
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"CallStarted", "CallEnded"}));
    EXPECT_EQ(calls("NET_DVR_StopVoiceCom").size(), 1u);
}

TEST_F(TalkFixture, AFailedOpeningReportsFailedThenCallEnded) {
    const struct {
        const char* name;
        bool connected;
        const char* logged;
    } cases[] = {{"not connected", false, "Hikvision: not connected to device, can't start work audio destination."},
                 {"refused", true,
                  "Hikvision: \"NET_DVR_StartVoiceCom_MR_V30\" return error, can't start work audio destination."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler.clear();
        change([](Json::Value& d) { d["failures"]["NET_DVR_StartVoiceCom_MR_V30"] = 23; });
        if (device_) {
            device_->Disconnect();
            device_->Destroy();
        }
        Device& recorder = device("DS-7604NI", c.connected);
        Talk channel = talk(recorder, 1);
        channel->Call();
        ASSERT_TRUE(handler.waitFor("CallEnded"));
        EXPECT_EQ(handler.names(), (std::vector<std::string>{"Failed", "CallEnded"}));
        EXPECT_EQ(handler.reports().front().code, 4);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(channel->PushAudioFrame(frame("x")), QRN8::Utility::ERR_AUDIO_DESTINATION_IDLE);
    }
    EXPECT_EQ(calls("NET_DVR_StartVoiceCom_MR_V30").size(), 1u);
    EXPECT_EQ(calls("NET_DVR_StartVoiceCom_MR_V30").back()["channel"].asUInt(), 2u);
}

TEST_F(TalkFixture, AFailedSendEndsTheCall) {
    Device& recorder = device();
    Talk channel = talk(recorder, 0);
    channel->Call();
    ASSERT_TRUE(handler.waitFor("CallStarted"));
    change([](Json::Value& d) { d["failures"]["NET_DVR_VoiceComSendData"] = 23; });
    channel->PushAudioFrame(frame("ab"));
    ASSERT_TRUE(handler.waitFor("CallEnded"));
    EXPECT_TRUE(log.contains("Hikvision: \"NET_DVR_VoiceComSendData\" return error: 23"));
    EXPECT_EQ(channel->PushAudioFrame(frame("cd")), QRN8::Utility::ERR_AUDIO_DESTINATION_IDLE);
    EXPECT_EQ(calls("NET_DVR_VoiceComSendData").size(), 1u);
}

TEST_F(TalkFixture, SettingsAreTakenOverWithoutTheRecorder) {
    Device& recorder = device();
    Talk channel = talk(recorder, 0);
    auto* adjuster =
        static_cast<QRN8::IAsyncAdjuster*>(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
    ASSERT_NE(adjuster, nullptr);
    const std::size_t before = world->journal().size();
    DriverTest::ActionHandler action;
    adjuster->ApplySettings(&action);
    ASSERT_TRUE(action.waitFor("Finished"));
    EXPECT_EQ(action.reports().front().code, 0);
    EXPECT_EQ(world->journal().size(), before);
}

} // namespace
