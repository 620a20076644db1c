// The operations on found devices through SADP: what reaches the world, the
// error table, the key-request block, refusals before SADP, and one report per
// call whatever becomes of the search.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hikvisionnvr/DeviceSearch.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::DeviceSearch;
using NvrTest::recorder;
using NvrTest::worldOf;

class Management : public NvrTest::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        Json::Value fresh = recorder("NV0002", "44-19-b6-00-00-02", "192.0.2.12");
        fresh["activated"] = false;
        fresh.removeMember("password");
        writeWorld(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"), fresh}));
        search = static_cast<DeviceSearch*>(module().CreateDeviceSearch(&found));
        search->Start();
        ASSERT_TRUE(found.waitFor("Found", 2, 10s));
        for (const auto& result : found.results())
            devices.push_back(result);
    }
    void TearDown() override {
        if (search) {
            search->Stop();
            search->Destroy();
        }
        ModuleFixture::TearDown();
    }

    long finish(const std::function<void(QRN8::IAsyncActionHandler*)>& call) {
        DriverTest::ActionHandler action;
        call(&action);
        EXPECT_TRUE(action.waitFor("Finished", 1, 10s));
        EXPECT_EQ(action.reports().size(), 1u);
        return action.reports().empty() ? -1 : action.reports().front().code;
    }

    NvrTest::SearchRecorder found;
    DeviceSearch* search = nullptr;
    std::vector<QRN8::MMD::IpDeviceSearchResultEx> devices;
};

TEST_F(Management, ActivatesANewRecorderWithAHashedPasswordNeverJournalled) {
    EXPECT_EQ(finish([&](auto* h) { search->ActivateDevice(nullptr, "First#Pass1", &devices[1], h); }), 0);
    const Json::Value changed = device(1);
    EXPECT_TRUE(changed["activated"].asBool());
    EXPECT_TRUE(changed["password"].isObject());
    EXPECT_EQ(world->text().find("First#Pass1"), std::string::npos);
    EXPECT_EQ(world->journal().find("First#Pass1"), std::string::npos);
    // Reported again right after the change, now activated.
    ASSERT_TRUE(found.waitFor("Found", 3, 10s));
    EXPECT_TRUE(found.results().back().activated);
    EXPECT_EQ(finish([&](auto* h) { search->ActivateDevice("", "Other#Pass2", &devices[1], h); }), 257);
}

TEST_F(Management, MapsSadpErrorsToFrameworkCodesAndLogsTheNumber) {
    const struct {
        unsigned int sadp;
        long code;
    } cases[] = {{2024, 265}, {2001, 1}, {2005, 2816}, {2011, 3073}, {2013, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sadp);
        Json::Value changed = readWorld();
        changed["devices"][1]["failures"]["SADP_ActivateDevice"] = c.sadp;
        writeWorld(changed);
        EXPECT_EQ(finish([&](auto* h) { search->ActivateDevice("", "pw", &devices[1], h); }), c.code);
        EXPECT_TRUE(log.contains("Failed to activate device. SADP error=" + std::to_string(c.sadp)));
        EXPECT_FALSE(device(1)["activated"].asBool());
    }
}

TEST_F(Management, WritesNetworkParametersFromTheDeviceRecord) {
    QRN8::MMD::IpDeviceSearchResultEx target = devices[0];
    target.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.20", 23)};
    target.gateway = "198.51.100.1";
    target.protocols = {QRN8::MMD::NetworkProtocol(1, 81), QRN8::MMD::NetworkProtocol(4, 8002)};
    target.dhcpMode = 2;
    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "Secret123", &target, h); }), 0);
    Json::Value changed = device(0);
    EXPECT_EQ(changed["ipv4"].asString(), "198.51.100.20");
    EXPECT_EQ(changed["mask"].asString(), "255.255.254.0");
    EXPECT_EQ(changed["gateway"].asString(), "198.51.100.1");
    EXPECT_EQ(changed["httpPort"].asInt(), 81);
    EXPECT_EQ(changed["sdkPort"].asInt(), 8002);
    EXPECT_FALSE(changed["dhcp"].asBool());

    // Without a kind-1 entry the HTTP port is the device's port; DHCP on keeps the address.
    target.protocols = {QRN8::MMD::NetworkProtocol(4, 8002)};
    target.port = 8003;
    target.dhcpMode = 1;
    target.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.99", 24)};
    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "Secret123", &target, h); }), 0);
    changed = device(0);
    EXPECT_EQ(changed["httpPort"].asInt(), 8003);
    EXPECT_TRUE(changed["dhcp"].asBool());
    EXPECT_EQ(changed["ipv4"].asString(), "198.51.100.20");

    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "wrong", &target, h); }), 265);
    target.dhcpMode = 0;
    target.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.300", 24)};
    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "Secret123", &target, h); }), 2816);
}

TEST_F(Management, RefusesTextsLongerThanTheirFieldsBeforeCallingSadp) {
    const std::string journalBefore = world->journal();
    QRN8::MMD::IpDeviceSearchResultEx target = devices[0];
    target.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.200000", 24)};
    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "Secret123", &target, h); }), 10);
    target.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.2", 33)};
    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "Secret123", &target, h); }), 10);
    target.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.2", 24)};
    target.gateway = "198.051.100.0001";
    EXPECT_EQ(finish([&](auto* h) { search->UpdateDeviceParams("", "Secret123", &target, h); }), 10);
    const std::string key = folder.write("key.txt", "RESET-HK0001");
    EXPECT_EQ(finish([&](auto* h) { search->ResetPassword("", "SixteenChars#123", key.c_str(), &devices[0], h); }), 10);
    const std::string longPath = "/" + std::string(259, 'k');
    EXPECT_EQ(finish([&](auto* h) { search->ResetPassword("", "New#Pass1", longPath.c_str(), &devices[0], h); }), 10);
    EXPECT_EQ(world->journal(), journalBefore);
    for (const char* field : {"IPv4 address", "prefix length", "gateway", "new password", "key file path"})
        EXPECT_TRUE(log.contains(std::string("does not fit")) && log.contains(field)) << field;
    EXPECT_FALSE(log.contains("SixteenChars#123"));
    EXPECT_FALSE(log.contains("198.051.100.0001"));
}

TEST_F(Management, ResetsThePasswordWithTheKeyFileOfTheKeyRequest) {
    NvrTest::ConfigHandler config;
    search->GetDeviceConfig(nullptr, nullptr, 1, &devices[0], &config);
    ASSERT_TRUE(config.waitFor("DataReady", 1, 10s));
    EXPECT_EQ(config.text(), "KEY-REQUEST-HK0001");
    const std::string wrong = folder.write("wrong.txt", "RESET-OTHER");
    EXPECT_EQ(finish([&](auto* h) { search->ResetPassword("", "New#Pass1", wrong.c_str(), &devices[0], h); }), 2816);
    const std::string key = folder.write("key.txt", "RESET-HK0001\n");
    EXPECT_EQ(finish([&](auto* h) { search->ResetPassword(nullptr, "New#Pass1", key.c_str(), &devices[0], h); }), 0);
    EXPECT_TRUE(device(0)["password"].isObject());
    EXPECT_EQ(world->journal().find("New#Pass1"), std::string::npos);
}

TEST_F(Management, ChoosesTheKeyRequestBlockByTheSecondFlagByte) {
    Json::Value changed = readWorld();
    changed["devices"][0]["keyRequest"] = std::string(300, 'r');
    writeWorld(changed);
    const struct {
        const char* name;
        std::vector<QRN8::MMD::NetworkProtocol> protocols;
        int kind;
        std::size_t length;
    } cases[] = {{"0x0100", {QRN8::MMD::NetworkProtocol(0, 0x0100)}, 2, 300},
                 {"0x0001", {QRN8::MMD::NetworkProtocol(0, 0x0001)}, 1, 256},
                 {"no kind 0", {QRN8::MMD::NetworkProtocol(1, 80)}, 1, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRN8::MMD::IpDeviceSearchResultEx target = devices[0];
        target.protocols = c.protocols;
        NvrTest::ConfigHandler config;
        search->GetDeviceConfig("", "", 1, &target, &config);
        ASSERT_TRUE(config.waitFor("DataReady", 1, 10s));
        EXPECT_EQ(config.text(), std::string(c.length, 'r'));
        const std::string journal = world->journal();
        const std::string last = journal.substr(journal.rfind("SADP_GetDeviceConfig"));
        EXPECT_NE(last.find("\"kind\":" + std::to_string(c.kind)), std::string::npos) << last;
    }
    NvrTest::ConfigHandler config;
    const std::string before = world->journal();
    search->GetDeviceConfig("", "", 2, &devices[0], &config);
    ASSERT_TRUE(config.waitFor("Failed", 1, 10s));
    EXPECT_EQ(config.reports().front().code, 8);
    EXPECT_EQ(world->journal(), before);
    search->GetDeviceConfig("", "", 1, &devices[0], nullptr);
}

TEST_F(Management, AnswersOnceWhenNotStartedStoppedOrDestroyed) {
    search->Stop();
    DriverTest::ActionHandler idle;
    search->ActivateDevice("", "pw", &devices[1], &idle);
    ASSERT_EQ(idle.reports().size(), 1u);
    EXPECT_EQ(idle.reports().front().code, 9);
    search->Destroy();
    search = nullptr;

    // Jobs queued before Stop have all answered when it returns.
    NvrTest::SearchRecorder second;
    auto* running = static_cast<DeviceSearch*>(module().CreateDeviceSearch(&second));
    running->Start();
    DriverTest::ActionHandler queued;
    for (int i = 0; i < 5; ++i)
        running->ActivateDevice("", "", &devices[1], &queued);
    running->Stop();
    EXPECT_EQ(queued.count("Finished"), 5u);

    // A job still queued when the search is destroyed answers 12.
    Json::Value changed = readWorld();
    changed["delays"]["unknownDevice"] = 300;
    writeWorld(changed);
    running->Start();
    QRN8::MMD::IpDeviceSearchResultEx unknown = devices[1];
    unknown.serialNumber = "NOSUCH";
    DriverTest::ActionHandler slow;
    DriverTest::ActionHandler dropped;
    running->ActivateDevice("", "pw", &unknown, &slow);
    running->ActivateDevice("", "pw", &devices[1], &dropped);
    // The first job holds the worker far longer than the destruction takes to stop it.
    delete running;
    ASSERT_EQ(slow.reports().size(), 1u);
    EXPECT_TRUE(slow.reports().front().code == 3073 || slow.reports().front().code == 12);
    ASSERT_EQ(dropped.reports().size(), 1u);
    EXPECT_EQ(dropped.reports().front().code, 12);
}

TEST_F(Management, ReportsAndQueuedJobsMeetStopSafely) {
    for (int round = 0; round < 5; ++round) {
        search->Stop();
        DriverTest::ActionHandler action;
        search->Start();
        for (int i = 0; i < 3; ++i)
            search->ActivateDevice("", "", &devices[0], &action);
        search->Stop();
        EXPECT_EQ(action.count("Finished"), 3u);
        search->Start();
    }
}

} // namespace
