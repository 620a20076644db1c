// The SDK and SADP stand-ins over one world file: faults named, each library
// seeing the other's changes, the refusals of the table, the reporting thread
// against SADP_Stop, and no password in the world or the journal.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HCNetSDK.h"
#include "HikvisionNvrCopy.h"
#include "NvrWorld.h"
#include "Sadp.h"
#include "TempFolder.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// The order of the list matters: one test expects the first report to be HK0001's and the second
// NV0002's. HK0001 starts activated, with a password, a reset key and a script of upgrade states;
// NV0002 starts without activation.
const char* const WORLD = R"({"devices": [
  {"serial": "HK0001", "mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.11", "model": "DS-7608NI",
   "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Secret123", "sdkPort": 8000,
   "resetKey": "RESET-1", "keyRequest": "REQUEST-1",
   "upgrade": {"states": [2, 1], "firmwareAfter": "V4.40.000"}},
  {"serial": "NV0002", "mac": "44-19-b6-00-00-02", "ipv4": "192.0.2.12", "model": "YR-NVR08",
   "activated": false, "sdkPort": 8000}
]})";

// Collects the reports of one SADP search. The vectors are guarded by lock, while the atomics can
// be polled from the test's thread without it.
struct Reports {
    std::mutex lock;
    std::vector<std::string> serials;
    std::vector<std::string> firmwares;
    std::vector<bool> activated;
    std::atomic<int> count{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};

    // Static so that it fits a plain callback pointer; user carries the object back in. The
    // Reports object therefore has to outlive the search that was started with it.
    static void found(const tagSADP_DEVICE_INFO* device, void* user) {
        auto* self = static_cast<Reports*>(user);
        // A late report is only counted here, so that the test's own thread can do the check.
        if (self->stopped)
            ++self->afterStop;
        std::lock_guard<std::mutex> guard(self->lock);
        // strnlen keeps the read inside the array even if the text fills the field with no
        // terminator.
        self->serials.emplace_back(device->serialNumber, strnlen(device->serialNumber, sizeof device->serialNumber));
        self->firmwares.emplace_back(device->softwareVersion,
                                     strnlen(device->softwareVersion, sizeof device->softwareVersion));
        // The field is inverted: 0 stands for an activated device.
        self->activated.push_back(device->activation == 0);
        // Raised last, so a waiter that sees 2 knows that both entries are already in the vectors.
        ++self->count;
    }
};

TEST(NvrWorld, NamesTheFaultOfABrokenWorld) {
    OrlanTest::TempFolder folder("nvrworld");
    const struct {
        const char* json;
        // A fragment of the expected message, looked for with find, so the rest of the wording is
        // free to change.
        const char* fault;
    } cases[] = {
        {"[", "not JSON"},
        {"[]", "the top level must be an object"},
        {R"({"devices": {}})", "\"devices\" must be a list"},
        {R"({"devices": [{"mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.1"}]})", "device 0 has no \"serial\""},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6", "ipv4": "192.0.2.1"}]})", "\"mac\" must be 17 characters"},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.1", "sdkPort": 70000}]})",
         "\"sdkPort\" must be a whole number from 0 to 65535"},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6-00-00-01", "ipv4": "x"},
                         {"serial": "A", "mac": "44-19-b6-00-00-02", "ipv4": "y"}]})",
         "serial A is used twice"},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6-00-00-01", "ipv4": "x", "configs": {"1100/0": "0g"}}]})",
         "config 1100/0 must be hexadecimal digits, two a byte"},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6-00-00-01", "ipv4": "x", "configs": {"222/0": "abc"}}]})",
         "config 222/0 must be hexadecimal digits, two a byte"},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6-00-00-01", "ipv4": "x", "configs": {"222/0": 7}}]})",
         "config 222/0 must be hexadecimal digits, two a byte"},
        {R"({"devices": [{"serial": "A", "mac": "44-19-b6-00-00-01", "ipv4": "x", "configs": []}]})",
         "\"configs\" must be an object of records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        OrlanTest::NvrWorldFile world(folder, c.json);
        try {
            // read() is given no path, so the world object made just before must still be alive
            // here.
            NvrWorld::read();
            // Reached only when read() returned normally. The failure is recorded without leaving
            // the test, so the remaining cases still run.
            ADD_FAILURE() << "no fault";
        } catch (const NvrWorld::Error& e) {
            EXPECT_NE(std::string(e.what()).find(world.path()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
    // With no value for the variable, read() must give a world with an empty device list instead
    // of throwing.
    OrlanTest::ScopedEnvironment none("ORLAN_NVR_WORLD", std::nullopt);
    EXPECT_EQ(NvrWorld::read()["devices"].size(), 0u);
}

TEST(NvrStandIns, EachLibrarySeesTheChangesOfTheOther) {
    OrlanTest::TempFolder folder("nvrworld");
    OrlanTest::NvrWorldFile world(folder, WORLD);
    ASSERT_TRUE(NET_DVR_Init());
    NET_DVR_DEVICEINFO_V30 record;
    // The same user and password succeed after the activation below, so this refusal can only come
    // from the missing activation.
    EXPECT_LT(NET_DVR_Login_V30("192.0.2.12", 8000, "admin", "First#1", &record), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<unsigned>(NET_DVR_DEVICE_NOT_ACTIVATED));
    ASSERT_TRUE(SADP_ActivateDevice("NV0002", "First#1"));
    const int login = NET_DVR_Login_V30("192.0.2.12", 8000, "admin", "First#1", &record);
    EXPECT_GE(login, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.serialNumber)), "NV0002");

    // ASSERT rather than EXPECT, because the upgrade calls below need a valid login number.
    const int old = NET_DVR_Login_V30("192.0.2.11", 8000, "admin", "Secret123", &record);
    ASSERT_GE(old, 0);
    const std::string image = folder.write("image.dav", "x");
    const int upgrade = NET_DVR_Upgrade(old, image.c_str());
    ASSERT_GE(upgrade, 0);
    // The two polls walk HK0001's states list [2, 1] in order, one entry a call. The firmware
    // check further down expects V4.40.000 after them.
    EXPECT_EQ(NET_DVR_GetUpgradeState(upgrade), 2);
    EXPECT_EQ(NET_DVR_GetUpgradeState(upgrade), 1);
    // none.dav was never written, so the call must refuse a missing image even with a valid login.
    EXPECT_LT(NET_DVR_Upgrade(old, folder.file("none.dav").c_str()), 0);

    Reports reports;
    ASSERT_TRUE(SADP_Start_V30(&Reports::found, 1, &reports));
    // Reports come asynchronously. Waiting for two of them makes the indexes 0 and 1 below valid.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return reports.count >= 2; }));
    EXPECT_TRUE(SADP_Stop());
    // Taken only after SADP_Stop has returned: found takes the same lock, so a stop that waits for
    // a running report would hang if this thread held it.
    std::lock_guard<std::mutex> guard(reports.lock);
    // The world started HK0001 at V4.30.000 and NV0002 without activation, so both checks pass
    // only if SADP sees what the earlier calls changed.
    EXPECT_EQ(reports.firmwares[0], "V4.40.000");
    EXPECT_TRUE(reports.activated[1]);
    NET_DVR_Cleanup();
}

// The table holds one call for each reason to refuse. The calls after it use the right key and
// password, to show that the same functions succeed when nothing is wrong.
TEST(NvrStandIns, RefusesByTheTable) {
    OrlanTest::TempFolder folder("nvrworld");
    OrlanTest::NvrWorldFile world(folder, WORLD);
    // The file ends in a newline that the world's resetKey lacks. The reset at the end must
    // succeed all the same.
    const std::string key = folder.write("key.txt", "RESET-1\n");
    const std::string wrongKey = folder.write("wrong.txt", "RESET-2");
    // The zeroed struct and the size minus one in strncpy keep both strings terminated; a longer
    // path would be cut.
    auto reset = [](const std::string& path, const char* password) {
        tagSADP_RESET_PARAM param{};
        std::strncpy(param.keyFilePath, path.c_str(), sizeof param.keyFilePath - 1);
        std::strncpy(param.newPassword, password, sizeof param.newPassword - 1);
        return SADP_ResetPasswd("HK0001", &param);
    };
    tagSADP_DEV_NET_PARAM net{};
    std::strcpy(net.ipv4Address, "192.0.2.40");
    std::strcpy(net.ipv4SubnetMask, "255.255.255.0");
    net.sdkPort = 8000;
    net.httpPort = 80;
    tagSADP_DEV_NET_PARAM badMask = net;
    // The mask has one bits after zero bits, so it is no valid prefix. It is the only field that
    // differs from net, so nothing else can cause the refusal.
    std::strcpy(badMask.ipv4SubnetMask, "255.0.255.0");
    const struct {
        const char* name;
        // std::function lets lambdas with and without captures share one table. The captures refer
        // to locals of this test.
        std::function<int()> call;
        unsigned int error;
    } cases[] = {
        {"activated twice", [] { return SADP_ActivateDevice("HK0001", "x"); }, SADP_ERROR_ALREADY_ACTIVATED},
        {"empty first password", [] { return SADP_ActivateDevice("NV0002", ""); }, SADP_ERROR_INVALID_PARAMETER},
        {"wrong password", [&] { return SADP_ModifyDeviceNetParam("44-19-b6-00-00-01", "nope", &net); },
         SADP_ERROR_PASSWORD},
        {"unknown MAC", [&] { return SADP_ModifyDeviceNetParam("44-19-b6-00-00-99", "Secret123", &net); },
         SADP_ERROR_TIMEOUT},
        {"bad mask", [&] { return SADP_ModifyDeviceNetParam("44-19-b6-00-00-01", "Secret123", &badMask); },
         SADP_ERROR_INVALID_PARAMETER},
        {"wrong key", [&] { return reset(wrongKey, "New#1"); }, SADP_ERROR_INVALID_PARAMETER},
        {"no key file", [&] { return reset(folder.file("none"), "New#1"); }, SADP_ERROR_INVALID_PARAMETER},
        {"unknown serial", [] { return SADP_ActivateDevice("NOSUCH", "x"); }, SADP_ERROR_TIMEOUT},
    };
    // Compared with the text after the whole table, so a refused call that wrote anything to the
    // world makes the test fail.
    const std::string before = world.text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(SADP_GetLastError(), c.error);
    }
    EXPECT_EQ(world.text(), before);
    // The order matters: the next call signs in with New#1, which works only if this reset took
    // effect.
    EXPECT_TRUE(reset(key, "New#1"));
    EXPECT_TRUE(SADP_ModifyDeviceNetParam("44-19-b6-00-00-01", "New#1", &net));
    EXPECT_NE(world.text().find("192.0.2.40"), std::string::npos);
}

// Covers two settings: the world's own delay for a serial that no device has, and a device's delay
// listed under the name of the called function.
TEST(NvrStandIns, UnknownDevicesAndScriptedCallsAnswerAfterTheirDelays) {
    OrlanTest::TempFolder folder("nvrworld");
    OrlanTest::NvrWorldFile world(folder, R"({"delays": {"unknownDevice": 200}, "devices": [
        {"serial": "A1", "mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.1", "delays": {"SADP_ActivateDevice": 200}}]})");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SADP_ActivateDevice("NOSUCH", "x"), 0);
    // Only the lower bound is checked, so a slow machine cannot fail the test. The steady clock is
    // not moved by changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(SADP_GetLastError(), static_cast<unsigned>(SADP_ERROR_TIMEOUT));
    // Restarted, or the first 200 ms would count towards the second measurement.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(SADP_ActivateDevice("A1", "First#1"), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(NvrStandIns, KeepsPasswordsOutOfTheWorldAndTheJournal) {
    OrlanTest::TempFolder folder("nvrworld");
    OrlanTest::NvrWorldFile world(folder, WORLD);
    ASSERT_TRUE(NET_DVR_Init());
    // WORLD itself holds Secret123 in plain text, so the passwords searched for here must be
    // strings that it does not contain.
    ASSERT_TRUE(SADP_ActivateDevice("NV0002", "First#Secret"));
    NET_DVR_DEVICEINFO_V30 record;
    EXPECT_GE(NET_DVR_Login_V30("192.0.2.12", 8000, "admin", "First#Secret", &record), 0);
    // A refused password has to stay out of both texts as well, so it is searched for below too.
    EXPECT_LT(NET_DVR_Login_V30("192.0.2.12", 8000, "admin", "Wrong#Secret", &record), 0);
    tagSADP_DEV_NET_PARAM net{};
    std::strcpy(net.ipv4Address, "192.0.2.41");
    std::strcpy(net.ipv4SubnetMask, "255.255.255.0");
    net.sdkPort = 8000;
    net.httpPort = 80;
    EXPECT_TRUE(SADP_ModifyDeviceNetParam("44-19-b6-00-00-02", "First#Secret", &net));
    for (const char* secret : {"First#Secret", "Wrong#Secret"}) {
        EXPECT_EQ(world.text().find(secret), std::string::npos) << secret;
        EXPECT_EQ(world.journal().find(secret), std::string::npos) << secret;
    }
    // Shows that the journal was really written; the searches above would also pass on an empty
    // one.
    EXPECT_NE(world.journal().find("SADP_ActivateDevice"), std::string::npos);
    NET_DVR_Cleanup();
}

TEST(NvrStandInThreads, NoReportComesAfterSadpStop) {
    OrlanTest::TempFolder folder("nvrworld");
    OrlanTest::NvrWorldFile world(folder, WORLD);
    // Whether a report meets the stop depends on timing, so the race is tried twenty times, each
    // time with fresh counters.
    for (int round = 0; round < 20; ++round) {
        Reports reports;
        ASSERT_TRUE(SADP_Start_V30(&Reports::found, 1, &reports));
        // Changes queue reports again while Stop comes.
        SADP_ActivateDevice("HK0001", "x");
        ASSERT_TRUE(SADP_Stop());
        // Set only after SADP_Stop has returned, so reports delivered while it was still running
        // do not count as late.
        reports.stopped = true;
        EXPECT_EQ(reports.afterStop.load(), 0);
    }
    // With no search left running, a further stop must return 0.
    EXPECT_EQ(SADP_Stop(), 0);
}

// The child process below needs a running search, not its results, and passes no user object.
void ignoreReport(const tagSADP_DEVICE_INFO*, void*) {}

// A process that ends with its SADP search running (no SADP_Stop) still ends cleanly.
TEST(NvrStandInThreads, ARunningSearchEndsWithTheProcess) {
    OrlanTest::TempFolder folder("nvrworld");
    OrlanTest::NvrWorldFile world(folder, WORLD);
    // In this style the child starts the test binary afresh instead of going on from a bare fork,
    // which matters in a program that runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child ends by itself with exit code 0; a crash during its exit fails the
    // test.
    EXPECT_EXIT(
        {
            // The child runs the test again with a folder of its own, which its
            // exit skips the destructor of: removed after the search's own
            // exit-time stop, registered before the search starts.
            static std::string childFolder;
            childFolder = folder.path();
            std::atexit([] { std::filesystem::remove_all(childFolder); });
            SADP_Start_V30(&ignoreReport, 1, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
