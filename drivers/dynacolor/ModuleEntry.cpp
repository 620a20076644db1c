// The plug-in's exports: DeviceHub binds them by name.
#include "dynacolor/ModuleSettings.h"

ORLAN_DRIVER_EXPORTS(Dynacolor::Entry)
