// The main window over the real access host and DeviceHub, with the test
// driver reporting the devices of a scenario the test writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QStatusBar>
#include <QTranslator>

#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "TestProbe.h"

using GuiTest::waitFor;
using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

const char* const DRIVER = "Orlan.TestDriver";

class WindowOverHub : public ::testing::Test {
protected:
    WindowOverHub() : drivers_("window-drivers") {
        TestProbe::clear();
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
        SettingsFile::instance().setValue("options/language", "en");
        SettingsFile::instance().setValue("options/path", QString::fromStdString(drivers_.path()));
        std::filesystem::copy_file(std::string(TEST_DRIVER_FOLDER) + "/" + DRIVER + ".ipd",
                                   drivers_.path() + "/" + DRIVER + ".ipd");
        std::filesystem::copy_file(std::string(TEST_DRIVER_FOLDER) + "/" + DRIVER + ".rep",
                                   drivers_.path() + "/" + DRIVER + ".rep");
    }
    ~WindowOverHub() override { SettingsFile::instance().setValue("options/path", ""); }

    void scenario(const std::string& json) { std::ofstream(drivers_.path() + "/" + DRIVER + ".json") << json; }
    void start() {
        // The folder function the program's wrapper is built over.
        wrapper_ = std::make_unique<RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder());
        window_ = std::make_unique<Larkspan>(&translator_, hostOf(*wrapper_));
    }
    DeviceTableModel& model() { return *window_->tableModel(); }
    QStringList column(int column) {
        QStringList values;
        for (int row = 0; row < model().rowCount(); ++row)
            values << model().data(model().index(row, column)).toString();
        values.sort();
        return values;
    }

    OrlanTest::TempFolder drivers_;
    QTranslator translator_;
    std::unique_ptr<RepositoryWrapper> wrapper_;
    std::unique_ptr<Larkspan> window_;
};

TEST_F(WindowOverHub, RowsFollowTheDriversReports) {
    scenario(R"({"search": {"end": "none", "results": [
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.1", "serialNumber": "SN1", "mac": "00:00:00:00:00:01",
         "activated": true},
        {"brand": "Other", "model": "TD-1", "ip": "192.0.2.2", "serialNumber": "SN2", "mac": "00:00:00:00:00:02"},
        {"brand": "NORVANE", "model": "TD-CAM", "ip": "192.0.2.3", "serialNumber": "SN3", "mac": "00:00:00:00:00:03"},
        {"brand": "Norvane", "model": "TD-CAM", "ip": "192.0.2.30", "serialNumber": "SN3",
         "mac": "00:00:00:00:00:03"}]}})");
    start();
    // The other brand is filtered out; the repeated device updates its row.
    ASSERT_TRUE(
        waitFor([&] { return model().rowCount() == 2 && column(DeviceTableModel::COLUMN_IP).contains("192.0.2.30"); }));
    EXPECT_EQ(column(DeviceTableModel::COLUMN_IP), (QStringList{"192.0.2.1", "192.0.2.30"}));
    EXPECT_EQ("2 devices", window_->statusBar()->currentMessage());
    EXPECT_EQ(TestProbe::count(DRIVER, "search.Start"), 1u);

    // Refresh empties the table and the next search fills it again.
    window_->form().actionRefresh->trigger();
    ASSERT_TRUE(waitFor([&] { return TestProbe::count(DRIVER, "search.Start") == 2; }));
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }));
}

// The window goes while the driver still reports; the host's disconnection
// waits for a report in progress, so no report reaches a destroyed window.
TEST_F(WindowOverHub, WindowThreadsTheWindowGoesWhileTheDriverReports) {
    // The hub passes each distinct device once: many of them keep the driver reporting.
    std::string records;
    for (int i = 0; i < 5000; ++i)
        records += std::string(i ? "," : "") + R"({"brand": "Norvane", "model": "TD-1", "ip": "198.51.100.)" +
                   std::to_string(i % 250) + R"(", "serialNumber": "S)" + std::to_string(i) + "\"}";
    scenario(R"({"search": {"end": "none", "results": [)" + records + "]}}");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() >= 20; }));
    window_.reset();
    wrapper_.reset();
}

} // namespace
