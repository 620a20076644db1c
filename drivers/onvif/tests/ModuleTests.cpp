// The module: the device-type lookup and variant choice, the module logger, and
// the plug-in loaded by a host through its exports.
#include <dlfcn.h>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DriverInterfaces.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "RepositoryHolder.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "onvif/DeviceVariant.h"
#include "onvif/ModelAlias.h"
#include "onvif/ModuleSettings.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;

// An empty firmware list is allowed; the lookup table below shows what such a model matches.
GDRV::ModelInfo model(const std::string& name, std::vector<std::string> firmwares, bool obsolete = false) {
    GDRV::ModelInfo m;
    m.brand = "Acme";
    m.name = name;
    m.firmwares = std::move(firmwares);
    m.obsolete = obsolete;
    return m;
}

GDRV::DriverInfo description() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo first, second, generic;
    first.models = {model("M1", {"1.0"}), model("M2", {"2.0"})};
    second.models = {model("M1", {"1.1"}), model("M2", {"2.0"}), model("OLD", {"0.9"}, true)};
    second.properties["level"] = GDRV::PropertyInt();
    generic.models = {model("G", {})};
    generic.properties["generic2"] = std::string("any value");
    driver.devices = {first, second, generic};
    return driver;
}

TEST(DeviceType, FirstTypeWithAMatchingEntryWins) {
    // Must stay alive and unchanged through the loop, because the lookup returns pointers into its
    // devices.
    const GDRV::DriverInfo driver = description();
    struct Case {
        const char* model;
        const char* firmware;
        int type; // index into driver.devices, -1 for none
    } cases[] = {
        // The empty firmware that DeviceHub passes on takes any.
        {"M1", nullptr, 0},     {"M1", "1.0", 0},  {"M1", "1.1", 1},  {"M1", "9.9", -1}, {"m1", nullptr, -1},
        {"M2", "2.0", 0},       {"OLD", "0.9", 1}, {"G", nullptr, 2}, {"G", "1.0", -1},  {"", nullptr, -1},
        {nullptr, nullptr, -1}, {"M1", "", 0},     {"G", "", 2},      {"m1", "", -1},
    };
    for (const Case& c : cases) {
        const GDRV::DeviceInfo* type = OnvifUtil::deviceTypeFor(driver, c.model, c.firmware);
        // Subtracting the start of the array turns the returned pointer into the index that the
        // table uses; null becomes -1.
        EXPECT_EQ(type ? type - driver.devices.data() : -1, c.type)
            << (c.model ? c.model : "(null)") << " " << (c.firmware ? c.firmware : "(null)");
    }
    const auto& old = driver.devices[1].models;
    // The last argument makes the search skip obsolete models. The type lookup above does find
    // "OLD", so a device of an obsolete model can still be given its type.
    EXPECT_EQ(Utility::findDeviceInfo(old.begin(), old.end(), "OLD", nullptr, true), old.end());
}

// The match is on exact property names: "Generic" with a capital and "generic4" don't count, and a
// type without properties gets the Spec2x variant.
TEST(DeviceType, GenericPropertiesChooseTheGenericVariant) {
    struct Case {
        std::vector<std::string> properties;
        OnvifUtil::DeviceVariant variant;
    } cases[] = {
        {{"generic"}, OnvifUtil::DeviceVariant::Generic},
        {{"generic2"}, OnvifUtil::DeviceVariant::Generic},
        {{"generic3"}, OnvifUtil::DeviceVariant::Generic},
        {{"Generic", "generic4"}, OnvifUtil::DeviceVariant::Spec2x},
        {{}, OnvifUtil::DeviceVariant::Spec2x},
    };
    for (const Case& c : cases) {
        GDRV::DeviceInfo type;
        for (const std::string& id : c.properties)
            type.properties[id] = true;
        // Each property was given the same plain value, so it is the names alone that separate the
        // rows.
        EXPECT_EQ(OnvifUtil::deviceVariant(type), c.variant) << ::testing::PrintToString(c.properties);
    }
}

// Adds the two targets one at a time. With none, messages are dropped and the level is 0; with
// only the file, the file gets them; once the host is set, its level is the one reported.
TEST(ModuleLogger, ForwardsToHostAndFileWithTheHostsLevel) {
    OrlanTest::RecordingLogger host(2), file(0);
    OnvifUtil::ModuleSettings::LoggerHolder holder;
    EXPECT_EQ(holder.GetLogLevel(), 0);
    holder.Log(0, "dropped");
    holder.file = &file;
    EXPECT_EQ(holder.GetLogLevel(), 0);
    holder.Log(1, "file only");
    holder.host = &host;
    EXPECT_EQ(holder.GetLogLevel(), 2);
    // Level 0 is below the host's 2, yet both targets receive the message. The holder only reports
    // a level, so filtering is up to the code that logs.
    holder.Log(0, "src.cpp", 7, "f", "both, unfiltered");
    EXPECT_EQ(host.texts(), (std::vector<std::string>{"both, unfiltered"}));
    EXPECT_EQ(file.texts(), (std::vector<std::string>{"file only", "both, unfiltered"}));
    // The overload with a source position must hand the position on along with the text.
    EXPECT_EQ(file.entries().back().line, 7u);
    EXPECT_EQ(holder.QueryConstContract(contractKey<IContract>()), static_cast<const IContract*>(&holder));
    // The holder is a logger but answers only for the base contract, so asking it for ILogger
    // gives null, as does a null key.
    EXPECT_EQ(holder.QueryConstContract(contractKey<ILogger>()), nullptr);
    EXPECT_EQ(holder.QueryConstContract(nullptr), nullptr);
}

TEST(ModuleRepository, ShippedDescriptionConformsToTheSchema) {
    GDRV::RepoLoader loader(nullptr);
    loader.setValidateBySchema(GDRV::TYPES_NAMESPACE_URI, ORLAN_DEVICE_SCHEMA);
    GDRV::DriverInfo driver;
    ASSERT_EQ(loader.load(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.rep", driver), 0);
    // The checks below use fixed positions, 0 for the generic type and 1 for the pinned one, so
    // their number is settled first.
    ASSERT_EQ(driver.devices.size(), 2u);
    const GDRV::DeviceInfo& type = driver.devices[0];
    EXPECT_EQ(type.models.at(0).name, "generic");
    EXPECT_EQ(OnvifUtil::deviceVariant(type), OnvifUtil::DeviceVariant::Generic);
    // The search and the autodetect keep only listed models: every name they can produce is listed, under the
    // brand and firmware they report, so the hub creates the device from their result.
    std::vector<std::string> produced{"generic", "R-2020", "53H20L_S39"};
    for (const auto& row : OnvifUtil::modelAliasTable())
        produced.push_back(row.second);
    for (const std::string& name : produced) {
        // Looks the name up with the firmware "auto"; passing false keeps obsolete models in the
        // search.
        auto entry = Utility::findDeviceInfo(type.models.begin(), type.models.end(), name.c_str(), "auto", false);
        ASSERT_NE(entry, type.models.end()) << name;
        EXPECT_EQ(entry->brand, "ONVIF") << name;
    }
    for (const char* id :
         {"servicesSource", "preferMedia2Service", "overrideServiceAddress", "reNewMode", "blockConfiguration",
          "overrideRTSPPort", "eventSource", "metadataTransportProtocol", "tlsVerification", "tlsTrustFile",
          "tlsCertificateFingerprint"})
        EXPECT_EQ(type.properties.count(id), 1u) << id;
    // The video channels: main and second stream of each source, the codecs, the parameters they read.
    ASSERT_FALSE(type.videoSources.empty());
    EXPECT_EQ(type.videoSources[0].streamings, (std::vector<std::string>{"main", "second"}));
    // Each codec is found by its lower-case key. at throws when a key is missing, and the test
    // framework reports that as a failure.
    for (const auto& codec : std::vector<std::pair<const char*, const char*>>{
             {"mjpeg", "MJPEG"}, {"mpeg4", "MPEG4"}, {"h264", "H264"}, {"h265", "H265"}, {"auto", "AUTO"}})
        EXPECT_EQ(driver.videoCodecs.at(codec.first).name, codec.second);
    const GDRV::VideoStreamingInfo& main = driver.videoStreamings.at("main");
    EXPECT_EQ(main.pictures.size(), 2u);
    EXPECT_EQ(main.pictures.at("NTSC").fpsRange.maximum, 30);
    for (const char* id : {"bitRate", "quality", "keyFrameInterval", "h264Profile", "mpeg4Profile", "profile",
                           "multicastAddress", "transportProtocol", "signalLostDetectTimeout"})
        EXPECT_EQ(main.properties.count(id), 1u) << id;
    const auto& imaging = driver.videoSources.at("video").properties;
    for (const char* id : {"brightness", "saturation", "contrast", "sharpness", "irCutFilterMode", "wdrMode",
                           "exposureMode", "rotateMode"})
        EXPECT_EQ(imaging.count(id), 1u) << id;

    // The "generic3" type: its streamings pin their encoder configuration and name the keys written as they are.
    const GDRV::DeviceInfo& pinned = driver.devices[1];
    EXPECT_EQ(pinned.models.at(0).name, "generic3");
    EXPECT_EQ(pinned.properties.count("generic3"), 1u);
    EXPECT_EQ(pinned.properties.count("generic"), 0u);
    // "generic3" alone is enough for the generic variant, as the line above shows that "generic"
    // is absent.
    EXPECT_EQ(OnvifUtil::deviceVariant(pinned), OnvifUtil::DeviceVariant::Generic);
    EXPECT_EQ(pinned.videoSources.at(0).streamings, (std::vector<std::string>{"main3", "second3"}));
    for (const auto& stream : std::vector<std::pair<const char*, const char*>>{{"main3", "VideoEncoderToken_1"},
                                                                               {"second3", "VideoEncoderToken_2"}}) {
        const auto& properties = driver.videoStreamings.at(stream.first).properties;
        // The cast throws if the property holds another type, so this checks the property's kind
        // as well as its value.
        EXPECT_EQ(boost::any_cast<const GDRV::PropertyString&>(properties.at("encoderConfiguration")).value,
                  stream.second);
        // One string holds three key names separated by blanks.
        EXPECT_EQ(boost::any_cast<const GDRV::PropertyString&>(properties.at("useOriginSettings")).value,
                  "resolution bitRate fps");
        EXPECT_EQ(properties.count("bitRate"), 1u) << stream.first;
    }
}

// Joins the channel's reports and the recorded frames in one object, so that a test can wait for a
// report and then look at the frames.
class VideoHandler : public DriverTest::ChannelHandlerOf<GDRV::IVideoSourceHandler>, public OrlanTest::RecordingFrames {
public:
    // The frame is stored before the report is added. A test woken by "Frame" reads frames() at
    // once, and with the order reversed it could find the list still empty.
    void MultimediaFrameReceived(IContract* source, MFF::IMultimediaBuffer* buffer) override {
        received(source, nullptr, buffer);
        add("Frame", source);
    }
    using ReportLog::count;
};

// The least a host must offer the module: a logger. It is not owned, so the tests declare the
// logger first and it outlives this object.
class HostSettings : public DriverTest::ContractOf<GDRV::IModuleSettings> {
public:
    explicit HostSettings(ILogger* logger) : logger_(logger) {}
    ILogger* GetLogger() override { return logger_; }

private:
    ILogger* logger_;
};

TEST(ModulePlugin, InitialisesFinalisesAndInitialisesAgain) {
    // RTLD_NOW resolves the plug-in's functions at load time, so a missing one fails here and not
    // in the middle of a call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
    // later.
    void* plugin = dlopen(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.ipd", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto init = reinterpret_cast<GDRV::InitModuleFunction>(dlsym(plugin, "initModule"));
    auto get = reinterpret_cast<GDRV::GetModuleFunction>(dlsym(plugin, "getModule"));
    auto fini = reinterpret_cast<GDRV::FiniModuleFunction>(dlsym(plugin, "finiModule"));
    // This export is a variable and not a function: dlsym gives its address, and the value is read
    // through the pointer.
    auto offset = static_cast<const std::int64_t*>(dlsym(plugin, "DEFAULT_ALLOABLE_OFFSET"));
    ASSERT_TRUE(init && get && fini && offset);
    EXPECT_EQ(*offset, 500);
    // Everything else stays inside the plug-in.
    EXPECT_EQ(dlsym(plugin, "_ZN11DriverModule8instanceEv"), nullptr);

    OrlanTest::RecordingLogger log;
    HostSettings host(&log);
    fini(); // without a module: nothing to undo
    EXPECT_EQ(get(), nullptr);
    // Neither a null host nor a null folder may leave a module behind; get still returns null
    // after the refused calls.
    EXPECT_FALSE(init(nullptr, ONVIF_PLUGIN_FOLDER));
    EXPECT_FALSE(init(&host, nullptr));
    // A valid folder without the description file. The logged path has a single slash before the
    // file name, although the folder was passed with one at its end.
    OrlanTest::TempFolder empty("onvif-module");
    EXPECT_FALSE(init(&host, (empty.path() + "/").c_str()));
    EXPECT_TRUE(log.contains("Failed to load repository '" + empty.path() + "/Orlan.OnvifWrapper.rep'"));
    EXPECT_EQ(get(), nullptr);

    ASSERT_TRUE(init(&host, ONVIF_PLUGIN_FOLDER "/"));
    GDRV::IModule* module = get();
    ASSERT_NE(module, nullptr);
    // A second init is refused while a module exists, and the pointer handed out earlier stays the
    // current one.
    EXPECT_FALSE(init(&host, ONVIF_PLUGIN_FOLDER));
    EXPECT_EQ(get(), module);
    EXPECT_EQ(module->QueryContract(contractKey<GDRV::IModule>()), module);
    EXPECT_EQ(module->QueryConstContract(contractKey<IContract>()), static_cast<const IContract*>(module));
    EXPECT_EQ(module->QueryConstContract("struct QRN8::ILogger"), nullptr);
    // The discovery's objects, over the module's description; released by their Destroy.
    GDRV::IAutodetect* autodetect = module->CreateAutodetect(nullptr);
    ASSERT_NE(autodetect, nullptr);
    EXPECT_EQ(autodetect->QueryContract(contractKey<GDRV::IAutodetect>()), autodetect);
    autodetect->Destroy();
    GDRV::IDeviceSearch* search = module->CreateDeviceSearch(nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->QueryContract(contractKey<GDRV::IDeviceSearch>()), search);
    search->Destroy();
    DriverTest::DeviceHandler handler;
    // The shipped description lists the brand "ONVIF", so "Any" shows that the brand doesn't
    // decide here. The model name does: "unknown" gives null below.
    GDRV::IDevice* device = module->CreateDevice(&handler, "Any", "generic", nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->QueryContract(contractKey<GDRV::IStorageDevice>()), nullptr);
    device->Destroy();
    EXPECT_EQ(module->CreateDevice(&handler, "Any", "unknown", nullptr), nullptr);

    // Comes after the last Destroy, so no object made by the module is left when it goes.
    fini();
    EXPECT_EQ(get(), nullptr);
    // The folder has no slash at its end this time; both forms are accepted.
    ASSERT_TRUE(init(&host, ONVIF_PLUGIN_FOLDER));
    EXPECT_NE(get(), nullptr);
    // The library stays loaded, so a later test in the same process meets the same module state.
    // Without this call its init would be refused.
    fini();
    EXPECT_EQ(get(), nullptr);
    // Left loaded: the process-wide service thread of the plug-in may still be ending.
}

// The plug-in as DeviceHub drives it: a generic device of its description streams H.264 from the fake device's
// profile over both media services, and a settings batch reaches the device before the next session.
TEST(ModulePlugin, GenericDeviceStreamsAndTakesSettings) {
    void* plugin = dlopen(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.ipd", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto init = reinterpret_cast<GDRV::InitModuleFunction>(dlsym(plugin, "initModule"));
    auto get = reinterpret_cast<GDRV::GetModuleFunction>(dlsym(plugin, "getModule"));
    auto fini = reinterpret_cast<GDRV::FiniModuleFunction>(dlsym(plugin, "finiModule"));
    OrlanTest::RecordingLogger log;
    HostSettings host(&log);
    ASSERT_TRUE(init(&host, ONVIF_PLUGIN_FOLDER "/"));
    // One stream server serves both rounds; only the fake device is built anew.
    GstServer rtsp;
    for (const char* media : {"media", "media2"}) {
        SCOPED_TRACE(media);
        // Offers just one of the two media services per round, so the driver can't fall back on
        // the other. The profile names no encoder configuration, yet "vec0" is the one the
        // settings below must reach.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
            std::string(R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
                "services": ["device", ")") +
            media + R"("], "streamUri": ")" + rtsp.url() + R"(",
                "videoSources": [{"token": "vs0"}],
                "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
                "videoEncoderConfigurations": [{"token": "vec0"}],
                "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}]})"));
        DriverTest::DeviceHandler deviceHandler;
        GDRV::IDevice* device = get()->CreateDevice(&deviceHandler, "ONVIF", "generic", nullptr);
        ASSERT_NE(device, nullptr);
        // Address, port, user and password in one string separated by colons. The credentials must
        // match the user in the fake's world, as it asks for digest authentication.
        device->Connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        ASSERT_TRUE(deviceHandler.waitFor("Connected"));
        OrlanTest::RecordingFrameFactory frames;
        VideoHandler handler;
        // The channel gets plain pointers to handler and frames. Both are local to the round, so
        // the channel has to be destroyed before the round ends.
        GDRV::IVideoSource* channel = device->CreateVideoSource(&handler, 0, 0, &frames);
        ASSERT_NE(channel, nullptr);
        auto* adjuster = static_cast<IAsyncAdjuster*>(channel->QueryContract(contractKey<IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        channel->Start();
        ASSERT_TRUE(handler.waitFor("Frame", 10));
        // The stream must open with a key frame, as H.264 can't be decoded from the middle of a
        // group.
        EXPECT_TRUE(handler.frames().front().key);
        DriverTest::ActionHandler done;
        // A return of 0 here means only that the value was accepted. The batch goes out with
        // ApplySettings, and its result comes later through the action handler.
        EXPECT_EQ(adjuster->SetValue("resolution", "640x360"), 0);
        EXPECT_EQ(adjuster->SetValue("bitRate", 2000), 0);
        adjuster->ApplySettings(&done);
        ASSERT_TRUE(done.waitFor("Finished"));
        EXPECT_EQ(done.reports().front().code, 0);
        // Read after "Finished", so both values must have arrived at the device by then.
        const OnvifFake::World changed = fake.world();
        EXPECT_EQ(changed.videoEncoderConfigurations.front().width, 640);
        EXPECT_EQ(changed.videoEncoderConfigurations.front().bitrateLimit, 2000);
        // Frames counted so far don't prove anything about the new settings, so five more are
        // needed to show that the stream goes on after the change.
        const size_t before = handler.count("Frame");
        ASSERT_TRUE(handler.waitFor("Frame", before + 5));
        channel->Stop();
        // Stop only asks for the end; the channel may be destroyed once it has reported "Stopped".
        ASSERT_TRUE(handler.waitFor("Stopped"));
        channel->Destroy();
        // The channel is already gone here: the order is channel, connection, device, and after
        // both rounds the module.
        device->Disconnect();
        device->Destroy();
    }
    fini();
}

} // namespace
