// The plug-in's three exports.
#include "hikvisionnvr/ModuleSettings.h"

ORLAN_DRIVER_EXPORTS(HikvisionNvr::ModuleRecord)
