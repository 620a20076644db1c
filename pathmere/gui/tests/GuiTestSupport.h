// Helpers of the user-interface tests: records, waiting on the event loop, and
// closing the modal boxes the code under test opens.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDialog;

#include "DeviceRecord.h"
#include "TempFolder.h"

namespace GuiTest {

// A home folder of the test program's own, for the settings file and key, with
// Qt drawing off screen. The settings object outlives main and writes what is
// pending when it goes, so it is written out here, while the folder is there.
class TestHome {
public:
    explicit TestHome(const std::string& name);
    ~TestHome();
    const std::string& path() const { return folder_.path(); }

private:
    OrlanTest::TempFolder folder_;
};

struct Device {
    std::string brand = "Norvane";
    std::string model = "NC-200";
    std::string ip = "192.0.2.10";
    std::string serial = "SN1";
    std::string mac = "00:11:22:33:44:55";
    bool activated = true;
    int port = 80;
};

IpDeviceSearchResultExSP makeRecord(const Device& device);

// Handles events as they arrive until the condition holds or the limit passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The device count the main window shows in its status bar.
QString deviceCount(const QWidget& window);

// Closes every message box as soon as it is shown and keeps the last one's texts.
class ModalBoxCatcher : public QObject {
public:
    ModalBoxCatcher();
    ~ModalBoxCatcher() override;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int seen = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Answers every other dialog as soon as it is shown: the answer fills its
// fields and accepts or rejects it (from the event loop, as a user would).
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(std::function<void(QDialog&)> answer);
    ~DialogAnswerer() override;
    // The object names of the dialogs shown, in order.
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QDialog&)> answer_;
};

} // namespace GuiTest
