// The plug-in entry and the SDK holder: start-up over a folder, the alarm
// message dispatch, and SDK failures at start-up.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hikvisionnvr/SdkHolder.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using HikvisionNvr::ModuleRecord;
using HikvisionNvr::SdkHolder;

class Consumer : public HikvisionNvr::ISensorInfoConsumer {
public:
    void onAlarmInput(unsigned int input, bool active) override {
        inputs.push_back(input);
        actives.push_back(active);
        ++calls;
    }
    void onSignalLost() override {
        ++lost;
        ++calls;
    }
    std::vector<unsigned int> inputs;
    std::vector<bool> actives;
    std::atomic<int> lost{0};
    std::atomic<int> calls{0};
};

void send(int command, std::int32_t loginId, std::int32_t type, std::int32_t input, unsigned int length) {
    NET_DVR_ALARMER alarmer;
    std::memset(&alarmer, 0, sizeof alarmer);
    alarmer.loginId = loginId;
    std::vector<char> alarm(300, 0);
    std::memcpy(alarm.data(), &type, sizeof type);
    std::memcpy(alarm.data() + 4, &input, sizeof input);
    SdkHolder::onMessage(command, &alarmer, alarm.data(), length, SdkHolder::current());
}

TEST(ModuleEntry, StartsWithoutTheCameraDescriptionAfterOneWarningAndEndsWithNoModule) {
    OrlanTest::TempFolder folder("nvr-entry");
    OrlanTest::installHikvisionNvr(folder);
    OrlanTest::NvrWorldFile world(folder, "{}");
    OrlanTest::RecordingLogger log;
    NvrTest::HostSettings host(&log);
    EXPECT_EQ(ModuleRecord::instance().module(), nullptr);
    ASSERT_TRUE(ModuleRecord::instance().init(&host, folder.path().c_str()));
    EXPECT_NE(ModuleRecord::instance().module(), nullptr);
    EXPECT_EQ(log.count("Hikvision: cannot load Orlan.Hikvision.rep from Hikvision driver"), 1u);
    // The camera description is optional: its absence is that one warning, no error.
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_ERROR), std::vector<std::string>{});
    EXPECT_EQ(ModuleRecord::instance().folder(), folder.path());

    // A second initModule is refused before the SDK is touched: one NET_DVR_Init in the journal.
    EXPECT_FALSE(ModuleRecord::instance().init(&host, folder.path().c_str()));
    EXPECT_EQ(OrlanTest::readFile(world.path() + ".calls").find("NET_DVR_Init"),
              OrlanTest::readFile(world.path() + ".calls").rfind("NET_DVR_Init"));
    ModuleRecord::instance().fini();
    EXPECT_EQ(ModuleRecord::instance().module(), nullptr);
    EXPECT_EQ(SdkHolder::current(), nullptr);
    EXPECT_NE(world.journal().find("NET_DVR_Cleanup"), std::string::npos);
}

TEST(ModuleEntry, RefusesNullArgumentsAndAFolderWithoutItsOwnDescription) {
    OrlanTest::TempFolder folder("nvr-entry");
    OrlanTest::RecordingLogger log;
    NvrTest::HostSettings host(&log);
    EXPECT_FALSE(ModuleRecord::instance().init(nullptr, folder.path().c_str()));
    EXPECT_FALSE(ModuleRecord::instance().init(&host, nullptr));
    EXPECT_FALSE(ModuleRecord::instance().init(&host, folder.path().c_str()));
    EXPECT_EQ(ModuleRecord::instance().module(), nullptr);
    ModuleRecord::instance().fini();
}

TEST(ModuleEntry, SdkFailuresAtStartAreLoggedOnceAndTheModuleStillStarts) {
    const struct {
        const char* world;
        const char* line;
        bool callbackSet;
    } cases[] = {
        {R"({"failures": {"NET_DVR_Init": 41}})", "Hikvision: \"NET_DVR_Init\" error returned, last error = 41", false},
        {R"({"failures": {"NET_DVR_SetDVRMessageCallBack_V30": 12}})",
         "Hikvision: \"NET_DVR_SetDVRMessageCallBack_V30\" error returned.", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        OrlanTest::TempFolder folder("nvr-entry");
        OrlanTest::installHikvisionNvr(folder);
        OrlanTest::NvrWorldFile world(folder, c.world);
        OrlanTest::RecordingLogger log;
        NvrTest::HostSettings host(&log);
        ASSERT_TRUE(ModuleRecord::instance().init(&host, folder.path().c_str()));
        EXPECT_EQ(log.count(c.line), 1u);
        EXPECT_EQ(world.journal().find("\"set\":true") != std::string::npos, c.callbackSet);
        ModuleRecord::instance().fini();
    }
}

TEST(SdkHolderDispatch, PassesOnlyWellFormedAlarmsOfKnownLogins) {
    OrlanTest::TempFolder folder("nvr-dispatch");
    OrlanTest::NvrWorldFile world(folder, "{}");
    ASSERT_TRUE(SdkHolder::initSdk(nullptr));
    Consumer consumer;
    SdkHolder::registerConsumer(7, &consumer);
    struct Case {
        const char* name;
        int command;
        std::int32_t login;
        std::int32_t type;
        unsigned int length;
        int inputs;
        int lost;
    };
    const Case cases[] = {
        {"input, 268 bytes", COMM_ALARM_V30, 7, 0, 268, 1, 0},
        {"269 bytes", COMM_ALARM_V30, 7, 0, 269, 0, 0},
        {"7 bytes: no second word", COMM_ALARM_V30, 7, 0, 7, 0, 0},
        {"8 bytes", COMM_ALARM_V30, 7, 0, 8, 1, 0},
        {"signal lost", COMM_ALARM_V30, 7, 2, 100, 0, 1},
        {"type 1", COMM_ALARM_V30, 7, 1, 100, 0, 0},
        {"other command", 0x4001, 7, 0, 100, 0, 0},
        {"unknown login", COMM_ALARM_V30, 8, 0, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Consumer probe;
        SdkHolder::registerConsumer(7, &probe);
        send(c.command, c.login, c.type, 5, c.length);
        EXPECT_EQ(static_cast<int>(probe.inputs.size()), c.inputs);
        EXPECT_EQ(probe.lost.load(), c.lost);
        if (c.inputs) {
            EXPECT_EQ(probe.inputs.front(), 5u);
            EXPECT_TRUE(probe.actives.front());
        }
    }
    Consumer last;
    SdkHolder::registerConsumer(7, &last);
    SdkHolder::unregisterConsumer(7);
    send(COMM_ALARM_V30, 7, 0, 1, 100);
    EXPECT_EQ(last.calls.load(), 0);
    // A message with no user data, or for a holder no longer installed, is dropped.
    NET_DVR_ALARMER alarmer{};
    char alarm[8] = {};
    SdkHolder::registerConsumer(0, &last);
    SdkHolder::onMessage(COMM_ALARM_V30, &alarmer, alarm, 8, nullptr);
    SdkHolder* old = SdkHolder::current();
    SdkHolder::reset(nullptr);
    SdkHolder::onMessage(COMM_ALARM_V30, &alarmer, alarm, 8, old);
    EXPECT_EQ(last.calls.load(), 0);
}

TEST(SdkHolderThreads, NoConsumerIsCalledAfterItsUnregisterReturned) {
    OrlanTest::TempFolder folder("nvr-dispatch");
    OrlanTest::NvrWorldFile world(folder, "{}");
    ASSERT_TRUE(SdkHolder::initSdk(nullptr));
    std::atomic<bool> done{false};
    std::thread sender([&done] {
        for (int i = 0; i < 20000 && !done; ++i)
            send(COMM_ALARM_V30, 3, 0, i, 100);
    });
    for (int round = 0; round < 200; ++round) {
        Consumer consumer;
        SdkHolder::registerConsumer(3, &consumer);
        std::this_thread::yield();
        SdkHolder::unregisterConsumer(3);
        const int seen = consumer.calls.load();
        std::this_thread::yield();
        EXPECT_EQ(consumer.calls.load(), seen);
    }
    done = true;
    sender.join();
    SdkHolder::reset(nullptr);
}

} // namespace
