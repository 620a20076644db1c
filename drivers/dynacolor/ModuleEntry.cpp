// The plug-in's exports: DeviceHub binds them by name.
#include <boost/make_shared.hpp>

#include "ModuleSettings.h"
#include "PluginEntry.h"

namespace {

const char* const REPOSITORY_FILE = "Orlan.Dynacolor.rep";

using Entry = QRN8::Utility::PluginEntry<Dynacolor::Module, Dynacolor::ModuleSettings>;

} // namespace

ORLAN_DRIVER_EXPORT bool initModule(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    try {
        if (!Entry::instance().init(host, folder, REPOSITORY_FILE, boost::make_shared<QRN8::GDRV::DriverInfo>()))
            return false;
        Dynacolor::ModuleSettings& settings = Dynacolor::ModuleSettings::instance();
        settings.setSearchValues(
            Dynacolor::readSearchValues(Entry::repositoryPath(folder, REPOSITORY_FILE), settings.logger()));
        return true;
    } catch (...) {
        return false;
    }
}

ORLAN_DRIVER_EXPORT QRN8::GDRV::IModule* getModule() {
    return Entry::instance().module();
}

ORLAN_DRIVER_EXPORT void finiModule() {
    try {
        Entry::instance().fini();
    } catch (...) {
    }
}
