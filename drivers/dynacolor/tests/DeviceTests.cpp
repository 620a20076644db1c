// The module entry, the device factory, the device's channel factories and storage side, and the traits'
// resolution tables, without a network.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/make_shared.hpp>

#include "DriverModule.h"
#include "RecordingLogger.h"
#include "StorageContracts.h"
#include "TestHandlers.h"
#include "TestPaths.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/VideoSource.h"
#include "dynacolor/tests/TestRepository.h"

using namespace Dynacolor;

namespace {

// Gives the module a logger and nothing else. The logger is not owned and must outlive the
// module's use of it.
class Host : public DriverTest::ContractOf<QRN8::GDRV::IModuleSettings> {
public:
    explicit Host(QRN8::ILogger* logger) : logger_(logger) {}
    QRN8::ILogger* GetLogger() override { return logger_; }

private:
    QRN8::ILogger* logger_;
};

// Points the process-wide module settings at this fixture's log and clears them before the log is
// destroyed.
struct DeviceFixture : ::testing::Test {
    DeviceFixture() { ModuleSettings::instance().assign(nullptr, &log, nullptr); }
    ~DeviceFixture() override { ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }

    // Creates a device without a handler. Null from create, as for an unknown model, comes through
    // the casts as an empty pointer, so tests can compare the result with nullptr.
    std::unique_ptr<Device> make(const QRN8::GDRV::DriverInfo& driver, const char* brand, const char* model,
                                 const char* firmware) {
        return std::unique_ptr<Device>(
            static_cast<Device*>(static_cast<QRN8::Utility::Device<DeviceTemplateTraits, ConnectionPolicy>*>(
                Device::create(nullptr, brand, model, firmware, driver, &log))));
    }

    OrlanTest::RecordingLogger log{0};
};

class Recordings : public DriverTest::ContractOf<QRN8::GDRV::IRecordingsInfoHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    // Flattens each recording into one string, id/name and then /track:type for each track, such
    // as "0/DynacolorRecording/video:1", and logs it as the report's name, so one comparison
    // covers the whole list.
    void DataReady(QRN8::IContract* source, QRN8::GDRV::Storage::IRecordingInfoEnumerator* recordings) override {
        // After Reset the enumerator stands before the first entry, so MoveNext has to come before
        // GetCurrent.
        recordings->Reset();
        while (recordings->MoveNext()) {
            QRN8::GDRV::Storage::IRecordingInfo* info = recordings->GetCurrent();
            std::string text = std::string(info->GetId()) + "/" + info->GetName();
            QRN8::GDRV::Storage::ITrackInfoEnumerator* tracks = info->GetTracks();
            tracks->Reset();
            while (tracks->MoveNext())
                text += "/" + std::string(tracks->GetCurrent()->GetId()) + ":" +
                        std::to_string(tracks->GetCurrent()->GetMediaType());
            add(text, source);
        }
    }
};

// Loads the built plugin and walks through its life: two refused inits, a good one, a repeated
// one, devices, finiModule and unloading.
TEST(DynacolorModule, InitOnceFromTheFolderAndFinishClean) {
    void* plugin =
        dlopen((std::string(TestPaths::pluginFolder()) + "/Orlan.Dynacolor.ipd").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    // dlsym returns bare addresses, so these signatures have to match the plugin's exports;
    // nothing checks them.
    auto init = reinterpret_cast<bool (*)(QRN8::GDRV::IModuleSettings*, const char*)>(dlsym(plugin, "initModule"));
    auto get = reinterpret_cast<QRN8::GDRV::IModule* (*)()>(dlsym(plugin, "getModule"));
    auto fini = reinterpret_cast<void (*)()>(dlsym(plugin, "finiModule"));
    ASSERT_TRUE(init && get && fini);
    OrlanTest::RecordingLogger log;
    Host host(&log);
    // A null or nonexistent folder is refused and leaves no module behind, so the later init with
    // the right folder can still succeed.
    EXPECT_FALSE(init(&host, nullptr));
    EXPECT_EQ(get(), nullptr);
    EXPECT_FALSE(init(&host, "/nonexistent-folder"));
    EXPECT_EQ(get(), nullptr);
    ASSERT_TRUE(init(&host, TestPaths::pluginFolder()));
    QRN8::GDRV::IModule* module = get();
    ASSERT_NE(module, nullptr);
    // A second init is refused while the module lives, and the existing module stays in place.
    EXPECT_FALSE(init(&host, TestPaths::pluginFolder()));
    EXPECT_EQ(get(), module);
    EXPECT_EQ(module->QueryContract(QRN8::contractKey<QRN8::GDRV::IModule>()), module);
    EXPECT_EQ(module->QueryContract(nullptr), nullptr);
    // The shipped description: a model of alias table 1 and the model-only fallback for an unlisted firmware.
    DriverTest::DeviceHandler handler;
    for (const char* firmware : {"V1", "not listed", ""}) {
        QRN8::GDRV::IDevice* device = module->CreateDevice(&handler, "Dynacolor", "W2S1-6(W6)", firmware);
        EXPECT_NE(device, nullptr) << firmware;
        if (device)
            device->Destroy();
    }
    // Only the firmware has a fallback. A model name that is not in the description gives null,
    // even with a firmware that worked above.
    EXPECT_EQ(module->CreateDevice(&handler, "Dynacolor", "NH063", "V1"), nullptr);
    // Comes before dlclose, since the module's code is in the library, and after each device has
    // been destroyed.
    fini();
    EXPECT_EQ(get(), nullptr);
    dlclose(plugin);
}

// Checks which description a brand, model and firmware lead to. The model decides: an unlisted or
// null brand still finds M2, and an unlisted firmware still finds M1. The brand chooses the CGI
// root, and only in the exact spelling: "Optelecom" gives /siqura-cgi, "optelecom" gives /cgi-bin.
TEST_F(DeviceFixture, FactoryChoosesTypeTraitsAndCgiRoot) {
    QRN8::GDRV::DeviceInfo typed = DynacolorTest::deviceType({{"Dynacolor", "M1", {"F1"}}}, "ip-ptz");
    QRN8::GDRV::DeviceInfo plain = DynacolorTest::deviceType({{"Dynacolor", "M2", {"F2"}}});
    QRN8::GDRV::DeviceInfo wrong = DynacolorTest::deviceType({{"Dynacolor", "M3", {}}});
    QRN8::GDRV::PropertyInt number;
    // The type is replaced by an integer property, which makes the factory refuse M3.
    wrong.properties["deviceType"] = number;
    const QRN8::GDRV::DriverInfo driver = DynacolorTest::description({typed, plain, wrong});
    struct Row {
        const char* brand;
        const char* model;
        const char* firmware;
        // Null means that no device may be created; the type is then not looked at.
        const char* root;
        const char* type;
    } rows[] = {
        {"Optelecom", "M1", "F1", "/siqura-cgi", "ip-ptz"}, {"optelecom", "M1", "other", "/cgi-bin", "ip-ptz"},
        {"Unlisted", "M2", nullptr, "/cgi-bin", "hd-wdr"},  {nullptr, "M2", "F2", "/cgi-bin", "hd-wdr"},
        {"Dynacolor", "M9", "F1", nullptr, nullptr},        {"Dynacolor", "M3", nullptr, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " " + (row.brand ? row.brand : "(null)"));
        std::unique_ptr<Device> device = make(driver, row.brand, row.model, row.firmware);
        if (!row.root) {
            EXPECT_EQ(device, nullptr);
            continue;
        }
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->deviceTraits().cgiRoot, row.root);
        EXPECT_EQ(device->deviceTraits().deviceType, row.type);
        // A null firmware reads back as an empty string.
        EXPECT_EQ(device->firmware(), row.firmware ? row.firmware : "");
    }
    // The log is kept across the rows, and only M3 gets as far as its type; M9 fails earlier, for
    // want of a description.
    EXPECT_EQ(log.count(" Dynacolor: the deviceType property is not a string property"), 1u);
}

TEST_F(DeviceFixture, ChannelFactoriesStorageAndDownloadIds) {
    const QRN8::GDRV::DriverInfo driver =
        DynacolorTest::description({DynacolorTest::deviceType({{"Dynacolor", "M1", {}}}),
                                    DynacolorTest::deviceType({{"Dynacolor", "generic", {}}})});
    std::unique_ptr<Device> device = make(driver, "Dynacolor", "M1", nullptr);
    std::unique_ptr<Device> generic = make(driver, "Dynacolor", "generic", nullptr);
    ASSERT_TRUE(device && generic);
    DriverTest::VideoFrameHandler handler;
    // Tells whether a source was made and destroys it at once, so that none outlives the device.
    auto made = [&](QRN8::GDRV::IVideoSource* source) {
        const bool ok = source != nullptr;
        if (source)
            source->Destroy();
        return ok;
    };
    // M1 has channels 0 and 1 with streams 0 and 1, so an index of 2 is refused in either place.
    // The generic model takes larger ones, such as channel 7, stream 3.
    EXPECT_TRUE(made(device->CreateVideoSource(&handler, 1, 1, nullptr)));
    EXPECT_FALSE(made(device->CreateVideoSource(&handler, 2, 0, nullptr)));
    EXPECT_FALSE(made(device->CreateVideoSource(&handler, 1, 2, nullptr)));
    EXPECT_TRUE(made(generic->CreateVideoSource(&handler, 7, 3, nullptr)));
    EXPECT_EQ(device->CreateAudioSource(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(device->CreateIODevice(nullptr, 0), nullptr);
    EXPECT_EQ(device->CreateTelemetry(0), nullptr);
    EXPECT_EQ(device->CreateSerialPort(nullptr, 0), nullptr);

    // Detectors: the index checks first, then the kind of the definition.
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 2, "motion0"), nullptr);
    // motion0 is asked for on channel 2, and the line names the channel: the index is refused
    // before the detector is looked at.
    EXPECT_EQ(log.count(" Can't create videoAnalytic channel=2 detectorID='motion0'"), 1u);
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 0, "absent"), nullptr);
    EXPECT_EQ(log.count(" Can't create videoAnalytic detectorID='absent' not defined for device"), 1u);
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 0, "tamper0"), nullptr);
    // tamper0 is defined for the device, so this request gets past the lookup and fails only on
    // the null handler.
    EXPECT_EQ(log.count(" Dynacolor: the tamper detector needs a handler"), 1u);
    // Cleared so that the next checks see only what the request for other0 logs.
    log.clear();
    EXPECT_EQ(device->CreateVideoAnalytics(nullptr, 0, "other0"), nullptr);
    EXPECT_FALSE(log.contains("not offered"));

    // A recording id is an int in text form, with a sign allowed.
    for (const char* id : {"-5", "+7", "0"}) {
        QRN8::GDRV::IRecordingDownload* download = device->CreateRecordingDownload(id);
        EXPECT_NE(download, nullptr) << id;
        if (download)
            download->Destroy();
        EXPECT_FALSE(log.contains("couldn't cast")) << id;
    }
    // Trailing letters, no digits at all, and a number above the int limit of 2147483647.
    for (const char* id : {"12a", "", "99999999999"})
        EXPECT_EQ(device->CreateRecordingDownload(id), nullptr);
    EXPECT_EQ(device->CreateRecordingDownload(nullptr), nullptr);
    // The three ids of the loop and the null one, each logged once.
    EXPECT_EQ(log.count(" Dynacolor: couldn't cast recordingId '"), 4u);
    EXPECT_TRUE(log.contains("couldn't cast recordingId '12a' to int. Error: bad lexical cast"));

    auto* storage = static_cast<QRN8::GDRV::IStorageDevice*>(
        device->QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDevice>()));
    ASSERT_NE(storage, nullptr);
    EXPECT_NE(device->QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDownloadDevice>()), nullptr);
    // The answer must be the address of the interface asked for, not just some address within the
    // device, because callers cast it straight to that interface.
    EXPECT_EQ(device->QueryContract(QRN8::contractKey<QRN8::GDRV::IDevice>()),
              static_cast<QRN8::GDRV::IDevice*>(device.get()));
    EXPECT_EQ(device->QueryContract(nullptr), nullptr);
    Recordings recordings;
    // The list is delivered before the call returns, so the next line reads it without waiting.
    storage->RequestRecordings(&recordings);
    EXPECT_EQ(recordings.names(), std::vector<std::string>{"0/DynacolorRecording/video:1"});
    // Searching is not offered, even for the id just listed.
    EXPECT_EQ(storage->CreateRecordingSearch("0"), nullptr);
}

// Reading one row: for hd-wdr with mpeg4 at 1080p, the camera's sxga,720p,vga becomes
// sxga,1080p,vga, as mpeg4 has the second place there and the others are kept.
TEST_F(DeviceFixture, TraitsResolutionTablesAndStreamLookup) {
    // The camera's entry with only the caller's place replaced (by its codec and the type): its own resolution, else
    // the camera's there, else its own stream's default (main 1080p, second vga) where that place is off or empty.
    // A started channel of another stream changes nothing.
    struct Row {
        // Decides which codec has which place. For hd-wdr h264_2 is fourth, so a list of three
        // grows by one; for nZH it is third. Places the camera did not give are filled with
        // disable, so {"1080p"} with h264_2 at qvga becomes 1080p,disable,qvga.
        const char* deviceType;
        std::vector<std::string> camera; // none: never read
        unsigned stream;
        const char* codec;
        const char* resolution; // empty: the host set none
        const char* result;     // "refused <code>": nothing may be written
    } rows[] = {
        {"hd-wdr-1", {"sxga", "1080p", "vga"}, 0, "h264", "vga", "sxga,vga,vga"},
        {"hd-wdr", {"sxga", "720p", "vga"}, 0, "mpeg4", "1080p", "sxga,1080p,vga"},
        {"hd-wdr", {"sxga", "720p", "720p"}, 1, "h264_2", "qvga", "sxga,720p,720p,qvga"},
        {"hd-wdr", {"sxga", "720p", "disable"}, 0, "h264", "", "sxga,720p,1080p"},
        {"hd-wdr-minidome", {"sxga", "1080p", "disable"}, 0, "h264", "720p", "sxga,720p,disable"},
        {"hd-wdr-lite", {"1080p", "1080p", "vga"}, 0, "h264", "vga", "1080p,vga,vga"},
        // The other stream streams jpeg at the place this change would write.
        {"hd-wdr-lite", {"1080p", "1080p", "vga"}, 0, "jpeg", "vga", "refused 10"},
        {"ip-ptz", {"sxga", "1080p", "disable"}, 1, "h264_2", "", "sxga,1080p,vga"},
        {"ip-ptz", {"1080p", "720p", "qvga"}, 0, "jpeg", "sxga", "refused 10"},
        {"ip-ptz", {"720p", "1080p", "disable"}, 1, "h264", "qvga", "refused 10"},
        {"ip-ptz", {"sxga", "1080p", "vga"}, 0, "mpeg4", "720p", "sxga,1080p,vga"},
        {"nZH", {"vga", "", "disable"}, 0, "h264", "", "vga,1080p,disable"},
        {"nZH", {"disable", "720p", "vga"}, 1, "jpeg", "", "refused 10"},
        {"nZH", {"disable", "720p", "vga"}, 1, "h264", "", "disable,720p,vga"},
        {"nZH", {"1080p"}, 1, "h264_2", "qvga", "1080p,disable,qvga"},
        {"nZH", {}, 0, "h264_2", "720p", "disable,disable,720p"},
        {"other", {"sxga", "1080p", "vga"}, 0, "h264", "720p", "refused 8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.deviceType) + " " + row.codec + " " + row.resolution);
        const QRN8::GDRV::DriverInfo driver =
            DynacolorTest::description({DynacolorTest::deviceType({{"Dynacolor", "M1", {}}}, row.deviceType)});
        std::unique_ptr<Device> device = make(driver, "Dynacolor", "M1", nullptr);
        ASSERT_NE(device, nullptr);
        DriverTest::VideoFrameHandler handler;
        // Sits on the other stream, 1 - row.stream, with settings of its own, to show that they do
        // not leak into the result. The deleter calls Destroy, and being declared after device it
        // runs while the device still lives.
        std::unique_ptr<VideoSource, void (*)(VideoSource*)> started(
            static_cast<VideoSource*>(device->CreateVideoSource(&handler, 0, 1 - row.stream, nullptr)),
            [](VideoSource* v) { v->Destroy(); });
        started->params().setPersistentParam("codec", std::string("jpeg"));
        started->params().setPersistentParam("resolution", std::string("qvga"));
        device->deviceTraits().registerVideoSource(started.get());
        std::unique_ptr<VideoSource, void (*)(VideoSource*)> caller(
            static_cast<VideoSource*>(device->CreateVideoSource(&handler, 0, row.stream, nullptr)),
            [](VideoSource* v) { v->Destroy(); });
        caller->params().setPersistentParam("codec", std::string(row.codec));
        // An empty value in the row leaves the parameter unset, which is not the same as setting
        // it to an empty string.
        if (*row.resolution)
            caller->params().setPersistentParam("resolution", std::string(row.resolution));
        // Skipped for an empty list, so the traits have never seen the camera's values and start
        // from disable in each place.
        if (!row.camera.empty())
            device->deviceTraits().setCameraResolutions(0, row.camera);
        // Creating and setting up the channels may log, so the count below is limited to the one
        // call under test.
        log.clear();
        const ResolutionEntry entry = device->deviceTraits().getResolutionUrl(*caller);
        // A nonzero refusal is compared as "refused 10" or "refused 8", so one column holds both
        // kinds of outcome.
        EXPECT_EQ(entry.refusal ? "refused " + std::to_string(entry.refusal) : entry.text, row.result);
        EXPECT_EQ(log.count(" Dynacolor: unknown device type: "), std::string(row.deviceType) == "other" ? 1u : 0u);
    }

    const QRN8::GDRV::DriverInfo driver = DynacolorTest::description({DynacolorTest::deviceType({{"D", "M1", {}}})});
    std::unique_ptr<Device> device = make(driver, "D", "M1", nullptr);
    DeviceTraits& traits = device->deviceTraits();
    // Stream 0 is the answer when no channel is registered.
    EXPECT_EQ(traits.findStreamIdOfVideoSource(1), 0u);
    DriverTest::VideoFrameHandler handler;
    QRN8::GDRV::IVideoSource* second = device->CreateVideoSource(&handler, 1, 1, nullptr);
    traits.registerVideoSource(static_cast<VideoSource*>(second));
    // Registering the same channel twice must not leave a second entry: after the single Destroy
    // below the lookup is back to 0.
    traits.registerVideoSource(static_cast<VideoSource*>(second));
    EXPECT_EQ(traits.findStreamIdOfVideoSource(1), 1u);
    EXPECT_EQ(traits.findStreamIdOfVideoSource(0), 0u);
    // A channel that goes leaves the list.
    second->Destroy();
    EXPECT_EQ(traits.findStreamIdOfVideoSource(1), 0u);
    // Without a started channel the caller stands in; with one, the caller joins it.
    ResolutionSelector selector("CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;)", "vga");
    auto* caller = static_cast<VideoSource*>(device->CreateVideoSource(&handler, 0, 0, nullptr));
    caller->params().setPersistentParam("codec", std::string("h264"));
    caller->params().setPersistentParam("resolution", std::string("720p"));
    // Places are jpeg, h264, h264_2. The caller fills h264 with 720p, jpeg gets the selector's
    // vga, and h264_2 is disabled.
    EXPECT_EQ(traits.getResolutionUrlBySelector(selector, caller, {}).text, "vga,720p,disable");
    auto* started = static_cast<VideoSource*>(device->CreateVideoSource(&handler, 0, 1, nullptr));
    started->params().setPersistentParam("codec", std::string("jpeg"));
    started->params().setPersistentParam("resolution", std::string("sxga"));
    traits.registerVideoSource(started);
    // The registered channel now supplies jpeg with sxga, and the caller still supplies h264.
    EXPECT_EQ(traits.getResolutionUrlBySelector(selector, caller, {}).text, "sxga,720p,disable");
    // Here the registered channel is the caller too. The h264 channel was never registered, so its
    // 720p is not seen and the place falls back to vga.
    EXPECT_EQ(traits.getResolutionUrlBySelector(selector, started, {}).text, "sxga,vga,disable");
    started->Destroy();
    caller->Destroy();
    std::unique_lock<std::recursive_mutex> a, b;
    // The source comes with its lock held in a. The unlock below would throw if a did not own the
    // mutex, so it checks that as well.
    QRN8::Utility::RTSPSource* source = traits.getRtspSource(3, a);
    a.unlock();
    // The same channel gets the same source again, not a new one.
    EXPECT_EQ(traits.getRtspSource(3, b), source);
    traits.setAudioPort(5004);
    EXPECT_EQ(traits.getAudioPort(), 5004);
}

// An audio channel as the traits see it: it asks for its stream again on every notification.
class Follower : public AudioStreamFollower {
public:
    explicit Follower(DeviceTraits& traits) : traits_(traits) {}
    // Calls back into the traits from within the notification, so a notification sent under a lock
    // that the lookup also needs could hang or fail here.
    void reselectStream() override {
        traits_.findStreamIdOfVideoSource(0);
        ++calls;
    }
    // Atomic because the notifications arrive on several threads at once.
    std::atomic<int> calls{0};

private:
    DeviceTraits& traits_;
};

// Four threads register, look up and unregister at the same time while an audio follower calls
// back into the traits. It checks the number of notifications and that no registration is left.
TEST_F(DeviceFixture, TraitsUnderConcurrentRegistrationLookupAndNotification) {
    const QRN8::GDRV::DriverInfo driver = DynacolorTest::description({DynacolorTest::deviceType({{"D", "M1", {}}})});
    std::unique_ptr<Device> device = make(driver, "D", "M1", nullptr);
    DeviceTraits& traits = device->deviceTraits();
    DriverTest::VideoFrameHandler handler;
    std::vector<QRN8::GDRV::IVideoSource*> channels;
    // i % 2 is the channel and i / 2 the stream, which gives (0,0), (1,0), (0,1) and (1,1): two
    // threads compete for each channel number.
    for (unsigned i = 0; i < 4; ++i)
        channels.push_back(device->CreateVideoSource(&handler, i % 2, i / 2, nullptr));
    Follower audio(traits);
    traits.registerAudioSource(&audio);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto* channel = static_cast<VideoSource*>(channels[t]);
            for (int i = 0; i < 200; ++i) {
                traits.registerVideoSource(channel);
                // Another thread may have registered or removed the other stream at this moment,
                // so 0 and 1 are both right.
                EXPECT_LE(traits.findStreamIdOfVideoSource(t % 2), 1u);
                // The result depends on timing and is dropped; the call is here to read the list
                // while others change it.
                traits.getResolutionUrl(*channel);
                traits.setAudioPort(static_cast<std::uint16_t>(i));
                traits.unregisterVideoSource(channel);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Removed before the count is read, so that destroying the channels below cannot reach a
    // follower about to go out of scope.
    traits.unregisterAudioSource(&audio);
    // Four threads with 200 rounds each, and one notification for registering and one for
    // unregistering: 1600. Neither setAudioPort nor adding or removing the follower itself counts.
    EXPECT_EQ(audio.calls.load(), 4 * 200 * 2);
    EXPECT_EQ(traits.findStreamIdOfVideoSource(0), 0u);
    // Destroyed only after the threads are joined and while the device still exists.
    for (QRN8::GDRV::IVideoSource* channel : channels)
        channel->Destroy();
}

} // namespace
