// The host settings, logger and factory as the hub and the drivers see them,
// and the logger's signal while threads log.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HostSettings.h"
#include "MultimediaFrames.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

struct Line {
    unsigned int level;
    const char* file;
    unsigned int line;
    const char* function;
    std::string text;
};

TEST(HostSettings, AnswersTheContractsOfTheHubAndTheDrivers) {
    TMDeviceHubSettings settings;
    MMD::IDeviceHubSettings* hubView = &settings;
    PLUGIN::IServiceProvider* serviceView = &settings;

    struct Case {
        const char* name;
        const void* expected;
    } cases[] = {
        {contractKey<IContract>(), hubView},
        {contractKey<PLUGIN::IServiceProvider>(), serviceView},
        {contractKey<GDRV::IModuleSettings>(), hubView},
        {contractKey<MMD::IDeviceHubSettings>(), hubView},
        {contractKey<ILogger>(), nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(hubView->QueryContract(c.name), c.expected);
        EXPECT_EQ(serviceView->QueryContract(c.name), c.expected);
    }

    ILogger* logger = settings.GetLogger();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger, settings.GetLogger());
    EXPECT_EQ(logger->QueryContract(contractKey<ILogger>()), logger);
    EXPECT_EQ(logger->QueryContract(contractKey<IContract>()), logger);
    EXPECT_EQ(logger->QueryContract(contractKey<GDRV::IModuleSettings>()), nullptr);
    EXPECT_EQ(logger->GetLogLevel(), 0);
}

TEST(HostSettings, DriverPathStartsAtTheProgramFolderAndIsNeverNull) {
    TMDeviceHubSettings settings;
    const std::string folder = settings.GetDriverPath();
    char resolved[4096] = {};
    ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
    const std::string exe = resolved;
    EXPECT_EQ(folder, exe.substr(0, exe.rfind('/')));

    settings.setDriverPath("");
    ASSERT_NE(settings.GetDriverPath(), nullptr);
    EXPECT_STREQ(settings.GetDriverPath(), "");
    settings.setDriverPath("/srv/drivers");
    EXPECT_STREQ(settings.GetDriverPath(), "/srv/drivers");
}

TEST(HostSettings, ServesOnlyTheTargetEnumeratorFactory) {
    TMDeviceHubSettings settings;
    auto* factory = static_cast<Analytics::ITargetEnumeratorFactory*>(
        settings.GetService(contractKey<Analytics::ITargetEnumeratorFactory>()));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(settings.GetService(contractKey<MFF::IMultimediaFrameFactory>()), nullptr);
    EXPECT_EQ(settings.GetService(nullptr), nullptr);

    EXPECT_EQ(factory->QueryContract(contractKey<Analytics::ITargetEnumeratorFactory>()), factory);
    EXPECT_EQ(factory->QueryContract(contractKey<IContract>()), factory);
    EXPECT_EQ(factory->QueryContract(contractKey<MFF::IMultimediaFrameFactory>()), nullptr);
    EXPECT_EQ(factory->QueryContract(nullptr), nullptr);

    EXPECT_EQ(factory->AllocateCompressedFrame("MJPEG", 16, 1, true), nullptr);
    EXPECT_EQ(factory->AllocateCompositeFrame("X", 16, 1, 2, 3, 4), nullptr);
    EXPECT_EQ(factory->AllocatePlanarFrame("I420", 1, 1, 1, 1, 1, 1, 1, 2, 2), nullptr);
    EXPECT_EQ(factory->AllocateAudioCompressedFrame("AAC", 16, 1), nullptr);
    EXPECT_EQ(factory->AllocateAudioPcmFrame("PCM", 16, 1, 8000, 16, 1), nullptr);
    EXPECT_EQ(factory->AllocateAudioG7xxFrame("G711", 16, 1, 64000, MFF::AudioEncoding()), nullptr);

    Analytics::ITargetEnumeratorAdjuster* first = factory->AllocateTargetEnumerator(42);
    Analytics::ITargetEnumeratorAdjuster* second = factory->AllocateTargetEnumerator(42);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetTimeStamp(), 42u);
    EXPECT_FALSE(first->MoveNext());
    first->Destroy();
    second->Destroy();
}

TEST(HostSettings, LoggerRaisesItsSignalWithTheCallsValues) {
    TMDeviceHubSettings settings;
    std::vector<Line> lines;
    settings.logger().lineSignal.connect(
        [&](unsigned int level, const char* file, unsigned int line, const char* function, const char* text) {
            lines.push_back({level, file, line, function, text ? text : "(null)"});
        });
    ILogger* logger = settings.GetLogger();
    logger->Log(LOG_LEVEL_DEBUG, "src/x.cpp", 12, "X::y", "debug line");
    logger->Log(LOG_LEVEL_ERROR, "short form");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 0u);
    EXPECT_STREQ(lines[0].file, "src/x.cpp");
    EXPECT_EQ(lines[0].line, 12u);
    EXPECT_STREQ(lines[0].function, "X::y");
    EXPECT_EQ(lines[0].text, "debug line");
    EXPECT_EQ(lines[1].level, 3u);
    EXPECT_EQ(lines[1].file, nullptr);
    EXPECT_EQ(lines[1].line, 4294967295u);
    EXPECT_EQ(lines[1].function, nullptr);
    EXPECT_EQ(lines[1].text, "short form");
}

// Eight threads log while a slot connects and then every slot goes: no line
// reaches a slot after the disconnection returned.
TEST(HostSettingsThreads, ConnectAndDisconnectNeverOverlapAnEmission) {
    TMDeviceHubSettings settings;
    ILogger* logger = settings.GetLogger();
    std::atomic<bool> disconnected{false};
    std::atomic<int> lateLines{0};
    std::atomic<int> seen{0};
    std::atomic<int> started{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            ++started;
            for (int i = 0; i < 2000; ++i)
                logger->Log(LOG_LEVEL_INFO, __FILE__, __LINE__, "worker", "line");
        });
    settings.logger().lineSignal.connect([&](unsigned int, const char*, unsigned int, const char*, const char*) {
        if (disconnected.load())
            ++lateLines;
        ++seen;
    });
    settings.logger().lineSignal.connect([](unsigned int, const char*, unsigned int, const char*, const char*) {});
    settings.logger().lineSignal.disconnect_all_slots();
    disconnected = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(started.load(), 8);
    EXPECT_EQ(lateLines.load(), 0);
    EXPECT_TRUE(settings.logger().lineSignal.empty());
}

} // namespace
