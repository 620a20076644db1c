/*
 * Checks the device and module templates by plugging in minimal parts: factories that record what
 * they were given, and a policy that connects at once. A creator call on the device is checked
 * against the DeviceInfo and then handed to the matching factory slot of the traits. Module calls
 * are forwarded to static functions of the settings class, and an exception thrown there reaches
 * the caller as null. Since several paths end in null, the recorded values and the log tell them
 * apart.
 */
#include "DeviceTemplate.h"

#include <gtest/gtest.h>

#include "ModuleDriver.h"
#include "PolicyTestSupport.h"
#include "RecordingLogger.h"
#include "TelemetryBase.h"

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;

class IdlePolicy : public Utility::AsyncConnectionPolicyBase {
public:
    using AsyncConnectionPolicyBase::AsyncConnectionPolicyBase;

protected:
    // Succeeds within the call, without any network, so an attempt is never left open and cancel
    // has nothing to end.
    void tryConnect(const std::string&) override { handleConnected(boost::system::error_code()); }
    void cancel() override {}
};

// Makes telemetry channels and remembers what it was given.
struct TelemetryFactory {
    // Static because create has no object to write to. It is shared by all devices, whereas the
    // count in the traits belongs to one device.
    static std::string lastModel;
    template <class Device, class Traits>
    static ITelemetry* create(const std::string& model, unsigned int index, Device& device, Traits& traits) {
        lastModel = model;
        ++traits.made;
        // The caller owns the channel and gives it back through Destroy.
        return new Utility::TelemetryBase(index);
    }
};
std::string TelemetryFactory::lastModel;

struct AnalyticsFactory {
    template <class Device, class Traits>
    static IVideoAnalytics* create(const std::string&, IVideoAnalyticsHandler*, unsigned int, const char* id, Device&,
                                   Traits& traits) {
        traits.lastDetector = id;
        // Null even on success, so the detector id stored in the traits is the proof that the call
        // got this far.
        return nullptr;
    }
};

// The slots go by position: telemetry is the fifth and video analytics the seventh. A factory put
// in another slot would serve a different kind of channel.
struct Traits
    : Utility::DeviceTraits<Utility::notImplemented, Utility::notImplemented, Utility::notImplemented,
                            Utility::notImplemented, TelemetryFactory, Utility::notImplemented, AnalyticsFactory> {
    int made = 0;
    std::string lastDetector;
};

typedef Utility::Device<Traits, IdlePolicy> TestDevice;

// Describes one model with one video source, one detector and one telemetry channel, so 0 is the
// only index within the description. The model name is left to the caller because the name
// "generic" lifts the index check.
DeviceInfo deviceType(const char* firstModel) {
    DeviceInfo type;
    ModelInfo model;
    model.brand = "Acme";
    model.name = firstModel;
    model.firmwares = {"2.1"};
    type.models = {model};
    VideoSourceRef source;
    source.streamings = {"main"};
    source.detectors = {"motion"};
    type.videoSources = {source};
    type.telemetries = {"ptz"};
    return type;
}

TEST(DeviceTemplate, CreatorsCheckIndexesAndCallTheTraitsFactories) {
    // The device gets the addresses of these locals, so Destroy is called before they leave scope.
    DeviceInfo type = deviceType("CAM");
    DriverInfo driver;
    OrlanTest::RecordingLogger log;
    DriverTest::DeviceHandler handler;
    IDevice* device = new TestDevice(&handler, &type, "CAM", nullptr, &driver, &log);
    auto& concrete = static_cast<TestDevice&>(*device);
    // A null firmware argument reads back as an empty string, although the model lists "2.1" and
    // the log line checked below shows it.
    EXPECT_EQ(concrete.firmware(), "");

    // One telemetry channel is described, so index 1 is just past the end and the factory is not
    // called; the count of 1 further down confirms it.
    EXPECT_EQ(device->CreateTelemetry(1), nullptr);
    ITelemetry* telemetry = device->CreateTelemetry(0);
    ASSERT_NE(telemetry, nullptr);
    EXPECT_EQ(TelemetryFactory::lastModel, "CAM");
    EXPECT_EQ(concrete.traits().made, 1);
    telemetry->Destroy();

    // Slots left notImplemented give null even for valid indexes.
    EXPECT_EQ(device->CreateVideoSource(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(device->CreateIODevice(nullptr, 0), nullptr);
    EXPECT_EQ(device->CreateUnit(nullptr, nullptr, "t", "i"), nullptr);

    // The channel index is refused on its own, with its own message, although "motion" is a known
    // detector. The next call has a valid index and fails on the detector name instead.
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 1, "motion"), nullptr);
    EXPECT_TRUE(log.contains(" Can't create videoAnalytic channel=1 detectorID='motion'"));
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 0, "tamper"), nullptr);
    EXPECT_TRUE(log.contains(" Can't create videoAnalytic detectorID='tamper' not defined for device"));
    EXPECT_TRUE(log.contains(" Creating videoAnalytic detectorID='tamper' for Acme/CAM/2.1"));
    // The result would be null either way, so the check that follows looks at the detector id the
    // factory stored.
    device->CreateVideoAnalytics(nullptr, 0, "motion");
    EXPECT_EQ(concrete.traits().lastDetector, "motion");
    device->Destroy();
}

TEST(DeviceTemplate, GenericDeviceTypesTakeAnyIndexAndConnectSetsThePrefix) {
    DeviceInfo type = deviceType("generic");
    DriverInfo driver;
    OrlanTest::RecordingLogger log;
    DriverTest::DeviceHandler handler;
    IDevice* device = new TestDevice(&handler, &type, "generic", "1.0", &driver, &log);
    // Index 7 lies far outside the single telemetry channel described, but a "generic" type passes
    // it on to the factory.
    ITelemetry* telemetry = device->CreateTelemetry(7);
    ASSERT_NE(telemetry, nullptr);
    telemetry->Destroy();
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 3, nullptr), nullptr);

    device->Connect("192.0.2.5:8080:admin:secret");
    ASSERT_TRUE(handler.waitFor("Connected"));
    device->Disconnect();
    // The log shows host and port of the connection string but must leave out the login part.
    EXPECT_TRUE(log.contains("192.0.2.5:8080"));
    EXPECT_FALSE(log.contains("secret"));
    device->Destroy();
}

// Module settings for the module template.
struct Settings {
    static int devices;
    static IAutodetect* createAutodetect(IAutodetectHandler*, const Utility::DriverInfoPtr&) { return nullptr; }
    static IDeviceSearch* createDeviceSearch(IDeviceSearchHandler*, const Utility::DriverInfoPtr&) {
        // Thrown to show that the module catches it: CreateDeviceSearch returns null and the
        // exception does not reach the host.
        throw std::runtime_error("no search");
    }
    static IDevice* createDevice(IDeviceHandler*, const char*, const char* model, const char*,
                                 const Utility::DriverInfoPtr& driver) {
        // Counted because the null result alone would not show whether the module forwarded the
        // call or swallowed an error.
        ++devices;
        EXPECT_EQ(driver->name, "Orlan.Module");
        EXPECT_STREQ(model, "CAM");
        return nullptr;
    }
};
int Settings::devices = 0;

TEST(ModuleDriver, ForwardsToTheSettingsAndKeepsExceptionsInside) {
    auto driver = boost::make_shared<DriverInfo>();
    driver->name = "Orlan.Module";
    Utility::ModuleDriver<Utility::ModuleDriverTraits<Settings>> module(driver);
    IModule& asModule = module;
    // Asked for its own contract, the module returns the same interface pointer; a contract it
    // does not offer gives null.
    EXPECT_EQ(asModule.QueryContract(contractKey<IModule>()), &asModule);
    EXPECT_EQ(asModule.QueryContract(contractKey<IDevice>()), nullptr);
    EXPECT_EQ(asModule.CreateDevice(nullptr, "Acme", "CAM", nullptr), nullptr);
    EXPECT_EQ(Settings::devices, 1);
    EXPECT_EQ(asModule.CreateDeviceSearch(nullptr), nullptr);
    EXPECT_EQ(asModule.CreateAutodetect(nullptr), nullptr);
}

} // namespace
