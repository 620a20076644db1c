// What the program takes from the device access host: the found-device signal
// the main window subscribes to, the restart of the search, the host settings
// lent to DeviceHub and the drivers, and the host logger's line signal.
#pragma once

#include <functional>

#include <boost/signals2/signal.hpp>

namespace QRN8 {
namespace GDRV {
struct IModuleSettings;
} // namespace GDRV
namespace MMD {
class IpDeviceSearchResult;
} // namespace MMD
} // namespace QRN8

// Raised once per device report, on the thread that reports it; the reference
// is valid during the call only.
using DeviceFoundSignal = boost::signals2::signal<void(const QRN8::MMD::IpDeviceSearchResult&)>;
// The host logger's lines: level, source file, line, function, text.
using LogLineSignal = boost::signals2::signal<void(unsigned int, const char*, unsigned int, const char*, const char*)>;

struct DeviceAccessHost {
    DeviceFoundSignal* deviceFound = nullptr;
    std::function<void()> refresh;
    QRN8::GDRV::IModuleSettings* settings = nullptr;
    // Set when the host logger is the host's own logger, whose lines go to the log file.
    LogLineSignal* logLines = nullptr;
};

// Brings up the repository wrapper with DeviceHub and the drivers; throws
// std::runtime_error "Can't load device repository" when that fails.
DeviceAccessHost startDeviceAccessHost();
