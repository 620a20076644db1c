// A host that drives the test plug-in through the driver interface only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "DriverInterfaces.h"
#include "RecordingLogger.h"
#include "ScriptedServer.h"
#include "SearchResults.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TestDriverCopy.h"
#include "TestProbe.h"

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;

class HostSettings : public DriverTest::ContractOf<IModuleSettings> {
public:
    explicit HostSettings(ILogger* logger) : logger_(logger) {}
    ILogger* GetLogger() override { return logger_; }

private:
    ILogger* logger_;
};

class Plugin {
public:
    explicit Plugin(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(dlerror());
        init = reinterpret_cast<InitModuleFunction>(dlsym(handle_, "initModule"));
        get = reinterpret_cast<GetModuleFunction>(dlsym(handle_, "getModule"));
        fini = reinterpret_cast<FiniModuleFunction>(dlsym(handle_, "finiModule"));
    }
    // Left loaded: Lanbase's service threads of the plug-in may still be ending.
    ~Plugin() = default;

    InitModuleFunction init;
    GetModuleFunction get;
    FiniModuleFunction fini;

private:
    void* handle_;
};

TEST(TestDriverPlugin, HostConnectsAndAppliesParametersThroughTheInterface) {
    const std::string folder = OrlanTest::testDriverFolder();
    Plugin plugin(OrlanTest::testDriverModule());
    ASSERT_TRUE(plugin.init && plugin.get && plugin.fini);

    OrlanTest::RecordingLogger log;
    HostSettings settings(&log);
    EXPECT_EQ(plugin.get(), nullptr);
    EXPECT_FALSE(plugin.init(&settings, "/nonexistent"));
    ASSERT_TRUE(plugin.init(&settings, folder.c_str()));
    EXPECT_FALSE(plugin.init(&settings, folder.c_str()));
    IModule* module = plugin.get();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->QueryContract(contractKey<IModule>()), module);
    EXPECT_EQ(module->CreateDeviceSearch(nullptr), nullptr);

    DriverTest::DeviceHandler handler;
    EXPECT_EQ(module->CreateDevice(&handler, "Acme", "TD-2", nullptr), nullptr);
    IDevice* device = module->CreateDevice(&handler, "Other brand", "TD-1", "1.0");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->QueryContract(contractKey<IDevice>()), device);
    DriverTest::IODeviceHandler inputsHandler;
    EXPECT_EQ(device->CreateIODevice(&inputsHandler, 1), nullptr);
    EXPECT_EQ(device->QueryContract(contractKey<IDeviceControl>()), nullptr);

    // The device answers the connect test and, at "/inputs", the poller.
    using OrlanTest::ScriptedServer;
    ScriptedServer server({{ScriptedServer::response("200 OK", "", "101"), ScriptedServer::Reply::Close}});
    const std::string address = "127.0.0.1:" + std::to_string(server.port()) + ":admin:secret";
    device->Connect(address.c_str());
    ASSERT_TRUE(handler.waitFor("Connected"));

    auto* adjuster = queryContract<IAsyncAdjuster>(device);
    ASSERT_NE(adjuster, nullptr);
    EXPECT_EQ(adjuster->SetValue("level", 50), 6);
    EXPECT_EQ(adjuster->SetValue("unknown", 1), 5);
    EXPECT_EQ(adjuster->SetValue("level", 5), 0);
    EXPECT_EQ(adjuster->SetValue("label", "front door"), 0);
    DriverTest::ActionHandler applied;
    adjuster->ApplySettings(&applied);
    ASSERT_TRUE(applied.waitFor("Finished"));
    EXPECT_EQ(applied.reports()[0].code, 0);
    EXPECT_EQ(applied.reports()[0].source, static_cast<IContract*>(device));
    EXPECT_TRUE(log.contains(" Applying 2 parameter(s)"));

    IIODevice* inputs = device->CreateIODevice(&inputsHandler, 0);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->GetChannelId(), 0u);
    inputs->Start();
    ASSERT_TRUE(inputsHandler.waitFor("Ray2=1"));
    inputs->Stop();
    ASSERT_TRUE(inputsHandler.waitFor("Stopped"));
    EXPECT_EQ(inputsHandler.names(), (std::vector<std::string>{"Started", "Ray0=1", "Ray1=0", "Ray2=1", "Stopped"}));
    EXPECT_EQ(server.requests().at(0).substr(0, 16), "GET /inputs HTTP");
    inputs->Destroy();

    device->Disconnect();
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Connected", "Disconnected"}));
    EXPECT_FALSE(log.contains("secret"));
    device->Destroy();
    plugin.fini();
    EXPECT_EQ(plugin.get(), nullptr);
}

class SearchHandler : public DriverTest::ContractOf<IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(IContract* source, IDeviceSearchResult* result) override {
        std::string what = std::string("Found ") + result->GetModel() + " " + result->GetDriverName();
        if (result->QueryConstContract(contractKey<IIpDeviceSearchResultEx>()))
            what += " ex";
        add(what, source);
    }
    void SearchFinished(IContract* source) override { add("SearchFinished", source); }
};

// The scenario and the description come from the folder the host names.
TEST(TestDriverPlugin, ReportsItsScenarioFromItsOwnThreadAndRecordsIt) {
    OrlanTest::TempFolder folder("testdriver");
    OrlanTest::installTestDriver(folder, OrlanTest::TEST_DRIVER, R"({
        "search": {"results": [{"model": "M1", "mac": "00:11:22:33:44:55"},
                               {"model": "M2", "driverName": "Other", "serialNumber": "S2"}],
                   "rounds": 2, "end": "failed", "failCode": 7}
    })",
                                 "", OrlanTest::TestDriverBuild::None);
    Plugin plugin(OrlanTest::testDriverModule());
    OrlanTest::RecordingLogger log;
    HostSettings settings(&log);
    TestProbe::clear();
    ASSERT_TRUE(plugin.init(&settings, folder.path().c_str()));
    SearchHandler handler;
    IDeviceSearch* search = plugin.get()->CreateDeviceSearch(&handler);
    ASSERT_NE(search, nullptr);
    EXPECT_NE(search->QueryContract(contractKey<IDeviceSearchEx>()), nullptr);
    search->Start();
    ASSERT_TRUE(handler.waitFor("Failed"));
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Found M1 Orlan.TestDriver", "Found M2 Other ex",
                                                         "Found M1 Orlan.TestDriver", "Found M2 Other ex", "Failed"}));
    EXPECT_EQ(handler.reports().back().code, 7);
    EXPECT_NE(handler.reports().front().thread, std::this_thread::get_id());
    search->Stop();
    search->Destroy();
    plugin.fini();
    EXPECT_EQ(TestProbe::count("Orlan.TestDriver", "search.Start"), 1u);
    EXPECT_EQ(TestProbe::count("Orlan.TestDriver", "finiModule"), 1u);

    // A section nobody reads fails the load, and says why.
    OrlanTest::writeScenario(folder, R"({"serach": {}})");
    EXPECT_FALSE(plugin.init(&settings, folder.path().c_str()));
    EXPECT_EQ(TestProbe::details("Orlan.TestDriver", "initModule.error"),
              std::vector<std::string>{"scenario: unknown section \"serach\""});
}

// A held answer waits until the test releases it; the request's values are
// recorded as the driver reads them through the record's contracts.
TEST(TestDriverPlugin, HoldsAnAnswerUntilReleasedAndRecordsWhatItGot) {
    OrlanTest::TempFolder folder("testdriver-hold");
    OrlanTest::installTestDriver(folder, OrlanTest::TEST_DRIVER, R"({"hold": ["searchEx.ActivateDevice"],
        "search": {"end": "none", "results": [{"model": "M1", "gateway": "192.0.2.1",
            "addresses": ["192.0.2.7/24"], "protocols": [{"kind": 1, "port": 8080}]}]}})",
                                 "", OrlanTest::TestDriverBuild::None);
    Plugin plugin(OrlanTest::testDriverModule());
    OrlanTest::RecordingLogger log;
    HostSettings settings(&log);
    TestProbe::clear();
    ASSERT_TRUE(plugin.init(&settings, folder.path().c_str()));
    SearchHandler found;
    IDeviceSearch* search = plugin.get()->CreateDeviceSearch(&found);
    ASSERT_NE(search, nullptr);
    auto* ex = static_cast<IDeviceSearchEx*>(search->QueryContract(contractKey<IDeviceSearchEx>()));
    ASSERT_NE(ex, nullptr);
    // The scenario's network parameters reach the host as an extended record.
    search->Start();
    ASSERT_TRUE(found.waitFor("Found M1 Orlan.TestDriver ex"));

    MMD::IpDeviceSearchResultEx device;
    device.ipAddress = "192.0.2.7";
    device.serialNumber = "S1";
    device.dhcpMode = 1;
    device.addresses.emplace_back("192.0.2.8", 16);
    device.protocols.emplace_back(4, 8000);
    DriverTest::ActionHandler activated;
    ex->ActivateDevice("admin", "pw", &device, &activated);
    ASSERT_TRUE(TestProbe::waitFor("Orlan.TestDriver", "held"));
    EXPECT_TRUE(activated.names().empty());
    TestProbe::release("Orlan.TestDriver", "searchEx.ActivateDevice");
    ASSERT_TRUE(activated.waitFor("Finished"));
    EXPECT_EQ(TestProbe::details("Orlan.TestDriver", "searchEx.ActivateDevice.values"),
              std::vector<std::string>{"password=pw ip=192.0.2.7 mac= serial=S1 activated=0 addresses=192.0.2.8/16 "
                                       "gateway= dhcp=1 protocols=4:8000"});
    search->Stop();
    search->Destroy();
    plugin.fini();
}

TEST(TestDriverPlugin, VariantWithoutFiniLacksOnlyThatExport) {
    Plugin plugin(OrlanTest::testDriverModule(OrlanTest::TestDriverBuild::WithoutFini));
    EXPECT_TRUE(plugin.init && plugin.get);
    EXPECT_EQ(plugin.fini, nullptr);
}

} // namespace
