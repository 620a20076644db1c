#include "onvif/DeviceVariant.h"

#include "RepositoryHolder.h"

namespace OnvifUtil {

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
