// The device type a model and firmware name in a description, and the choice between the two device variants.
#pragma once

#include "DriverInfo.h"

namespace OnvifUtil {

enum class DeviceVariant { Generic, Spec2x };

// The first device type, in file order, with a model entry that findDeviceInfo accepts; null when none. An empty
// firmware, which DeviceHub passes on for "any firmware", is taken as none.
const QRN8::GDRV::DeviceInfo* deviceTypeFor(const QRN8::GDRV::DriverInfo& driver, const char* model,
                                            const char* firmware);
// Generic when the property map holds "generic", "generic2" or "generic3".
DeviceVariant deviceVariant(const QRN8::GDRV::DeviceInfo& type);

} // namespace OnvifUtil
