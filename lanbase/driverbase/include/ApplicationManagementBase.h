// Default application management: every operation a driver does not override
// answers "Command is unsupported" (8) through its handler before it returns.
#pragma once

#include "DeviceContracts.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API ApplicationManagementBase : public GDRV::IApplicationManagement {
public:
    ~ApplicationManagementBase() override;

    void GetApplicationsList(GDRV::IGetApplicationsListHandler* handler) override;
    void UploadApplication(const char* uploadJson, IAsyncActionHandler* handler) override;
    void RemoveApplication(const char* application, IAsyncActionHandler* handler) override;
    void ConfigureApplication(const char* application, const char* configuration,
                              IAsyncActionHandler* handler) override;
    void StartApplication(const char* application, IAsyncActionHandler* handler) override;
    void StopApplication(const char* application, IAsyncActionHandler* handler) override;
    void RestartApplication(const char* application, IAsyncActionHandler* handler) override;
};

} // namespace Utility
} // namespace QRN8
