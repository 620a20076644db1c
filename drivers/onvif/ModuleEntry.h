// The roof of every plug-in on the ONVIF layer: the exported life cycle (the module object, the plug-in folder and
// the process-wide service reference it keeps while the plug-in is initialised) and the WS-Discovery search they all
// offer. A template over the module type and the start-up, so each plug-in built on the ONVIF layer names its own
// factories and description; each plug-in's entry file instantiates it, and hidden visibility keeps one instance per
// plug-in.
#pragma once

#include <cstdint>

#include "ModuleDriver.h"
#include "PluginEntry.h"
#include "StorageTSLogger.h"
#include "onvif/DeviceSearch.h"
#include "onvif/ModuleLog.h"
#include "onvif/ModuleSettings.h"

template <class ModuleType, class Startup>
using DriverModule = QRN8::Utility::PluginEntry<ModuleType, OnvifUtil::ModuleSettings, Startup>;

namespace OnvifUtil {

// The WS-Discovery search, writing to the module logger.
struct SearchFactory {
    static QRN8::GDRV::IDeviceSearch* create(QRN8::GDRV::IDeviceSearchHandler* handler,
                                             const QRN8::Utility::DriverInfoPtr& driver) {
        return new DeviceSearch(handler, driver, moduleLogger());
    }
};

} // namespace OnvifUtil

// The exports of a plug-in on the ONVIF layer: the three of ORLAN_DRIVER_EXPORTS and the framework's archive
// time-stamp tolerance, which the plug-in carries for its host.
#define ORLAN_ONVIF_DRIVER_EXPORTS(Entry)                                                                              \
    ORLAN_DRIVER_EXPORTS(Entry)                                                                                        \
    ORLAN_DRIVER_EXPORT const std::int64_t DEFAULT_ALLOABLE_OFFSET =                                                   \
        QRN8::Utility::StorageTSLogger::DEFAULT_ALLOABLE_OFFSET;
