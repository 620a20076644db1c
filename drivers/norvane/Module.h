// The plug-in's module: the ONVIF module settings with the brand's autodetect and device factories in the slots
// of the traits (onvif_util is compiled once, so its settings cannot name them); the search stays the settings'
// WS-Discovery search.
#pragma once

#include <string>

#include "onvif/ModuleEntry.h"

namespace Norvane {

// The brand's description; TLS as on every plug-in of the ONVIF layer.
struct Startup : OnvifUtil::TlsStartup {
    static const char* const REPOSITORY_FILE;
};

struct AutodetectFactory {
    // A new brand autodetect sharing the description; null without one.
    static QRN8::GDRV::IAutodetect* create(QRN8::GDRV::IAutodetectHandler* handler,
                                           const QRN8::Utility::DriverInfoPtr& driver);
};

struct DeviceFactory {
    // The first device type with the model (and, when given, the firmware); always a Norvane::Device.
    static QRN8::GDRV::IDevice* create(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                       const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);
};

using Module =
    QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<OnvifUtil::ModuleSettings, AutodetectFactory,
                                                                  QRN8::Utility::notImplemented, DeviceFactory>>;
using Entry = DriverModule<Module, Startup>;

// The folder the plug-in was initialised with; empty before.
std::string pluginFolder();

} // namespace Norvane
