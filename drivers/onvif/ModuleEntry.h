// The plug-in's exported life cycle on the ONVIF layer: the module object, the plug-in folder and the process-wide
// service reference it keeps while the plug-in is initialised. A template over the module type and the start-up, so
// each plug-in built on the ONVIF layer names its own factories and description; each plug-in's entry file
// instantiates it, and hidden visibility keeps one instance per plug-in.
#pragma once

#include <cstdint>

#include "PluginEntry.h"
#include "StorageTSLogger.h"
#include "onvif/ModuleSettings.h"

template <class ModuleType, class Startup>
using DriverModule = QRN8::Utility::PluginEntry<ModuleType, OnvifUtil::ModuleSettings, Startup>;

namespace OnvifUtil {

// The generic ONVIF driver's module: every factory is the settings' own.
using OnvifModule = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>;

} // namespace OnvifUtil

// The exports of a plug-in on the ONVIF layer: the three of ORLAN_DRIVER_EXPORTS and the framework's archive
// time-stamp tolerance, which the plug-in carries for its host.
#define ORLAN_ONVIF_DRIVER_EXPORTS(Entry)                                                                              \
    ORLAN_DRIVER_EXPORTS(Entry)                                                                                        \
    ORLAN_DRIVER_EXPORT const std::int64_t DEFAULT_ALLOABLE_OFFSET =                                                   \
        QRN8::Utility::StorageTSLogger::DEFAULT_ALLOABLE_OFFSET;
