// The exports of Orlan.Norvane.ipd: the ONVIF entry over the brand's module and repository file.
#include "norvane/Module.h"

ORLAN_ONVIF_DRIVER_EXPORTS(Norvane::Entry)
