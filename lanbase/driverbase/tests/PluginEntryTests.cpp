#include "PluginEntry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleDriver.h"
#include "RecordingLogger.h"
#include "TestPaths.h"

namespace {

using namespace QRN8;

std::vector<std::string> pluginSteps;
Utility::ModuleLogger pluginLogger;

class PluginSettings : public Utility::ModuleSettingsBase<PluginSettings> {
public:
    static GDRV::IAutodetect* createAutodetect(GDRV::IAutodetectHandler*, const Utility::DriverInfoPtr&) {
        return nullptr;
    }
    static GDRV::IDeviceSearch* createDeviceSearch(GDRV::IDeviceSearchHandler*, const Utility::DriverInfoPtr&) {
        return nullptr;
    }
    static GDRV::IDevice* createDevice(GDRV::IDeviceHandler*, const char*, const char*, const char*,
                                       const Utility::DriverInfoPtr&) {
        return nullptr;
    }

private:
    friend class Utility::ModuleSettingsBase<PluginSettings>;
    PluginSettings() : ModuleSettingsBase(pluginLogger) {}
};

using PluginModule = Utility::ModuleDriver<Utility::ModuleDriverTraits<PluginSettings>>;

// Records each step with whether the module exists at that moment.
template <bool Prepared> struct RecordingStartup : Utility::PluginStartup {
    static const char* const REPOSITORY_FILE;
    static bool prepare(GDRV::IModuleSettings*, const char*);
    static bool started(GDRV::IModuleSettings*, const char*);
    static void stopping();
    static void stopped();
};
template <bool Prepared> const char* const RecordingStartup<Prepared>::REPOSITORY_FILE = "models.rep";

template <bool Prepared>
using RecordingEntry = Utility::PluginEntry<PluginModule, PluginSettings, RecordingStartup<Prepared>>;

template <bool Prepared> std::string stepText(const char* step) {
    return std::string(step) + (RecordingEntry<Prepared>::instance().module() ? "+" : "-");
}
template <bool Prepared> bool RecordingStartup<Prepared>::prepare(GDRV::IModuleSettings*, const char*) {
    pluginSteps.push_back(stepText<Prepared>("prepare"));
    return Prepared;
}
template <bool Prepared> bool RecordingStartup<Prepared>::started(GDRV::IModuleSettings*, const char*) {
    pluginSteps.push_back(stepText<Prepared>("started"));
    return true;
}
template <bool Prepared> void RecordingStartup<Prepared>::stopping() {
    pluginSteps.push_back(stepText<Prepared>("stopping"));
}
template <bool Prepared> void RecordingStartup<Prepared>::stopped() {
    pluginSteps.push_back(stepText<Prepared>("stopped"));
}

class PluginHost : public GDRV::IModuleSettings {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return answerContracts<ContractsAs<GDRV::IModuleSettings, IContract, GDRV::IModuleSettings>>(this, name);
    }
    ILogger* GetLogger() override { return &log; }
    OrlanTest::RecordingLogger log;
};

TEST(PluginEntry, RunsTheStartUpStepsAroundTheModuleAndKeepsTheFolderAfterFini) {
    PluginHost host;
    const std::string folder = TestPaths::driverbaseTestData();
    pluginSteps.clear();
    ASSERT_TRUE(RecordingEntry<true>::instance().init(&host, folder.c_str()));
    EXPECT_EQ(PluginSettings::instance().hostSettings(), &host);
    EXPECT_EQ(PluginSettings::instance().logger()->host, &host.log);
    // A second call is refused before any start-up step.
    EXPECT_FALSE(RecordingEntry<true>::instance().init(&host, folder.c_str()));
    RecordingEntry<true>::instance().fini();
    EXPECT_EQ(pluginSteps, (std::vector<std::string>{"prepare-", "started+", "stopping+", "stopped-"}));
    EXPECT_EQ(RecordingEntry<true>::instance().module(), nullptr);
    EXPECT_EQ(RecordingEntry<true>::instance().folder(), folder);
}

TEST(PluginEntry, ARefusedPreparationReadsNothingAndNullArgumentsRunNoStep) {
    PluginHost host;
    const std::string folder = TestPaths::driverbaseTestData();
    pluginSteps.clear();
    EXPECT_FALSE(RecordingEntry<false>::instance().init(nullptr, folder.c_str()));
    EXPECT_FALSE(RecordingEntry<false>::instance().init(&host, nullptr));
    EXPECT_FALSE(RecordingEntry<false>::instance().init(&host, folder.c_str()));
    EXPECT_EQ(pluginSteps, std::vector<std::string>{"prepare-"});
    EXPECT_EQ(RecordingEntry<false>::instance().module(), nullptr);
    EXPECT_TRUE(RecordingEntry<false>::instance().folder().empty());
    EXPECT_TRUE(host.log.entries().empty());
}

} // namespace
