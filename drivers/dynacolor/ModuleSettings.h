// The plug-in's module-wide state: the host's settings object, bound with the
// host's and the file logger to the module logger (ModuleLog.h).
#pragma once

#include "PluginEntry.h"

namespace Dynacolor {

class ModuleSettings : public QRN8::Utility::ModuleSettingsBase<ModuleSettings> {
private:
    friend class QRN8::Utility::ModuleSettingsBase<ModuleSettings>;
    ModuleSettings();
};

} // namespace Dynacolor
