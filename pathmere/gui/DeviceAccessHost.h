// What the program takes from the device access host: the found-device signal
// the main window subscribes to, the restart of the search, the host settings
// lent to DeviceHub and the drivers, and the host logger's line signal.
#pragma once

#include <functional>
#include <memory>

#include "AccessHandlers.h"
#include "HostSettings.h"

namespace QRN8 {
namespace GDRV {
struct IModuleSettings;
} // namespace GDRV
} // namespace QRN8

// Raised once per device report, on the thread that reports it; the reference
// is valid during the call only. A disconnection waits for a call in progress.
using DeviceFoundSignal = QRN8::Grabber_3_0::DeviceFoundSignal;
// The host logger's lines: level, source file, line, function, text.
using LogLineSignal = QRN8::Grabber_3_0::TMLogger::LineSignal;

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

struct DeviceAccessHost {
    // The wrapper the side widgets and dialogs send their requests to; null in
    // tests of the window alone, where every request is dropped.
    QRN8::Grabber_3_0::RepositoryWrapper* wrapper = nullptr;
    // Set when the host owns the wrapper (the program's): its release stops
    // the search, releases the devices and finalises DeviceHub.
    std::shared_ptr<QRN8::Grabber_3_0::RepositoryWrapper> owned;
    DeviceFoundSignal* deviceFound = nullptr;
    std::function<void()> refresh;
    QRN8::GDRV::IModuleSettings* settings = nullptr;
    // Set when the host logger is the host's own logger, whose lines go to the log file.
    LogLineSignal* logLines = nullptr;
};

// The program's view of a wrapper.
DeviceAccessHost hostOf(QRN8::Grabber_3_0::RepositoryWrapper& wrapper);

// Brings up the program's own repository wrapper with DeviceHub and the
// drivers; throws std::runtime_error "Can't load device repository" when that fails.
DeviceAccessHost startDeviceAccessHost();
