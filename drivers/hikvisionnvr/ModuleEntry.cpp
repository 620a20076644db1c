// The plug-in's three exports.
#include "ModuleSettings.h"

ORLAN_DRIVER_EXPORTS(HikvisionNvr::ModuleRecord)
