// The three exports and the one hub of the process.
#include <memory>

#include "DeviceHubImpl.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace MMD {

std::unique_ptr<DeviceHub>& deviceHubInstance() {
    static std::unique_ptr<DeviceHub> instance;
    return instance;
}

} // namespace MMD
} // namespace QRN8

using QRN8::MMD::deviceHubInstance;

bool InitializeDeviceHub(QRN8::MMD::IDeviceHubSettings* settings) {
    if (deviceHubInstance())
        return false;
    auto hub = std::make_unique<QRN8::MMD::DeviceHub>(settings);
    if (!hub->initialize())
        return false;
    deviceHubInstance() = std::move(hub);
    return true;
}

QRN8::MMD::IDeviceHub4* GetDeviceHub() {
    return deviceHubInstance() ? deviceHubInstance()->primary() : nullptr;
}

void FinalizeDeviceHub() {
    std::unique_ptr<QRN8::MMD::DeviceHub>& holder = deviceHubInstance();
    if (!holder)
        return;
    // The worker cannot join itself; ending the process is no answer either.
    if (holder->onWorkerThread()) {
        QRN8_LOG_AS(holder->logger(), QRN8::LOG_LEVEL_ERROR, "QRN8::MMD::FinalizeDeviceHub")
            << "FinalizeDeviceHub called on the hub's own worker thread; the hub stays.";
        return;
    }
    std::unique_ptr<QRN8::MMD::DeviceHub> hub = std::move(holder);
    hub.reset();
}
