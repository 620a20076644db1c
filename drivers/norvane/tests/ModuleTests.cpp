// The plug-in loaded as a host loads it: its exports, its own repository, its factories and the brand device's
// interfaces.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "DriverInterfaces.h"
#include "ParametersContainer.h"
#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "TempFolder.h"
#include "TestHandlers.h"

namespace {

using namespace QRN8;

// Loads plug-in libraries as shared objects and drives them through their three C entry points,
// with a small host object that hands them a logger. The usual order is to open the library, call
// init with the folder holding the repository, take the module from get, create devices or
// searches from it, destroy those, call fini, and unload the library last. Results are judged by
// return values, by reports on the test handlers and by log lines. One test needs no library: it
// loads the shipped repository file with the loader and checks its contents.
class HostSettings : public DriverTest::ContractOf<GDRV::IModuleSettings> {
public:
    // The logger is borrowed, not owned. The tests declare it before the host object, so it is
    // destroyed after it.
    explicit HostSettings(ILogger* logger) : logger_(logger) {}
    ILogger* GetLogger() override { return logger_; }

private:
    ILogger* logger_;
};

// Owns one dlopen handle and the entry points found in it. RTLD_LOCAL keeps a library's symbols
// out of the global scope, which matters when two plug-ins are loaded side by side; RTLD_NOW
// resolves undefined symbols at once, so a missing one shows as a null handle here and not as a
// crash in a later call.
struct Plugin {
    explicit Plugin(const char* file) : handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
        // Leaves the three function pointers at their null defaults. A missing export also gives
        // null without an error, so a test has to check the pointers itself before it calls them.
        if (!handle)
            return;
        init = reinterpret_cast<GDRV::InitModuleFunction>(dlsym(handle, "initModule"));
        get = reinterpret_cast<GDRV::GetModuleFunction>(dlsym(handle, "getModule"));
        fini = reinterpret_cast<GDRV::FiniModuleFunction>(dlsym(handle, "finiModule"));
    }
    // Only unloads the library. It does not call fini, so a test that got a successful init calls
    // fini itself while the code is still mapped.
    ~Plugin() {
        if (handle)
            dlclose(handle);
    }
    void* handle;
    GDRV::InitModuleFunction init = nullptr;
    GDRV::GetModuleFunction get = nullptr;
    GDRV::FiniModuleFunction fini = nullptr;
};

TEST(NorvaneModule, LoadsItsOwnRepositoryOnce) {
    Plugin plugin(NORVANE_PLUGIN_FOLDER "/Orlan.Norvane.ipd");
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    ASSERT_TRUE(plugin.init && plugin.get && plugin.fini);
    // A data symbol the library must export besides the three functions; its presence is checked,
    // not its value.
    EXPECT_NE(dlsym(plugin.handle, "DEFAULT_ALLOABLE_OFFSET"), nullptr);
    OrlanTest::RecordingLogger log;
    HostSettings host(&log);
    OrlanTest::TempFolder empty("norvane-module");
    // A folder without the repository makes init fail. No module exists afterwards, and the log
    // names the file that was looked for.
    EXPECT_FALSE(plugin.init(&host, empty.path().c_str()));
    EXPECT_EQ(plugin.get(), nullptr);
    EXPECT_TRUE(log.contains("Orlan.Norvane.rep"));
    // The failed attempt leaves nothing behind that would block a later init. A second init on a
    // loaded module is refused, yet the module from the first one stays available.
    ASSERT_TRUE(plugin.init(&host, NORVANE_PLUGIN_FOLDER));
    EXPECT_FALSE(plugin.init(&host, NORVANE_PLUGIN_FOLDER));
    ASSERT_NE(plugin.get(), nullptr);
    // After fini the module is gone, and the same library can be initialised again without being
    // reloaded.
    plugin.fini();
    EXPECT_EQ(plugin.get(), nullptr);
    ASSERT_TRUE(plugin.init(&host, NORVANE_PLUGIN_FOLDER));
    plugin.fini();
}

// The shipped description passes the schema and the loader's checks (each detector needs a known detectors
// group), and its detectors' defaults are the channels' own fallbacks.
TEST(NorvaneModule, ShippedDescriptionDescribesBothDetectors) {
    GDRV::RepoLoader loader(nullptr);
    // Schema validation has to be switched on before load, as load is the call that applies it.
    loader.setValidateBySchema(GDRV::TYPES_NAMESPACE_URI, ORLAN_DEVICE_SCHEMA);
    GDRV::DriverInfo driver;
    ASSERT_EQ(loader.load(NORVANE_PLUGIN_FOLDER "/Orlan.Norvane.rep", driver), 0);
    ASSERT_EQ(driver.devices.size(), 1u);
    // The whole list is compared, so both the names and their order count.
    for (const GDRV::VideoSourceRef& source : driver.devices[0].videoSources)
        EXPECT_EQ(source.detectors, (std::vector<std::string>{"EmbeddedTracker", "HumanBoneDetector"}));
    struct Described {
        const char* id;
        const char* event;
    };
    for (const Described& d :
         {Described{"EmbeddedTracker", "TargetList"}, Described{"HumanBoneDetector", "HumanBoneTargetList"}}) {
        SCOPED_TRACE(d.id);
        // Lookups use at(), which throws on a missing key. With operator[] a missing detector
        // would be silently created empty.
        const GDRV::DetectorInfo& detector = driver.detectors.at(d.id);
        // The cast to a const reference throws when the stored property has another type, so this
        // line checks the type as well as the value.
        EXPECT_EQ(boost::any_cast<const GDRV::PropertyInt&>(detector.properties.at("fullDebugLogging")).value, 0);
        const GDRV::VisualElement& region = detector.visualElements.at("regionOfInterest");
        // The pointer form of boost::get returns null when the variant holds another geometry.
        // Asserting on it first keeps the reference form on the next line from throwing.
        ASSERT_NE(boost::get<GDRV::Polylines>(&region.geometry), nullptr);
        EXPECT_EQ(boost::get<GDRV::Polylines>(region.geometry).type, GDRV::POLYLINE_OPEN);
        EXPECT_EQ(detector.events.at(d.event).type, "DetectorPeriodicalEventType");
    }
    // One container for each detector, because their property sets are separate and a name is
    // looked up in just one of them.
    Utility::ParametersContainer tracker, pose;
    tracker.addPropertySet(driver.detectors.at("EmbeddedTracker").properties);
    pose.addPropertySet(driver.detectors.at("HumanBoneDetector").properties);
    struct IntDefault {
        Utility::ParametersContainer* params;
        const char* name;
        int value;
    };
    for (const IntDefault& c : {IntDefault{&tracker, "frameRate", 6}, IntDefault{&tracker, "numOfFramesToAppear", 6},
                                IntDefault{&pose, "samplingInterval", 100}}) {
        // Starts at a value that is none of the expected defaults, so a call that reports success
        // without writing the output still fails the comparison.
        int value = 0;
        EXPECT_TRUE(c.params->getDefaultValue(c.name, value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    double threshold = 0, retention = 0;
    EXPECT_TRUE(tracker.getDefaultValue("threshold", threshold));
    EXPECT_TRUE(tracker.getDefaultValue("trackRetentionTime", retention));
    EXPECT_DOUBLE_EQ(threshold, 30);
    EXPECT_DOUBLE_EQ(retention, 0.7);
    std::string position, mode;
    EXPECT_TRUE(tracker.getDefaultValue("cameraPosition", position));
    EXPECT_TRUE(pose.getDefaultValue("mode", mode));
    EXPECT_EQ(position, "Wall");
    EXPECT_EQ(mode, "Movidius");
    for (const char* flag : {"filterEnable", "hideStillObjects", "trackLongStillObjectsOnly"}) {
        // Starts as true because the expected default is false; an untouched output would
        // otherwise pass unnoticed.
        bool value = true;
        EXPECT_TRUE(tracker.getDefaultValue(flag, value)) << flag;
        EXPECT_FALSE(value) << flag;
    }
    // What the host may set: the ranges and lists bound it, the model files are free text.
    EXPECT_EQ(tracker.validateValue("frameRate", boost::any(101)), 6);
    // A result of 6 means refused and 0 accepted. The tracker's catalogue gives 0.05 as the lowest
    // threshold, so 0.01 falls under it, just as 101 lies one above the highest frame rate of 100.
    EXPECT_EQ(tracker.validateValue("threshold", boost::any(0.01)), 6);
    EXPECT_EQ(tracker.validateValue("ANNModelFile", boost::any(std::string("model.bin"))), 0);
    // One below the smallest interval of 30, which pins the lower bound exactly.
    EXPECT_EQ(pose.validateValue("samplingInterval", boost::any(29)), 6);
    EXPECT_EQ(pose.validateValue("filterANNModelFile", boost::any(std::string("pose.ann"))), 0);
}

// The cases show which arguments decide. The brand does not: "anything" and null both give a
// device. The model must match with its case, so "Generic" and null fail. The firmware may be
// "auto", empty or null, while "9.9" is refused.
TEST(NorvaneModule, FactoriesMakeBrandDevicesOfItsModels) {
    Plugin plugin(NORVANE_PLUGIN_FOLDER "/Orlan.Norvane.ipd");
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    OrlanTest::RecordingLogger log;
    HostSettings host(&log);
    ASSERT_TRUE(plugin.init(&host, NORVANE_PLUGIN_FOLDER));
    GDRV::IModule* module = plugin.get();
    ASSERT_NE(module, nullptr);

    DriverTest::DeviceHandler handler;
    struct Case {
        const char* brand;
        const char* model;
        const char* firmware;
        bool made;
    } cases[] = {
        {"Norvane", "generic", "auto", true},  {"anything", "generic", nullptr, true},
        {nullptr, "generic", "", true},        {"Norvane", "generic", "9.9", false},
        {"Norvane", "Generic", "auto", false}, {"Norvane", "FCS-5051", "auto", false},
        {"Norvane", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        GDRV::IDevice* device = module->CreateDevice(&handler, c.brand, c.model, c.firmware);
        EXPECT_EQ(device != nullptr, c.made)
            << (c.model ? c.model : "(null)") << " / " << (c.firmware ? c.firmware : "(null)");
        // Devices are ended through Destroy, not delete. Each is released within its own round, so
        // none is alive when fini runs.
        if (device)
            device->Destroy();
    }
    GDRV::IAutodetect* autodetect = module->CreateAutodetect(nullptr);
    ASSERT_NE(autodetect, nullptr) << "the brand autodetect";
    autodetect->Destroy();
    GDRV::IDeviceSearch* search = module->CreateDeviceSearch(nullptr);
    ASSERT_NE(search, nullptr);
    search->Destroy();
    plugin.fini();
}

TEST(NorvaneModule, DeviceAnswersTheOnvifInterfacesAndOnlyTheUpload) {
    Plugin plugin(NORVANE_PLUGIN_FOLDER "/Orlan.Norvane.ipd");
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    OrlanTest::RecordingLogger log;
    HostSettings host(&log);
    ASSERT_TRUE(plugin.init(&host, NORVANE_PLUGIN_FOLDER));
    DriverTest::DeviceHandler handler;
    GDRV::IDevice* device = plugin.get()->CreateDevice(&handler, "Norvane", "generic", "auto");
    ASSERT_NE(device, nullptr);
    for (const char* name : {contractKey<IAsyncAdjuster>(), contractKey<IContract>(), contractKey<GDRV::IDevice>(),
                             contractKey<GDRV::IStorageDevice>(), contractKey<GDRV::IAllowedConnectionsRequester>()})
        EXPECT_NE(device->QueryContract(name), nullptr) << name;
    // Three calls with a handler each report Finished with code 8 and name the management
    // interface as the source. The fourth call passes a null handler and must simply return, which
    // is why the count is 3 and not 4.
    auto* management = queryContract<GDRV::IApplicationManagement>(device);
    ASSERT_NE(management, nullptr);
    DriverTest::ActionHandler action;
    management->RemoveApplication("app", &action);
    management->StartApplication("app", &action);
    management->ConfigureApplication("app", "{}", &action);
    management->StartApplication("app", nullptr);
    ASSERT_EQ(action.count("Finished"), 3u);
    for (const DriverTest::Report& report : action.reports()) {
        EXPECT_EQ(report.code, 8);
        EXPECT_EQ(report.source, static_cast<IContract*>(management));
    }

    // Both detectors need the host's service provider, which this host does not give.
    log.clear();
    // Two known ids and two unknown ones; all give null, but for different reasons. Ids are
    // compared with their case, so the lower-case spelling is as unknown as the empty string.
    for (const char* id : {"HumanBoneDetector", "EmbeddedTracker", "humanbonedetector", ""})
        EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 0, id), nullptr) << id;
    // All four attempts are announced, and the two unknown ids end in "not implemented yet". The
    // two known ones get past that check and end in "Can not create".
    EXPECT_EQ(log.count("' creating"), 4u);
    EXPECT_EQ(log.count("is not implemented yet"), 2u);
    EXPECT_TRUE(log.contains(" Can not create 'HumanBoneDetector'  type 'HumanBoneDetector' "));
    EXPECT_TRUE(log.contains(" Can not create 'EmbeddedTracker'  type 'EmbeddedTracker' "));
    EXPECT_TRUE(log.contains(" Detector 'humanbonedetector' is not implemented yet"));
    // The brand video channel, with its parameter catalogue.
    GDRV::IVideoSource* video = device->CreateVideoSource(nullptr, 0, 0, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_NE(video->QueryContract(contractKey<IDynamicParametersProvider>()), nullptr);
    // The channel goes before the device that made it, and the device before fini.
    video->Destroy();
    device->Destroy();
    plugin.fini();
}

// Each plug-in on the ONVIF layer keeps module settings of its own: both load side by side, and one going leaves
// the other working.
TEST(NorvaneModule, LivesBesideTheOnvifPlugin) {
    // Both libraries stay mapped until the end of the test, when the destructors run.
    Plugin onvif(NORVANE_PLUGIN_FOLDER "/Orlan.OnvifWrapper.ipd");
    Plugin brand(NORVANE_PLUGIN_FOLDER "/Orlan.Norvane.ipd");
    ASSERT_TRUE(onvif.handle && brand.handle) << dlerror();
    OrlanTest::RecordingLogger onvifLog, brandLog;
    // Separate loggers make it visible which plug-in wrote a line.
    HostSettings onvifHost(&onvifLog), brandHost(&brandLog);
    ASSERT_TRUE(onvif.init(&onvifHost, NORVANE_PLUGIN_FOLDER));
    ASSERT_TRUE(brand.init(&brandHost, NORVANE_PLUGIN_FOLDER));
    DriverTest::DeviceHandler handler;
    // The ONVIF repository lists other models, the brand's only its own.
    GDRV::IDevice* onvifDevice = onvif.get()->CreateDevice(&handler, "ONVIF", "FCS-5051", "auto");
    // The same model name gives a device in one plug-in and null in the other, so neither sees the
    // other's repository.
    ASSERT_NE(onvifDevice, nullptr);
    EXPECT_EQ(brand.get()->CreateDevice(&handler, "Norvane", "FCS-5051", "auto"), nullptr);
    // Ends the ONVIF module while its device is still alive. That device is destroyed further
    // down, which works on mapped code because the library is unloaded only at scope end.
    onvif.fini();
    GDRV::IDevice* brandDevice = brand.get()->CreateDevice(&handler, "Norvane", "generic", "auto");
    ASSERT_NE(brandDevice, nullptr);
    // Cleared so that the line found next can only come from the call below. The unknown id "x"
    // yields a log line and no channel, so there is nothing to destroy.
    brandLog.clear();
    brandDevice->CreateVideoAnalytics(nullptr, 0, "x");
    EXPECT_TRUE(brandLog.contains("' is not implemented yet"));
    EXPECT_FALSE(onvifLog.contains("' is not implemented yet"));
    brandDevice->Destroy();
    onvifDevice->Destroy();
    brand.fini();
}

} // namespace
