// The plug-in's exported life cycle: the module object and the process-wide
// service reference it keeps while the plug-in is initialised.
#pragma once

#include "ModuleSettings.h"
#include "PluginEntry.h"

using DriverModule = QRN8::Utility::PluginEntry<
    QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<OnvifUtil::ModuleSettings>>,
    OnvifUtil::ModuleSettings>;
