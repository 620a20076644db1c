// The module logger: every line of the driver without a logger of its own goes
// through it. It lives here, below every class of the driver, so any source
// reaches it without the module settings, which bind the host to it.
#pragma once

#include "ModuleLogger.h"

namespace HikvisionNvr {

QRN8::Utility::ModuleLogger* moduleLogger();

} // namespace HikvisionNvr
