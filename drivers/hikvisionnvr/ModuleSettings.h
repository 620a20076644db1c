// The plug-in's module-wide state: the host's settings object, bound with the
// host's and the file logger to the module logger (ModuleLog.h), and the
// start-up around the module.
#pragma once

#include "PluginEntry.h"

namespace HikvisionNvr {

class ModuleSettings : public QRN8::Utility::ModuleSettingsBase<ModuleSettings> {
private:
    friend class QRN8::Utility::ModuleSettingsBase<ModuleSettings>;
    ModuleSettings();
};

// The SDK, the plug-in folder and the camera driver's description before the module, the SDK's release before the
// module goes. A second initModule while a module exists is refused before the SDK is touched.
struct Startup : QRN8::Utility::PluginStartup {
    static const char* const REPOSITORY_FILE;
    static bool prepare(QRN8::GDRV::IModuleSettings* host, const char* folder);
    static void stopping();
};

} // namespace HikvisionNvr
