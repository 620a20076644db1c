// The plug-in's exported life cycle on the ONVIF layer: the module object, the plug-in folder and the process-wide
// service reference it keeps while the plug-in is initialised. A template over the module type, so each plug-in
// built on the ONVIF layer names its own factories; each plug-in's entry file instantiates it, and hidden
// visibility keeps one instance per plug-in.
#pragma once

#include "ModuleSettings.h"
#include "PluginEntry.h"

template <class ModuleType> using DriverModule = QRN8::Utility::PluginEntry<ModuleType, OnvifUtil::ModuleSettings>;

namespace OnvifUtil {

// The generic ONVIF driver's module: every factory is the settings' own.
using OnvifModule = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>;

} // namespace OnvifUtil
