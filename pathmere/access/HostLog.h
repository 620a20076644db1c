// The logger the access classes write to: the host's, held by the module settings.
#pragma once

#include "access/ModuleSettings.h"

namespace QRN8 {
namespace Grabber_3_0 {

inline ILogger* hostLog() {
    return &ModuleSettings::instance().loggerHolder();
}

} // namespace Grabber_3_0
} // namespace QRN8
