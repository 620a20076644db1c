#include "BaseDeviceControl.h"

#include "ErrorCodes.h"

namespace QRN8 {
namespace Utility {

// Defined together so the copy below is made after its source.
const std::string DEFAULT_MODEL;
const char* INSTALL_REG_KEY = "SOFTWARE\\TelvornSoft\\Addons\\IPCorvale";
const std::string ORLAN3_ADAPTER_REG_VALUE = "Modules10Path";
const std::string ORLAN2_ADAPTER_REG_VALUE = ORLAN3_ADAPTER_REG_VALUE;
const std::string ORLAN3_PATH_REG_VALUE = "InstallPath";

BaseDeviceControl::~BaseDeviceControl() = default;

void BaseDeviceControl::unsupported(IAsyncActionHandler* handler) {
    if (handler)
        handler->Finished(static_cast<GDRV::IDeviceControl*>(this), ERR_UNSUPPORTED);
}

void BaseDeviceControl::unsupported(IEventHandler* handler) {
    if (handler)
        handler->Failed(static_cast<GDRV::IDeviceControl*>(this), ERR_UNSUPPORTED);
}

void BaseDeviceControl::Reboot(IAsyncActionHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::SoftwareDefault(IAsyncActionHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::FactoryDefault(IAsyncActionHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::FirmwareUpgrade(const char*, IAsyncActionHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::GetSystemDateTime(GDRV::IGetSystemDateTimeHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::SetSystemDateTime(const GDRV::ISystemDateAndTimeInfo&, IAsyncActionHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::GetNTPServer(GDRV::IGetNTPServerHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::SetNTPServer(const GDRV::INTPServerInfo&, IAsyncActionHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::GetNetworkParams(GDRV::IGetNetworkParamsHandler* handler) {
    unsupported(handler);
}
void BaseDeviceControl::SetNetworkParams(const GDRV::INetworkParamsInfo&, IAsyncActionHandler* handler) {
    unsupported(handler);
}

} // namespace Utility
} // namespace QRN8
