// The host's settings object the plug-in was initialised with (its service provider); null before. The module
// settings keep it; this is the one value of theirs the driver's sources read.
#pragma once

#include "DriverModule.h"

namespace OnvifUtil {

QRN8::GDRV::IModuleSettings* moduleHost();

} // namespace OnvifUtil
