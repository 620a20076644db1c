// The operation dialogs over the real access host and DeviceHub, with the test
// driver answering from a scenario the test writes. File choosers are answered
// through the chooser seam, result boxes by the box catcher; nothing sleeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>

#include <json/json.h>

#include "FileChooser.h"
#include "GuiTestSupport.h"
#include "LogSink.h"
#include "access/ModuleSettings.h"
#include "RepositoryWrapper.h"
#include "ResetPasswordDialog.h"
#include "SnapshotDialog.h"
#include "TempFolder.h"
#include "TestDriverCopy.h"
#include "TestProbe.h"
#include "UpgradeFirmwareDialog.h"
#include "UploadApplicationDialog.h"

using GuiTest::waitFor;
using QRN8::Grabber_3_0::AccessPeriods;
using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

const char* const DEVICE_SECRET = "Mk7-device-Secret1";
const char* const NEW_SECRET = "Mk7-new-Secret2";
const char* const SSH_SECRET = "Mk7-ssh-Secret3";
const char* const PASSPHRASE_SECRET = "Mk7-passphrase-Secret4";
const char* const UNKNOWN = "Unknown error!";

IpDeviceSearchResultExSP row(const std::string& model, const std::string& ip, const std::string& serial = "SN1") {
    GuiTest::Device device;
    device.model = model;
    device.ip = ip;
    device.serial = serial;
    IpDeviceSearchResultExSP record = GuiTest::makeRecord(device);
    record->driverName = OrlanTest::TEST_DRIVER;
    return record;
}

IpDeviceSearchResultExSP camera(const std::string& ip) {
    return row("TD-CAM", ip);
}

// Compared, never printed: the values are the test's secrets.
bool sameText(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    return got == expected;
}

Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << "not JSON";
    return value;
}

struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

class DialogsOverHub : public ::testing::Test {
protected:
    DialogsOverHub() : drivers_("dialog-drivers"), data_("dialog-data"), files_("dialog-files") {
        TestProbe::clear();
        OrlanTest::installTestDriver(drivers_);
        QDir().mkpath(dataPath() + "/Logs");
        previousChooser_ = setFileChooser([this](QWidget*, const FileChoice& choice) {
            asked_.push_back(choice);
            return answers_.isEmpty() ? QString() : answers_.takeFirst();
        });
    }
    ~DialogsOverHub() override {
        setFileChooser(previousChooser_);
        stopHost();
    }
    void stopHost() {
        ModuleSettings::instance().loggerHolder().setHostLogger(nullptr);
        wrapper_.reset();
    }

    // The host over the scenario, logging into the program's log file below the data folder.
    void start(const std::string& scenario, bool search = false) {
        OrlanTest::writeScenario(drivers_, scenario);
        AccessPeriods periods;
        periods.stepPause = std::chrono::milliseconds(10);
        wrapper_ = std::make_unique<RepositoryWrapper>(drivers_.path(), periods);
        const QString data = dataPath();
        wrapper_->settings().logger().lineSignal.connect(
            [data](unsigned int level, const char* file, unsigned int line, const char* function, const char* text) {
                writeLogLine(data, level, file, line, function, text);
            });
        ModuleSettings::instance().loggerHolder().setHostLogger(&wrapper_->settings().logger());
        if (search) {
            // Configuration requests go to the driver's running search.
            wrapper_->refresh();
            ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "search.Start"));
        }
    }

    QString dataPath() const { return QString::fromStdString(data_.path()); }
    QString filePath(const QString& name) const { return QString::fromStdString(files_.path()) + "/" + name; }
    QString writeFile(const QString& name, const QByteArray& bytes = "content") const {
        QFile file(filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return filePath(name);
    }
    QByteArray logText() const {
        return QByteArray::fromStdString(
            OrlanTest::readFile(QFile::encodeName(dataPath() + "/Logs/larkspan.log").toStdString()));
    }
    // The next result box, shown already or awaited.
    Box nextBox() {
        EXPECT_TRUE(waitFor([&] { return boxes_.seen > consumed_; })) << "no result box";
        EXPECT_EQ(boxes_.seen, consumed_ + 1) << "more than one box";
        consumed_ = boxes_.seen;
        return {boxes_.title, boxes_.text, boxes_.icon};
    }
    // No box since the last one taken.
    bool noNewBox() const { return boxes_.seen == consumed_; }
    static std::vector<std::string> probed(const char* what) {
        return TestProbe::details(OrlanTest::TEST_DRIVER, what);
    }

    OrlanTest::TempFolder drivers_;
    OrlanTest::TempFolder data_;
    OrlanTest::TempFolder files_;
    std::unique_ptr<RepositoryWrapper> wrapper_;
    GuiTest::ModalBoxCatcher boxes_;
    int consumed_ = 0;
    QStringList answers_;
    std::vector<FileChoice> asked_;
    FileChooserFunction previousChooser_;
};

#define EXPECT_BOX(box, expectedIcon, expectedTitle, expectedText)                                                     \
    do {                                                                                                               \
        const Box shownBox = (box);                                                                                    \
        EXPECT_EQ(shownBox.icon, expectedIcon);                                                                        \
        EXPECT_EQ(shownBox.title, QString(expectedTitle));                                                             \
        EXPECT_EQ(shownBox.text, QString(expectedText));                                                               \
    } while (false)

// Reset password: the export ---------------------------------------------------------------

TEST_F(DialogsOverHub, KeyRequestExportWritesTheDevicesTextIntoTheChosenFolder) {
    start(R"({"search": {"end": "none"}, "searchEx": {"config": "<KeyRequest>0042</KeyRequest>",
              "byAddress": {"192.0.2.2": {"GetDeviceConfig": 257}, "192.0.2.4": {"GetDeviceConfig": 8},
                            "192.0.2.5": {"GetDeviceConfig": 7}}}})",
          true);
    const QString folder = QString::fromStdString(files_.path());
    const QString gone = folder + "/gone";
    const struct {
        const char* what;
        std::string ip;
        QString answer; // of the directory chooser
        QMessageBox::Icon icon;
        const char* title;
        QString text;
        bool written;
    } cases[] = {
        {"exported", "192.0.2.1", folder, QMessageBox::Information, "Finished.", "The file exported.", true},
        // Each failure names the device's own code.
        {"device refuses", "192.0.2.2", folder, QMessageBox::Critical, "Failed!",
         "Failed to export device key ! Error - Access Denied", false},
        {"driver without key requests", "192.0.2.4", folder, QMessageBox::Critical, "Failed!",
         "Failed to export device key ! Error - Command is unsupported", false},
        {"a code without a text", "192.0.2.5", folder, QMessageBox::Critical, "Failed!",
         QString("Failed to export device key ! Error - ") + UNKNOWN, false},
        {"folder went away", "192.0.2.3", gone, QMessageBox::Critical, "Failed!",
         "Failed to write the key request file!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ResetPasswordDialog dialog(*wrapper_, row("TD-1", c.ip, "SN/../7"));
        dialog.show();
        answers_ = QStringList{c.answer};
        asked_.clear();
        dialog.form().exportButton->click();
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].kind, FileChoice::Directory);
        EXPECT_EQ(asked_[0].caption, "Select directory");
        EXPECT_BOX(nextBox(), c.icon, c.title, c.text);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (c.written) {
            ASSERT_EQ(files.size(), 1);
            EXPECT_TRUE(QRegularExpression("^SN_.._7-\\d{12}\\.xml$").match(files[0]).hasMatch())
                << files[0].toStdString();
            EXPECT_EQ(OrlanTest::readFile(QFile::encodeName(folder + "/" + files[0]).toStdString()),
                      "<KeyRequest>0042</KeyRequest>");
        } else {
            EXPECT_TRUE(files.isEmpty());
        }
        EXPECT_TRUE(dialog.isVisible()); // an export keeps the dialog open
    }
    const std::vector<std::string> requests = probed("searchEx.GetDeviceConfig");
    ASSERT_EQ(requests.size(), 5u);
    for (const std::string& request : requests) {
        EXPECT_EQ(request.rfind("user= ", 0), 0u) << request;
        EXPECT_NE(request.find(" kind=1"), std::string::npos) << request;
    }

    // A cancelled chooser sends nothing and shows nothing.
    ResetPasswordDialog dialog(*wrapper_, row("TD-1", "192.0.2.1"));
    answers_.clear();
    dialog.form().exportButton->click();
    EXPECT_TRUE(noNewBox());
    EXPECT_EQ(probed("searchEx.GetDeviceConfig").size(), 5u);
}

// Reset password: the reset ----------------------------------------------------------------

TEST_F(DialogsOverHub, ResetRefusesBeforeSendingAndSendsKeyAndNewPassword) {
    start(R"({"search": {"end": "none"}, "searchEx": {"byAddress": {"192.0.2.9": {"ResetPassword": 265},
              "192.0.2.10": {"ResetPassword": 8}}}})",
          true);
    const QString key = writeFile("device.key");
    const QString deleted = writeFile("deleted.key");
    const QString rule =
        "Password should contain 8 or more characters with at least two of lowercase, uppercase and numbers!";
    const struct {
        QString key;
        QString password;
        QString confirmation;
        QString text;
    } refusals[] = {
        {"", "abcd1234", "abcd1234", "The key file does not exists!"},
        {QString::fromStdString(files_.path()), "abcd1234", "abcd1234", "The key file does not exists!"},
        {deleted, "abcd1234", "abcd1234", "The key file does not exists!"},
        {"/dev/null", "abcd1234", "abcd1234", "The key file does not exists!"},
        {key, "", "", "The password cannot be empty!"},
        {key, "abcd1234", "", "The password cannot be empty!"},
        {key, "abcd1234", "abcd1235", "Password mismatch!"},
        {key, "abcdefgh", "abcdefgh", rule},
        {key, "aB3defg", "aB3defg", rule},
        {key, QString::fromUtf8("ééééééé1"), QString::fromUtf8("ééééééé1"), rule},
    };
    QFile::remove(deleted);
    ResetPasswordDialog dialog(*wrapper_, row("TD-1", "192.0.2.8"));
    dialog.show();
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text.toStdString() + " / " + r.key.toStdString());
        dialog.form().importLineEdit->setText(r.key);
        dialog.form().passLineEdit->setText(r.password);
        dialog.form().confirmLineEdit->setText(r.confirmation);
        dialog.form().resetButton->click();
        EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!", r.text);
        // The form keeps what was typed.
        EXPECT_EQ(dialog.form().passLineEdit->text(), r.password);
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "searchEx.ResetPassword"), 0u);

    // The key file through its chooser; eight characters of lower case and digits pass.
    answers_ = QStringList{key};
    dialog.form().importButton->click();
    EXPECT_EQ(asked_.back().filter, "All files (*.*)");
    EXPECT_EQ(dialog.form().importLineEdit->text(), key);
    dialog.form().passLineEdit->setText(NEW_SECRET);
    dialog.form().confirmLineEdit->setText(NEW_SECRET);
    dialog.form().resetButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Information, "Finished!", "Successfully reset!");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    const std::vector<std::string> resets = probed("searchEx.ResetPassword");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].rfind("user= ", 0), 0u);
    EXPECT_NE(resets[0].find(" key=" + key.toStdString()), std::string::npos);
    const std::vector<std::string> values = probed("searchEx.ResetPassword.values");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].rfind(std::string("password=") + NEW_SECRET + " ", 0) == 0) << "another new password";

    // A device that refuses, and a driver without a reset: each box names the device's own code.
    const struct {
        const char* ip;
        const char* text;
    } failures[] = {{"192.0.2.9", "Failed to reset device password! Error - Authorization Failed"},
                    {"192.0.2.10", "Failed to reset device password! Error - Command is unsupported"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.ip);
        ResetPasswordDialog refused(*wrapper_, row("TD-1", f.ip));
        refused.show();
        refused.form().importLineEdit->setText(key);
        refused.form().passLineEdit->setText("abcd1234");
        refused.form().confirmLineEdit->setText("abcd1234");
        refused.form().resetButton->click();
        EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!", f.text);
        EXPECT_EQ(refused.result(), QDialog::Accepted);
    }
}

// Firmware -----------------------------------------------------------------------------------

TEST_F(DialogsOverHub, FirmwareGoesToEveryDeviceWithTheTypedLogin) {
    start(R"({"device": {"byAddress": {"192.0.2.22": {"FirmwareUpgrade": 5}}}})");
    const QString image = writeFile("fw.bin");
    const QString deleted = writeFile("old.bin");
    QFile::remove(deleted);
    {
        UpgradeFirmwareDialog dialog(*wrapper_, {camera("192.0.2.20"), camera("192.0.2.21")});
        dialog.show();
        EXPECT_TRUE(dialog.form().spinnerLabel->isHidden());
        for (const QString& path : {QString(), QString::fromStdString(files_.path()), deleted}) {
            dialog.form().pathLineEdit->setText(path);
            dialog.form().upgradeButton->click();
            EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!", "The firmware image does not exists!");
            EXPECT_TRUE(dialog.form().upgradeButton->isEnabled());
        }
        EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Connect"), 0u);

        answers_ = QStringList{image};
        dialog.form().openFileButton->click();
        EXPECT_EQ(asked_.back().caption, "Select firmware image");
        EXPECT_EQ(asked_.back().filter, "Firmware files (*.bin *.pak);;All files (*.*)");
        dialog.form().userLineEdit->setText("admin");
        dialog.form().passLineEdit->setText(DEVICE_SECRET);
        dialog.form().upgradeButton->click();
        // Busy until the one result for the list.
        EXPECT_FALSE(dialog.form().spinnerLabel->isHidden());
        EXPECT_FALSE(dialog.form().upgradeButton->isEnabled());
        EXPECT_BOX(nextBox(), QMessageBox::Information, "Updated!", "Successfully updated!");
        EXPECT_TRUE(dialog.form().spinnerLabel->isHidden());
        EXPECT_TRUE(dialog.form().upgradeButton->isEnabled());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The last device first, as the host serves lists.
    EXPECT_EQ(probed("device.Connect"), (std::vector<std::string>{"192.0.2.21", "192.0.2.20"}));
    EXPECT_EQ(probed("device.FirmwareUpgrade"), (std::vector<std::string>{image.toStdString(), image.toStdString()}));
    const std::string login = std::string("admin:") + DEVICE_SECRET;
    EXPECT_TRUE(sameText(probed("device.Credentials"), {login, login}));

    // A failing device: only failure reaches the dialog. Empty logins go as they are.
    UpgradeFirmwareDialog failing(*wrapper_, {camera("192.0.2.22")});
    failing.form().pathLineEdit->setText(image);
    failing.form().upgradeButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!",
               QString("Failed to upgrade device firmware! Error - ") + UNKNOWN);
    EXPECT_EQ(probed("device.Credentials").back(), ":");
}

// Devices with different logins: the refusal of the device served first does not keep the other from its upgrade,
// and the box names the device that failed with its code's text.
TEST_F(DialogsOverHub, FirmwareOfAMixedSelectionReachesEveryDeviceAndNamesTheOneThatFailed) {
    start(R"({"device": {"byAddress": {"192.0.2.22": {"FirmwareUpgrade": 265}}}})");
    const QString image = writeFile("fw.bin");
    UpgradeFirmwareDialog dialog(*wrapper_, {row("TD-CAM", "192.0.2.20", "SN20"), row("TD-CAM", "192.0.2.22", "SN22")});
    dialog.form().pathLineEdit->setText(image);
    dialog.form().upgradeButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!",
               "SN22 (192.0.2.22): Failed to upgrade device firmware! Error - Authorization Failed\n"
               "1 of 2 devices upgraded.");
    EXPECT_EQ(probed("device.Connect"), (std::vector<std::string>{"192.0.2.22", "192.0.2.20"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // The count follows the language, as the lines' prefix does.
    QTranslator russian;
    ASSERT_TRUE(russian.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm"));
    QCoreApplication::installTranslator(&russian);
    UpgradeFirmwareDialog again(*wrapper_, {row("TD-CAM", "192.0.2.20", "SN20"), row("TD-CAM", "192.0.2.22", "SN22")});
    again.form().pathLineEdit->setText(image);
    again.form().upgradeButton->click();
    const QString text = nextBox().text;
    const QString count = QCoreApplication::translate("UpgradeFirmwareDialog", "%1 of %2 devices upgraded.");
    QCoreApplication::removeTranslator(&russian);
    EXPECT_NE(count, "%1 of %2 devices upgraded.") << "no Russian text";
    EXPECT_TRUE(text.endsWith("\n" + count.arg(1).arg(2))) << text.toStdString();
}

// Application upload -----------------------------------------------------------------------

TEST_F(DialogsOverHub, UploadSendsTheCurrentPagesParametersAsJson) {
    start(R"({"device": {"byAddress": {"192.0.2.39": {"UploadApplication": 265}}}})");
    const QString archive = writeFile("app.tar.gz");
    const QString folder = QString::fromStdString(files_.path());
    const struct {
        const char* what;
        int page;
        bool byFolder;
        QString json; // %1 the path
    } cases[] = {
        {"ssh password", SSH_PASSWORD_PAGE, false, QString(R"({"sshPass": "%2", "path": "%1"})").arg("%1", SSH_SECRET)},
        {"ssh key", SSH_KEY_PAGE, false, R"({"sshKey": "/keys/id_rsa", "sshPassphrase": "", "path": "%1"})"},
        {"no ssh", NO_SSH_PAGE, false, R"({"path": "%1"})"},
        {"folder", NO_SSH_PAGE, true, R"({"path": "%1"})"},
    };
    int device = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestProbe::clear();
        UploadApplicationDialog dialog(*wrapper_, {camera("192.0.2." + std::to_string(device++))});
        dialog.show();
        EXPECT_EQ(dialog.form().toolBox->currentIndex(), NO_SSH_PAGE);
        // Every page is filled; only the current one counts.
        dialog.form().sshPassLineEdit->setText(SSH_SECRET);
        dialog.form().sshKeyPathLineEdit->setText("/keys/id_rsa");
        dialog.form().toolBox->setCurrentIndex(SSH_KEY_PAGE);
        dialog.form().toolBox->setCurrentIndex(c.page);
        dialog.form().userLineEdit->setText("admin");
        dialog.form().passLineEdit->setText(DEVICE_SECRET);
        const QString path = c.byFolder ? folder : archive;
        answers_ = QStringList{path};
        (c.byFolder ? dialog.form().uploadFolderButton : dialog.form().uploadFileButton)->click();
        EXPECT_EQ(asked_.back().kind, c.byFolder ? FileChoice::Directory : FileChoice::OpenFile);
        EXPECT_FALSE((c.byFolder ? dialog.form().folderSpinnerLabel : dialog.form().fileSpinnerLabel)->isHidden());
        EXPECT_FALSE(dialog.form().uploadFileButton->isEnabled());
        EXPECT_FALSE(dialog.form().uploadFolderButton->isEnabled());
        EXPECT_BOX(nextBox(), QMessageBox::Information, "Uploaded!", "Application uploaded successfully!");
        EXPECT_TRUE(dialog.form().fileSpinnerLabel->isHidden() && dialog.form().folderSpinnerLabel->isHidden());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const std::vector<std::string> uploads = probed("device.UploadApplication");
        ASSERT_EQ(uploads.size(), 1u);
        const bool sameJson = parsed(uploads[0]) == parsed(c.json.arg(path).toStdString());
        EXPECT_TRUE(sameJson) << "the upload parameters differ";
        EXPECT_TRUE(sameText(probed("device.Credentials"), {std::string("admin:") + DEVICE_SECRET}));
    }
    EXPECT_EQ(asked_[0].caption, "Select application");
    EXPECT_EQ(asked_[0].filter, "Archive (*.rar *.tar.gz *.tgz *.zip *.7z);;All files (*.*)");
    EXPECT_EQ(asked_[3].caption, "Select folder with application files");

    // Cancelled choices are refused with nothing sent; a cancelled key chooser empties its field.
    TestProbe::clear();
    UploadApplicationDialog dialog(*wrapper_, {camera("192.0.2.39")});
    answers_.clear();
    dialog.form().uploadFileButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!", "Application file does not exists!");
    dialog.form().uploadFolderButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!", "Application folder does not exists!");
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Connect"), 0u);
    dialog.form().sshKeyPathLineEdit->setText("/keys/id_rsa");
    dialog.form().sshKeyPathButton->click();
    EXPECT_EQ(asked_.back().caption, "Select SSH key");
    EXPECT_TRUE(dialog.form().sshKeyPathLineEdit->text().isEmpty());

    // A failing device: its code's text.
    answers_ = QStringList{archive};
    dialog.form().uploadFileButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!",
               "Failed to upload application! Error - Authorization Failed");
}

// Snapshot -----------------------------------------------------------------------------------

class SnapshotOverHub : public DialogsOverHub {
protected:
    // A JPEG written now, handed to the driver through the scenario.
    void startWithPicture(const QImage& picture, const std::string& more = "") {
        const QString path = filePath("camera.jpg");
        ASSERT_TRUE(picture.save(path, "JPG"));
        start(R"({"device": {"snapshotFile": ")" + path.toStdString() + "\"" + more + "}}");
    }
    static QImage picture(int width, int height, QColor colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    static QSize shown(const SnapshotDialog& dialog) {
        return dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).size();
    }
};

TEST_F(SnapshotOverHub, ShowsTheDevicesPictureScaledAndSavesTheShownOne) {
    startWithPicture(picture(640, 480, Qt::red));
    SnapshotDialog dialog(*wrapper_, camera("192.0.2.50"), "viewer", DEVICE_SECRET);
    const QRegularExpression title("^TD-CAM - 192\\.0\\.2\\.50 \\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d$");
    EXPECT_TRUE(title.match(dialog.windowTitle()).hasMatch()) << dialog.windowTitle().toStdString();
    EXPECT_TRUE(dialog.windowFlags() & Qt::Window);
    dialog.resize(400, 346);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return !shown(dialog).isEmpty(); }));
    const QSize small = shown(dialog);
    const QSize label = dialog.form().snapshotLabel->size();
    // The aspect ratio kept, as large as the label allows.
    EXPECT_TRUE(small.width() == label.width() || small.height() == label.height());
    EXPECT_NEAR(double(small.width()) / small.height(), 640.0 / 480.0, 0.02);
    // The device's red picture, give or take the JPEG coding.
    const QColor centre = dialog.form()
                              .snapshotLabel->pixmap(Qt::ReturnByValue)
                              .toImage()
                              .pixelColor(small.width() / 2, small.height() / 2);
    EXPECT_TRUE(centre.red() > 240 && centre.green() < 16 && centre.blue() < 16) << centre.name().toStdString();
    EXPECT_TRUE(sameText(probed("device.Credentials"), {std::string("viewer:") + DEVICE_SECRET}));
    EXPECT_EQ(probed("device.CreateVideoSource")[0].substr(0, 4), "0|0|");

    // Saved at the shown size under a name without dots but the extension's.
    answers_ = QStringList{filePath("small.jpg")};
    dialog.form().saveButton->click();
    const FileChoice& choice = asked_.back();
    EXPECT_EQ(choice.kind, FileChoice::SaveFile);
    EXPECT_EQ(choice.caption, "Save snapshot to file ");
    EXPECT_EQ(choice.filter, "JPEG files (*.jpg)");
    EXPECT_EQ(choice.proposed.count('.'), 1);
    EXPECT_TRUE(choice.proposed.endsWith(".jpg"));
    EXPECT_EQ(QImage(filePath("small.jpg"), "JPG").size(), small);

    // A click takes a new picture; a bigger window saves a bigger one.
    dialog.resize(800, 700);
    ASSERT_TRUE(waitFor([&] { return shown(dialog).width() > small.width(); }));
    dialog.form().snapshotLabel->clicked();
    EXPECT_TRUE(shown(dialog).isEmpty());
    ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "video.MakeSnapshot", 2));
    ASSERT_TRUE(waitFor([&] { return !shown(dialog).isEmpty(); }));
    answers_ = QStringList{filePath("large.jpg")};
    dialog.form().saveButton->click();
    const QSize large = QImage(filePath("large.jpg"), "JPG").size();
    EXPECT_GT(large.width(), small.width());
    EXPECT_EQ(large, shown(dialog));

    // A folder that cannot take the file says so.
    answers_ = QStringList{filePath("missing/x.jpg")};
    dialog.form().saveButton->click();
    EXPECT_BOX(nextBox(), QMessageBox::Critical, "Failed!", "Failed to save the snapshot!");
}

TEST_F(SnapshotOverHub, FailuresShowTheNoImagePictureOrKeepTheLabel) {
    QImage huge = picture(64, 48, Qt::blue);
    const QString hugePath = filePath("huge.jpg");
    {
        // The header announces 20000 x 20000 pixels.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "JPG");
        const int sof = bytes.indexOf("\xFF\xC0");
        ASSERT_GT(sof, 0);
        bytes[sof + 5] = char(20000 >> 8);
        bytes[sof + 6] = char(20000 & 0xff);
        bytes[sof + 7] = char(20000 >> 8);
        bytes[sof + 8] = char(20000 & 0xff);
        QFile file(hugePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    start(R"({"device": {"byAddress": {
        "192.0.2.61": {"snapshot": "failed"},
        "192.0.2.62": {"snapshot": "empty"},
        "192.0.2.63": {"snapshot": "frame"},
        "192.0.2.64": {"snapshotFile": ")" +
          hugePath.toStdString() + R"("}}}})");
    const QImage noImage = QPixmap(":/Larkspan/no_image.png").toImage();
    ASSERT_FALSE(noImage.isNull());
    const struct {
        std::string ip;
        bool noImagePicture; // else the label stays empty
    } cases[] = {{"192.0.2.61", true}, {"192.0.2.62", true}, {"192.0.2.63", false}, {"192.0.2.64", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        TestProbe::clear();
        SnapshotDialog dialog(*wrapper_, camera(c.ip), "viewer", DEVICE_SECRET);
        dialog.resize(320, 286);
        dialog.show();
        // The device goes after the completion has queued its result.
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "device.Destroy"));
        QCoreApplication::sendPostedEvents();
        if (c.noImagePicture) {
            ASSERT_FALSE(dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).isNull());
            const QSize size = dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).size();
            EXPECT_EQ(
                dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32),
                noImage.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32));
        } else {
            EXPECT_TRUE(dialog.form().snapshotLabel->pixmap(Qt::ReturnByValue).isNull());
        }
        // Nothing shown is nothing saved: the chooser is not even asked.
        if (!c.noImagePicture) {
            const std::size_t asked = asked_.size();
            dialog.form().saveButton->click();
            EXPECT_EQ(asked_.size(), asked);
        }
    }
}

// Completions after the dialog ------------------------------------------------------------------

// The driver holds its answer until the dialog is gone; the late completion is dropped.
TEST_F(DialogsOverHub, DialogThreadsCompletionsForDestroyedDialogsAreDropped) {
    start(R"({"search": {"end": "none"}, "searchEx": {"config": "<KeyRequest/>"}})", true);
    const QString file = writeFile("any.bin");
    const QString folder = QString::fromStdString(files_.path());
    const struct {
        const char* gate;
        std::function<QDialog*()> send; // the dialog, its request on its way
    } cases[] = {
        {"searchEx.ResetPassword",
         [&] {
             auto* reset = new ResetPasswordDialog(*wrapper_, row("TD-1", "192.0.2.70"));
             reset->form().importLineEdit->setText(file);
             reset->form().passLineEdit->setText("abcd1234");
             reset->form().confirmLineEdit->setText("abcd1234");
             reset->form().resetButton->click();
             return reset;
         }},
        {"searchEx.GetDeviceConfig",
         [&] {
             auto* reset = new ResetPasswordDialog(*wrapper_, row("TD-1", "192.0.2.70"));
             answers_ = QStringList{folder};
             reset->form().exportButton->click();
             return reset;
         }},
        {"device.FirmwareUpgrade",
         [&] {
             auto* upgrade = new UpgradeFirmwareDialog(*wrapper_, {camera("192.0.2.71")});
             upgrade->form().pathLineEdit->setText(file);
             upgrade->form().upgradeButton->click();
             return upgrade;
         }},
        {"device.UploadApplication",
         [&] {
             auto* upload = new UploadApplicationDialog(*wrapper_, {camera("192.0.2.72")});
             answers_ = QStringList{file};
             upload->form().uploadFileButton->click();
             return upload;
         }},
        {"video.MakeSnapshot",
         [&] { return new SnapshotDialog(*wrapper_, camera("192.0.2.73"), "viewer", DEVICE_SECRET); }},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gate);
        ++n;
        TestProbe::hold(OrlanTest::TEST_DRIVER, c.gate);
        QPointer<QDialog> dialog(c.send());
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "held", n));
        delete dialog.data();
        ASSERT_TRUE(dialog.isNull());
        TestProbe::release(OrlanTest::TEST_DRIVER, c.gate);
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "released", n));
    }
    // Joining the host ends every request; what the completions queued is handled then.
    ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "device.Destroy", 3));
    stopHost();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(noNewBox());
    EXPECT_TRUE(QDir(folder).entryList({"*.xml"}).isEmpty());
}

// Languages and secrets ---------------------------------------------------------------------------

TEST_F(DialogsOverHub, EveryDialogReappliesItsTextsInRussian) {
    // A failed snapshot leaves the title as it was.
    start(R"({"device": {"snapshot": "failed"}})");
    ResetPasswordDialog reset(*wrapper_, row("TD-1", "192.0.2.80"));
    UpgradeFirmwareDialog upgrade(*wrapper_, {camera("192.0.2.81")});
    UploadApplicationDialog upload(*wrapper_, {camera("192.0.2.82")});
    SnapshotDialog snapshot(*wrapper_, camera("192.0.2.83"), "viewer", DEVICE_SECRET);
    const QString snapshotTitle = snapshot.windowTitle();
    const struct {
        const char* context;
        const char* source;
        std::function<QString()> shown;
    } texts[] = {
        {"resetDialog", "Reset Password", [&] { return reset.windowTitle(); }},
        {"resetDialog", "Export", [&] { return reset.form().exportButton->text(); }},
        {"resetDialog", "Confirm password:", [&] { return reset.form().label_4->text(); }},
        {"UpgradeDialog", "Upgrade Firmware", [&] { return upgrade.windowTitle(); }},
        {"UpgradeDialog", "Upgrade", [&] { return upgrade.form().upgradeButton->text(); }},
        {"UploadApplicationDialog", "Uppload application", [&] { return upload.windowTitle(); }},
        {"UploadApplicationDialog", "No SSH auth", [&] { return upload.form().toolBox->itemText(NO_SSH_PAGE); }},
        {"UploadApplicationDialog", "Upload folder", [&] { return upload.form().uploadFolderButton->text(); }},
    };
    QTranslator russian;
    ASSERT_TRUE(russian.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm"));
    QCoreApplication::installTranslator(&russian);
    // The change reaches the windows as posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (const auto& t : texts) {
        SCOPED_TRACE(t.source);
        const QString translated = QCoreApplication::translate(t.context, t.source);
        EXPECT_NE(translated, QString(t.source)) << "no Russian text";
        EXPECT_EQ(t.shown(), translated);
    }
    // The texts built in code follow the language as well.
    upgrade.form().pathLineEdit->clear();
    upgrade.form().upgradeButton->click();
    EXPECT_EQ(nextBox().text,
              QCoreApplication::translate("UpgradeFirmwareDialog", "The firmware image does not exists!"));
    EXPECT_NE(boxes_.text, "The firmware image does not exists!");
    // The password rule's texts, shared with the activation panel (any regular file passes as the key).
    reset.form().importLineEdit->setText(QCoreApplication::applicationFilePath());
    reset.form().passLineEdit->setText("Abcdefg1");
    reset.form().confirmLineEdit->setText("Abcdefg2");
    reset.form().resetButton->click();
    EXPECT_EQ(nextBox().text, QCoreApplication::translate("PasswordRule", "Password mismatch!"));
    EXPECT_NE(boxes_.text, "Password mismatch!");
    EXPECT_EQ(snapshot.windowTitle(), snapshotTitle);
    QCoreApplication::removeTranslator(&russian);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(reset.form().exportButton->text(), "Export");
}

TEST_F(DialogsOverHub, NoSecretReachesTheLogFileOrTheOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    start(R"({"search": {"end": "none"}})", true);
    const QString key = writeFile("device.key");
    {
        ResetPasswordDialog reset(*wrapper_, row("TD-1", "192.0.2.90"));
        reset.form().importLineEdit->setText(key);
        reset.form().passLineEdit->setText(NEW_SECRET);
        reset.form().confirmLineEdit->setText(NEW_SECRET);
        reset.form().resetButton->click();
        nextBox();
    }
    {
        UpgradeFirmwareDialog upgrade(*wrapper_, {camera("192.0.2.91")});
        upgrade.form().pathLineEdit->setText(key);
        upgrade.form().userLineEdit->setText("admin");
        upgrade.form().passLineEdit->setText(DEVICE_SECRET);
        upgrade.form().upgradeButton->click();
        nextBox();
    }
    for (int page : {SSH_PASSWORD_PAGE, SSH_KEY_PAGE}) {
        UploadApplicationDialog upload(*wrapper_, {camera("192.0.2.92")});
        upload.form().toolBox->setCurrentIndex(page);
        upload.form().sshPassLineEdit->setText(SSH_SECRET);
        upload.form().sshKeyPassphraseLineEdit->setText(PASSPHRASE_SECRET);
        upload.form().passLineEdit->setText(DEVICE_SECRET);
        answers_ = QStringList{key};
        upload.form().uploadFileButton->click();
        nextBox();
        EXPECT_FALSE(upload.windowTitle().contains("Secret"));
    }
    {
        SnapshotDialog snapshot(*wrapper_, camera("192.0.2.93"), "viewer", DEVICE_SECRET);
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "device.Destroy", 4));
        EXPECT_FALSE(snapshot.windowTitle().contains("Secret"));
    }
    EXPECT_FALSE(boxes_.text.contains("Secret"));
    stopHost();
    const std::string output = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    const QByteArray log = logText();
    EXPECT_FALSE(log.isEmpty()) << "the host logged nothing";
    for (const char* secret : {DEVICE_SECRET, NEW_SECRET, SSH_SECRET, PASSPHRASE_SECRET}) {
        EXPECT_FALSE(log.contains(secret)) << "a secret in the log file";
        EXPECT_EQ(output.find(secret), std::string::npos) << "a secret in the output";
    }
}

} // namespace
