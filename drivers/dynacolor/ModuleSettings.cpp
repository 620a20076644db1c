/*
 * Constructs the settings base on the module's shared logger.
 */
#include "dynacolor/ModuleSettings.h"

#include "dynacolor/ModuleLog.h"

namespace Dynacolor {

ModuleSettings::ModuleSettings() : ModuleSettingsBase(*moduleLogger()) {}

} // namespace Dynacolor
