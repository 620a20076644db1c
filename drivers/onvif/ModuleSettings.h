// The plug-in's module-wide state: the host's settings object, the module logger
// every object without a logger of its own writes to, the module's factories,
// the device-type lookup and the choice between the two device variants.
#pragma once

#include "DriverInfo.h"
#include "DriverModule.h"
#include "ModuleDriver.h"
#include "PluginEntry.h"

namespace OnvifUtil {

class CommonDevice;

class ModuleSettings : public QRN8::Utility::ModuleSettingsBase<ModuleSettings> {
public:
    // The module object's factories: the WS-Discovery search, the GetDeviceInformation autodetect; devices come
    // with their variants, until then createDevice answers null.
    static QRN8::GDRV::IAutodetect* createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                     const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDeviceSearch* createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                         const QRN8::Utility::DriverInfoPtr& driver);
    // Fills channel slots of every new device beyond the video channel (a plug-in's audio channels); null: none.
    using ChannelInstaller = void (*)(CommonDevice& device);
    static void setChannelInstaller(ChannelInstaller installer);
    static QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                             const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);

private:
    friend class QRN8::Utility::ModuleSettingsBase<ModuleSettings>;
    ModuleSettings() = default;
    ChannelInstaller installer_ = nullptr;
};

// The start-up of every plug-in on the ONVIF layer: OpenSSL's locking and gSOAP's TLS once the module exists; the
// locking goes before the module, the peer checks after it.
struct TlsStartup : QRN8::Utility::PluginStartup {
    static bool started(QRN8::GDRV::IModuleSettings* host, const char* folder);
    static void stopping();
    static void stopped();
};

// Where an object without a logger of its own writes.
inline QRN8::ILogger* moduleLogger() {
    return ModuleSettings::instance().logger();
}

enum class DeviceVariant { Generic, Spec2x };

// The first device type, in file order, with a model entry that findDeviceInfo accepts; null when none. An empty
// firmware, which DeviceHub passes on for "any firmware", is taken as none.
const QRN8::GDRV::DeviceInfo* deviceTypeFor(const QRN8::GDRV::DriverInfo& driver, const char* model,
                                            const char* firmware);
// Generic when the property map holds "generic", "generic2" or "generic3".
DeviceVariant deviceVariant(const QRN8::GDRV::DeviceInfo& type);

} // namespace OnvifUtil
