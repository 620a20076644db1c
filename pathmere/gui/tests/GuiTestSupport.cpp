#include "GuiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <boost/make_shared.hpp>

// Only the toolkit's own exit-time allocations: fonts, the X connection and
// Qt's global caches, which live until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "";
}

namespace GuiTest {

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
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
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
            ++seen;
            QTimer::singleShot(0, box, [box] { box->done(0); });
        }
    return false;
}

} // namespace GuiTest
