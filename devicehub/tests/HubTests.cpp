// The hub over copies of the test driver, built in and driven as a host would.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "DeviceHubImpl.h"
#include "DriverRecord.h"
#include "HubFixture.h"
#include "ThreadState.h"
#include "Utility.h"
#include "WaitUntil.h"

namespace HubTest {
namespace {

using MMD::DeviceHub;
using MMD::DeviceHubOptions;

class Hub : public ::testing::Test {
protected:
    Hub() { TestProbe::clear(); }

    std::unique_ptr<DeviceHub> start(DeviceHubOptions options = DeviceHubOptions()) {
        settings_ = std::make_unique<Settings>(&log, folder.path());
        auto hub = std::make_unique<DeviceHub>(settings_.get(), std::move(options));
        EXPECT_TRUE(hub->initialize());
        return hub;
    }

    static bool loaded(const std::string& path) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }
    std::string module(const std::string& base) const { return folder.path() + "/" + base + ".ipd"; }

    Registry registry;
    DriverFolder folder;
    OrlanTest::RecordingLogger log;
    std::unique_ptr<Settings> settings_;
};

TEST_F(Hub, RegistersOneDriverPerDescriptionInNameOrderWithoutLoadingAny) {
    folder.add({"b", "Beta"});
    folder.add({"a2", "Alpha", "1.1.0"});
    folder.add({"a1", "Alpha", "1.0.0"});
    folder.add({"a3", "Alpha", "1.0.0"}); // the same (name, version) as a1: a1 comes first by file name
    folder.add({"Orlan.OrLan12", "Excluded"});
    folder.add({"oRLAN.orlan12", "ExcludedToo"});
    DriverEntry upper{"upper", "Upper"};
    folder.add(upper);
    std::filesystem::rename(folder.path() + "/upper.rep", folder.path() + "/upper.REP");
    std::filesystem::create_directory(folder.path() + "/folder.rep");
    auto hub = start();

    std::vector<std::string> registered;
    for (const auto& driver : hub->drivers())
        registered.push_back(driver->name + " " + driver->version.toString() + " " +
                             std::filesystem::path(driver->repositoryPath).filename().string());
    EXPECT_EQ(registered, (std::vector<std::string>{"Alpha 1.0.0 a1.rep", "Alpha 1.1.0 a2.rep", "Beta 1.0.0 b.rep"}));
    EXPECT_TRUE(log.contains(" Loaded 3 drivers:\n\t\tAlpha, Alpha, Beta"));
    EXPECT_EQ(TestProbe::count("", "initModule"), 0u);
    EXPECT_FALSE(loaded(module("a1")));
    // None of the copies is signed: each registers with one warning naming it.
    EXPECT_EQ(log.count("does not verify"), 4u);
    EXPECT_TRUE(log.contains("The signature of " + folder.path() + "/a3.rep does not verify."));
}

TEST_F(Hub, KeepsTheLastDeviceTypesModelsFirst) {
    folder.add({"d", "D", "1.0.0", {{{"X", "A", {"1"}}, {"X", "B", {"1"}}}, {{"X", "C", {"1"}}}}});
    auto hub = start();
    std::vector<std::string> models;
    for (const auto& model : hub->drivers().at(0)->models)
        models.push_back(model.name);
    EXPECT_EQ(models, (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(Hub, StartsWithoutDriversAndFailsWithoutFolderOrLogger) {
    auto hub = start();
    EXPECT_TRUE(log.contains(" Loaded 0 drivers:\n\t\t"));
    EXPECT_EQ(hub->QueryContract(contractKey<MMD::IDeviceHub3>()), hub->QueryContract(contractKey<IContract>()));
    EXPECT_NE(hub->QueryContract(contractKey<IPureCppDriverInfo>()), hub->QueryContract(contractKey<IContract>()));
    EXPECT_EQ(hub->QueryContract(contractKey<GDRV::IDeviceSearchHandler>()), nullptr);
    EXPECT_EQ(hub->QueryContract(nullptr), nullptr);

    // A missing folder falls back to the one beside the library, missing here too.
    Settings missing(&log, folder.path() + "/none");
    EXPECT_FALSE(DeviceHub(&missing).initialize());
    Settings silent(nullptr, folder.path());
    EXPECT_FALSE(DeviceHub(&silent).initialize());
    EXPECT_FALSE(DeviceHub(nullptr).initialize());
}

TEST_F(Hub, ReadsTheUnloadTimeOutAsAWholeNonNegativeNumber) {
    struct Case {
        std::string value;
        long long seconds; // -1: disabled
        const char* line;
    };
    const char* const WARNING = "Cannot obtain unload unused driver timeout information from registry. Used by "
                                "default 60 seconds.";
    const Case cases[] = {
        {"60", 60, "UnloadUnusedDriverTimeout is 60 seconds."},
        {"+15", 15, "UnloadUnusedDriverTimeout is 15 seconds."},
        {"0", -1, "UnloadUnusedDriverTimeout is disabled."},
        {"abc", 60, WARNING},
        {"10s", 60, WARNING},
        {" 5", 60, WARNING},
        {"", 60, WARNING},
        {"-5", 60, WARNING},
        {"2147483648", 60, WARNING},
        {"2147483647", 2147483647, "UnloadUnusedDriverTimeout is 2147483647 seconds."},
    };
    Settings settings(&log, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        registry.unloadTimeout(c.value);
        log.clear();
        auto timeout = MMD::readUnloadDriverTimeout(&settings);
        EXPECT_EQ(timeout ? timeout->count() : -1, c.seconds);
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    }
    registry.createKey(VIDEO_KEY);
    log.clear();
    OrlanTest::RegistryTree empty;
    EXPECT_EQ(MMD::readUnloadDriverTimeout(&settings)->count(), 60);
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(Hub, ReportsLoadFailuresAtFirstUseAndSearchesTheOthers) {
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, "", false, false});
    folder.add({"b", "B", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, "", true});
    folder.add({"c", "C", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"module": {"init": false}})"});
    folder.add({"d", "D", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"module": {"nullModule": true}})"});
    folder.add({"e",
                "E",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"results": [{"model": "M", "ip": "192.0.2.1"}]}})"});
    auto hub = start();
    SearchHandler handler;
    hub->StartSearch(&handler, false);
    ASSERT_TRUE(handler.waitFor("SearchFinished"));
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Found E M 192.0.2.1", "SearchFinished"}));

    const auto warnings = log.texts(LOG_LEVEL_WARNING);
    auto has = [&](const std::string& text) {
        return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
    };
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
        return w.rfind("Library load \"" + module("a") + "\" failed. error ", 0) == 0;
    }));
    EXPECT_TRUE(has("Library \"" + module("b") + "\" doesn't export \"getModule\", \"initModule\", \"finiModule\"."));
    EXPECT_TRUE(has("Driver " + module("c") + " was not initialized."));
    EXPECT_TRUE(has("Driver " + module("d") + " was not initialized."));
    // A module that gave no object is finalised like any other.
    EXPECT_EQ(TestProbe::count("d", "finiModule"), 1u);
    // The failed ones are tried again at the next use.
    hub->StartSearch(&handler, false);
    ASSERT_TRUE(handler.waitFor("SearchFinished", 2));
    EXPECT_EQ(TestProbe::count("c", "initModule"), 2u);
}

TEST_F(Hub, SearchFansOutAndPassesEachDeviceOnceInItsLatestForm) {
    const std::string results = R"([
        {"model": "M1", "ip": "192.0.2.1", "mac": "00:11:22:33:44:55"GATE},
        {"model": "M1", "ip": "192.0.2.1", "mac": "00:11:22:33:44:55"},
        {"model": "M1", "ip": "192.0.2.9", "mac": "00:11:22:33:44:55"},
        {"model": "M2", "ip": "192.0.2.2", "mac": "short"},
        {"model": "M2", "ip": "192.0.2.3", "mac": "short"},
        {"model": "M3", "ip": "192.0.2.4", "driverName": "Shared"}])";
    auto scenario = [&](const std::string& gate, const std::string& hold) {
        std::string list = results;
        list.replace(list.find("GATE"), 4, gate);
        return R"({)" + hold + R"("search": {"results": )" + list + "}}";
    };
    // Two reports only after One's last record: which copy's form is the latest
    // must not depend on how the two search threads interleave.
    folder.add({"one", "One", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, scenario("", "")});
    folder.add(
        {"two", "Two", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, scenario(R"(, "gate": "two")", R"("hold": ["two"], )")});
    folder.add({"three", "Three", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"search": {"create": false}})"});
    auto hub = start();
    SearchHandler handler;
    hub->StartSearch(&handler, false);
    ASSERT_TRUE(handler.waitFor("Found Shared M3 192.0.2.4"));
    TestProbe::release("two", "two");
    ASSERT_TRUE(handler.waitFor("SearchFinished"));
    hub->flushWorker();
    // Each copy reports every form once; the second copy's "Shared" repeats the first's.
    EXPECT_EQ(handler.count("Found One M1 192.0.2.1"), 1u);
    EXPECT_EQ(handler.count("Found One M1 192.0.2.9"), 1u);
    EXPECT_EQ(handler.count("Found Two M1 192.0.2.9"), 1u);
    EXPECT_EQ(handler.count("Found One M2 192.0.2.2") + handler.count("Found One M2 192.0.2.3"), 2u);
    EXPECT_EQ(handler.count("Found Shared M3 192.0.2.4"), 1u);
    EXPECT_EQ(handler.count("SearchFinished"), 1u);
    EXPECT_EQ(handler.reports().back().source, static_cast<IContract*>(hub->primary()));
    // A 17-character MAC address names one device whatever driver reports it:
    // Two's M1 replaced One's. Both M2 forms per driver, and the one shared M3.
    EXPECT_EQ(hub->knownResults(), 6u);
    EXPECT_EQ(TestProbe::count("one", "search.Destroy"), 1u);
    EXPECT_EQ(TestProbe::count("three", "search.Start"), 0u);
    EXPECT_EQ(TestProbe::details("one", "search.Destroy"), std::vector<std::string>{""});
}

TEST_F(Hub, SingleShotEndsOnceAfterTheLastDriverAndContinuousOnlyByStop) {
    for (const char* base : {"a", "b", "c"})
        folder.add({base, base, "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"search": {}})"});
    auto hub = start();
    SearchHandler single;
    hub->StartSearch(&single, false);
    ASSERT_TRUE(single.waitFor("SearchFinished"));
    hub->flushWorker();
    EXPECT_EQ(TestProbe::count("", "search.Destroy"), 3u);
    EXPECT_EQ(single.names(), std::vector<std::string>{"SearchFinished"});

    SearchHandler continuous;
    SearchHandler refused;
    hub->StartSearch(&continuous, true);
    ASSERT_TRUE(TestProbe::waitFor("", "search.Reported", 6));
    hub->StartSearch(&refused, true);
    hub->flushWorker();
    EXPECT_EQ(TestProbe::count("", "search.Stop"), 3u); // only the single-shot ones
    hub->StopSearch();
    hub->StopSearch();
    hub->flushWorker();
    EXPECT_EQ(continuous.names(), std::vector<std::string>{"SearchFinished"});
    EXPECT_TRUE(refused.names().empty());
    EXPECT_EQ(TestProbe::count("", "search.Destroy"), 6u);

    // Nothing to search: single-shot ends at once, continuous stays open.
    DriverFolder empty;
    Settings none(&log, empty.path());
    DeviceHub idle(&none);
    ASSERT_TRUE(idle.initialize());
    SearchHandler immediate;
    idle.StartSearch(&immediate, false);
    EXPECT_EQ(immediate.names(), std::vector<std::string>{"SearchFinished"});
    SearchHandler open;
    idle.StartSearch(&open, true);
    idle.StopSearch();
    EXPECT_EQ(open.names(), std::vector<std::string>{"SearchFinished"});
}

TEST_F(Hub, FailedDriverSearchIsPassedOnWithoutAnEnd) {
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"search": {"end": "failed", "failCode": 5}})"});
    auto hub = start();
    SearchHandler handler;
    hub->StartSearch(&handler, false);
    ASSERT_TRUE(handler.waitFor("Failed"));
    hub->flushWorker();
    EXPECT_EQ(handler.names(), std::vector<std::string>{"Failed"});
    EXPECT_EQ(handler.reports()[0].code, 5);
    EXPECT_EQ(TestProbe::count("a", "search.Destroy"), 1u);
}

TEST_F(Hub, RoutesRequestsToTheRunningSearchOfTheDevicesDriver) {
    folder.add({"ex",
                "Ex",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"results": [{"model": "M", "ip": "192.0.2.1"}], "end": "none"},
                    "searchEx": {"UpdateDeviceParams": 0, "ActivateDevice": 4, "ResetPassword": 11,
                                 "GetDeviceConfig": 0, "config": "key-request"}})"});
    folder.add({"plain",
                "Plain",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"end": "none"}, "searchEx": {"offer": false}})"});
    DeviceHubOptions options;
    options.routeWait = std::chrono::milliseconds(50);
    auto hub = start(options);
    SearchHandler search;
    hub->StartSearch(&search, true);
    ASSERT_TRUE(search.waitFor("Found Ex M 192.0.2.1"));
    MMD::IpDeviceSearchResultEx device = search.last();

    DriverTest::ActionHandler update, activate, reset, unsupported, unknown, nullDevice;
    ConfigHandler config;
    hub->UpdateDeviceParams("admin", "secret", &device, &update);
    hub->ActivateDevice("admin", "secret", &device, &activate);
    hub->ResetPassword("admin", "new", "/keys/k", &device, &reset);
    hub->GetDeviceConfig("admin", "secret", 2, &device, &config);
    ASSERT_TRUE(update.waitFor("Finished") && activate.waitFor("Finished") && reset.waitFor("Finished"));
    ASSERT_TRUE(config.waitFor("DataReady key-request")) << ::testing::PrintToString(config.names());
    EXPECT_EQ(update.reports()[0].code, 0);
    EXPECT_EQ(activate.reports()[0].code, 4);
    EXPECT_EQ(reset.reports()[0].code, 11);
    EXPECT_NE(update.reports()[0].thread, std::this_thread::get_id());
    // The driver got the caller's own objects.
    const std::string objects = "device=" + TestProbe::pointerText(static_cast<GDRV::IIpDeviceSearchResult*>(&device));
    EXPECT_EQ(TestProbe::details("ex", "searchEx.UpdateDeviceParams"),
              std::vector<std::string>{"user=admin " + objects + " handler=" +
                                       TestProbe::pointerText(static_cast<IAsyncActionHandler*>(&update))});
    EXPECT_EQ(TestProbe::details("ex", "searchEx.ResetPassword").at(0).substr(0, 10), "user=admin");

    MMD::IpDeviceSearchResult plainDevice;
    plainDevice.driverName = "Plain";
    MMD::IpDeviceSearchResult strangerDevice;
    strangerDevice.driverName = "Stranger";
    hub->ActivateDevice("", "", &plainDevice, &unsupported);
    hub->ActivateDevice("", "", &strangerDevice, &unknown);
    hub->ActivateDevice("", "", nullptr, &nullDevice);
    hub->ActivateDevice("", "", &strangerDevice, nullptr);
    EXPECT_EQ(unsupported.reports().at(0).code, 8);
    EXPECT_EQ(unknown.reports().at(0).code, 1);
    EXPECT_EQ(nullDevice.reports().at(0).code, 10);
    EXPECT_EQ(unknown.reports().at(0).source, static_cast<IContract*>(hub->primary()));

    // Between a stop and the next start a request waits for the new search and
    // goes to it with a copy of its device; without a restart it answers 1.
    hub->StopSearch();
    DriverTest::ActionHandler between, unstarted;
    ConfigHandler betweenConfig;
    {
        MMD::IpDeviceSearchResultEx gone = device;
        hub->UpdateDeviceParams("admin", "secret", &gone, &between);
        hub->GetDeviceConfig("admin", "secret", 2, &gone, &betweenConfig);
        hub->ActivateDevice("", "", &strangerDevice, &unstarted);
    }
    EXPECT_TRUE(between.reports().empty());
    EXPECT_TRUE(betweenConfig.reports().empty());
    SearchHandler again;
    hub->StartSearch(&again, true);
    ASSERT_TRUE(between.waitFor("Finished") && betweenConfig.waitFor("DataReady key-request"));
    EXPECT_EQ(between.reports()[0].code, 0);
    EXPECT_EQ(TestProbe::details("ex", "searchEx.UpdateDeviceParams").size(), 2u);
    ASSERT_TRUE(unstarted.waitFor("Finished"));
    EXPECT_EQ(unstarted.reports()[0].code, 1);
    hub->StopSearch();
    DriverTest::ActionHandler late;
    ConfigHandler lateConfig;
    hub->UpdateDeviceParams("", "", &device, &late);
    hub->GetDeviceConfig("", "", 1, &device, &lateConfig);
    ASSERT_TRUE(late.waitFor("Finished") && lateConfig.waitFor("Failed"));
    EXPECT_EQ(late.reports().at(0).code, 1);
    EXPECT_EQ(lateConfig.reports().at(0).code, 1);
    EXPECT_EQ(late.reports().at(0).source, static_cast<IContract*>(hub->primary()));
}

class Writer : public MMD::IDeviceInfoWriter {
public:
    void Write(const char* path, const char* name, GDRV::Version version, const char* brand, const char* model,
               const char* firmware) override {
        lines.push_back(std::filesystem::path(path).filename().string() + " " + name + " " + version.toString() + " " +
                        brand + "/" + model + "/" + firmware);
    }
    std::vector<std::string> lines;
};

TEST_F(Hub, ListsModelsAndCreatesDevicesByExactNameVersionAndFirmware) {
    folder.add({"old", "Drv", "1.0.0", {{{"Acme", "TD-1", {"1.0", "1.1", "1.2"}}, {"Acme", "Bare", {}}}}});
    folder.add({"new", "Drv", "1.1.0", {{{"Acme", "TD-1", {"2.0"}}}, {{"Acme", "TD-1", {"2.0"}}}}});
    auto hub = start();
    Writer all, latest;
    hub->EnumerateDeviceInfo(&all, false);
    hub->EnumerateDeviceInfo(&latest, true);
    EXPECT_EQ(all.lines, (std::vector<std::string>{"old.rep Drv 1.0.0 Acme/TD-1/1.0", "old.rep Drv 1.0.0 Acme/TD-1/1.1",
                                                   "old.rep Drv 1.0.0 Acme/TD-1/1.2", "new.rep Drv 1.1.0 Acme/TD-1/2.0",
                                                   "new.rep Drv 1.1.0 Acme/TD-1/2.0"}));
    EXPECT_EQ(latest.lines,
              (std::vector<std::string>{"new.rep Drv 1.1.0 Acme/TD-1/2.0", "new.rep Drv 1.1.0 Acme/TD-1/2.0"}));
    EXPECT_EQ(TestProbe::count("", "initModule"), 0u);

    GDRV::Version v100, v110;
    ASSERT_TRUE(v100.parse("1.0.0") && v110.parse("1.1.0"));
    DriverTest::DeviceHandler handler;
    struct Case {
        const char* brand;
        const char* model;
        const char* firmware;
        const char* name;
        GDRV::Version version;
        const char* reached; // base of the copy asked for the device, or null
    };
    const Case cases[] = {
        {"Acme", "TD-1", "", "Drv", v100, "old"},        {"Acme", "TD-1", "1.1", "Drv", v100, "old"},
        {"Acme", "TD-1", "2.0", "Drv", v110, "new"},     {"Acme", "TD-1", "2.0", "Drv", v100, nullptr},
        {"Acme", "td-1", "", "Drv", v100, nullptr},      {"Acme", "TD-1", "", "Drv", GDRV::Version(), nullptr},
        {"Acme", "TD-1", nullptr, "Drv", v100, nullptr}, {"Acme", "TD-1", "", "Other", v100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + (c.firmware ? c.firmware : "(null)") + " " + c.name);
        TestProbe::clear();
        GDRV::IDevice* device = hub->CreateDevice(&handler, c.brand, c.model, c.firmware, c.name, c.version);
        // The three texts reach the plug-in unchanged; it decides on the device.
        EXPECT_EQ(TestProbe::count("", "device.Create"), c.reached ? 1u : 0u);
        if (c.reached) {
            EXPECT_EQ(TestProbe::details(c.reached, "device.Create"),
                      std::vector<std::string>{std::string(c.brand) + "|" + c.model + "|" + c.firmware});
        }
        if (c.reached && *c.firmware) {
            EXPECT_NE(device, nullptr);
        }
        if (device)
            device->Destroy();
    }
}

TEST_F(Hub, AutodetectPicksCandidatesByBrandAndModelAndEndsEachRequestOnce) {
    folder.add({"a",
                "A",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}, {"Acme", "TD-2", {"1.0"}}}},
                R"({"autodetect": {"record": {"model": "TD-1", "description": "seen"}}})"});
    folder.add(
        {"b", "B", "1.0.0", {{{"Acme", "TD-2", {"1.0"}}}}, R"({"autodetect": {"answer": "failed", "code": 7}})"});
    folder.add({"c", "C", "1.0.0", {{{"Other", "X", {"1.0"}}}}, R"({"autodetect": {"create": false}})"});
    unsigned int next = 0;
    DeviceHubOptions options;
    options.drawRequestNumber = [&next] { return ++next; };
    auto hub = start(options);

    AutodetectHandler none;
    hub->StartAutodetect(&none, "192.0.2.7", "Nobody");
    EXPECT_EQ(none.names(), std::vector<std::string>{"AutodetectFinished"});

    AutodetectHandler byModel;
    hub->StartAutodetect(&byModel, "192.0.2.7:80:admin:secret", "Acme", "TD-1");
    ASSERT_TRUE(byModel.waitFor("AutodetectFinished"));
    EXPECT_EQ(byModel.names(), (std::vector<std::string>{"Autodetected A TD-1 seen", "AutodetectFinished"}));
    // The brand reaches the driver, the model does not; the address goes as given.
    EXPECT_EQ(TestProbe::details("a", "autodetect.Start"), std::vector<std::string>{"192.0.2.7:80:admin:secret|Acme"});
    EXPECT_FALSE(log.contains("secret"));

    // Two requests sharing one handler: each ends once.
    AutodetectHandler shared;
    hub->StartAutodetect(&shared, "192.0.2.8");
    hub->StartAutodetect(&shared, "192.0.2.9", "Acme");
    ASSERT_TRUE(shared.waitFor("AutodetectFinished", 2));
    hub->flushWorker();
    EXPECT_EQ(shared.count("AutodetectFinished"), 2u);
    EXPECT_EQ(shared.count("Autodetected A TD-1 seen"), 2u);
    EXPECT_EQ(shared.count("Failed"), 2u);
    EXPECT_EQ(TestProbe::details("b", "autodetect.Start"),
              (std::vector<std::string>{"192.0.2.8|(null)", "192.0.2.9|Acme"}));
    for (const auto& report : shared.reports())
        EXPECT_NE(report.thread, std::this_thread::get_id());
    EXPECT_EQ(hub->autodetectJobs(), 0u);
    // Five tools: one for the model, three and two for the shared requests, less C's none.
    EXPECT_EQ(TestProbe::count("", "autodetect.Destroy"), 5u);
    for (const std::string& destroyed : TestProbe::details("", "autodetect.Destroy"))
        EXPECT_EQ(destroyed, "");
}

TEST_F(Hub, StopAutodetectComparesDisplayFormsAndLetsEveryToolReport) {
    folder.add(
        {"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"autodetect": {"answer": "onStop", "code": 3}})"});
    auto hub = start();
    AutodetectHandler byAddress, byHandler;
    hub->StartAutodetect(&byAddress, "192.0.2.7:80:admin:secret");
    hub->StopAutodetect("192.0.2.7:80:other:password");
    ASSERT_TRUE(byAddress.waitFor("AutodetectFinished"));
    EXPECT_EQ(byAddress.names(), (std::vector<std::string>{"Failed", "AutodetectFinished"}));
    EXPECT_EQ(byAddress.reports()[0].code, 3);

    hub->StartAutodetect(&byHandler, "192.0.2.8");
    hub->StopAutodetect("192.0.2.99");
    EXPECT_TRUE(log.contains("No autodetect was found"));
    hub->StopAutodetectByHandle(&byHandler);
    ASSERT_TRUE(byHandler.waitFor("AutodetectFinished"));
    EXPECT_EQ(byHandler.names(), (std::vector<std::string>{"Failed", "AutodetectFinished"}));
}

// A probe its Stop interrupts reports nothing: once the Stop has returned, its job ends there and the request with
// exactly one AutodetectFinished (beside the Failed of a tool that did report), so a Finalize after it does not wait.
TEST_F(Hub, AStoppedAutodetectEndsWithOneAutodetectFinishedAndFinalizeDoesNotWait) {
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"autodetect": {"answer": "none"}})"});
    folder.add(
        {"b", "B", "1.0.0", {{{"Acme", "TD-2", {"1.0"}}}}, R"({"autodetect": {"answer": "onStop", "code": 3}})"});
    DeviceHubOptions options;
    options.finalizeWait = std::chrono::seconds(30);
    auto hub = start(options);
    std::vector<std::unique_ptr<AutodetectHandler>> handlers;
    for (const bool byHandler : {false, true}) {
        SCOPED_TRACE(byHandler ? "by handler" : "by address");
        handlers.push_back(std::make_unique<AutodetectHandler>());
        AutodetectHandler& handler = *handlers.back();
        const std::size_t started = TestProbe::count("a", "autodetect.Start");
        hub->StartAutodetect(&handler, "192.0.2.7", "Acme");
        ASSERT_TRUE(TestProbe::waitFor("a", "autodetect.Start", started + 1));
        if (byHandler)
            hub->StopAutodetectByHandle(&handler);
        else
            hub->StopAutodetect("192.0.2.7");
        ASSERT_TRUE(handler.waitFor("AutodetectFinished"));
        hub->flushWorker();
        EXPECT_EQ(handler.names(), (std::vector<std::string>{"Failed", "AutodetectFinished"}));
        EXPECT_EQ(hub->autodetectJobs(), 0u);
    }
    // A request whose only tool is stopped.
    AutodetectHandler alone;
    hub->StartAutodetect(&alone, "192.0.2.8", "Acme", "TD-1");
    hub->StopAutodetect("192.0.2.8");
    ASSERT_TRUE(alone.waitFor("AutodetectFinished"));
    hub->flushWorker();
    EXPECT_EQ(alone.names(), std::vector<std::string>{"AutodetectFinished"});
    const auto begun = std::chrono::steady_clock::now();
    hub.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    EXPECT_FALSE(log.contains("autodetects did not end"));
    EXPECT_FALSE(log.contains("No autodetect was found"));
}

class Unloading : public Hub {
protected:
    std::unique_ptr<DeviceHub> startWithPeriod() {
        DeviceHubOptions options;
        options.unloadPeriod = std::chrono::milliseconds(20);
        return start(options);
    }
    void failAutodetect(DeviceHub& hub) {
        AutodetectHandler handler;
        hub.StartAutodetect(&handler, "192.0.2.7");
        ASSERT_TRUE(handler.waitFor("AutodetectFinished"));
    }
    const char* failing = R"({"autodetect": {"answer": "failed"}, "fini": {"globalJob": true}})";
    // A driver whose failed autodetect unloads it and whose leftovers are held at their gates: its drain waits the
    // time given, with finiModule returned.
    std::unique_ptr<DeviceHub> unloadingStuck(std::chrono::milliseconds drainWait) {
        folder.add({"stuck",
                    "Stuck",
                    "1.0.0",
                    {{{"Acme", "TD-1", {"1.0"}}}},
                    R"({"autodetect": {"answer": "failed"}, "fini": {"leftBehind": true},
                        "hold": ["fini.globalJob", "fini.reaped"]})"});
        DeviceHubOptions options;
        options.unloadPeriod = std::chrono::milliseconds(20);
        options.drainWait = drainWait;
        auto hub = start(options);
        failAutodetect(*hub);
        EXPECT_TRUE(TestProbe::waitFor("stuck", "fini.leftBehind"));
        return hub;
    }
};

TEST_F(Unloading, UnloadsDriversOfFailedAutodetectsThatMadeNoDevice) {
    registry.unloadTimeout("1");
    folder.add({"gone", "Gone", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, failing});
    folder.add({"device", "WithDevice", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, failing});
    folder.add({"kept", "HikvisionNvr", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, failing});
    auto hub = startWithPeriod();
    DriverTest::DeviceHandler deviceHandler;
    GDRV::IDevice* device =
        hub->CreateDevice(&deviceHandler, "Acme", "TD-1", "1.0", "WithDevice", hub->drivers().at(2)->version);
    ASSERT_NE(device, nullptr);
    failAutodetect(*hub);
    ASSERT_TRUE(TestProbe::waitFor("gone", "finiModule"));
    hub->flushWorker();
    // finiModule's job in the global service ran before the plug-in went.
    EXPECT_EQ(TestProbe::count("gone", "fini.globalJob"), 1u);
    EXPECT_FALSE(loaded(module("gone")));
    EXPECT_TRUE(loaded(module("kept")));
    EXPECT_TRUE(loaded(module("device")));
    EXPECT_TRUE(log.contains(" Unused driver Gone unloaded successfully."));
    EXPECT_TRUE(log.contains(" Unused driver HikvisionNvr is marked as persistent"));
    EXPECT_EQ(TestProbe::count("kept", "finiModule"), 0u);
    device->Destroy();

    // The next use loads it anew.
    failAutodetect(*hub);
    EXPECT_EQ(TestProbe::count("gone", "initModule"), 2u);
}

// What a plug-in leaves running when its finiModule returns is its own code: the unload waits for a job left
// behind the global service's last reference and for the release its retired worker gave the reaper.
TEST_F(Unloading, WaitsForWhatThePluginLeftRunning) {
    folder.add({"behind",
                "Behind",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"fini": {"leftBehind": true}, "hold": ["fini.globalJob", "fini.reaped"]})"});
    // Nobody else holds the global service: the plug-in's first job drops its last reference.
    ASSERT_THROW(Utility::GlobalService::get(), std::runtime_error);
    Settings settings(&log, folder.path());
    Library library;
    MMD::ModulePtr loadedModule = MMD::loadModule(library, module("behind"), &settings, std::chrono::seconds(20));
    std::atomic<long> unloader{0};
    std::atomic<bool> unloaded{false};
    bool leftoversRanFirst = false;
    std::thread unloading([&] {
        unloader = OrlanTest::currentThreadId();
        loadedModule.reset();
        leftoversRanFirst =
            TestProbe::count("behind", "fini.globalJob") == 1 && TestProbe::count("behind", "fini.reaped") == 1;
        unloaded = true;
        library.unload();
    });
    EXPECT_TRUE(TestProbe::waitFor("behind", "fini.leftBehind"));
    // Past finiModule the unloading thread either returns at once or waits for the leftovers.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return unloaded || OrlanTest::threadRests(unloader); }));
    const bool unloadedWhileHeld = unloaded;
    TestProbe::release("behind", "fini.globalJob");
    TestProbe::release("behind", "fini.reaped");
    unloading.join();
    EXPECT_FALSE(unloadedWhileHeld) << "unloaded with the plug-in's job and reaper task still to run";
    EXPECT_TRUE(leftoversRanFirst);
    EXPECT_FALSE(loaded(module("behind")));
}

// A plug-in whose leftovers outlast the drain still has code to run: its library stays mapped for the process's life,
// and the log says so once, naming the driver.
TEST_F(Unloading, ADrainThatTimesOutKeepsTheLibraryMapped) {
    auto hub = unloadingStuck(std::chrono::milliseconds(200));
    const auto errors = [&] {
        std::size_t n = 0;
        for (const std::string& text : log.texts(LOG_LEVEL_ERROR))
            n += text.find("Stuck") != std::string::npos;
        return n;
    };
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return errors() >= 1; }));
    hub->flushWorker();
    EXPECT_TRUE(loaded(module("stuck")));
    EXPECT_FALSE(log.contains(" Unused driver Stuck unloaded successfully."));
    hub.reset();
    EXPECT_TRUE(loaded(module("stuck"))) << "unloaded at the hub's end";
    EXPECT_EQ(errors(), 1u) << ::testing::PrintToString(log.texts(LOG_LEVEL_ERROR));
    TestProbe::release("stuck", "fini.globalJob");
    TestProbe::release("stuck", "fini.reaped");
    EXPECT_TRUE(TestProbe::waitFor("stuck", "fini.reaped"));
}

// The unload runs finiModule and the drain with the driver's record free: a device of that driver asked for
// meanwhile is refused at once instead of after the drain, and once the drain timed out the driver is not initialised
// again while code of its plug-in may still run.
TEST_F(Unloading, ADriverBeingFinalisedIsRefusedAtOnceAndNotInitialisedAgain) {
    auto hub = unloadingStuck(std::chrono::seconds(3));
    const GDRV::Version version = hub->drivers().at(0)->version;
    DriverTest::DeviceHandler deviceHandler;
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(hub->CreateDevice(&deviceHandler, "Acme", "TD-1", "1.0", "Stuck", version), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return log.contains(" Driver Stuck still runs "); }));
    hub->flushWorker();
    EXPECT_EQ(hub->CreateDevice(&deviceHandler, "Acme", "TD-1", "1.0", "Stuck", version), nullptr);
    EXPECT_EQ(TestProbe::count("stuck", "initModule"), 1u);
    TestProbe::release("stuck", "fini.globalJob");
    TestProbe::release("stuck", "fini.reaped");
    EXPECT_TRUE(TestProbe::waitFor("stuck", "fini.reaped"));
}

TEST_F(Unloading, DisabledTimeOutUnloadsNothing) {
    registry.unloadTimeout("0");
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, failing});
    auto hub = startWithPeriod();
    failAutodetect(*hub);
    hub->flushWorker();
    EXPECT_TRUE(loaded(module("a")));
    EXPECT_FALSE(log.contains("Looking for unused drivers"));
}

TEST_F(Unloading, SkipsADriverWhoseSearchRuns) {
    registry.unloadTimeout("1");
    folder.add({"a",
                "A",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"autodetect": {"answer": "failed"}, "search": {"end": "none"}})"});
    folder.add({"b",
                "B",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"autodetect": {"answer": "failed"}, "search": {"create": false}})"});
    auto hub = startWithPeriod();
    SearchHandler search;
    hub->StartSearch(&search, true);
    failAutodetect(*hub);
    // B goes after A in the same unload run.
    ASSERT_TRUE(TestProbe::waitFor("b", "finiModule"));
    hub->flushWorker();
    EXPECT_TRUE(log.contains(" Unused driver A is still in use"));
    EXPECT_TRUE(loaded(module("a")));
    EXPECT_FALSE(loaded(module("b")));
    hub->StopSearch();
}

TEST_F(Hub, DestructionWaitsBoundedForAutodetectsAndReleasesTheirTools) {
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"autodetect": {"answer": "onStop"}})"});
    DeviceHubOptions options;
    options.finalizeWait = std::chrono::milliseconds(50);
    auto hub = start(options);
    AutodetectHandler handler;
    hub->StartAutodetect(&handler, "192.0.2.7");
    ASSERT_TRUE(TestProbe::waitFor("a", "autodetect.Start"));
    hub.reset();
    EXPECT_TRUE(log.contains("1 autodetects did not end:"));
    EXPECT_EQ(TestProbe::count("a", "autodetect.Stop"), 1u);
    EXPECT_EQ(TestProbe::count("a", "autodetect.Destroy"), 1u);
    EXPECT_EQ(TestProbe::count("a", "finiModule"), 1u);
}

TEST_F(Hub, DestructionStopsTheRunningSearchesBeforeTheDriversGo) {
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"search": {"end": "none"}})"});
    auto hub = start();
    SearchHandler handler;
    hub->StartSearch(&handler, true);
    ASSERT_TRUE(TestProbe::waitFor("a", "search.Start"));
    hub.reset();
    std::vector<std::string> order;
    for (const TestProbe::Event& event : TestProbe::events("a"))
        if (event.what == "search.Stop" || event.what == "search.Destroy" || event.what == "finiModule")
            order.push_back(event.what);
    EXPECT_EQ(order, (std::vector<std::string>{"search.Stop", "search.Destroy", "finiModule"}));
    // The host that never stopped hears nothing.
    EXPECT_TRUE(handler.names().empty());
}

} // namespace
} // namespace HubTest
