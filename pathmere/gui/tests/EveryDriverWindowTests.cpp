// The window as Pathmere runs it: the real access host and DeviceHub over the build's driver folder, every shipped
// plug-in loaded from it, and the NVR stand-ins there answering from a world of a DHCP recorder and a static one.
// Runs in a network namespace of its own, as every search.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QPointer>
#include <QTranslator>

#include <json/json.h>

#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "GuiTestSupport.h"
#include "HikvisionNvrCopy.h"
#include "Larkspan.h"
#include "NetworkNamespace.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "UpdateParamsWidget.h"

using GuiTest::waitFor;
using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

using namespace std::chrono_literals;

const char* const SECRET = "Mixed1Pass9";

const char* const WORLD = R"({"devices": [
  {"serial": "YRN0420260011", "mac": "02-00-00-00-03-11", "ipv4": "192.0.2.41", "model": "YR-NVR04",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Mixed1Pass9",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": true, "sdkPort": 8000, "httpPort": 80},
  {"serial": "YRN0820260012", "mac": "02-00-00-00-03-12", "ipv4": "192.0.2.42", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Mixed1Pass9",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": false, "sdkPort": 8001, "httpPort": 8081}
]})";

class EveryDriverWindow : public ::testing::Test {
protected:
    EveryDriverWindow() : files_("every-driver-window") {
        OrlanTest::enterPrivateNetwork();
        world_ = std::make_unique<OrlanTest::NvrWorldFile>(files_, WORLD);
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
        SettingsFile::instance().setValue("options/language", "en");
        SettingsFile::instance().setValue("options/path", TestPaths::driverFolder());
        QRN8::Grabber_3_0::AccessPeriods periods;
        periods.stepPause = std::chrono::milliseconds(1);
        wrapper_ = std::make_unique<RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder(), periods);
        window_ = std::make_unique<Larkspan>(&translator_, hostOf(*wrapper_));
    }
    ~EveryDriverWindow() override {
        window_.reset();
        wrapper_.reset();
        SettingsFile::instance().setValue("options/path", "");
    }

    DeviceTableModel& model() { return *window_->tableModel(); }
    Json::Value recorder(const char* serial) const {
        Json::Value world;
        EXPECT_TRUE(Json::Reader().parse(world_->text(), world));
        for (const Json::Value& device : world["devices"])
            if (device["serial"].asString() == serial)
                return device;
        return Json::Value();
    }
    // Checks exactly the recorders named, through the view the user clicks.
    void select(std::initializer_list<const char*> serials) {
        QAbstractItemModel* view = window_->form().tableView->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            const QString serial = view->data(view->index(row, DeviceTableModel::COLUMN_SERIAL_NUMBER)).toString();
            bool mine = false;
            for (const char* wanted : serials)
                mine = mine || serial == wanted;
            view->setData(view->index(row, 0), mine ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        }
    }
    UpdateParamsWidget* panel() { return qobject_cast<UpdateParamsWidget*>(window_->form().commandWidget); }
    // The table holds both recorders, and the search that reported them runs (the hub routes requests to it).
    bool bothListed() {
        return waitFor([&] { return model().rowCount() == 2; }, 40s);
    }

    OrlanTest::TempFolder files_;
    std::unique_ptr<OrlanTest::NvrWorldFile> world_;
    QTranslator translator_;
    std::unique_ptr<RepositoryWrapper> wrapper_;
    std::unique_ptr<Larkspan> window_;
};

TEST_F(EveryDriverWindow, AMixedUpdateKeepsEachModeAndAReplacedPanelsRunStillNamesTheRefusal) {
    ASSERT_TRUE(bothListed());

    // Both recorders, only the HTTP port edited: the DHCP box shows the modes differ, and each recorder keeps its own.
    select({"YRN0420260011", "YRN0820260012"});
    ASSERT_NE(panel(), nullptr);
    const Ui_UpdateParamsWidget& form = panel()->form();
    EXPECT_EQ(Qt::PartiallyChecked, form.dhcpCheckBox->checkState());
    form.ipLineEdit->setText("192.0.2.51");
    form.maskLineEdit->setText("255.255.255.0");
    form.gatewayLineEdit->setText("192.0.2.1");
    form.httpPortLineEdit->setText("8090");
    form.userLineEdit->setText("admin");
    form.passLineEdit->setText(SECRET);
    {
        GuiTest::ModalBoxCatcher boxes;
        form.updateButton->click();
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
        EXPECT_EQ("Successfully updated!", boxes.text);
    }
    const Json::Value dhcp = recorder("YRN0420260011"), fixed = recorder("YRN0820260012");
    EXPECT_TRUE(dhcp["dhcp"].asBool());
    EXPECT_EQ("192.0.2.41", dhcp["ipv4"].asString());
    EXPECT_FALSE(fixed["dhcp"].asBool());
    EXPECT_EQ(0u, fixed["ipv4"].asString().rfind("192.0.2.5", 0)) << fixed["ipv4"].asString();
    EXPECT_EQ(8090, dhcp["httpPort"].asInt());
    EXPECT_EQ(8090, fixed["httpPort"].asInt());
    EXPECT_EQ(8000, dhcp["sdkPort"].asInt());
    EXPECT_EQ(8001, fixed["sdkPort"].asInt());

    // A wrong password while the panel goes: another row checked, then a Refresh, before the recorder answers.
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "Refresh" : "another row checked");
        ASSERT_TRUE(bothListed());
        select({"YRN0820260012"});
        QPointer<UpdateParamsWidget> waiting = panel();
        ASSERT_FALSE(waiting.isNull());
        waiting->form().userLineEdit->setText("admin");
        waiting->form().passLineEdit->setText("Wrong1Pass9");
        GuiTest::ModalBoxCatcher boxes;
        waiting->form().updateButton->click();
        // The answer reaches the window only through this thread's event loop, which has not run yet.
        if (refresh)
            window_->form().actionRefresh->trigger();
        else
            select({"YRN0420260011", "YRN0820260012"});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waiting.isNull());
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
        EXPECT_EQ(QMessageBox::Critical, boxes.icon);
        // The panel shows another selection or none: the refusal names its recorder.
        EXPECT_EQ(QString::fromStdString("YRN0820260012 (" + fixed["ipv4"].asString() +
                                         "): Failed update settings! Error - Authorization Failed"),
                  boxes.text);
    }
    EXPECT_NE(std::string::npos, world_->journal().find("SADP_ModifyDeviceNetParam"));
}

} // namespace
