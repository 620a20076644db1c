// The plug-in's module-wide state: the host's settings object (ModuleHost.h), bound with the host's and the file
// logger to the module logger (ModuleLog.h), and the start-up every plug-in on the ONVIF layer shares.
#pragma once

#include "PluginEntry.h"

namespace OnvifUtil {

class ModuleSettings : public QRN8::Utility::ModuleSettingsBase<ModuleSettings> {
private:
    friend class QRN8::Utility::ModuleSettingsBase<ModuleSettings>;
    ModuleSettings();
};

// The start-up of every plug-in on the ONVIF layer: OpenSSL's locking and gSOAP's TLS once the module exists; the
// locking goes before the module.
struct TlsStartup : QRN8::Utility::PluginStartup {
    static bool started(QRN8::GDRV::IModuleSettings* host, const char* folder);
    static void stopping();
};

} // namespace OnvifUtil
