#include "dynacolor/ModuleSettings.h"

#include <exception>

#include <boost/make_shared.hpp>

#include "LoggerHelper.h"
#include "RepositoryHolder.h"
#include "dynacolor/AutodetectTool.h"
#include "dynacolor/Device.h"
#include "dynacolor/DeviceSearch.h"
#include "dynacolor/DeviceTraits.h"

namespace Dynacolor {

namespace {
const char* const DEFAULT_DEVICE_TYPE = "hd-wdr";
} // namespace

const char* const Startup::REPOSITORY_FILE = "Orlan.Dynacolor.rep";

bool Startup::started(QRN8::GDRV::IModuleSettings*, const char* folder) {
    ModuleSettings& settings = ModuleSettings::instance();
    settings.setSearchValues(readSearchValues(Entry::repositoryPath(folder, REPOSITORY_FILE), settings.logger()));
    return true;
}

const std::vector<std::pair<std::string, std::string>>& makeSupportedBrands() {
    static const std::vector<std::pair<std::string, std::string>> brands = {
        {"Dynacolor", "/cgi-bin"}, {"InMotion", "/cgi-bin"},     {"eVidence", "/cgi-bin"}, {"Norvane", "/cgi-bin"},
        {"Sentry360", "/cgi-bin"}, {"Novus", "/cgi-bin"},        {"CERTIS", "/cgi-bin"},   {"EverFocus", "/cgi-bin"},
        {"Beward", "/cgi-bin"},    {"Optelecom", "/siqura-cgi"}, {"Flir", "/cgi-bin"},
    };
    return brands;
}

std::string cgiRootOfBrand(const char* brand) {
    if (brand)
        for (const auto& entry : makeSupportedBrands())
            if (entry.first == brand)
                return entry.second;
    return "/cgi-bin";
}

QRN8::GDRV::IAutodetect* ModuleSettings::createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                          const QRN8::Utility::DriverInfoPtr& driver) {
    return driver ? new AutodetectTool(handler, driver) : nullptr;
}

QRN8::GDRV::IDeviceSearch* ModuleSettings::createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                              const QRN8::Utility::DriverInfoPtr& driver) {
    return new DeviceSearch(handler, driver);
}

QRN8::GDRV::IDevice* ModuleSettings::createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand,
                                                  const char* model, const char* firmware,
                                                  const QRN8::Utility::DriverInfoPtr& driver) {
    if (!driver)
        return nullptr;
    return createDevice(handler, brand, model, firmware, *driver, instance().logger());
}

QRN8::GDRV::IDevice* ModuleSettings::createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand,
                                                  const char* model, const char* firmware,
                                                  const QRN8::GDRV::DriverInfo& driver, QRN8::ILogger* logger) {
    const QRN8::GDRV::DeviceInfo* type = QRN8::Utility::findDeviceType(driver, model, firmware, false);
    if (!type)
        type = QRN8::Utility::findDeviceType(driver, model, nullptr, false);
    if (!type)
        return nullptr;
    std::string deviceType = DEFAULT_DEVICE_TYPE;
    auto property = type->properties.find("deviceType");
    if (property != type->properties.end()) {
        const auto* text = boost::any_cast<QRN8::GDRV::PropertyString>(&property->second);
        if (!text) {
            QRN8_LOG_ERROR(logger) << " Dynacolor: the deviceType property is not a string property";
            return nullptr;
        }
        deviceType = text->value;
    }
    auto traits = boost::make_shared<DeviceTraits>(cgiRootOfBrand(brand), deviceType);
    try {
        return new Device(handler, type, model, firmware, &driver, traits, logger);
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger) << " Dynacolor: can't create the device: " << error.what();
        return nullptr;
    }
}

} // namespace Dynacolor
