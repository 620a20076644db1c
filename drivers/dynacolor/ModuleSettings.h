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
#include "ModuleLogger.h"
#include "SearchConstants.h"

namespace Dynacolor {

class ModuleSettings {
public:
    using LoggerHolder = QRN8::Utility::ModuleLogger;

    static ModuleSettings& instance();

    QRN8::GDRV::IModuleSettings* hostSettings() const { return host_; }
    LoggerHolder* logger() { return &logger_; }
    void assign(QRN8::GDRV::IModuleSettings* host, QRN8::ILogger* hostLogger, QRN8::ILogger* fileLogger);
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
    ModuleSettings() = default;
    QRN8::GDRV::IModuleSettings* host_ = nullptr;
    LoggerHolder logger_;
    SearchValues search_;
};

using Module = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>;

// (brand, CGI root) in search order.
const std::vector<std::pair<std::string, std::string>>& makeSupportedBrands();
// The CGI root of the brand: exact, case-sensitive; "/cgi-bin" for a brand not in the table.
std::string cgiRootOfBrand(const char* brand);

} // namespace Dynacolor
