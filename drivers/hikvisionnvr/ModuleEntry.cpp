// The plug-in's three exports.
#include "hikvisionnvr/ModuleEntry.h"

ORLAN_DRIVER_EXPORTS(HikvisionNvr::ModuleRecord)
