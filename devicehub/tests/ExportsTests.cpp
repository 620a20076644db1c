// A host that knows DeviceHub.h and the three exports of libdevicehub.so only.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "HubFixture.h"
#include "TestPaths.h"

namespace HubTest {
namespace {

class Exports {
public:
    Exports() : handle_(dlopen(TestPaths::devicehubLibrary(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(dlerror());
        initialize = reinterpret_cast<MMD::InitializeDeviceHubFunction>(dlsym(handle_, "InitializeDeviceHub"));
        get = reinterpret_cast<MMD::GetDeviceHubFunction>(dlsym(handle_, "GetDeviceHub"));
        finalize = reinterpret_cast<MMD::FinalizeDeviceHubFunction>(dlsym(handle_, "FinalizeDeviceHub"));
    }
    // Left loaded: the process's last exit handlers end its statics.
    ~Exports() = default;

    MMD::InitializeDeviceHubFunction initialize;
    MMD::GetDeviceHubFunction get;
    MMD::FinalizeDeviceHubFunction finalize;

private:
    void* handle_;
};

TEST(DeviceHubExports, PublishOneHubOverTheDriverFolder) {
    TestProbe::clear();
    Registry registry;
    DriverFolder folder;
    folder.add({"b",
                "Beta",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"results": [{"model": "M", "ip": "192.0.2.1", "mac": "00:11:22:33:44:55"}]}})"});
    folder.add({"a", "Alpha", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"search": {}})"});
    OrlanTest::RecordingLogger log;
    Settings settings(&log, folder.path());
    Exports hub;
    ASSERT_TRUE(hub.initialize && hub.get && hub.finalize);
    EXPECT_EQ(hub.get(), nullptr);
    hub.finalize();
    ASSERT_TRUE(hub.initialize(&settings));
    MMD::IDeviceHub4* published = hub.get();
    ASSERT_NE(published, nullptr);
    EXPECT_FALSE(hub.initialize(&settings));
    EXPECT_EQ(hub.get(), published);
    EXPECT_TRUE(log.contains(" Loaded 2 drivers:\n\t\tAlpha, Beta"));
    EXPECT_EQ(TestProbe::count("", "initModule"), 0u);

    SearchHandler handler;
    published->StartSearch(&handler, false);
    ASSERT_TRUE(handler.waitFor("SearchFinished"));
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Found Beta M 192.0.2.1", "SearchFinished"}));
    EXPECT_EQ(TestProbe::details("a", "initModule"), std::vector<std::string>{folder.path()});

    hub.finalize();
    EXPECT_EQ(hub.get(), nullptr);
    hub.finalize();
    EXPECT_EQ(TestProbe::count("a", "finiModule"), 1u);
    EXPECT_EQ(TestProbe::count("b", "finiModule"), 1u);
    // A missing driver path falls back to the folder beside the library,
    // where the build puts the shipped drivers.
    std::size_t shipped = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestPaths::driverFolder()))
        shipped += entry.path().extension() == ".rep";
    Settings fallback(&log, "");
    ASSERT_TRUE(hub.initialize(&fallback));
    EXPECT_TRUE(log.contains(" Loaded " + std::to_string(shipped) + " drivers:"));
    hub.finalize();
    Settings none(nullptr, folder.path());
    EXPECT_FALSE(hub.initialize(&none));
    EXPECT_EQ(hub.get(), nullptr);
}

// A host that finalises from inside a report would have the worker join itself.
class FinalizingHandler : public AutodetectHandler {
public:
    explicit FinalizingHandler(MMD::FinalizeDeviceHubFunction finalize) : finalize_(finalize) {}
    void AutodetectFinished(IContract* source) override {
        finalize_();
        AutodetectHandler::AutodetectFinished(source);
    }

private:
    MMD::FinalizeDeviceHubFunction finalize_;
};

TEST(DeviceHubExports, FinalizeOnTheHubsWorkerIsRefused) {
    Registry registry;
    DriverFolder folder;
    folder.add({"a", "Alpha", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"autodetect": {}})"});
    OrlanTest::RecordingLogger log;
    Settings settings(&log, folder.path());
    Exports hub;
    ASSERT_TRUE(hub.initialize(&settings));
    FinalizingHandler handler(hub.finalize);
    hub.get()->StartAutodetect(&handler, "192.0.2.7");
    ASSERT_TRUE(handler.waitFor("AutodetectFinished"));
    EXPECT_NE(hub.get(), nullptr);
    EXPECT_TRUE(log.contains("FinalizeDeviceHub called on the hub's own worker thread; the hub stays."));
    hub.finalize();
    EXPECT_EQ(hub.get(), nullptr);
}

// The same from a search lane: a request that waited for a restart behind a slow stop is answered there.
class FinalizingAction : public DriverTest::ActionHandler {
public:
    explicit FinalizingAction(MMD::FinalizeDeviceHubFunction finalize) : finalize_(finalize) {}
    void Finished(IContract* source, long code) override {
        finalize_();
        DriverTest::ActionHandler::Finished(source, code);
    }

private:
    MMD::FinalizeDeviceHubFunction finalize_;
};

TEST(DeviceHubExports, FinalizeOnASearchLaneIsRefused) {
    TestProbe::clear();
    Registry registry;
    DriverFolder folder;
    folder.add({"plain",
                "Plain",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"results": [{"model": "M", "ip": "192.0.2.1"}], "end": "none"},
                    "searchEx": {"offer": false}})"});
    OrlanTest::RecordingLogger log;
    Settings settings(&log, folder.path());
    Exports hub;
    ASSERT_TRUE(hub.initialize(&settings));
    SearchHandler search;
    hub.get()->StartSearch(&search, true);
    ASSERT_TRUE(search.waitFor("Found Plain M 192.0.2.1"));
    MMD::IpDeviceSearchResultEx device = search.last();
    TestProbe::hold("plain", "search.Stop");
    hub.get()->StopSearch();
    FinalizingAction action(hub.finalize);
    hub.get()->ActivateDevice("", "", &device, &action);
    SearchHandler again;
    hub.get()->StartSearch(&again, true);
    TestProbe::release("plain", "search.Stop");
    ASSERT_TRUE(action.waitFor("Finished"));
    EXPECT_EQ(action.reports().at(0).code, 8);
    EXPECT_NE(hub.get(), nullptr);
    EXPECT_TRUE(log.contains("FinalizeDeviceHub called on the hub's own worker thread; the hub stays."));
    hub.get()->StopSearch();
    hub.finalize();
    EXPECT_EQ(hub.get(), nullptr);
}

} // namespace
} // namespace HubTest
