/*
 * Gives the interface tests a private home folder, device records, a wait that keeps the event
 * loop running, and two helpers that answer dialogs. TestHome has to be built before the
 * QApplication, which reads the platform from the environment. The dialog helpers filter the
 * events of the whole application: they see a box being shown, note it at once and answer it from
 * a zero timer. That lets code that opens a modal dialog return without a user.
 */
#include "GuiTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <boost/make_shared.hpp>

#include <cstdlib>

#include "SettingsFile.h"

// Only the toolkit's own exit-time allocations: fonts, the X connection and
// the screen of Qt's off-screen platform, which live until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

namespace GuiTest {

TestHome::TestHome(const std::string& name) : folder_(name) {
    setenv("HOME", folder_.path().c_str(), 1);
    // This variable takes precedence over the home folder for data files, so a value from the
    // caller would lead out of the test's folder.
    unsetenv("XDG_DATA_HOME");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TestHome::~TestHome() {
    SettingsFile::instance().sync();
}

IpDeviceSearchResultExSP makeRecord(const Device& device) {
    auto record = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>();
    record->brand = device.brand;
    record->model = device.model;
    record->ipAddress = device.ip;
    record->serialNumber = device.serial;
    record->macAddress = device.mac;
    record->activated = device.activated;
    record->port = device.port;
    return record;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(static_cast<int>(limit.count()));
    // The condition is tested before the deadline: one that already holds returns without handling
    // events, and one met in the deadline's own pass still counts.
    while (!condition()) {
        if (!deadline.isActive())
            return false;
        // Sleeps until an event arrives: a queued report, a posted change or the deadline.
        QCoreApplication::sendPostedEvents();
        // Blocks until something is posted. A flag set by another thread without an event is
        // noticed only at the next event or at the deadline.
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

ModalBoxCatcher::ModalBoxCatcher() {
    qApp->installEventFilter(this);
}

ModalBoxCatcher::~ModalBoxCatcher() {
    qApp->removeEventFilter(this);
}

bool ModalBoxCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            ++seen;
            // Closed from the event loop, not while it is still being shown. With the box as
            // context, the timer is dropped if the box goes first.
            QTimer::singleShot(0, box, [box] { box->done(0); });
        }
    return false;
}

DialogAnswerer::DialogAnswerer(std::function<void(QDialog&)> answer) : answer_(std::move(answer)) {
    qApp->installEventFilter(this);
}

DialogAnswerer::~DialogAnswerer() {
    qApp->removeEventFilter(this);
}

bool DialogAnswerer::eventFilter(QObject* watched, QEvent* event) {
    // A message box is a QDialog too; it is left to ModalBoxCatcher.
    if (event->type() == QEvent::Show && !qobject_cast<QMessageBox*>(watched))
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            seen << dialog->objectName();
            QPointer<QDialog> shown(dialog);
            // The dialog is the context but the answer is a member, so the answerer must outlive
            // the dialogs it has seen.
            QTimer::singleShot(0, dialog, [this, shown] {
                if (shown)
                    answer_(*shown);
            });
        }
    return false;
}

} // namespace GuiTest

namespace GuiTest {

QString deviceCount(const QWidget& window) {
    const auto* label = window.findChild<QLabel*>("deviceCountLabel");
    return label ? label->text() : QString("(no device count)");
}

} // namespace GuiTest
