#include "ApplicationManagementBase.h"

#include "ErrorCodes.h"

namespace QRN8 {
namespace Utility {

namespace {

template <class Handler> void unsupported(GDRV::IApplicationManagement* source, Handler* handler) {
    if (handler)
        handler->Failed(source, ERR_UNSUPPORTED);
}

void unsupported(GDRV::IApplicationManagement* source, IAsyncActionHandler* handler) {
    if (handler)
        handler->Finished(source, ERR_UNSUPPORTED);
}

} // namespace

ApplicationManagementBase::~ApplicationManagementBase() = default;

void ApplicationManagementBase::GetApplicationsList(GDRV::IGetApplicationsListHandler* handler) {
    unsupported(this, handler);
}
void ApplicationManagementBase::UploadApplication(const char*, IAsyncActionHandler* handler) {
    unsupported(this, handler);
}
void ApplicationManagementBase::RemoveApplication(const char*, IAsyncActionHandler* handler) {
    unsupported(this, handler);
}
void ApplicationManagementBase::ConfigureApplication(const char*, const char*, IAsyncActionHandler* handler) {
    unsupported(this, handler);
}
void ApplicationManagementBase::StartApplication(const char*, IAsyncActionHandler* handler) {
    unsupported(this, handler);
}
void ApplicationManagementBase::StopApplication(const char*, IAsyncActionHandler* handler) {
    unsupported(this, handler);
}
void ApplicationManagementBase::RestartApplication(const char*, IAsyncActionHandler* handler) {
    unsupported(this, handler);
}

} // namespace Utility
} // namespace QRN8
