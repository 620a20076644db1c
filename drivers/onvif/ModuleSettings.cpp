#include "onvif/ModuleSettings.h"

#include <cstring>
#include <exception>
#include <memory>

#include "RepositoryHolder.h"
#include "onvif/generic/Device.h"
#include "onvif/onvif2x/Device.h"

#include "onvif/DeviceSearch.h"
#include "onvif/OnvifAutodetect.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "onvif/gSoap/TlsPeerCheck.h"

namespace OnvifUtil {

QRN8::GDRV::IAutodetect* ModuleSettings::createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                          const QRN8::Utility::DriverInfoPtr& driver) {
    return driver ? new Autodetect(handler, driver) : nullptr;
}

QRN8::GDRV::IDeviceSearch* ModuleSettings::createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                              const QRN8::Utility::DriverInfoPtr& driver) {
    return new DeviceSearch(handler, driver, instance().logger());
}

QRN8::GDRV::IDevice* ModuleSettings::createDevice(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                                  const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
    if (!driver)
        return nullptr;
    const QRN8::GDRV::DeviceInfo* type = deviceTypeFor(*driver, model, firmware);
    if (!type)
        return nullptr;
    try {
        QRN8::ILogger* logger = instance().logger();
        std::unique_ptr<CommonDevice> device;
        if (deviceVariant(*type) == DeviceVariant::Generic)
            device = std::make_unique<Generic::Device>(handler, type, model, firmware, driver.get(), logger);
        else
            device = std::make_unique<Spec2x::Device>(handler, type, model, firmware, driver.get(), logger);
        if (instance().installer_)
            instance().installer_(*device);
        return device.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ModuleSettings::setChannelInstaller(ChannelInstaller installer) {
    instance().installer_ = installer;
}

bool TlsStartup::started(QRN8::GDRV::IModuleSettings*, const char*) {
    installSslLocking();
    soap_ssl_init();
    return true;
}

void TlsStartup::stopping() {
    removeSslLocking();
}

void TlsStartup::stopped() {
    releaseTlsPeerChecks();
}

const QRN8::GDRV::DeviceInfo* deviceTypeFor(const QRN8::GDRV::DriverInfo& driver, const char* model,
                                            const char* firmware) {
    if (firmware && !*firmware)
        firmware = nullptr;
    return QRN8::Utility::findDeviceType(driver, model, firmware, false);
}

DeviceVariant deviceVariant(const QRN8::GDRV::DeviceInfo& type) {
    for (const char* id : {"generic", "generic2", "generic3"})
        if (type.properties.count(id))
            return DeviceVariant::Generic;
    return DeviceVariant::Spec2x;
}

} // namespace OnvifUtil
