// End to end: the real access host, main window, panels and dialogs over the
// real DeviceHub and a copy of the Hikvision NVR plug-in with its stand-ins,
// answering from a world of three recorders. Every step is checked in the
// world file and in the table after a Refresh.
#include <atomic>
#include <gtest/gtest.h>
#include <initializer_list>

#include <memory>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QTranslator>

#include <json/json.h>

#include "ActivateDeviceWidget.h"
#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "FileChooser.h"
#include "GuiTestSupport.h"
#include "HikvisionNvrCopy.h"
#include "Larkspan.h"
#include "access/ModuleSettings.h"
#include "MultimediaFrames.h"
#include "NetworkNamespace.h"
#include "RepositoryWrapper.h"
#include "ResetPasswordDialog.h"
#include "SettingsFile.h"
#include "SnapshotDialog.h"
#include "TempFolder.h"
#include "UpdateParamsWidget.h"
#include "UpgradeFirmwareDialog.h"

using GuiTest::waitFor;
using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

using namespace std::chrono_literals;

const char* const OLD_SECRET = "Nvr1Old9x";
const char* const FIRST_SECRET = "Nvr2First9";
const char* const NEW_SECRET = "Nvr3Reset9";

// Two Norvane recorders (the second new) and one Hikvision recorder.
const char* const WORLD = R"({"devices": [
  {"serial": "YRN0820240001", "mac": "44-19-b6-00-00-21", "ipv4": "192.0.2.21", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Nvr1Old9x",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": false, "sdkPort": 8000, "httpPort": 80,
   "flags": [0, 0], "keyRequest": "<KeyRequest>YRN0820240001-7731</KeyRequest>",
   "resetKey": "KEY-YRN0820240001-5512", "upgrade": {"states": [2, 2, 1], "firmwareAfter": "V4.40.000"}},
  {"serial": "YRN1620240002", "mac": "44-19-b6-00-00-22", "ipv4": "192.0.2.22", "model": "YR-NVR16",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": false, "mask": "255.255.254.0",
   "gateway": "192.0.2.1", "dhcp": true, "sdkPort": 8001, "httpPort": 8080},
  {"serial": "DS7608202400003", "mac": "44-19-b6-00-00-23", "ipv4": "192.0.2.23", "model": "DS-7608NI",
   "oem": "Hikvision", "firmware": "V4.22.005", "activated": true, "password": "Other9Pass",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "sdkPort": 8000, "httpPort": 80}
]})";

Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << "not JSON";
    return value;
}

class NvrOverHub : public ::testing::Test {
protected:
    NvrOverHub() : drivers_("nvr-gui-drivers"), files_("nvr-gui-files") {
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
        SettingsFile::instance().setValue("options/language", "en");
        SettingsFile::instance().setValue("options/path", QString::fromStdString(drivers_.path()));
        OrlanTest::installHikvisionNvr(drivers_);
        world_ = std::make_unique<OrlanTest::NvrWorldFile>(drivers_, WORLD);
        previousChooser_ = setFileChooser(
            [this](QWidget*, const FileChoice&) { return answers_.isEmpty() ? QString() : answers_.takeFirst(); });
    }
    ~NvrOverHub() override {
        reset_.reset();
        upgrade_.reset();
        window_.reset();
        ModuleSettings::instance().loggerHolder().setHostLogger(nullptr);
        wrapper_.reset();
        setFileChooser(previousChooser_);
        SettingsFile::instance().setValue("options/path", "");
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
    }

    void start() {
        QRN8::Grabber_3_0::AccessPeriods periods;
        periods.stepPause = std::chrono::milliseconds(1);
        wrapper_ = std::make_unique<RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder(), periods);
        logLines_ = wrapper_->settings().logger().lineSignal.connect(
            [this](unsigned int, const char*, unsigned int, const char*, const char* text) {
                std::lock_guard<std::mutex> guard(logLock_);
                log_ += std::string(text ? text : "") + "\n";
            });
        // As the program does: the access classes log into the hub's logger.
        ModuleSettings::instance().loggerHolder().setHostLogger(&wrapper_->settings().logger());
        window_ = std::make_unique<Larkspan>(&translator_, hostOf(*wrapper_));
        Larkspan::OperationDialogs dialogs;
        dialogs.resetPassword = [this](RepositoryWrapper& host, const IpDeviceSearchResultExSP& device) {
            reset_ = std::make_unique<ResetPasswordDialog>(host, device);
            reset_->show();
        };
        dialogs.upgradeFirmware = [this](RepositoryWrapper& host, const QList<IpDeviceSearchResultExSP>& devices) {
            upgrade_ = std::make_unique<UpgradeFirmwareDialog>(
                host, std::vector<IpDeviceSearchResultExSP>(devices.begin(), devices.end()));
            upgrade_->show();
        };
        window_->setOperationDialogs(dialogs);
    }
    std::string log() {
        std::lock_guard<std::mutex> guard(logLock_);
        return log_;
    }
    Json::Value world(int index) const { return parsed(world_->text())["devices"][index]; }
    void script(int index, const char* call, unsigned int error) {
        Json::Value value = parsed(world_->text());
        if (error)
            value["devices"][index]["failures"][call] = error;
        else
            value["devices"][index].removeMember("failures");
        world_->write(Json::FastWriter().write(value));
    }

    void upgradeStates(int index, std::initializer_list<int> states) {
        Json::Value value = parsed(world_->text());
        Json::Value& list = value["devices"][index]["upgrade"]["states"];
        list = Json::Value(Json::arrayValue);
        for (int state : states)
            list.append(state);
        world_->write(Json::FastWriter().write(value));
    }

    DeviceTableModel& model() { return *window_->tableModel(); }
    // The model row of the recorder; -1 when the table does not show it.
    int rowOf(const char* serial) {
        for (int row = 0; row < model().rowCount(); ++row)
            if (model().data(model().index(row, DeviceTableModel::COLUMN_SERIAL_NUMBER)).toString() == serial)
                return row;
        return -1;
    }
    QString shown(const char* serial, int column) {
        const int row = rowOf(serial);
        return row < 0 ? QString() : model().data(model().index(row, column)).toString();
    }
    // Checks the recorder's row alone, through the view the user clicks.
    void select(const char* serial) {
        QAbstractItemModel* view = window_->form().tableView->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            const bool mine = view->data(view->index(row, DeviceTableModel::COLUMN_SERIAL_NUMBER)).toString() == serial;
            view->setData(view->index(row, 0), mine ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        }
    }
    template <class Widget> Widget* side() { return qobject_cast<Widget*>(window_->form().commandWidget); }
    // Refresh, then wait until the table shows what the condition asks.
    // The rows may still come from the old search; the hub routes requests
    // only once the new one runs, so wait for its first report too.
    bool refreshUntil(const std::function<bool()>& condition) {
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        auto restarted = std::make_shared<std::atomic<bool>>(false);
        auto finished = wrapper_->searchFinishedSignal().connect([stopped] { *stopped = true; });
        auto found = wrapper_->deviceFoundSignal().connect([stopped, restarted](const auto&) {
            if (*stopped)
                *restarted = true;
        });
        window_->form().actionRefresh->trigger();
        const bool reached = waitFor([&] { return *restarted && condition(); }, 20s);
        finished.disconnect();
        found.disconnect();
        return reached;
    }

    OrlanTest::TempFolder drivers_;
    OrlanTest::TempFolder files_;
    std::unique_ptr<OrlanTest::NvrWorldFile> world_;
    QTranslator translator_;
    std::unique_ptr<RepositoryWrapper> wrapper_;
    std::unique_ptr<Larkspan> window_;
    std::unique_ptr<ResetPasswordDialog> reset_;
    std::unique_ptr<UpgradeFirmwareDialog> upgrade_;
    std::mutex logLock_;
    std::string log_;
    LogLineSignal::Connection logLines_;
    QStringList answers_;
    FileChooserFunction previousChooser_;
};

TEST_F(NvrOverHub, TheTableShowsTheWorldsRecordersAndTheBrandFilterHidesTheThird) {
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }, 20s));
    const struct {
        const char* serial;
        QStringList columns;
    } rows[] = {
        {"YRN0820240001",
         {"Norvane", "YR-NVR08", "V4.30.000", "Active", "OFF", "192.0.2.21", "255.255.255.0", "192.0.2.1", "80", "8000",
          "YRN0820240001", "44-19-b6-00-00-21"}},
        {"YRN1620240002",
         {"Norvane", "YR-NVR16", "V4.30.000", "Inactive", "On", "192.0.2.22", "255.255.254.0", "192.0.2.1", "8080",
          "8001", "YRN1620240002", "44-19-b6-00-00-22"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.serial);
        QStringList columns;
        for (int column = DeviceTableModel::COLUMN_BRAND; column < DeviceTableModel::COLUMN_COUNT; ++column)
            columns << shown(r.serial, column);
        EXPECT_EQ(columns, r.columns);
    }
    EXPECT_EQ(rowOf("DS7608202400003"), -1);

    SettingsFile::instance().setValue("options/brandFilter", "");
    ASSERT_TRUE(refreshUntil([&] { return model().rowCount() == 3; }));
    EXPECT_EQ(shown("DS7608202400003", DeviceTableModel::COLUMN_BRAND), "Hikvision");
    EXPECT_EQ(shown("DS7608202400003", DeviceTableModel::COLUMN_FIRMWARE), "V4.22.005");
}

// The recorder's report after its activation reaches the row: no Refresh needed.
TEST_F(NvrOverHub, AnActivatedRecordersRowReadsActiveWithTheNextReport) {
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }, 20s));
    select("YRN1620240002");
    auto* activation = side<ActivateDeviceWidget>();
    ASSERT_NE(activation, nullptr);
    activation->form().passLineEdit->setText(FIRST_SECRET);
    activation->form().confirmPassLineEdit->setText(FIRST_SECRET);
    GuiTest::ModalBoxCatcher boxes;
    activation->form().activateButton->click();
    ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
    EXPECT_TRUE(world(1)["activated"].asBool());
    EXPECT_TRUE(waitFor([&] { return shown("YRN1620240002", DeviceTableModel::COLUMN_STATUS) == "Active"; }, 10s));
}

TEST_F(NvrOverHub, ActivatesReaddressesResetsAndUpgradesThroughTheWindow) {
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }, 20s));

    // Activation of the new recorder.
    select("YRN1620240002");
    auto* activation = side<ActivateDeviceWidget>();
    ASSERT_NE(activation, nullptr);
    activation->form().passLineEdit->setText(FIRST_SECRET);
    activation->form().confirmPassLineEdit->setText(FIRST_SECRET);
    {
        GuiTest::ModalBoxCatcher boxes;
        activation->form().activateButton->click();
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
        EXPECT_EQ(boxes.text, "Successfully activated!");
    }
    EXPECT_TRUE(world(1)["activated"].asBool());
    ASSERT_TRUE(refreshUntil([&] { return shown("YRN1620240002", DeviceTableModel::COLUMN_STATUS) == "Active"; }));

    // New network parameters for the other one; a scripted refusal changes nothing.
    ASSERT_TRUE(waitFor([&] { return rowOf("YRN0820240001") >= 0; }, 20s));
    auto readdress = [&](const char* password) {
        select("YRN0820240001");
        auto* panel = side<UpdateParamsWidget>();
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return GuiTest::ModalBoxCatcher().text;
        panel->form().dhcpCheckBox->setChecked(false);
        panel->form().ipLineEdit->setText("198.51.100.21");
        panel->form().maskLineEdit->setText("255.255.255.0");
        panel->form().gatewayLineEdit->setText("198.51.100.1");
        panel->form().sdkPortLineEdit->setText("8000");
        panel->form().httpPortLineEdit->setText("8081");
        panel->form().userLineEdit->setText("admin");
        panel->form().passLineEdit->setText(password);
        GuiTest::ModalBoxCatcher boxes;
        panel->form().updateButton->click();
        EXPECT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
        return boxes.text;
    };
    script(0, "SADP_ModifyDeviceNetParam", 2024);
    EXPECT_EQ(readdress(OLD_SECRET), "Failed update settings! Error - Authorization Failed");
    EXPECT_EQ(world(0)["ipv4"].asString(), "192.0.2.21");
    script(0, "", 0);
    EXPECT_EQ(readdress(OLD_SECRET), "Successfully updated!");
    EXPECT_EQ(world(0)["ipv4"].asString(), "198.51.100.21");
    EXPECT_EQ(world(0)["httpPort"].asInt(), 8081);
    ASSERT_TRUE(refreshUntil([&] { return shown("YRN0820240001", DeviceTableModel::COLUMN_IP) == "198.51.100.21"; }));
    EXPECT_EQ(shown("YRN0820240001", DeviceTableModel::COLUMN_GATEWAY), "198.51.100.1");

    // The key request goes into the chosen folder; the key file and a new password reset it.
    select("YRN0820240001");
    window_->form().actionResetPassword->trigger();
    ASSERT_NE(reset_, nullptr);
    const QString folder = QString::fromStdString(files_.path());
    answers_ = QStringList{folder};
    {
        GuiTest::ModalBoxCatcher boxes;
        reset_->form().exportButton->click();
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
        EXPECT_EQ(boxes.text, "The file exported.");
    }
    const QStringList exported = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(OrlanTest::readFile(QFile::encodeName(folder + "/" + exported[0]).toStdString()),
              "<KeyRequest>YRN0820240001-7731</KeyRequest>");
    const std::string key = files_.write("device.key", "KEY-YRN0820240001-5512");
    reset_->form().importLineEdit->setText(QString::fromStdString(key));
    reset_->form().passLineEdit->setText(NEW_SECRET);
    reset_->form().confirmLineEdit->setText(NEW_SECRET);
    {
        GuiTest::ModalBoxCatcher boxes;
        reset_->form().resetButton->click();
        ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }, 20s));
        EXPECT_EQ(boxes.text, "Successfully reset!");
    }
    EXPECT_TRUE(world(0)["password"].isObject());

    // The firmware: the old password is refused, the new one upgrades.
    const std::string image = files_.write("firmware.dav", "image");
    auto upgradeWith = [&](const char* password) {
        select("YRN0820240001");
        window_->form().actionUpgradeFirmware->trigger();
        EXPECT_NE(upgrade_, nullptr);
        if (!upgrade_)
            return QString();
        upgrade_->form().pathLineEdit->setText(QString::fromStdString(image));
        upgrade_->form().userLineEdit->setText("admin");
        upgrade_->form().passLineEdit->setText(password);
        GuiTest::ModalBoxCatcher boxes;
        upgrade_->form().upgradeButton->click();
        EXPECT_TRUE(waitFor([&] { return boxes.seen == 1; }, 60s));
        return boxes.title;
    };
    EXPECT_EQ(upgradeWith(OLD_SECRET), "Failed!");
    EXPECT_EQ(world(0)["firmware"].asString(), "V4.30.000");
    // A recorder that reports its failed state answers the failure code.
    upgradeStates(0, {2, 3});
    const std::size_t logged = log().size();
    EXPECT_EQ(upgradeWith(NEW_SECRET), "Failed!");
    EXPECT_NE(log().find("Upgrade firmware failed. Result:1\n", logged), std::string::npos);
    EXPECT_EQ(world(0)["firmware"].asString(), "V4.30.000");
    upgradeStates(0, {2, 2, 1});
    EXPECT_EQ(upgradeWith(NEW_SECRET), "Updated!");
    EXPECT_EQ(world(0)["firmware"].asString(), "V4.40.000");
    ASSERT_TRUE(refreshUntil([&] { return shown("YRN0820240001", DeviceTableModel::COLUMN_FIRMWARE) == "V4.40.000"; }));

    // Compared, never printed: no password in the program's log, the journal or the world it rewrote.
    for (const char* secret : {OLD_SECRET, FIRST_SECRET, NEW_SECRET}) {
        EXPECT_TRUE(log().find(secret) == std::string::npos);
        EXPECT_TRUE(world_->journal().find(secret) == std::string::npos);
        EXPECT_TRUE(world_->text().find(secret) == std::string::npos);
    }
}

// The snapshot of a recorder row: the frame the host gets is the world's JPEG of channel 1, byte for byte, also
// after one scripted 43; the dialog shows it and saves what it shows.
TEST_F(NvrOverHub, SnapshotOfARecorderShowsItsChannelsJpeg) {
    const std::string jpeg = files_.file("channel1.jpg");
    const auto made = OrlanTest::runCommand({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                             "color=c=red:size=640x480", "-frames:v", "1", jpeg});
    ASSERT_EQ(made.status, 0) << "ffmpeg (package ffmpeg): " << made.output;
    QFile file(QString::fromStdString(jpeg));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray picture = file.readAll();
    Json::Value value = parsed(world_->text());
    value["devices"][0]["media"]["1"]["jpeg"] = jpeg;
    value["devices"][0]["failures"]["NET_DVR_CaptureJPEGPicture_NEW/1"].append(43);
    world_->write(Json::FastWriter().write(value));

    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 2; }, 20s));
    const IpDeviceSearchResultExSP device = model().rows()[rowOf("YRN0820240001")].device;
    std::mutex lock;
    bool done = false;
    long code = -1;
    QByteArray bytes;
    wrapper_->makeSnapshot("admin", OLD_SECRET, device, [&](long result, RepositoryWrapper::FramePtr frame) {
        std::lock_guard<std::mutex> guard(lock);
        code = result;
        if (auto* compressed = QRN8::queryContract<QRN8::MFF::ICompressedBuffer>(frame.get()))
            bytes = QByteArray(reinterpret_cast<const char*>(compressed->GetData()), int(compressed->GetSize()));
        done = true;
    });
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return done;
        },
        20s));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(bytes == picture) << bytes.size() << " of " << picture.size();
    }
    const std::string journal = world_->journal();
    std::size_t captures = 0;
    for (std::size_t at = journal.find("NET_DVR_CaptureJPEGPicture_NEW\",\"channel\":1"); at != std::string::npos;
         at = journal.find("NET_DVR_CaptureJPEGPicture_NEW\",\"channel\":1", at + 1))
        ++captures;
    EXPECT_EQ(captures, 2u) << "the 43, then the picture";

    SnapshotDialog dialog(*wrapper_, device, "admin", OLD_SECRET);
    dialog.resize(480, 400);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return !dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).isNull(); }, 20s));
    const QImage shown = dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_TRUE(centre.red() > 230 && centre.green() < 30 && centre.blue() < 30) << centre.name().toStdString();

    answers_ = QStringList{QString::fromStdString(files_.file("saved.jpg"))};
    dialog.form().saveButton->click();
    const QImage saved(QString::fromStdString(files_.file("saved.jpg")), "JPG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), shown.size());
    const QColor savedCentre = saved.pixelColor(saved.width() / 2, saved.height() / 2);
    EXPECT_TRUE(savedCentre.red() > 230 && savedCentre.green() < 30) << savedCentre.name().toStdString();
}

} // namespace
