// The plug-in's three exports.
#include "DriverModule.h"
#include "ModuleSettings.h"

ORLAN_DRIVER_EXPORT bool initModule(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    try {
        return HikvisionNvr::ModuleRecord::instance().init(host, folder);
    } catch (...) {
        return false;
    }
}

ORLAN_DRIVER_EXPORT QRN8::GDRV::IModule* getModule() {
    return HikvisionNvr::ModuleRecord::instance().module();
}

ORLAN_DRIVER_EXPORT void finiModule() {
    try {
        HikvisionNvr::ModuleRecord::instance().fini();
    } catch (...) {
    }
}
