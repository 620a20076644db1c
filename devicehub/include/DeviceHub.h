// The driver manager's contracts: the hub a host reaches every driver through,
// the host's handlers and settings, and the three exports of libdevicehub.so.
// Plug-ins never include this header. Slot order is part of the contract.
#pragma once

#include "DriverInfo.h"
#include "DriverModule.h"
#include "SearchResults.h"

#define DEVICEHUB_API __attribute__((visibility("default")))

namespace QRN8 {
namespace MMD {

// The host's settings, lent to the hub and to every plug-in; they outlive
// FinalizeDeviceHub. A null or missing driver path selects the folder
// "Orlan.Corvale/v3.0.0.0" beside libdevicehub.so.
struct DEVICEHUB_API IDeviceHubSettings : GDRV::IModuleSettings {
    virtual const char* GetDriverPath() = 0;
};

// The host's search handler; the source is always the hub. DeviceFound gets
// the driver's own result, valid during the call only, and runs on the
// driver's thread under the hub's main lock: it must not wait for a thread
// that calls the hub.
struct DEVICEHUB_API IDeviceSearchHandler : IEventHandler {
    virtual void DeviceFound(IContract* source, GDRV::IDeviceSearchResult* result) = 0;
    virtual void SearchFinished(IContract* source) = 0;
};

// The host's autodetect handler; every report comes from the hub's worker
// thread, except the AutodetectFinished of a request without any job, which
// comes before StartAutodetect returns. The result is a copy valid during the
// call only.
struct DEVICEHUB_API IAutodetectHandler : IEventHandler {
    virtual void Autodetected(IContract* source, GDRV::IDeviceSearchResult* result) = 0;
    virtual void AutodetectFinished(IContract* source) = 0;
};

// Receives one call per (driver, model, firmware) from EnumerateDeviceInfo.
struct DEVICEHUB_API IDeviceInfoWriter {
    virtual void Write(const char* repositoryPath, const char* driverName, GDRV::Version driverVersion,
                       const char* brand, const char* model, const char* firmware) = 0;
    virtual ~IDeviceInfoWriter() = default;
};

struct DEVICEHUB_API IDeviceHub : IContract {
    // Every model and firmware of every driver, or of each driver's highest version only.
    virtual void EnumerateDeviceInfo(IDeviceInfoWriter* writer, bool latestOnly) = 0;
    // A device of the driver (name, version) for a model it lists; an empty
    // firmware matches any. The caller releases it with its Destroy.
    virtual GDRV::IDevice* CreateDevice(GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                        const char* firmware, const char* driverName, GDRV::Version driverVersion) = 0;
    virtual void StartAutodetect(IAutodetectHandler* handler, const char* address, const char* brandName) = 0;
    virtual void StartAutodetect(IAutodetectHandler* handler, const char* address) = 0;
    virtual void StopAutodetect(const char* address) = 0;
    virtual void StartSearch(IDeviceSearchHandler* handler, bool continuous) = 0;
    virtual void StopSearch() = 0;
};

// Requests on a found device that need no connection, routed to the running
// search of the driver that found it. They answer 1 when that driver's search
// does not run, 8 when it lacks the operations, 10 for a null device; the
// driver's call runs under the hub's main lock.
struct DEVICEHUB_API IDeviceHub2 : IDeviceHub {
    virtual void UpdateDeviceParams(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                                    IAsyncActionHandler* handler) = 0;
    virtual void ActivateDevice(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                                IAsyncActionHandler* handler) = 0;
    virtual void ResetPassword(const char* user, const char* newPassword, const char* keyFilePath,
                               GDRV::IIpDeviceSearchResult* device, IAsyncActionHandler* handler) = 0;
    virtual void GetDeviceConfig(const char* user, const char* password, int kind, GDRV::IIpDeviceSearchResult* device,
                                 GDRV::IGetDeviceConfigHandler* handler) = 0;
};

struct DEVICEHUB_API IDeviceHub3 : IDeviceHub2 {
    virtual void StopAutodetectByHandle(IAutodetectHandler* handler) = 0;
};

struct DEVICEHUB_API IDeviceHub4 : IDeviceHub3 {
    using IDeviceHub::StartAutodetect;
    virtual void StartAutodetect(IAutodetectHandler* handler, const char* address, const char* brandName,
                                 const char* model) = 0;
};

} // namespace MMD
} // namespace QRN8

// The exports, resolved by name. InitializeDeviceHub is false when a hub
// exists or the hub cannot start; FinalizeDeviceHub waits for running
// autodetects (at most 10 seconds) and must not run on a thread the hub calls.
extern "C" {
DEVICEHUB_API bool InitializeDeviceHub(QRN8::MMD::IDeviceHubSettings* settings);
DEVICEHUB_API QRN8::MMD::IDeviceHub4* GetDeviceHub();
DEVICEHUB_API void FinalizeDeviceHub();
}

namespace QRN8 {
namespace MMD {
typedef bool (*InitializeDeviceHubFunction)(IDeviceHubSettings* settings);
typedef IDeviceHub4* (*GetDeviceHubFunction)();
typedef void (*FinalizeDeviceHubFunction)();
} // namespace MMD
} // namespace QRN8
