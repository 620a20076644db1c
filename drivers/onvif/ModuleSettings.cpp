#include "onvif/ModuleSettings.h"

#include "onvif/ModuleHost.h"
#include "onvif/ModuleLog.h"
#include "onvif/gSoap/SoapWrapper.h"

namespace OnvifUtil {

ModuleSettings::ModuleSettings() : ModuleSettingsBase(*moduleLogger()) {}

QRN8::GDRV::IModuleSettings* moduleHost() {
    return ModuleSettings::instance().hostSettings();
}

bool TlsStartup::started(QRN8::GDRV::IModuleSettings*, const char*) {
    installSslLocking();
    soap_ssl_init();
    return true;
}

void TlsStartup::stopping() {
    removeSslLocking();
}

} // namespace OnvifUtil
