/*
 * Holds the module's one logger, built on the first call.
 */
#include "dynacolor/ModuleLog.h"

namespace Dynacolor {

QRN8::Utility::ModuleLogger* moduleLogger() {
    static QRN8::Utility::ModuleLogger logger;
    return &logger;
}

} // namespace Dynacolor
