// The main window over the real access host and DeviceHub, with the test
// driver reporting the devices of a scenario the test writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QToolTip>
#include <QTranslator>

#include "ActivateDeviceWidget.h"
#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "TestDriverCopy.h"
#include "TestProbe.h"
#include "UpdateParamsWidget.h"

using GuiTest::waitFor;
using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

class WindowOverHub : public ::testing::Test {
protected:
    WindowOverHub() : drivers_("window-drivers") {
        TestProbe::clear();
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
        SettingsFile::instance().setValue("options/language", "en");
        SettingsFile::instance().setValue("options/path", QString::fromStdString(drivers_.path()));
        OrlanTest::installTestDriver(drivers_);
    }
    ~WindowOverHub() override {
        window_.reset();
        wrapper_.reset();
        SettingsFile::instance().setValue("options/path", "");
        TestProbe::clear();
    }

    void scenario(const std::string& json) { OrlanTest::writeScenario(drivers_, json); }
    void start() {
        QRN8::Grabber_3_0::AccessPeriods periods;
        periods.stepPause = std::chrono::milliseconds(1);
        // The folder function the program's wrapper is built over.
        wrapper_ = std::make_unique<RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder(), periods);
        logLines_ = wrapper_->settings().logger().lineSignal.connect(
            [this](unsigned int, const char*, unsigned int, const char*, const char* text) {
                std::lock_guard<std::mutex> guard(logLock_);
                log_ += std::string(text ? text : "") + "\n";
            });
        window_ = std::make_unique<Larkspan>(&translator_, hostOf(*wrapper_));
    }
    std::string log() {
        std::lock_guard<std::mutex> guard(logLock_);
        return log_;
    }
    void check(int row, bool on = true) {
        QAbstractItemModel* shown = window_->form().tableView->model();
        shown->setData(shown->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    template <class Widget> Widget* side() { return qobject_cast<Widget*>(window_->form().commandWidget); }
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
    std::mutex logLock_;
    std::string log_;
    LogLineSignal::Connection logLines_;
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
    EXPECT_EQ("2 devices", GuiTest::deviceCount(*window_));
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "search.Start"), 1u);

    // Refresh empties the table and the next search fills it again.
    window_->form().actionRefresh->trigger();
    ASSERT_TRUE(waitFor([&] { return TestProbe::count(OrlanTest::TEST_DRIVER, "search.Start") == 2; }));
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }));
}

// A record with the IP address and model empty reports that the device with its
// serial number and MAC address is gone, whatever its brand.
TEST_F(WindowOverHub, RemovalReportRemovesTheRowAndTheNetworkParametersAreShown) {
    scenario(R"({"hold": ["removal"], "search": {"end": "none", "results": [
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.1", "serialNumber": "SN1", "mac": "00:00:00:00:00:01",
         "activated": true, "port": 80, "gateway": "192.0.2.254", "dhcp": 1, "addresses": ["192.0.2.41/22"],
         "protocols": [{"kind": 1, "port": 40000}, {"kind": 4, "port": 8000}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.2", "serialNumber": "SN2", "mac": "00:00:00:00:00:02"},
        {"brand": "Other", "serialNumber": "SN1", "mac": "00:00:00:00:00:01", "gate": "removal"}]}})");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }));
    QStringList first;
    for (int column :
         {DeviceTableModel::COLUMN_DHCP, DeviceTableModel::COLUMN_IP, DeviceTableModel::COLUMN_MASK,
          DeviceTableModel::COLUMN_GATEWAY, DeviceTableModel::COLUMN_HTTP_PORT, DeviceTableModel::COLUMN_SDK_PORT})
        first << model().data(model().index(0, column)).toString();
    EXPECT_EQ(first, (QStringList{"On", "192.0.2.41", "255.255.252.0", "192.0.2.254", "40000", "8000"}));

    // The side widget was built for the checked row; the removal runs the selection again.
    check(0);
    ASSERT_NE(side<UpdateParamsWidget>(), nullptr);
    QPointer<QWidget> panel = side<UpdateParamsWidget>();
    EXPECT_TRUE(panel->isEnabled());
    TestProbe::release(OrlanTest::TEST_DRIVER, "removal");
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 1; }));
    EXPECT_EQ(column(DeviceTableModel::COLUMN_IP), QStringList{"192.0.2.2"});
    EXPECT_EQ("1 devices", GuiTest::deviceCount(*window_));
    EXPECT_FALSE(window_->form().actionHomePage->isEnabled());
    ASSERT_TRUE(waitFor([&] { return panel.isNull(); }));
    EXPECT_FALSE(window_->form().commandWidget->isEnabled());
}

// The devices of the panel tests, in table order: three with network
// parameters (the third without a prefixed address and without an SDK entry),
// one not activated, one whose update fails, one whose activation fails.
const char* const PANEL_DEVICES = R"("search": {"end": "none", "results": [
    {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.11", "serialNumber": "S1", "mac": "00:00:00:00:00:11",
     "activated": true, "port": 80, "addresses": ["192.0.2.11/24"],
     "protocols": [{"kind": 1, "port": 80}, {"kind": 4, "port": 8000}]},
    {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.12", "serialNumber": "S2", "mac": "00:00:00:00:00:12",
     "activated": true, "port": 80, "addresses": ["192.0.2.12/24"],
     "protocols": [{"kind": 1, "port": 80}, {"kind": 4, "port": 8000}]},
    {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.13", "serialNumber": "S3", "mac": "00:00:00:00:00:13",
     "activated": true, "port": 80, "protocols": [{"kind": 1, "port": 80}]},
    {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.14", "serialNumber": "S4", "mac": "00:00:00:00:00:14",
     "activated": false},
    {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.15", "serialNumber": "S5", "mac": "00:00:00:00:00:15",
     "activated": true, "addresses": ["192.0.2.15/24"], "protocols": [{"kind": 1, "port": 80}]},
    {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.16", "serialNumber": "S6", "mac": "00:00:00:00:00:16",
     "activated": false}]},
    "searchEx": {"byAddress": {"192.0.2.15": {"UpdateDeviceParams": 265}, "192.0.2.16": {"ActivateDevice": 257}}})";

const char* const MARKER = "Mk7-Secret-pw";

class PanelsOverHub : public WindowOverHub {
protected:
    void startPanels(const std::string& extra = "") {
        scenario("{" + extra + PANEL_DEVICES + "}");
        start();
        ASSERT_TRUE(waitFor([&] { return model().rowCount() == 6; }));
    }
    void select(const std::vector<int>& rows) {
        for (int row = 0; row < model().rowCount(); ++row)
            check(row, false);
        for (int row : rows)
            check(row);
    }
    // "ip addresses gateway dhcp protocols" of each request, "-" for an empty value.
    static std::string brief(const std::string& detail) {
        std::string result;
        for (const char* key : {" ip=", " addresses=", " gateway=", " dhcp=", " protocols="}) {
            const std::size_t at = detail.find(key);
            std::string value;
            if (at != std::string::npos)
                value = detail.substr(at + std::strlen(key), detail.find(' ', at + 1) - at - std::strlen(key));
            result += (result.empty() ? "" : " ") + (value.empty() ? std::string("-") : value);
        }
        return result;
    }
    QStringList shownAddresses(const std::vector<int>& rows) {
        QStringList values;
        for (int row : rows)
            values << model().data(model().index(row, DeviceTableModel::COLUMN_IP)).toString();
        return values;
    }
};

TEST_F(PanelsOverHub, NetworkPanelChecksEveryValueBeforeItSendsTheAddresses) {
    const struct {
        const char* name;
        std::vector<int> rows;
        const char *ip, *mask, *gateway, *sdk, *http;
        bool dhcp;
        std::vector<std::string> sent; // in the host's order, last row first
        const char* refusal;           // the tool tip when nothing is sent
        bool keepsAddresses = false;   // the rows show afterwards what they showed before
    } cases[] = {
        {"one device",
         {0},
         "192.0.2.50",
         "255.255.255.0",
         "192.0.2.1",
         "8001",
         "8080",
         false,
         {"192.0.2.11 192.0.2.50/24 192.0.2.1 0 1:8080,4:8001"},
         nullptr},
        {"counts up past .255; a row without address uses one",
         {0, 1, 2},
         "192.168.1.254",
         "255.255.0.0",
         "",
         "8000",
         "80",
         false,
         {"192.0.2.13 - - 0 1:80", "192.0.2.12 192.168.1.255/16 - 0 1:80,4:8000",
          "192.0.2.11 192.168.1.254/16 - 0 1:80,4:8000"},
         nullptr},
        {"a /24 has no room for three from .254",
         {0, 1, 2},
         "192.168.1.254",
         "255.255.255.0",
         "",
         "8000",
         "80",
         false,
         {},
         "S2 (192.168.1.255) would be at 192.168.1.255/24: not enough addresses in the subnet"},
        {"leading zeros are decimal",
         {1},
         "010.0.0.1",
         "255.0.0.0",
         "010.0.0.254",
         "8000",
         "80",
         false,
         {"192.0.2.12 10.0.0.1/8 10.0.0.254 0 1:80,4:8000"},
         nullptr},
        {"a /31 pair uses both addresses",
         {0, 1},
         "192.0.2.0",
         "255.255.255.254",
         "",
         "8000",
         "80",
         false,
         {"192.0.2.12 192.0.2.1/31 - 0 1:80,4:8000", "192.0.2.11 192.0.2.0/31 - 0 1:80,4:8000"},
         nullptr},
        {"DHCP on still sends the checked values; the row keeps the address the device reports",
         {0},
         "192.0.2.70",
         "255.255.255.0",
         "",
         "8000",
         "80",
         true,
         {"192.0.2.11 192.0.2.70/24 - 1 1:80,4:8000"},
         nullptr,
         true},
        {"an SDK port nobody has is not checked",
         {2},
         "192.0.2.60",
         "255.255.255.0",
         "192.0.2.1",
         "",
         "81",
         false,
         {"192.0.2.13 - 192.0.2.1 0 1:81"},
         nullptr},
        {"multicast", {0}, "224.0.0.1", "255.255.255.0", "", "8000", "80", false, {}, "Invalid IP"},
        {"empty IP with DHCP on", {0}, "", "255.255.255.0", "", "8000", "80", true, {}, "Invalid IP"},
        {"broadcast IP", {0}, "255.255.255.255", "255.255.255.0", "", "8000", "80", false, {}, "Invalid IP"},
        {"mask with a hole", {0}, "192.0.2.50", "255.0.255.0", "", "8000", "80", false, {}, "Invalid Mask"},
        {"empty mask", {0}, "192.0.2.50", "", "", "8000", "80", false, {}, "Invalid Mask"},
        {"unfinished gateway",
         {0},
         "192.0.2.50",
         "255.255.255.0",
         "192.0.2.",
         "8000",
         "80",
         false,
         {},
         "Invalid Gateway"},
        {"gateway outside the subnet",
         {0},
         "192.0.2.50",
         "255.255.255.0",
         "198.51.100.1",
         "8000",
         "80",
         false,
         {},
         "S1 (192.0.2.0) would have the gateway 198.51.100.1, which is no host address of its subnet 192.0.2.0/24"},
        {"gateway is an assigned address",
         {0, 1},
         "192.0.2.50",
         "255.255.255.0",
         "192.0.2.51",
         "8000",
         "80",
         false,
         {},
         "S1 (192.0.2.0) would have the gateway 192.0.2.51, where S2 (192.0.2.1) would be"},
        {"gateway is the network address",
         {0},
         "192.0.2.50",
         "255.255.255.0",
         "192.0.2.0",
         "8000",
         "80",
         false,
         {},
         "S1 (192.0.2.0) would have the gateway 192.0.2.0, which is no host address of its subnet 192.0.2.0/24"},
        {"empty HTTP port", {0}, "192.0.2.50", "255.255.255.0", "", "8000", "", false, {}, "Invalid Port"},
        {"SDK port 0", {0}, "192.0.2.50", "255.255.255.0", "", "0", "80", false, {}, "Invalid Port"},
    };
    startPanels();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProbe::clear();
        QToolTip::hideText();
        select(c.rows);
        auto* panel = side<UpdateParamsWidget>();
        ASSERT_NE(panel, nullptr);
        const QStringList before = shownAddresses(c.rows);
        const Ui_UpdateParamsWidget& form = panel->form();
        form.dhcpCheckBox->setChecked(c.dhcp);
        form.ipLineEdit->setText(c.ip);
        form.maskLineEdit->setText(c.mask);
        form.gatewayLineEdit->setText(c.gateway);
        form.sdkPortLineEdit->setText(c.sdk);
        form.httpPortLineEdit->setText(c.http);
        // Every value is typed in, also where it is the text the panel showed.
        for (QLineEdit* field :
             {form.ipLineEdit, form.maskLineEdit, form.gatewayLineEdit, form.sdkPortLineEdit, form.httpPortLineEdit})
            emit field->textEdited(field->text());
        form.userLineEdit->setText("admin");
        form.passLineEdit->setText(MARKER);
        GuiTest::ModalBoxCatcher boxes;
        form.updateButton->click();
        if (c.refusal) {
            EXPECT_EQ(std::string(c.refusal), QToolTip::text().toStdString());
            EXPECT_TRUE(panel->isEnabled());
            EXPECT_EQ(before, shownAddresses(c.rows));
            continue;
        }
        // Each device is a request of its own, sent once the GUI thread has the answer before it.
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values", c.sent.size()));
        EXPECT_EQ("Updated!", boxes.title);
        EXPECT_EQ("Successfully updated!", boxes.text);
        std::vector<std::string> sent;
        for (const std::string& detail :
             TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values")) {
            sent.push_back(brief(detail));
            EXPECT_EQ(0u, detail.find(std::string("password=") + MARKER + " "));
        }
        EXPECT_EQ(c.sent, sent);
        // The table shows what the devices accepted.
        QStringList expected = c.keepsAddresses ? before : QStringList();
        for (auto row = c.sent.rbegin(); !c.keepsAddresses && row != c.sent.rend(); ++row) {
            const std::string address = row->substr(row->find(' ') + 1, row->find('/') - row->find(' ') - 1);
            expected << QString::fromStdString(row->find('/') == std::string::npos ? row->substr(0, row->find(' '))
                                                                                   : address);
        }
        EXPECT_EQ(expected, shownAddresses(c.rows));
        EXPECT_TRUE(panel->isEnabled());
    }
    EXPECT_EQ(std::string::npos, log().find(MARKER));
}

// Several rows: each device keeps its own ports unless that field was edited, and its own address unless the start
// IP was: the IP the panel filled from the first row counts up only once typed in or changed.
TEST_F(PanelsOverHub, MultiRowUpdateKeepsEachDevicesPortsUnlessTheFieldWasEdited) {
    scenario(R"({"search": {"end": "none", "results": [
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.31", "serialNumber": "P1", "mac": "00:00:00:00:00:31",
         "activated": true, "port": 80, "addresses": ["192.0.2.31/24"],
         "protocols": [{"kind": 1, "port": 80}, {"kind": 4, "port": 8000}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.32", "serialNumber": "P2", "mac": "00:00:00:00:00:32",
         "activated": true, "port": 80, "addresses": ["192.0.2.32/24"],
         "protocols": [{"kind": 1, "port": 8081}, {"kind": 4, "port": 8001}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.33", "serialNumber": "P3", "mac": "00:00:00:00:00:33",
         "activated": true, "port": 80, "addresses": ["192.0.2.33/24"],
         "protocols": [{"kind": 1, "port": 81}, {"kind": 4, "port": 8002}]}]}})");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 3; }));
    const struct {
        const char* name;
        std::vector<int> rows;
        const char *sdk, *http;           // null: the field as the panel filled it
        bool retyped;                     // the user typed the value the field already showed
        std::vector<std::string> sent;    // last row first
        const char* start = "192.0.2.40"; // typed only where it is not what the panel shows
    } cases[] = {
        // Each case starts from what the earlier ones left in the rows: the first row is at .40 after the first.
        {"one row as shown", {0}, nullptr, nullptr, false, {"192.0.2.31 192.0.2.40/24 - 0 1:80,4:8000"}},
        {"three rows, nothing edited",
         {0, 1, 2},
         nullptr,
         nullptr,
         false,
         {"192.0.2.33 192.0.2.33/24 - 0 1:81,4:8002", "192.0.2.32 192.0.2.32/24 - 0 1:8081,4:8001",
          "192.0.2.31 192.0.2.40/24 - 0 1:80,4:8000"}},
        {"three rows, SDK edited",
         {0, 1, 2},
         "9000",
         nullptr,
         false,
         {"192.0.2.33 192.0.2.33/24 - 0 1:81,4:9000", "192.0.2.32 192.0.2.32/24 - 0 1:8081,4:9000",
          "192.0.2.31 192.0.2.40/24 - 0 1:80,4:9000"}},
        {"three rows, HTTP retyped as shown",
         {0, 1, 2},
         nullptr,
         "80",
         true,
         {"192.0.2.33 192.0.2.33/24 - 0 1:80,4:9000", "192.0.2.32 192.0.2.32/24 - 0 1:80,4:9000",
          "192.0.2.31 192.0.2.40/24 - 0 1:80,4:9000"}},
        {"three rows, start IP edited",
         {0, 1, 2},
         nullptr,
         nullptr,
         false,
         {"192.0.2.33 192.0.2.52/24 - 0 1:80,4:9000", "192.0.2.32 192.0.2.51/24 - 0 1:80,4:9000",
          "192.0.2.31 192.0.2.50/24 - 0 1:80,4:9000"},
         "192.0.2.50"},
        {"one row, HTTP edited",
         {0},
         nullptr,
         "8080",
         false,
         {"192.0.2.31 192.0.2.50/24 - 0 1:8080,4:9000"},
         "192.0.2.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProbe::clear();
        select(c.rows);
        auto* panel = side<UpdateParamsWidget>();
        ASSERT_NE(panel, nullptr);
        const Ui_UpdateParamsWidget& form = panel->form();
        form.ipLineEdit->setText(c.start);
        if (c.sdk)
            form.sdkPortLineEdit->setText(c.sdk);
        if (c.http) {
            form.httpPortLineEdit->setText(c.http);
            if (c.retyped)
                emit form.httpPortLineEdit->textEdited(c.http);
        }
        form.userLineEdit->setText("admin");
        form.passLineEdit->setText(MARKER);
        GuiTest::ModalBoxCatcher boxes;
        form.updateButton->click();
        // Each device is a request of its own, sent once the GUI thread has the answer before it.
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values", c.sent.size()));
        EXPECT_EQ("Successfully updated!", boxes.text);
        std::vector<std::string> sent;
        for (const std::string& detail :
             TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values"))
            sent.push_back(brief(detail));
        EXPECT_EQ(c.sent, sent);
    }
}

// The DHCP box follows the port fields' rule: rows of different modes show it undetermined, and a box the user left
// alone keeps each device's own mode; one the user changed goes to every device.
TEST_F(PanelsOverHub, MultiRowUpdateKeepsEachDevicesDhcpModeUnlessTheBoxWasChanged) {
    scenario(R"({"search": {"end": "none", "results": [
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.31", "serialNumber": "D1", "mac": "00:00:00:00:00:31",
         "activated": true, "dhcp": 1, "addresses": ["192.0.2.31/24"], "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.32", "serialNumber": "D2", "mac": "00:00:00:00:00:32",
         "activated": true, "dhcp": 0, "addresses": ["192.0.2.32/24"], "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.33", "serialNumber": "D3", "mac": "00:00:00:00:00:33",
         "activated": true, "dhcp": 1, "addresses": ["192.0.2.33/24"], "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.34", "serialNumber": "D4", "mac": "00:00:00:00:00:34",
         "activated": true, "dhcp": 0, "addresses": ["192.0.2.34/24"], "protocols": [{"kind": 1, "port": 80}]}]}})");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 4; }));
    const struct {
        const char* name;
        std::vector<int> rows;
        Qt::CheckState shown;
        int clicks;                    // on the box, as the user clicks it
        Qt::CheckState after;          // the box once clicked
        std::vector<std::string> dhcp; // sent, last row first
    } cases[] = {
        // Each case starts from the modes the earlier ones left: D1 on, D2 off, D3 on, D4 off at first.
        {"equal modes, off, untouched", {1, 3}, Qt::Unchecked, 0, Qt::Unchecked, {"0", "0"}},
        {"equal modes, on, untouched", {0, 2}, Qt::Checked, 0, Qt::Checked, {"1", "1"}},
        {"different modes, untouched", {0, 1}, Qt::PartiallyChecked, 0, Qt::PartiallyChecked, {"0", "1"}},
        {"different modes, the first off, untouched",
         {1, 2},
         Qt::PartiallyChecked,
         0,
         Qt::PartiallyChecked,
         {"1", "0"}},
        {"different modes, switched on", {0, 1}, Qt::PartiallyChecked, 1, Qt::Checked, {"1", "1"}},
        {"different modes, switched off", {2, 3}, Qt::PartiallyChecked, 2, Qt::Unchecked, {"0", "0"}},
        {"equal modes, on, switched off", {0, 1}, Qt::Checked, 1, Qt::Unchecked, {"0", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProbe::clear();
        select(c.rows);
        auto* panel = side<UpdateParamsWidget>();
        ASSERT_NE(panel, nullptr);
        const Ui_UpdateParamsWidget& form = panel->form();
        EXPECT_EQ(c.shown, form.dhcpCheckBox->checkState());
        // Undetermined, some devices take the addresses.
        EXPECT_EQ(c.shown != Qt::Checked, form.ipLineEdit->isEnabled());
        for (int click = 0; click < c.clicks; ++click)
            form.dhcpCheckBox->click();
        // A click leaves two states; unclicked, the box still shows the rows' modes.
        EXPECT_EQ(c.after, form.dhcpCheckBox->checkState());
        EXPECT_EQ(c.clicks ? false : c.shown == Qt::PartiallyChecked, form.dhcpCheckBox->isTristate());
        // The address fields stay as the panel filled them: every device keeps its own address.
        form.userLineEdit->setText("admin");
        form.passLineEdit->setText(MARKER);
        GuiTest::ModalBoxCatcher boxes;
        form.updateButton->click();
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
        EXPECT_EQ("Successfully updated!", boxes.text);
        std::vector<std::string> dhcp;
        for (const std::string& detail :
             TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values")) {
            const std::string sent = brief(detail);
            dhcp.push_back(sent.substr(sent.rfind(' ', sent.rfind(' ') - 1) + 1, 1));
        }
        EXPECT_EQ(c.dhcp, dhcp);
        // Each row shows the mode its device accepted.
        QStringList shown, expected;
        for (int row : c.rows)
            shown << model().data(model().index(row, DeviceTableModel::COLUMN_DHCP)).toString();
        for (auto mode = c.dhcp.rbegin(); mode != c.dhcp.rend(); ++mode)
            expected << (*mode == "1" ? "On" : "OFF");
        EXPECT_EQ(expected, shown);
    }
}

// An address field the panel filled and the user left keeps each device's own address, mask and gateway; an edited
// start IP counts up, but never onto an address another row reports; with the DHCP box undetermined a device with
// DHCP on takes none of the typed addresses.
TEST_F(PanelsOverHub, MultiRowUpdateMovesNoDeviceOntoAnAddressNobodyTyped) {
    scenario(R"({"search": {"end": "none", "results": [
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.21", "serialNumber": "R1", "mac": "00:00:00:00:00:21",
         "activated": true, "gateway": "192.0.2.1", "addresses": ["192.0.2.21/24"], "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.24", "serialNumber": "R2", "mac": "00:00:00:00:00:24",
         "activated": true, "gateway": "192.0.2.126", "addresses": ["192.0.2.24/25"],
         "protocols": [{"kind": 1, "port": 81}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.22", "serialNumber": "R3", "mac": "00:00:00:00:00:22",
         "activated": true, "addresses": ["192.0.2.22/24"], "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.30", "serialNumber": "R4", "mac": "00:00:00:00:00:30",
         "activated": true, "dhcp": 1, "gateway": "192.0.2.1", "addresses": ["192.0.2.30/24"],
         "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.31", "serialNumber": "R5", "mac": "00:00:00:00:00:31",
         "activated": true, "dhcp": 1, "gateway": "192.0.2.1", "addresses": ["192.0.2.31/24"],
         "protocols": [{"kind": 1, "port": 80}]},
        {"brand": "Other", "model": "TD-1", "ip": "192.0.2.41", "serialNumber": "H1", "mac": "00:00:00:00:00:41",
         "activated": true, "gateway": "192.0.2.1", "addresses": ["192.0.2.41/24"],
         "protocols": [{"kind": 1, "port": 80}]}]}})");
    start();
    // H1 is of another brand: found, not listed.
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 5 && model().found().size() == 6; }));
    const struct {
        const char* name;
        std::vector<int> rows;
        const char *ip, *mask, *gateway, *http; // null: as the panel filled it
        int clicks;                             // on the DHCP box
        std::vector<std::string> sent;          // last row first; empty: refused
        const char* refusal;
    } cases[] = {
        // Each case starts from what the earlier ones left in the rows.
        {"only the HTTP port edited",
         {0, 1},
         nullptr,
         nullptr,
         nullptr,
         "8080",
         0,
         {"192.0.2.24 192.0.2.24/25 192.0.2.126 0 1:8080", "192.0.2.21 192.0.2.21/24 192.0.2.1 0 1:8080"},
         nullptr},
        {"the count-up lands on the third's address",
         {0, 1},
         "192.0.2.21",
         nullptr,
         nullptr,
         nullptr,
         0,
         {},
         "R2 (192.0.2.24) would take 192.0.2.22, the address of R3 (192.0.2.22)"},
        {"one device onto the third's address",
         {0},
         "192.0.2.22",
         nullptr,
         nullptr,
         nullptr,
         0,
         {},
         "R1 (192.0.2.21) would take 192.0.2.22, the address of R3 (192.0.2.22)"},
        {"the count-up lands on the address of the device the brand filter hides",
         {0, 1},
         "192.0.2.40",
         nullptr,
         nullptr,
         nullptr,
         0,
         {},
         "R2 (192.0.2.24) would take 192.0.2.41, the address of H1 (192.0.2.41)"},
        {"the mask alone puts the second on its network address",
         {1},
         nullptr,
         "255.255.255.248",
         nullptr,
         nullptr,
         0,
         {},
         "R2 (192.0.2.24) would be at 192.0.2.24/29, the network address of its subnet"},
        {"the box undetermined: the DHCP device takes none of the typed addresses",
         {0, 3},
         "192.0.2.40",
         "255.255.0.0",
         "192.0.2.254",
         nullptr,
         0,
         {"192.0.2.30 192.0.2.30/24 192.0.2.1 1 1:80", "192.0.2.21 192.0.2.40/16 192.0.2.254 0 1:8080"},
         nullptr},
        {"DHCP switched off for two rows, addresses left alone",
         {3, 4},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         1,
         {"192.0.2.31 192.0.2.31/24 192.0.2.1 0 1:80", "192.0.2.30 192.0.2.30/24 192.0.2.1 0 1:80"},
         nullptr},
        {"an edited start IP on free addresses",
         {3, 4},
         "192.0.2.60",
         nullptr,
         nullptr,
         nullptr,
         0,
         {"192.0.2.31 192.0.2.61/24 192.0.2.1 0 1:80", "192.0.2.30 192.0.2.60/24 192.0.2.1 0 1:80"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProbe::clear();
        QToolTip::hideText();
        select(c.rows);
        auto* panel = side<UpdateParamsWidget>();
        ASSERT_NE(panel, nullptr);
        const QStringList before = shownAddresses(c.rows);
        const Ui_UpdateParamsWidget& form = panel->form();
        for (int click = 0; click < c.clicks; ++click)
            form.dhcpCheckBox->click();
        const std::pair<QLineEdit*, const char*> typed[] = {{form.ipLineEdit, c.ip},
                                                            {form.maskLineEdit, c.mask},
                                                            {form.gatewayLineEdit, c.gateway},
                                                            {form.httpPortLineEdit, c.http}};
        for (const auto& field : typed)
            if (field.second) {
                field.first->setText(field.second);
                emit field.first->textEdited(field.first->text());
            }
        form.userLineEdit->setText("admin");
        form.passLineEdit->setText(MARKER);
        GuiTest::ModalBoxCatcher boxes;
        form.updateButton->click();
        if (c.refusal) {
            EXPECT_EQ(c.refusal, QToolTip::text());
            EXPECT_TRUE(panel->isEnabled());
            EXPECT_EQ(before, shownAddresses(c.rows));
            QCoreApplication::processEvents();
            EXPECT_EQ(0u, TestProbe::count(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values"));
            EXPECT_EQ(0, boxes.seen);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
        EXPECT_EQ("Successfully updated!", boxes.text);
        std::vector<std::string> sent;
        for (const std::string& detail :
             TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values"))
            sent.push_back(brief(detail));
        EXPECT_EQ(c.sent, sent);
    }
    // No two rows show one address.
    QStringList shown = column(DeviceTableModel::COLUMN_IP);
    shown.removeDuplicates();
    EXPECT_EQ(5, shown.size()) << column(DeviceTableModel::COLUMN_IP).join(' ').toStdString();

    // The refusal in Russian names both devices too.
    QTranslator russian;
    ASSERT_TRUE(russian.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm"));
    QCoreApplication::installTranslator(&russian);
    const QString conflict = QCoreApplication::translate("UpdateParamsWidget", "%1 would take %2, the address of %3");
    select({0, 1});
    side<UpdateParamsWidget>()->form().ipLineEdit->setText("192.0.2.21");
    side<UpdateParamsWidget>()->form().updateButton->click();
    const QString refusal = QToolTip::text();
    // And a device put on its network address.
    const QString network =
        QCoreApplication::translate("UpdateParamsWidget", "%1 would be at %2, the network address of its subnet");
    select({1});
    side<UpdateParamsWidget>()->form().maskLineEdit->setText("255.255.255.248");
    side<UpdateParamsWidget>()->form().updateButton->click();
    const QString networkRefusal = QToolTip::text();
    QCoreApplication::removeTranslator(&russian);
    EXPECT_NE(conflict, "%1 would take %2, the address of %3") << "no Russian text";
    EXPECT_EQ(conflict.arg("R2 (192.0.2.24)", "192.0.2.22", "R3 (192.0.2.22)"), refusal);
    EXPECT_NE(network, "%1 would be at %2, the network address of its subnet") << "no Russian text";
    EXPECT_EQ(network.arg("R2 (192.0.2.24)", "192.0.2.24/29"), networkRefusal);
}

// The run owns its result: a panel replaced while the device has not answered yet (another row checked, or a
// Refresh that empties the table) leaves the closing box to the window, refusal named.
TEST_F(PanelsOverHub, ARunWhosePanelWasReplacedStillShowsItsBox) {
    const struct {
        const char* name;
        const char* gate;
        int row;
        bool refresh; // else another row is checked
        const char* text;
    } cases[] = {
        {"update, another row checked", "searchEx.UpdateDeviceParams", 4, false,
         "S5 (192.0.2.15): Failed update settings! Error - Authorization Failed"},
        {"update, Refresh", "searchEx.UpdateDeviceParams", 4, true,
         "S5 (192.0.2.15): Failed update settings! Error - Authorization Failed"},
        {"activation, another row checked", "searchEx.ActivateDevice", 5, false,
         "S6 (192.0.2.16): Failed to activate the device! Error - Access Denied"},
        {"activation, Refresh", "searchEx.ActivateDevice", 5, true,
         "S6 (192.0.2.16): Failed to activate the device! Error - Access Denied"},
    };
    startPanels();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (model().rowCount() != 6) {
            window_->form().actionRefresh->trigger();
            ASSERT_TRUE(waitFor([&] { return model().rowCount() == 6; }));
        }
        TestProbe::clear();
        TestProbe::hold(OrlanTest::TEST_DRIVER, c.gate);
        select({c.row});
        QPointer<QWidget> panel = window_->form().commandWidget;
        if (auto* update = qobject_cast<UpdateParamsWidget*>(panel.data())) {
            update->form().ipLineEdit->setText("192.0.2.99");
            update->form().updateButton->click();
        } else {
            auto* activation = qobject_cast<ActivateDeviceWidget*>(panel.data());
            ASSERT_NE(activation, nullptr);
            activation->form().passLineEdit->setText(MARKER);
            activation->form().confirmPassLineEdit->setText(MARKER);
            activation->form().activateButton->click();
        }
        GuiTest::ModalBoxCatcher boxes;
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "held"));
        if (c.refresh)
            window_->form().actionRefresh->trigger();
        else
            check(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(panel.isNull());
        TestProbe::release(OrlanTest::TEST_DRIVER, c.gate);
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
        EXPECT_EQ(QMessageBox::Critical, boxes.icon);
        EXPECT_EQ("Failed!", boxes.title);
        EXPECT_EQ(c.text, boxes.text);
    }
}

TEST_F(PanelsOverHub, FailedUpdateShowsTheCodeAndTheRowKeepsWhatTheDeviceReported) {
    startPanels();
    select({4});
    auto* panel = side<UpdateParamsWidget>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ("IP Address", panel->form().ipLabel->text());
    EXPECT_EQ("255.255.255.0", panel->form().maskLineEdit->text());
    // No SDK entry: the search port, which this device left at 0.
    EXPECT_EQ("0", panel->form().sdkPortLineEdit->text());
    EXPECT_EQ("80", panel->form().httpPortLineEdit->text());
    panel->form().ipLineEdit->setText("192.0.2.99");
    GuiTest::ModalBoxCatcher boxes;
    panel->form().updateButton->click();
    EXPECT_FALSE(panel->isEnabled());
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
    EXPECT_EQ(QMessageBox::Critical, boxes.icon);
    EXPECT_EQ("Failed!", boxes.title);
    EXPECT_EQ("Failed update settings! Error - Authorization Failed", boxes.text);
    EXPECT_EQ(QStringList{"192.0.2.15"}, shownAddresses({4}));
    EXPECT_TRUE(panel->isEnabled());
}

// A mixed selection, as devices with different passwords make one: S5 refuses and is served first, S1 still gets
// its address; the box names the device that failed, and the row that accepted shows its new address at once.
TEST_F(PanelsOverHub, MixedUpdateServesEveryDeviceAndNamesTheOneThatFailed) {
    startPanels();
    select({0, 4});
    auto* panel = side<UpdateParamsWidget>();
    ASSERT_NE(panel, nullptr);
    panel->form().ipLineEdit->setText("192.0.2.50");
    panel->form().userLineEdit->setText("admin");
    panel->form().passLineEdit->setText(MARKER);
    GuiTest::ModalBoxCatcher boxes;
    panel->form().updateButton->click();
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
    EXPECT_EQ(QMessageBox::Critical, boxes.icon);
    EXPECT_EQ("Failed!", boxes.title);
    EXPECT_EQ("S5 (192.0.2.15): Failed update settings! Error - Authorization Failed\n1 of 2 devices updated.",
              boxes.text);
    std::vector<std::string> sent;
    for (const std::string& detail : TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams.values"))
        sent.push_back(brief(detail));
    EXPECT_EQ(
        (std::vector<std::string>{"192.0.2.15 192.0.2.51/24 - 0 1:80", "192.0.2.11 192.0.2.50/24 - 0 1:80,4:8000"}),
        sent);
    EXPECT_EQ((QStringList{"192.0.2.50", "192.0.2.15"}), shownAddresses({0, 4}));
    EXPECT_TRUE(panel->isEnabled());

    // The count follows the language, as the lines' prefix does.
    QTranslator russian;
    ASSERT_TRUE(russian.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm"));
    QCoreApplication::installTranslator(&russian);
    boxes.seen = 0;
    panel->form().updateButton->click();
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
    const QString count = QCoreApplication::translate("UpdateParamsWidget", "%1 of %2 devices updated.");
    QCoreApplication::removeTranslator(&russian);
    EXPECT_NE(count, "%1 of %2 devices updated.") << "no Russian text";
    EXPECT_TRUE(boxes.text.endsWith("\n" + count.arg(1).arg(2))) << boxes.text.toStdString();
    EXPECT_EQ(std::string::npos, log().find(MARKER));
}

TEST_F(PanelsOverHub, ActivationRefusesWeakPasswordsAndReportsTheRun) {
    startPanels();
    select({0, 3});
    ASSERT_NE(side<ActivateDeviceWidget>(), nullptr);
    select({0});
    ASSERT_NE(side<UpdateParamsWidget>(), nullptr);
    select({3});
    auto* panel = side<ActivateDeviceWidget>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isEnabled());
    const struct {
        const char *password, *confirmation, *refusal;
    } refusals[] = {
        {"", "", "The password cannot be empty!"},
        {"Abcdefg1", "", "The password cannot be empty!"},
        {"Abcdefg1", "Abcdefg2", "Password mismatch!"},
        {"abcdefgh", "abcdefgh",
         "Password should contain 8 or more characters with at least two of lowercase, uppercase and numbers!"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.refusal);
        panel->form().passLineEdit->setText(r.password);
        panel->form().confirmPassLineEdit->setText(r.confirmation);
        GuiTest::ModalBoxCatcher boxes;
        panel->form().activateButton->click();
        EXPECT_EQ(1, boxes.seen);
        EXPECT_EQ("Failed!", boxes.title);
        EXPECT_EQ(r.refusal, boxes.text);
        EXPECT_TRUE(panel->isEnabled());
    }
    // Exactly eight characters of three kinds, and no user name.
    {
        panel->form().passLineEdit->setText("Abcdefg1");
        panel->form().confirmPassLineEdit->setText("Abcdefg1");
        GuiTest::ModalBoxCatcher boxes;
        panel->form().activateButton->click();
        EXPECT_FALSE(panel->isEnabled());
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
        EXPECT_EQ("Activated!", boxes.title);
        EXPECT_EQ("Successfully activated!", boxes.text);
        EXPECT_TRUE(panel->isEnabled());
        ASSERT_EQ(1u, TestProbe::count(OrlanTest::TEST_DRIVER, "searchEx.ActivateDevice"));
        EXPECT_EQ(0u, TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.ActivateDevice")[0].find("user= "));
        EXPECT_EQ(0u, TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.ActivateDevice.values")[0].find(
                          "password=Abcdefg1 ip=192.0.2.14 "));
        // The row says activated, and the panel follows it: the checked device now takes network parameters.
        EXPECT_EQ("Active", model().data(model().index(3, DeviceTableModel::COLUMN_STATUS)).toString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_NE(side<UpdateParamsWidget>(), nullptr);
    }
    // The search reports S4 as new again.
    window_->form().actionRefresh->trigger();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 6; }));
    // A mixed selection: the activated row is skipped and said so; the refusal of S6 (served first) does not
    // keep S4 from its activation, and the box names the device that failed with its code's text.
    TestProbe::clear();
    select({0, 3, 5});
    panel = side<ActivateDeviceWidget>();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->form().skippedLabel->isHidden());
    EXPECT_EQ("1 checked device is already activated and is skipped.", panel->form().skippedLabel->text());
    panel->form().userLineEdit->setText("admin");
    panel->form().passLineEdit->setText(MARKER);
    panel->form().confirmPassLineEdit->setText(MARKER);
    GuiTest::ModalBoxCatcher boxes;
    panel->form().activateButton->click();
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
    EXPECT_EQ(QMessageBox::Critical, boxes.icon);
    EXPECT_EQ("Failed!", boxes.title);
    EXPECT_EQ("S6 (192.0.2.16): Failed to activate the device! Error - Access Denied\n1 of 2 devices activated.",
              boxes.text);
    EXPECT_TRUE(panel->isEnabled());
    std::vector<std::string> tried;
    for (const std::string& detail : TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.ActivateDevice.values"))
        tried.push_back(detail.substr(detail.find(" ip=") + 4,
                                      detail.find(' ', detail.find(" ip=") + 1) - detail.find(" ip=") - 4));
    EXPECT_EQ((std::vector<std::string>{"192.0.2.16", "192.0.2.14"}), tried);
    EXPECT_EQ(std::string::npos, log().find(MARKER));

    // Only new devices checked: nothing is skipped, and the label is hidden.
    select({5});
    panel = side<ActivateDeviceWidget>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->form().skippedLabel->isHidden());
}

// A driver without activation (DeviceHub answers "unsupported" for it, as for the Dynacolor cameras) is named as
// such, not with an unknown error.
TEST_F(WindowOverHub, ActivationSaysWhenADevicesDriverCannotActivate) {
    scenario(R"({"search": {"end": "none", "results": [
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.1", "serialNumber": "U1", "mac": "00:00:00:00:00:01"},
        {"brand": "Norvane", "model": "TD-1", "ip": "192.0.2.2", "mac": "00:00:00:00:00:02"}]},
        "searchEx": {"byAddress": {"192.0.2.2": {"ActivateDevice": 8}}}})");
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }));
    check(0);
    check(1);
    auto* panel = side<ActivateDeviceWidget>();
    ASSERT_NE(panel, nullptr);
    panel->form().userLineEdit->setText("admin");
    panel->form().passLineEdit->setText(MARKER);
    panel->form().confirmPassLineEdit->setText(MARKER);
    GuiTest::ModalBoxCatcher boxes;
    panel->form().activateButton->click();
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
    EXPECT_EQ("192.0.2.2: Failed to activate the device! Error - Command is unsupported\n1 of 2 devices activated.",
              boxes.text);

    // The run's title and lines follow the language, as the other runs' do; the device's code text stays.
    QTranslator russian;
    ASSERT_TRUE(russian.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm"));
    QCoreApplication::installTranslator(&russian);
    boxes.seen = 0;
    panel->form().activateButton->click();
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
    const QString title = QCoreApplication::translate("ActivateDeviceWidget", "Failed!");
    const QString prefix =
        QCoreApplication::translate("ActivateDeviceWidget", "Failed to activate the device! Error - ");
    QCoreApplication::removeTranslator(&russian);
    EXPECT_NE(prefix, "Failed to activate the device! Error - ") << "no Russian text";
    EXPECT_EQ(title, boxes.title);
    EXPECT_EQ("192.0.2.2: " + prefix + "Command is unsupported", boxes.text);
}

// The device answers after its panel is gone: the answer is dropped.
TEST_F(PanelsOverHub, LateCompletionForADestroyedPanelIsDropped) {
    startPanels(R"("hold": ["searchEx.UpdateDeviceParams"], )");
    select({0});
    QPointer<UpdateParamsWidget> panel = side<UpdateParamsWidget>();
    ASSERT_FALSE(panel.isNull());
    GuiTest::ModalBoxCatcher boxes;
    panel->form().updateButton->click();
    ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "held"));
    select({});
    // The window deletes the old panel once control is back in an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(panel.isNull());
    TestProbe::release(OrlanTest::TEST_DRIVER, "searchEx.UpdateDeviceParams");
    ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "released"));
    // The host's end joins every thread the answer passes; what it queued runs then.
    window_.reset();
    wrapper_.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(0, boxes.seen);
    // Nothing the panel shares was written: the table kept the reported address.
}

TEST_F(PanelsOverHub, LaunchersHandTheCheckedRecordsAndTheSnapshotLoginToTheDialogs) {
    startPanels();
    std::vector<std::string> calls;
    auto name = [](const IpDeviceSearchResultExSP& record) { return record ? record->serialNumber : "(none)"; };
    Larkspan::OperationDialogs dialogs;
    dialogs.resetPassword = [&](RepositoryWrapper& host, const IpDeviceSearchResultExSP& device) {
        EXPECT_EQ(wrapper_.get(), &host);
        calls.push_back("reset " + name(device));
    };
    dialogs.upgradeFirmware = [&](RepositoryWrapper&, const QList<IpDeviceSearchResultExSP>& devices) {
        std::string list = "firmware";
        for (const auto& device : devices)
            list += " " + name(device);
        calls.push_back(list);
    };
    dialogs.uploadApplication = [&](RepositoryWrapper&, const QList<IpDeviceSearchResultExSP>& devices) {
        calls.push_back("upload " + std::to_string(devices.size()) + " " + name(devices.value(0)));
    };
    dialogs.snapshot = [&](RepositoryWrapper&, const IpDeviceSearchResultExSP& device, const std::string& user,
                           const std::string& password) {
        calls.push_back("snapshot " + name(device) + " " + user + " " + (password == MARKER ? "marker" : password));
    };
    window_->setOperationDialogs(dialogs);
    const Ui_Larkspan& ui = window_->form();

    select({1, 0});
    ui.actionUpgradeFirmware->trigger();
    select({1});
    ui.actionResetPassword->trigger();
    ui.actionUploadApplication->trigger();
    {
        // No stored login: asked for this snapshot only.
        GuiTest::DialogAnswerer answer([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("userLineEdit")->setText("viewer");
            dialog.findChild<QLineEdit*>("passwordLineEdit")->setText(MARKER);
            dialog.accept();
        });
        ui.actionSnapshot->trigger();
        EXPECT_EQ(QStringList{"loginDialog"}, answer.seen);
    }
    EXPECT_FALSE(SettingsFile::instance().value("credentials/login").isValid());
    {
        GuiTest::DialogAnswerer cancel([](QDialog& dialog) { dialog.reject(); });
        ui.actionSnapshot->trigger();
    }
    SettingsFile::instance().setValue("credentials/login", "keeper");
    SettingsFile::instance().setPassword(MARKER);
    ui.actionSnapshot->trigger();
    SettingsFile::instance().remove("credentials/login");
    SettingsFile::instance().remove("credentials/password");
    EXPECT_EQ(calls, (std::vector<std::string>{"firmware S1 S2", "reset S2", "upload 1 S2", "snapshot S2 viewer marker",
                                               "snapshot S2 keeper marker"}));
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
