// The program's start-up function run in-process, with a test device access
// host in place of the repository wrapper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <QFile>
#include <QTimer>

#include "DeviceTableModel.h"
#include "DriverModule.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "access/ModuleSettings.h"
#include "RecordingLogger.h"
#include "SettingsFile.h"
#include "Startup.h"

namespace {

int argc = 1;
char name[] = "Pathmere";
char* argv[] = {name, nullptr};

class TestHostSettings : public QRN8::GDRV::IModuleSettings {
public:
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8::ILogger* GetLogger() override { return &logger; }
    OrlanTest::RecordingLogger logger;
};

class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        host.deviceFound = &deviceFound;
        host.refresh = [this] { ++refreshes; };
        host.settings = &settings;
        host.logLines = &logLines;
    }
    std::function<DeviceAccessHost()> starter() {
        return [this] { return host; };
    }

    DeviceFoundSignal deviceFound;
    LogLineSignal logLines;
    TestHostSettings settings;
    int refreshes = 0;
    DeviceAccessHost host;
};

TEST_F(StartupTest, FirstStartWritesTheDefaultsAndListsWhatTheHostReports) {
    QString file = QString::fromStdString(std::getenv("HOME")) + "/.larkspan/settings.conf";
    ASSERT_FALSE(QFile::exists(file));
    {
        PathmereProgram program(argc, argv);
        EXPECT_EQ("fusion", QApplication::style()->objectName());
        ASSERT_TRUE(program.start(starter()));
        ASSERT_NE(nullptr, program.window());
        EXPECT_EQ(1, refreshes);
        EXPECT_EQ(&settings, ModuleSettings::instance().hostSettings());
        EXPECT_EQ(&settings.logger, ModuleSettings::instance().loggerHolder().hostLogger());
        EXPECT_EQ(1u, logLines.num_slots());

        std::thread driver([&] {
            QRN8::MMD::IpDeviceSearchResultEx result;
            result.brand = "Norvane";
            result.ipAddress = "192.0.2.5";
            result.serialNumber = "SN5";
            deviceFound(result);
        });
        driver.join();
        DeviceTableModel& model = *program.window()->tableModel();
        EXPECT_TRUE(GuiTest::waitFor([&] { return model.rowCount() == 1; }));
        EXPECT_EQ("192.0.2.5", model.data(model.index(0, 6)).toString());

        // Whatever code the loop ends with, the program ends with 0.
        QTimer::singleShot(0, [] { QApplication::exit(3); });
        EXPECT_EQ(0, program.run());
        EXPECT_TRUE(program.window()->isVisible());
    }
    // The log file is let go before the host shuts down.
    EXPECT_EQ(0u, logLines.num_slots());
    EXPECT_EQ(0u, deviceFound.num_slots());
    SettingsFile::instance().sync();
    QSettings written(file, QSettings::IniFormat);
    EXPECT_EQ(2, written.value("configversion").toInt());
    EXPECT_EQ("Norvane", written.value("options/brandFilter").toString());
    EXPECT_EQ("/opt/Norvane/Pathmere/", written.value("options/path").toString());
}

TEST_F(StartupTest, LoadsTheStoredLanguageAndStartsInEnglishWithoutOne) {
    const struct {
        const char* language;
        bool translated;
    } cases[] = {{"ru", true}, {"xx", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        {
            // The settings object outlives the application, as at the program's exit.
            PathmereProgram program(argc, argv);
            SettingsFile::instance().setValue("options/language", c.language);
        }
        PathmereProgram program(argc, argv);
        EXPECT_EQ(!c.translated, program.translator().isEmpty());
        ASSERT_TRUE(program.start(starter()));
        EXPECT_EQ(c.translated ? QString::fromUtf8("Обновить") : QString("Refresh"),
                  program.window()->form().actionRefresh->text());
    }
}

TEST_F(StartupTest, HostThatCannotStartEndsTheStartWithAMessage) {
    PathmereProgram program(argc, argv);
    GuiTest::ModalBoxCatcher catcher;
    testing::internal::CaptureStderr();
    bool started =
        program.start([]() -> DeviceAccessHost { throw std::runtime_error("Can't load device repository"); });
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started);
    EXPECT_EQ(nullptr, program.window());
    EXPECT_NE(std::string::npos, errors.find("Can't load device repository"));
    EXPECT_EQ(1, catcher.seen);
    EXPECT_EQ("Can't load device repository", catcher.text);
}

} // namespace

int main(int argc, char** argv) {
    GuiTest::TestHome home("gui-startup-home");
    unsetenv("ORLAN_LOG_PATH");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
