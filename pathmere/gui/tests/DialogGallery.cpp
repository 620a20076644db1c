// Shows one operation dialog over the test driver on the display it is given,
// waits until it is painted, and photographs the screen with ImageMagick's
// import; "activate" shows the activation panel with the box that refuses a
// mismatched password, "window" the main window at its default size with one
// device listed, "menu" the same with the pop-up menu open and an entry
// hovered; "onvif-snapshot" shows the snapshot dialog over the ONVIF plug-in of the build's driver folder and the
// fake ONVIF device on loopback (run it in a private network namespace), and fails unless the dialog shows its
// no-image picture. Usage:
// pathmere_dialog_gallery <reset|upgrade|upload|snapshot|onvif-snapshot|activate|window|menu> <en|ru> <picture.png>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QTest>

#include "ActivateDeviceWidget.h"
#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "FakeDevice.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "NetworkNamespace.h"
#include "RepositoryWrapper.h"
#include "ResetPasswordDialog.h"
#include "SnapshotDialog.h"
#include "TempFolder.h"
#include "TestDriverCopy.h"
#include "UpgradeFirmwareDialog.h"
#include "UploadApplicationDialog.h"

using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

IpDeviceSearchResultExSP camera() {
    GuiTest::Device device;
    device.model = "TD-CAM";
    device.ip = "192.0.2.5";
    IpDeviceSearchResultExSP record = GuiTest::makeRecord(device);
    record->driverName = OrlanTest::TEST_DRIVER;
    return record;
}

// A test picture: colour bands with a frame, 4:3.
void writePicture(const std::string& path) {
    QImage picture(640, 480, QImage::Format_RGB32);
    QPainter painter(&picture);
    const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(i * 160, 0, 160, 480, bands[i]);
    painter.setPen(QPen(Qt::white, 12));
    painter.drawEllipse(QPoint(320, 240), 150, 150);
    painter.end();
    picture.save(QString::fromStdString(path), "JPG");
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::cerr
            << "usage: pathmere_dialog_gallery <reset|upgrade|upload|snapshot|onvif-snapshot|activate|window|menu> "
               "<en|ru> <picture.png>\n";
        return 2;
    }
    const std::string which = argv[1];
    OrlanTest::TempFolder drivers("gallery-drivers");
    writePicture(drivers.file("camera.jpg"));
    // The search lists one camera as an ONVIF search does: no serial number, no MAC.
    OrlanTest::installTestDriver(drivers, OrlanTest::TEST_DRIVER,
                                 R"({"device": {"snapshotFile": ")" + drivers.file("camera.jpg") +
                                     R"("}, "search": {"end": "none", "results": [{"brand": "Norvane", )"
                                     R"("model": "TD-CAM", "firmware": "2.1.0", "ip": "198.51.100.10", )"
                                     R"("activated": false}]}})");
    QTranslator translator;
    if (std::string(argv[2]) == "ru") {
        translator.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm");
        QCoreApplication::installTranslator(&translator);
    }
    // The ONVIF plug-in joins the folder only here: its search would probe the network.
    std::unique_ptr<OnvifFake::FakeDevice> onvifDevice;
    IpDeviceSearchResultExSP onvifCamera;
    if (which == "onvif-snapshot") {
        for (const char* name : {"Orlan.OnvifWrapper.ipd", "Orlan.OnvifWrapper.rep"})
            std::filesystem::copy_file(std::string(ONVIF_PLUGIN_FOLDER) + "/" + name, drivers.file(name));
        onvifDevice = std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(
            R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "services": ["device", "media2"],
                "videoSources": [{"token": "vs0"}], "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
                "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0",
                              "streamUri": "rtsp://127.0.0.1:554/none"}]})"));
        GuiTest::Device device;
        device.brand = "ONVIF";
        device.model = "generic";
        device.ip = "127.0.0.1";
        device.port = onvifDevice->port();
        onvifCamera = GuiTest::makeRecord(device);
        onvifCamera->driverName = "Orlan.OnvifWrapper";
    }
    auto wrapper = std::make_unique<RepositoryWrapper>(drivers.path());
    auto photograph = [&] { return OrlanTest::runCommand({"import", "-window", "root", argv[3]}).status; };

    if (which == "window" || which == "menu") {
        Larkspan window(&translator, hostOf(*wrapper));
        window.move(0, 0);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 30000) ||
            !GuiTest::waitFor([&] { return window.tableModel()->rowCount() == 1; }, std::chrono::seconds(30))) {
            std::cerr << "the window or its device did not show\n";
            return 1;
        }
        if (which == "menu") {
            QWidget* button = window.form().toolBar->widgetForAction(window.form().actionMenu);
            QMenu* menu = window.form().menuOther;
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            if (!QTest::qWaitForWindowExposed(menu, 30000)) {
                std::cerr << "the menu did not show\n";
                return 1;
            }
            // A hovered entry puts its status tip into the status bar.
            menu->setActiveAction(window.form().actionAbout);
        }
        // The columns are fitted once control returns to the event loop.
        QCoreApplication::processEvents();
        window.repaint();
        QCoreApplication::processEvents();
        std::cerr << "device count: " << GuiTest::deviceCount(window).toStdString() << "\n";
        int status = photograph();
        if (!GuiTest::deviceCount(window).startsWith("1 ")) {
            std::cerr << "the status bar lost the device count\n";
            status = 1;
        }
        return status;
    }

    if (which == "activate") {
        ActivateDeviceWidget panel(wrapper.get(), nullptr);
        // At its own size, as the main window lays it out (its width is fixed).
        panel.adjustSize();
        panel.move(20, 20);
        // A new device and an activated one, which the panel says it skips.
        IpDeviceSearchResultExSP fresh = camera();
        fresh->ipAddress = "192.0.2.6";
        fresh->activated = false;
        panel.onSelectionChanged({QVariant::fromValue(fresh), QVariant::fromValue(camera())});
        panel.form().passLineEdit->setText("Abcdefg1");
        panel.form().confirmPassLineEdit->setText("Abcdefg2");
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel, 30000)) {
            std::cerr << "the panel did not show\n";
            return 1;
        }
        // The refusal box is modal: photographed from the event loop it runs.
        int status = 1;
        QTimer::singleShot(0, [&] {
            GuiTest::waitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                             std::chrono::seconds(30));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            box->move(panel.geometry().right() + 20, 60);
            if (QTest::qWaitForWindowExposed(box, 30000)) {
                box->repaint();
                QCoreApplication::processEvents();
                status = photograph();
            } else {
                std::cerr << "the refusal box did not show\n";
            }
            box->done(0);
        });
        panel.form().activateButton->click();
        wrapper.reset();
        return status;
    }

    std::unique_ptr<QDialog> dialog;
    if (which == "reset") {
        dialog = std::make_unique<ResetPasswordDialog>(*wrapper, camera());
    } else if (which == "upgrade") {
        dialog = std::make_unique<UpgradeFirmwareDialog>(*wrapper, std::vector<IpDeviceSearchResultExSP>{camera()});
    } else if (which == "upload") {
        auto upload =
            std::make_unique<UploadApplicationDialog>(*wrapper, std::vector<IpDeviceSearchResultExSP>{camera()});
        upload->form().toolBox->setCurrentIndex(SSH_KEY_PAGE);
        dialog = std::move(upload);
    } else if (which == "snapshot") {
        dialog = std::make_unique<SnapshotDialog>(*wrapper, camera(), "viewer", "viewer");
    } else if (which == "onvif-snapshot") {
        dialog = std::make_unique<SnapshotDialog>(*wrapper, onvifCamera, "admin", "secret");
    } else {
        std::cerr << "unknown dialog " << which << "\n";
        return 2;
    }
    dialog->move(20, 20);
    dialog->show();
    bool ready = QTest::qWaitForWindowExposed(dialog.get(), 30000);
    if (auto* snapshot = dynamic_cast<SnapshotDialog*>(dialog.get()))
        ready = ready &&
                GuiTest::waitFor([&] { return !snapshot->form().snapshotLabel->pixmap(Qt::ReturnByValue).isNull(); },
                                 std::chrono::seconds(30));
    if (!ready) {
        std::cerr << "the dialog did not show\n";
        return 1;
    }
    // The first paint follows the exposure.
    dialog->repaint();
    QCoreApplication::processEvents();
    int status = photograph();
    if (which == "onvif-snapshot") {
        // The device answered "Command is unsupported": the label holds the no-image picture, scaled.
        const QPixmap shown =
            dynamic_cast<SnapshotDialog*>(dialog.get())->form().snapshotLabel->pixmap(Qt::ReturnByValue);
        const QImage expected = QPixmap(":/Larkspan/no_image.png")
                                    .toImage()
                                    .scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
        if (shown.toImage().convertToFormat(QImage::Format_ARGB32) != expected) {
            std::cerr << "the ONVIF snapshot dialog does not show the no-image picture\n";
            status = 1;
        }
        // Connected, not refused: the connect asked for the first stream's URI.
        const auto requests = onvifDevice->requests();
        if (std::none_of(requests.begin(), requests.end(),
                         [](const OnvifFake::RequestRecord& r) { return r.operation == "media2/GetStreamUri"; })) {
            std::cerr << "the snapshot did not connect to the ONVIF device\n";
            status = 1;
        }
    }
    dialog.reset();
    wrapper.reset();
    return status;
}
