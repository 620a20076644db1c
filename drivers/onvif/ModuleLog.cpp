#include "onvif/ModuleLog.h"

namespace OnvifUtil {

QRN8::Utility::ModuleLogger* moduleLogger() {
    static QRN8::Utility::ModuleLogger logger;
    return &logger;
}

} // namespace OnvifUtil
