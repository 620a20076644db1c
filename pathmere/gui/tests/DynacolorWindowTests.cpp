// The main window over the real access host, DeviceHub and the built Dynacolor plug-in, with two simulated
// devices answering its broadcast search on links of the test's own (private) namespace.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <QTranslator>

#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "DynacolorSim.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "NetworkNamespace.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "TestPaths.h"

using GuiTest::waitFor;
using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

// The order of work matters here: network, driver folder and settings are in place first, then the
// simulators answer, and the host and window exist only between start() and stop().
class DynacolorWindow : public ::testing::Test {
protected:
    DynacolorWindow() : ownNetwork_(enterOwnNetwork()), drivers_("dynacolor-window-drivers") {
        for (const char* name : {"Orlan.Dynacolor.ipd", "Orlan.Dynacolor.rep"})
            std::filesystem::copy_file(std::string(TestPaths::pluginFolder()) + "/" + name,
                                       drivers_.path() + "/" + name);
        SettingsFile::instance().setValue("options/language", "en");
        SettingsFile::instance().setValue("options/path", QString::fromStdString(drivers_.path()));
        OrlanTest::NetNamespace& known = lab_.addNamespace();
        OrlanTest::NetNamespace& unknown = lab_.addNamespace();
        // Each device sits behind a link and subnet of its own. The .2 address is the simulator's,
        // and the one the table must list.
        lab_.addVeth(nullptr, "192.0.2.1/24", &known, "192.0.2.2/24");
        lab_.addVeth(nullptr, "198.51.100.1/24", &unknown, "198.51.100.2/24");
        known_ = std::make_unique<DynacolorTest::DynacolorSim>(known, "192.0.2.2");
        unknown_ = std::make_unique<DynacolorTest::DynacolorSim>(unknown, "198.51.100.2");
        // The first model is one the plug-in translates: NH063 is listed as brand Dynacolor, model
        // W2S1-6(W6). The second keeps its reported name and is listed as Norvane, so the brand
        // filter can tell the two apart.
        known_->startResponder(1, "NH063", {"--lifetime", "120", "--mac", "00:11:22:33:44:01"});
        unknown_->startResponder(2, "XZ-unlisted", {"--lifetime", "120", "--mac", "00:11:22:33:44:02"});
    }
    ~DynacolorWindow() override {
        // Runs before the members go, so window and host end while the driver folder and the
        // simulators still exist.
        stop();
        SettingsFile::instance().setValue("options/path", "");
        // The settings object is shared by the whole program, and the test may have left the
        // filter empty.
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
    }

    void start() {
        QRN8::Grabber_3_0::AccessPeriods periods;
        periods.stepPause = std::chrono::milliseconds(1);
        // The host is built before the window, which is handed a reference into it; stop() takes
        // them down in the opposite order.
        wrapper_ = std::make_unique<RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder(), periods);
        window_ = std::make_unique<Larkspan>(&translator_, hostOf(*wrapper_));
    }
    void stop() {
        window_.reset();
        wrapper_.reset();
    }
    DeviceTableModel& model() { return *window_->tableModel(); }
    QStringList column(int column) {
        QStringList values;
        for (int row = 0; row < model().rowCount(); ++row)
            values << model().data(model().index(row, column)).toString();
        // Sorted because either device may answer first. Each column is therefore compared on its
        // own, not row by row.
        values.sort();
        return values;
    }

    // The window, the hub and the links live in a network namespace of this thread alone: parallel tests share
    // the caller's, and would hear this search.
    static bool enterOwnNetwork() {
        OrlanTest::enterPrivateNetwork();
        return true;
    }

    // Declared first because members are initialised in this order: the thread must be in its own
    // namespace before the lab and its links are made.
    bool ownNetwork_;
    OrlanTest::TempFolder drivers_;
    OrlanTest::NetworkLab lab_;
    std::unique_ptr<DynacolorTest::DynacolorSim> known_, unknown_;
    QTranslator translator_;
    std::unique_ptr<RepositoryWrapper> wrapper_;
    std::unique_ptr<Larkspan> window_;
};

TEST_F(DynacolorWindow, ListsBothDevicesWithoutAFilterAndTheNorvaneOneUnderTheDefault) {
    SettingsFile::instance().setValue("options/brandFilter", "");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }, std::chrono::seconds(40))) << model().rowCount();
    EXPECT_EQ(column(DeviceTableModel::COLUMN_IP), (QStringList{"192.0.2.2", "198.51.100.2"}));
    EXPECT_EQ(column(DeviceTableModel::COLUMN_BRAND), (QStringList{"Dynacolor", "Norvane"}));
    EXPECT_EQ(column(DeviceTableModel::COLUMN_MODEL), (QStringList{"W2S1-6(W6)", "XZ-unlisted"}));
    // Window and host are built anew under the other filter, so rows of the first search cannot
    // satisfy the second wait.
    stop();

    SettingsFile::instance().setValue("options/brandFilter", "Norvane");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 1; }, std::chrono::seconds(40)));
    EXPECT_EQ(column(DeviceTableModel::COLUMN_BRAND), (QStringList{"Norvane"}));
    EXPECT_EQ(column(DeviceTableModel::COLUMN_IP), (QStringList{"198.51.100.2"}));
}

} // namespace
