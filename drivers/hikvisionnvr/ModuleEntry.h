// The plug-in's roof: the module object over its factories and the module record kept from initModule to finiModule.
// Only the plug-in's exports and the tests that drive the module include it.
#pragma once

#include "ModuleDriver.h"
#include "PluginEntry.h"
#include "hikvisionnvr/AutodetectTool.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/DeviceSearch.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/ModuleSettings.h"

namespace HikvisionNvr {

struct DeviceFactory {
    static QRN8::GDRV::IDevice* create(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                       const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
        return Device::create(handler, model, firmware, driver.get(), moduleLogger());
    }
};

using Factories = QRN8::Utility::DefaultFactories<AutodetectTool, DeviceSearch>;

// The module object, its folder and the global-service reference, from a successful initModule to finiModule.
using ModuleRecord =
    QRN8::Utility::PluginEntry<QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<
                                   ModuleSettings, Factories::autodetect, Factories::search, DeviceFactory>>,
                               ModuleSettings, Startup>;

} // namespace HikvisionNvr
