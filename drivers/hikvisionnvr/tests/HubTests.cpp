// Through the real DeviceHub over a plug-in copy: the search lists the world's
// recorders, and the four routed requests change the world while it runs.
#include <string>

#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "NvrTestSupport.h"
#include "RegistryTestTree.h"
#include "TestPaths.h"

namespace {

using namespace std::chrono_literals;
using NvrTest::recorder;
using NvrTest::worldOf;

// The host's handler: full copies of the rows the hub passes on.
class Found : public DriverTest::ContractOf<QRN8::MMD::IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        recorder.DeviceFound(source, result);
        add("Found", source);
    }
    void SearchFinished(QRN8::IContract* source) override { add("SearchFinished", source); }
    std::vector<QRN8::MMD::IpDeviceSearchResultEx> results() const { return recorder.results(); }

private:
    NvrTest::SearchRecorder recorder;
};

TEST(NvrHub, RoutesTheFourRequestsOfARunningSearchToTheWorld) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("nvr-hub");
    OrlanTest::installHikvisionNvr(drivers);
    Json::Value fresh = recorder("NV0002", "44-19-b6-00-00-02", "192.0.2.12");
    fresh["activated"] = false;
    fresh["model"] = "YR-NVR08";
    OrlanTest::NvrWorldFile world(
        drivers, NvrTest::text(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"), fresh})));

    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    ASSERT_TRUE(library.initialize(&settings));
    QRN8::MMD::IDeviceHub4* hub = library.get();
    Found found;
    hub->StartSearch(&found, true);
    ASSERT_TRUE(found.waitFor("Found", 2, 20s));
    auto rows = found.results();
    auto row = [&rows](const std::string& serial) {
        for (auto& r : rows)
            if (r.serialNumber == serial)
                return r;
        return QRN8::MMD::IpDeviceSearchResultEx();
    };
    QRN8::MMD::IpDeviceSearchResultEx fresh_row = row("NV0002");
    QRN8::MMD::IpDeviceSearchResultEx old_row = row("HK0001");
    EXPECT_EQ(fresh_row.brand, "Norvane");
    EXPECT_FALSE(fresh_row.activated);

    auto code = [](const std::function<void(QRN8::IAsyncActionHandler*)>& call) {
        DriverTest::ActionHandler action;
        call(&action);
        EXPECT_TRUE(action.waitFor("Finished", 1, 10s));
        return action.reports().empty() ? -1 : action.reports().front().code;
    };
    EXPECT_EQ(code([&](auto* h) { hub->ActivateDevice("admin", "First#1", &fresh_row, h); }), 0);
    old_row.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.7", 24)};
    EXPECT_EQ(code([&](auto* h) { hub->UpdateDeviceParams("admin", "Secret123", &old_row, h); }), 0);
    NvrTest::ConfigHandler config;
    hub->GetDeviceConfig("admin", "", 1, &fresh_row, &config);
    ASSERT_TRUE(config.waitFor("DataReady", 1, 10s));
    EXPECT_EQ(config.text(), "KEY-REQUEST-NV0002");
    const std::string key = drivers.write("key.txt", "RESET-NV0002");
    EXPECT_EQ(code([&](auto* h) { hub->ResetPassword("admin", "Second#2", key.c_str(), &fresh_row, h); }), 0);
    const Json::Value after = NvrTest::parse(world.text());
    EXPECT_TRUE(after["devices"][1]["activated"].asBool());
    EXPECT_EQ(after["devices"][0]["ipv4"].asString(), "198.51.100.7");
    const std::string journal = world.journal();
    for (const char* call :
         {"SADP_ActivateDevice", "SADP_ModifyDeviceNetParam", "SADP_GetDeviceConfig", "SADP_ResetPasswd"})
        EXPECT_NE(journal.find(call), std::string::npos) << call;
    for (const char* secret : {"First#1", "Second#2", "Secret123"})
        EXPECT_EQ(journal.find(secret), std::string::npos) << secret;

    hub->StopSearch();
    EXPECT_EQ(code([&](auto* h) { hub->ActivateDevice("admin", "Third#3", &fresh_row, h); }), 1);
    NvrTest::ConfigHandler stopped;
    hub->GetDeviceConfig("admin", "", 1, &fresh_row, &stopped);
    ASSERT_EQ(stopped.reports().size(), 1u);
    EXPECT_EQ(stopped.reports().front().code, 1);
    library.finalize();
}

} // namespace
