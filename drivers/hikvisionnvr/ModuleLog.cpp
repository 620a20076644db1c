/*
 * Builds the single module logger on the first moduleLogger call.
 */
#include "hikvisionnvr/ModuleLog.h"

namespace HikvisionNvr {

QRN8::Utility::ModuleLogger* moduleLogger() {
    static QRN8::Utility::ModuleLogger logger;
    return &logger;
}

} // namespace HikvisionNvr
