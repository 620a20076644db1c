// Default device control: every operation a driver does not override answers
// "Command is unsupported" (8) through its handler before it returns.
#pragma once

#include <string>

#include "DeviceContracts.h"

namespace QRN8 {
namespace Utility {

// A driver device derives from this beside its other bases, answers
// IDeviceControl in its own QueryConstContract and overrides what it supports.
class LANBASE_API BaseDeviceControl : public GDRV::IDeviceControl {
public:
    BaseDeviceControl() = default;
    BaseDeviceControl(const BaseDeviceControl&) = default;
    BaseDeviceControl& operator=(const BaseDeviceControl&) = default;
    ~BaseDeviceControl() override;

private:
    void Reboot(IAsyncActionHandler* handler) override;
    void SoftwareDefault(IAsyncActionHandler* handler) override;
    void FactoryDefault(IAsyncActionHandler* handler) override;
    void FirmwareUpgrade(const char* firmwareFile, IAsyncActionHandler* handler) override;
    void GetSystemDateTime(GDRV::IGetSystemDateTimeHandler* handler) override;
    void SetSystemDateTime(const GDRV::ISystemDateAndTimeInfo& info, IAsyncActionHandler* handler) override;
    void GetNTPServer(GDRV::IGetNTPServerHandler* handler) override;
    void SetNTPServer(const GDRV::INTPServerInfo& info, IAsyncActionHandler* handler) override;
    void GetNetworkParams(GDRV::IGetNetworkParamsHandler* handler) override;
    void SetNetworkParams(const GDRV::INetworkParamsInfo& info, IAsyncActionHandler* handler) override;

    void unsupported(IAsyncActionHandler* handler);
    void unsupported(IEventHandler* handler);
};

// The default device-model name offered to drivers.
LANBASE_API extern const std::string DEFAULT_MODEL;
// Registry location of an installed driver pack, relative to a registry root.
LANBASE_API extern const char* INSTALL_REG_KEY;
LANBASE_API extern const std::string ORLAN3_ADAPTER_REG_VALUE;
// A second name for the same value name.
LANBASE_API extern const std::string ORLAN2_ADAPTER_REG_VALUE;
LANBASE_API extern const std::string ORLAN3_PATH_REG_VALUE;

} // namespace Utility
} // namespace QRN8
