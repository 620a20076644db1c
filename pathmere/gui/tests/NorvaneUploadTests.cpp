// End to end: Pathmere over DeviceHub and a driver folder holding Orlan.Norvane and Orlan.OnvifWrapper finds the
// brand's camera (the fake ONVIF device behind a WS-Discovery responder announcing hardware "generic") under its
// default brand filter, and uploads an application folder to it over SSH (sshd at the camera's address). The
// program's main thread lives in the lab's host namespace from before the application is built.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBox>
#include <QTranslator>

#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "DiscoveryLab.h"
#include "FakeDevice.h"
#include "FileChooser.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "PeerProcess.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "SshPeer.h"
#include "TempFolder.h"
#include "UploadApplicationDialog.h"

using GuiTest::waitFor;

namespace {

DiscoveryTest::DiscoveryLab* theLab = nullptr;

const char* const CAMERA_PASSWORD = "Cam-Secret1";
const char* const SSH_PASSWORD = "Ssh-Secret2";

class NorvaneUpload : public ::testing::Test {
protected:
    NorvaneUpload() : drivers_("norvane-drivers"), app_("norvane-app") {
        for (const auto& entry : std::filesystem::directory_iterator(NORVANE_DRIVER_FOLDER)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Orlan.Norvane.", 0) == 0 || name.rfind("Orlan.OnvifWrapper.", 0) == 0 ||
                name.rfind("libonvif_soap.so", 0) == 0)
                std::filesystem::copy_file(entry.path(), drivers_.path() + "/" + name);
        }
        std::filesystem::create_directories(drivers_.path() + "/Applications");
        std::filesystem::copy_file(std::string(NORVANE_DRIVER_FOLDER) + "/Applications/loader",
                                   drivers_.path() + "/Applications/loader");
        SettingsFile::instance().setValue("options/path", QString::fromStdString(drivers_.path()));
        SettingsFile::instance().setValue("options/language", "en");
        app_.write("app/LumoraHost", "#!/bin/sh\n", 0755);
        app_.write("app/config.json", "{}", 0644);

        const DiscoveryTest::DeviceNetwork& network = theLab->network(0);
        network.ns->run([&] {
            device_ = std::make_unique<OnvifFake::FakeDevice>(
                OnvifFake::World::fromJsonText(
                    std::string(
                        R"({"identity": {"manufacturer": "Norvane", "model": "generic", "firmwareVersion": "1.0"},
                    "auth": "digest", "users": [{"name": "camera", "password": ")") +
                    CAMERA_PASSWORD + R"("}], "services": ["device", "media2"],
                    "videoSources": [{"token": "vs0"}],
                    "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
                    "videoEncoderConfigurations": [{"token": "vec0"}],
                    "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0",
                                  "videoEncoderConfiguration": "vec0"}]})"),
                network.deviceAddress);
        });
        std::vector<std::string> argv = network.ns->execPrefix();
        for (const std::string& word :
             {std::string("python3"), std::string(NORVANE_WSD_RESPONDER), std::string("--address"),
              network.deviceAddress, std::string("--scopes"),
              std::string("onvif://www.onvif.org/hardware/generic onvif://www.onvif.org/name/Cam"),
              std::string("--xaddrs"), device_->deviceServiceUrl()})
            argv.push_back(word);
        responder_ = std::make_unique<OrlanTest::PeerProcess>(argv, "python3");
        EXPECT_TRUE(responder_->waitForOutput("ready", std::chrono::seconds(20))) << responder_->output();
        ssh_ = std::make_unique<OrlanTest::SshPeer>(*network.ns, network.deviceAddress,
                                                    OrlanTest::HttpUser{"camera", SSH_PASSWORD});
    }
    ~NorvaneUpload() override {
        window_.reset();
        wrapper_.reset();
        SettingsFile::instance().setValue("options/path", "");
    }

    void start() {
        QRN8::Grabber_3_0::AccessPeriods periods;
        periods.stepPause = std::chrono::milliseconds(1);
        wrapper_ = std::make_unique<QRN8::Grabber_3_0::RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder(),
                                                                          periods);
        window_ = std::make_unique<Larkspan>(&translator_, hostOf(*wrapper_));
        window_->show();
    }
    DeviceTableModel& model() { return *window_->tableModel(); }

    // Uploads the folder with the SSH password given; the result box's text.
    QString upload(const IpDeviceSearchResultExSP& row, const QString& sshPassword) {
        const FileChooserFunction previous =
            setFileChooser([this](QWidget*, const FileChoice&) { return QString::fromStdString(app_.file("app")); });
        UploadApplicationDialog dialog(*wrapper_, {row});
        dialog.show();
        dialog.form().toolBox->setCurrentIndex(SSH_PASSWORD_PAGE);
        dialog.form().sshPassLineEdit->setText(sshPassword);
        dialog.form().userLineEdit->setText("camera");
        dialog.form().passLineEdit->setText(CAMERA_PASSWORD);
        const int before = boxes_.seen;
        dialog.form().uploadFolderButton->click();
        EXPECT_TRUE(waitFor([&] { return boxes_.seen > before; }, std::chrono::minutes(2)));
        setFileChooser(previous);
        return boxes_.text;
    }

    OrlanTest::TempFolder drivers_;
    OrlanTest::TempFolder app_;
    std::unique_ptr<OnvifFake::FakeDevice> device_;
    std::unique_ptr<OrlanTest::PeerProcess> responder_;
    std::unique_ptr<OrlanTest::SshPeer> ssh_;
    QTranslator translator_;
    std::unique_ptr<QRN8::Grabber_3_0::RepositoryWrapper> wrapper_;
    std::unique_ptr<Larkspan> window_;
    GuiTest::ModalBoxCatcher boxes_;
};

TEST_F(NorvaneUpload, FindsTheBrandsCameraAndUploadsTheApplication) {
    EXPECT_EQ(SettingsFile::instance().value("options/brandFilter").toString(), "Norvane") << "the default filter";
    start();
    ASSERT_TRUE(waitFor([&] { return model().rowCount() >= 1; }, std::chrono::seconds(40))) << responder_->output();
    // Both drivers report the camera; the filter keeps the brand's row only.
    ASSERT_FALSE(waitFor([&] { return model().rowCount() > 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(model().data(model().index(0, DeviceTableModel::COLUMN_BRAND)).toString(), "Norvane");
    EXPECT_EQ(model().data(model().index(0, DeviceTableModel::COLUMN_IP)).toString(),
              QString::fromStdString(theLab->network(0).deviceAddress));
    const IpDeviceSearchResultExSP row = model().rows().front().device;
    EXPECT_EQ(row->driverName, "Orlan.Norvane");
    const char* shot = std::getenv("NORVANE_SCREENSHOT");
    if (shot && *shot)
        window_->grab().save(QString::fromLocal8Bit(shot));

    EXPECT_EQ(upload(row, SSH_PASSWORD), "Application uploaded successfully!") << ssh_->log();
    OrlanTest::TempFolder& mnt = ssh_->cameraFolder();
    EXPECT_EQ(mnt.read("resource/plugin/LumoraHost"), "#!/bin/sh\n");
    EXPECT_EQ(mnt.read("resource/plugin/config.json"), "{}");
    struct stat info {};
    ASSERT_EQ(::stat(mnt.file("resource/plugin/LumoraHost").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    EXPECT_EQ(upload(row, "wrong"), "Failed to upload application! Error - General Error");
}

} // namespace

int main(int argc, char** argv) {
    GuiTest::TestHome home("norvane-gui-home");
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The lab is made before the program's main thread enters its host namespace; every thread the program starts
    // later is born there.
    DiscoveryTest::DiscoveryLab lab(1);
    theLab = &lab;
    if (::setns(lab.host().fd(), CLONE_NEWNET) != 0) {
        perror("setns");
        return 1;
    }
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    theLab = nullptr;
    return result;
}
