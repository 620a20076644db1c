// The PTZ and relay road as the desktop program walks it: Pathmere's Grabber over the plug-in loaded from the driver
// folder, with the generic device type of the shipped repository, moves the fake device's head, stores and recalls
// a preset, runs the wiper through its preset, and switches a relay of the I/O device.
#include <dlfcn.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DriverInterfaces.h"
#include "FakeDevice.h"
#include "Grabber.h"
#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "grabber/IODevice.h" // the Grabber's, not the driver's of the same name
#include "grabber/TelemetryChannel.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

class HostSettings : public DriverTest::ContractOf<GDRV::IModuleSettings> {
public:
    ILogger* GetLogger() override { return &log; }
    OrlanTest::RecordingLogger log;
};

std::vector<OnvifFake::Command> named(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::Command> found;
    for (const OnvifFake::Command& c : fake.commands())
        if (c.operation == operation)
            found.push_back(c);
    return found;
}

std::string world(const std::string& media) {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", ")" +
           media + R"(", "ptz", "imaging"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}],
        "imaging": {"vs0": {"focusMode": "MANUAL"}}, "ptz": {"vs0": {}}, "relays": ["R1", "R2"]})";
}

class PtzRoad : public ::testing::TestWithParam<const char*> {};

TEST_P(PtzRoad, MovePresetWiperAndRelay) {
    void* plugin = dlopen(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.ipd", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto init = reinterpret_cast<GDRV::InitModuleFunction>(dlsym(plugin, "initModule"));
    auto get = reinterpret_cast<GDRV::GetModuleFunction>(dlsym(plugin, "getModule"));
    auto fini = reinterpret_cast<GDRV::FiniModuleFunction>(dlsym(plugin, "finiModule"));
    HostSettings host;
    ASSERT_TRUE(init(&host, ONVIF_PLUGIN_FOLDER "/"));
    GDRV::DriverInfo driver;
    GDRV::RepoLoader loader(nullptr);
    ASSERT_EQ(loader.load(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.rep", driver), 0);
    ASSERT_EQ(driver.devices.size(), 1u);
    {
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world(GetParam())));
        auto grabber = boost::make_shared<Grabber>(&driver.devices[0], &driver);
        GDRV::IDevice* device = get()->CreateDevice(grabber.get(), "ONVIF", "generic", nullptr);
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

        EXPECT_EQ(ptz->absoluteMoveEx(5000, 100, -5000, 100, 2500, 100, 7), 0);
        int pan = 0, tilt = 0, zoom = 0, mask = 0;
        EXPECT_EQ(ptz->getPositionParams(&pan, &tilt, &zoom, &mask), 0);
        EXPECT_EQ(pan, 5000);
        EXPECT_EQ(tilt, -5000);
        EXPECT_EQ(zoom, 2500);
        EXPECT_EQ(mask, 7);

        EXPECT_EQ(ptz->setPreset(3), 0);
        ASSERT_EQ(fake.world().ptz.at("vs0").presets.size(), 1u);
        EXPECT_EQ(fake.world().ptz.at("vs0").presets[0].name, "p3");
        EXPECT_EQ(ptz->moveContinuous(100, 0), 0);
        EXPECT_EQ(ptz->goPreset(3, 100), 0);
        ASSERT_FALSE(named(fake, "ptz/GotoPreset").empty());
        EXPECT_EQ(named(fake, "ptz/GotoPreset").back().texts.at("preset"), fake.world().ptz.at("vs0").presets[0].token);

        // The wiper rides on preset 95.
        EXPECT_EQ(ptz->goPreset(95, 100), 0);
        ASSERT_FALSE(named(fake, "ptz/SendAuxiliaryCommand").empty());
        EXPECT_EQ(named(fake, "ptz/SendAuxiliaryCommand").back().texts.at("aux"), "tt:Wiper|On");
        ptz.reset();

        // The I/O device: Start writes the relays' mode, then relay 1 (the second) switches on.
        boost::shared_ptr<IODevice> io = grabber->createIODevice(0);
        ASSERT_TRUE(io);
        EXPECT_EQ(io->getIODeviceInfo()->properties.count("rayCount"), 1u);
        io->start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return named(fake, "SetRelayOutputSettings").size() == 2; },
                                         std::chrono::seconds(20)));
        std::promise<boost::system::error_code> switched;
        io->actionFinished.connect([&](boost::system::error_code code) { switched.set_value(code); });
        io->setRelayStatus(1, true);
        auto code = switched.get_future();
        ASSERT_EQ(code.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_FALSE(code.get());
        EXPECT_EQ(fake.world().relays[1].state, "active");
        EXPECT_EQ(fake.world().relays[0].state, "inactive");
        io->stop();
        io.reset();
        grabber.reset();
    }
    fini();
}

INSTANTIATE_TEST_SUITE_P(, PtzRoad, ::testing::Values("media2", "media"));

} // namespace
