// The plug-in's module-wide state: the host's settings object, the logger
// every line of the driver goes through, the supported-brand table and the
// module's factories of searches, autodetects and devices.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "ModuleDriver.h"
#include "PluginEntry.h"
#include "dynacolor/SearchConstants.h"

namespace Dynacolor {

class ModuleSettings : public QRN8::Utility::ModuleSettingsBase<ModuleSettings> {
public:
    // The search's probe and signatures: the description's, set once the plug-in is initialised.
    const SearchValues& searchValues() const { return search_; }
    void setSearchValues(SearchValues values) { search_ = std::move(values); }

    static QRN8::GDRV::IAutodetect* createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                     const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDeviceSearch* createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                         const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                             const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                             const char* firmware, const QRN8::GDRV::DriverInfo& driver,
                                             QRN8::ILogger* logger);

private:
    friend class QRN8::Utility::ModuleSettingsBase<ModuleSettings>;
    ModuleSettings() = default;
    SearchValues search_;
};

using Module = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>;

// The description's file; once the module exists, the search values are read from it.
struct Startup : QRN8::Utility::PluginStartup {
    static const char* const REPOSITORY_FILE;
    static bool started(QRN8::GDRV::IModuleSettings* host, const char* folder);
};

using Entry = QRN8::Utility::PluginEntry<Module, ModuleSettings, Startup>;

// (brand, CGI root) in search order.
const std::vector<std::pair<std::string, std::string>>& makeSupportedBrands();
// The CGI root of the brand: exact, case-sensitive; "/cgi-bin" for a brand not in the table.
std::string cgiRootOfBrand(const char* brand);

} // namespace Dynacolor
