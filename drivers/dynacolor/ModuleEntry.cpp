// The plug-in's roof: the module over its factories, the start-up and the exports DeviceHub binds by name.
#include "ModuleDriver.h"
#include "dynacolor/AutodetectTool.h"
#include "dynacolor/Device.h"
#include "dynacolor/DeviceSearch.h"
#include "dynacolor/ModuleLog.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/SearchConstants.h"

namespace Dynacolor {
namespace {

struct DeviceFactory {
    static QRN8::GDRV::IDevice* create(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                       const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
        if (!driver)
            return nullptr;
        return Device::create(handler, brand, model, firmware, *driver, moduleLogger());
    }
};

using Factories = QRN8::Utility::DefaultFactories<AutodetectTool, DeviceSearch>;
using Module = QRN8::Utility::ModuleDriver<
    QRN8::Utility::ModuleDriverTraits<ModuleSettings, Factories::autodetect, Factories::search, DeviceFactory>>;

// The description's file; once the module exists, the search values are read from it.
struct Startup : QRN8::Utility::PluginStartup {
    static constexpr const char* REPOSITORY_FILE = "Orlan.Dynacolor.rep";
    static bool started(QRN8::GDRV::IModuleSettings*, const char* folder);
};

using Entry = QRN8::Utility::PluginEntry<Module, ModuleSettings, Startup>;

bool Startup::started(QRN8::GDRV::IModuleSettings*, const char* folder) {
    setModuleSearchValues(readSearchValues(Entry::repositoryPath(folder, REPOSITORY_FILE), moduleLogger()));
    return true;
}

} // namespace
} // namespace Dynacolor

ORLAN_DRIVER_EXPORTS(Dynacolor::Entry)
