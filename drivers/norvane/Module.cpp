#include "norvane/Module.h"

#include <exception>

#include "norvane/Device.h"
#include "norvane/NorvaneAutodetect.h"

namespace Norvane {

const char* const Startup::REPOSITORY_FILE = "Orlan.Norvane.rep";

QRN8::GDRV::IAutodetect* AutodetectFactory::create(QRN8::GDRV::IAutodetectHandler* handler,
                                                   const QRN8::Utility::DriverInfoPtr& driver) {
    if (!driver)
        return nullptr;
    return new Autodetect(handler, driver);
}

QRN8::GDRV::IDevice* DeviceFactory::create(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                           const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
    if (!driver)
        return nullptr;
    const QRN8::GDRV::DeviceInfo* type = OnvifUtil::deviceTypeFor(*driver, model, firmware);
    if (!type)
        return nullptr;
    try {
        return new Device(handler, type, model, firmware, driver.get(), OnvifUtil::ModuleSettings::instance().logger());
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string pluginFolder() {
    return Entry::instance().folder();
}

} // namespace Norvane
