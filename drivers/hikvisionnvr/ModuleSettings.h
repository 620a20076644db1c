// The plug-in's module-wide state: the host's settings object, the module logger,
// the module record kept from initModule to finiModule, the module's factories,
// the camera driver's description and the flat list of the driver's models.
#pragma once

#include <functional>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "ModuleDriver.h"
#include "PluginEntry.h"

namespace HikvisionNvr {

class Device;

class ModuleSettings : public QRN8::Utility::ModuleSettingsBase<ModuleSettings> {
public:
    // The module object's factories.
    static QRN8::GDRV::IAutodetect* createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                     const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDeviceSearch* createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                         const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                             const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);
    // The device's channel factories for alarms and relays, PTZ and talk.
    static QRN8::GDRV::IIODevice* createIODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int index,
                                                 Device* device);
    static QRN8::GDRV::ITelemetry* createTelemetry(unsigned int index, Device* device);
    static QRN8::GDRV::IAudioDestination* createAudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler,
                                                                 unsigned int index, Device* device);

private:
    friend class QRN8::Utility::ModuleSettingsBase<ModuleSettings>;
    ModuleSettings() = default;
};

// The SDK and the camera driver's description before the module, the SDK's release before the module goes. A
// second initModule while a module exists is refused before the SDK is touched.
struct Startup : QRN8::Utility::PluginStartup {
    static const char* const REPOSITORY_FILE;
    static bool prepare(QRN8::GDRV::IModuleSettings* host, const char* folder);
    static void stopping();
};

// The module object, its folder and the global-service reference, from a successful initModule to finiModule.
using ModuleRecord =
    QRN8::Utility::PluginEntry<QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>,
                               ModuleSettings, Startup>;

// The camera driver's description from "Orlan.Hikvision.rep"; empty without that file.
QRN8::GDRV::DriverInfo& cameraDriverInfo();

// True as soon as the predicate holds for a model entry of the driver's device types, in repository order. The flat
// list is built once per process from the first description passed; false for an empty list.
bool anyModelEntry(const QRN8::GDRV::DriverInfo* driver,
                   const std::function<bool(const QRN8::GDRV::ModelInfo&)>& predicate);

} // namespace HikvisionNvr
