// The PTZ and relay road as the desktop program walks it: DeviceHub loads the plug-in from a driver folder holding
// the signed shipped description, and Pathmere's Grabber, with its generic device type, moves the fake device's
// head, stores and recalls a preset, fills and plays a tour, sets auto focus, runs the wiper through its preset,
// and switches a relay of the I/O device.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DriverInterfaces.h"
#include "Grabber.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "RepoLoader.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "grabber/IODevice.h" // the Grabber's, not the driver's of the same name
#include "grabber/TelemetryChannel.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

struct HubEnd {
    MMD::FinalizeDeviceHubFunction finalize;
    ~HubEnd() { finalize(); }
};

std::vector<OnvifFake::Command> named(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::Command> found;
    for (const OnvifFake::Command& c : fake.commands())
        if (c.operation == operation)
            found.push_back(c);
    return found;
}

std::string ptzRoadWorld(const std::string& media) {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", ")" +
           media + R"(", "ptz", "imaging"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}],
        "imaging": {"vs0": {"focusMode": "MANUAL"}}, "ptz": {"vs0": {}}, "relays": ["R1", "R2"],
        "inject": {"GetRelayOutputs": {"kind": "trickle", "chunk": 512, "intervalMs": 100}}})";
}

class PtzRoad : public ::testing::TestWithParam<const char*> {};

TEST_P(PtzRoad, MovesPresetsTourFocusWiperAndRelay) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("onvif-ptz-drivers");
    OrlanTest::installPlugin(ONVIF_PLUGIN_FOLDER, "Orlan.OnvifWrapper", drivers.path());
    OrlanTest::DeviceHubLibrary library(ONVIF_DEVICEHUB_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error;
    const auto hub = library.get;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    ASSERT_TRUE(library.initialize(&settings));
    // The hub ends before the test does, however it leaves.
    const HubEnd end{library.finalize};
    OrlanTest::DriverRow row("Orlan.OnvifWrapper", "ONVIF", "generic");
    hub()->EnumerateDeviceInfo(&row, true);
    ASSERT_FALSE(row.repository.empty());
    GDRV::DriverInfo driver;
    GDRV::RepoLoader loader(nullptr);
    ASSERT_EQ(loader.load(row.repository.c_str(), driver), 0);
    // The "generic" type: the one every ONVIF camera gets.
    const GDRV::DeviceInfo* generic = nullptr;
    for (const GDRV::DeviceInfo& type : driver.devices)
        for (const GDRV::ModelInfo& model : type.models)
            if (model.name == "generic")
                generic = &type;
    ASSERT_NE(generic, nullptr);
    EXPECT_FALSE(log.contains("does not verify")); // the signed shipped description
    {
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(ptzRoadWorld(GetParam())));
        auto grabber = boost::make_shared<Grabber>(generic, &driver);
        GDRV::IDevice* device =
            hub()->CreateDevice(grabber.get(), "ONVIF", "generic", "", "Orlan.OnvifWrapper", row.version);
        ASSERT_NE(device, nullptr);
        grabber->setDevice(device);
        std::promise<void> connected;
        grabber->connected.connect([&] { connected.set_value(); });
        grabber->connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

        // The telemetry as the repository describes it: generic positions over -10000..10000 and 0..10000.
        boost::shared_ptr<TelemetryChannel> ptz = grabber->createTelemetryChannel(0);
        ASSERT_TRUE(ptz);
        EXPECT_EQ(ptz->getTelemetryInfo().properties.count("directPositionSpace"), 1u);
        EXPECT_EQ(ptz->moveContinuous(50, -100), 0);
        ASSERT_FALSE(named(fake, "ptz/ContinuousMove").empty());
        OnvifFake::Command c = named(fake, "ptz/ContinuousMove").back();
        EXPECT_FLOAT_EQ(c.numbers.at("pan"), 0.495f); // continuous speeds stop short of the full range
        EXPECT_FLOAT_EQ(c.numbers.at("tilt"), -0.99f);
        EXPECT_EQ(ptz->moveContinuous(0, 0), 0);
        EXPECT_FALSE(named(fake, "ptz/Stop").empty());

        const auto position = [&] {
            int pan = 0, tilt = 0, zoom = 0, mask = 0;
            EXPECT_EQ(ptz->getPositionParams(&pan, &tilt, &zoom, &mask), 0);
            EXPECT_EQ(mask, 7);
            return std::vector<int>{pan, tilt, zoom};
        };
        EXPECT_EQ(ptz->absoluteMoveEx(5000, 100, -5000, 100, 2500, 100, 7), 0);
        EXPECT_EQ(position(), (std::vector<int>{5000, -5000, 2500}));

        // A preset stored here brings the head back after a move elsewhere.
        EXPECT_EQ(ptz->setPreset(3), 0);
        ASSERT_EQ(fake.world().ptz.at("vs0").presets.size(), 1u);
        EXPECT_EQ(fake.world().ptz.at("vs0").presets[0].name, "p3");
        EXPECT_EQ(ptz->absoluteMoveEx(0, 100, 0, 100, 0, 100, 7), 0);
        EXPECT_EQ(position(), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(ptz->goPreset(3, 100), 0);
        EXPECT_EQ(position(), (std::vector<int>{5000, -5000, 2500}));

        // The tour: three points, latest first on the device, then played.
        for (unsigned int preset : {5u, 7u})
            EXPECT_EQ(ptz->setPreset(preset), 0);
        ASSERT_EQ(ptz->startFillTour(0), 0);
        for (unsigned int preset : {3u, 5u, 7u})
            EXPECT_EQ(ptz->setPoint(0, preset, 100, 5), 0);
        EXPECT_EQ(ptz->playTour(0), 0);
        const OnvifFake::World now = fake.world();
        const auto tokenOf = [&](const std::string& name) {
            for (const auto& p : now.ptz.at("vs0").presets)
                if (p.name == name)
                    return p.token;
            return std::string();
        };
        ASSERT_EQ(now.ptz.at("vs0").tours.size(), 1u);
        EXPECT_EQ(now.ptz.at("vs0").tours[0].spots,
                  (std::vector<std::string>{tokenOf("p7"), tokenOf("p5"), tokenOf("p3")}));
        EXPECT_TRUE(now.ptz.at("vs0").tours[0].running);
        EXPECT_EQ(ptz->stopTour(), 0);

        // The "autoFocus" batch reaches the imaging settings.
        auto* adjuster = static_cast<IAsyncAdjuster*>(ptz->channel()->QueryContract(contractKey<IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        EXPECT_EQ(adjuster->SetValue("autoFocus", true), 0);
        ptz->applySettings();
        ASSERT_TRUE(OrlanTest::waitUntil([&] {
            const auto set = named(fake, "imaging/SetImagingSettings");
            return !set.empty() && set.back().texts.count("focusMode") && set.back().texts.at("focusMode") == "AUTO";
        }));

        // The wiper rides on preset 95: its text, no move.
        const size_t gone = named(fake, "ptz/GotoPreset").size();
        EXPECT_EQ(ptz->goPreset(95, 100), 0);
        ASSERT_FALSE(named(fake, "ptz/SendAuxiliaryCommand").empty());
        EXPECT_EQ(named(fake, "ptz/SendAuxiliaryCommand").back().texts.at("aux"), "tt:Wiper|On");
        EXPECT_EQ(named(fake, "ptz/GotoPreset").size(), gone);
        ptz.reset();

        // The I/O device: stopped, it refuses a relay at once and sends nothing; Start writes the relays' mode
        // (the device slow to list them), then relay 1 (the second) switches on.
        boost::shared_ptr<IODeviceGeneric> io = grabber->createIODeviceGeneric(0);
        ASSERT_TRUE(io);
        // Each request's answer reaches the slot connected for it.
        const auto switchRelay = [&](unsigned int relay, bool on) {
            auto answer = std::make_shared<std::promise<long>>();
            io->actionFinished.connect([answer](boost::system::error_code code) { answer->set_value(code.value()); });
            io->setRelayStatus(relay, on);
            return answer->get_future();
        };
        auto refused = switchRelay(0, true);
        ASSERT_EQ(refused.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(refused.get(), 9);
        io->start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return named(fake, "SetRelayOutputSettings").size() == 2; },
                                         std::chrono::seconds(20)));
        auto switched = switchRelay(1, true);
        ASSERT_EQ(switched.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(switched.get(), 0);
        EXPECT_EQ(fake.world().relays[1].state, "active");
        EXPECT_EQ(fake.world().relays[0].state, "inactive");
        io->stop();
        // Switched at once after the next Start, the relay waits behind the slow relay list; a Stop then answers
        // it with 9 and it never switches.
        io->start();
        auto queued = switchRelay(0, true);
        io->stop();
        ASSERT_EQ(queued.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(queued.get(), 9);
        EXPECT_EQ(fake.world().relays[0].state, "inactive");
        EXPECT_EQ(named(fake, "SetRelayOutputState").size(), 1u);
        io.reset();
        grabber.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(, PtzRoad, ::testing::Values("media2", "media"));

} // namespace
