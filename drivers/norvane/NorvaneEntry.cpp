// The roof of Orlan.Norvane.ipd: the ONVIF layer's module settings, start-up and search with the brand's autodetect
// and devices in the slots of the traits, and the ONVIF entry's exports over the brand's repository file.
#include <exception>
#include <memory>

#include "norvane/Device.h"
#include "norvane/NorvaneAutodetect.h"
#include "onvif/DeviceVariant.h"
#include "onvif/ModuleEntry.h"

namespace {

// The brand's description; TLS as on every plug-in of the ONVIF layer.
struct Startup : OnvifUtil::TlsStartup {
    static constexpr const char* REPOSITORY_FILE = "Orlan.Norvane.rep";
};

struct DeviceFactory {
    // The first device type with the model (and, when given, the firmware); always a Norvane::Device, which looks
    // for the uploader below the plug-in's folder.
    static QRN8::GDRV::IDevice* create(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                       const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);
};

using Module = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<
    OnvifUtil::ModuleSettings, QRN8::Utility::DefaultFactories<Norvane::Autodetect>::autodetect,
    OnvifUtil::SearchFactory, DeviceFactory>>;
using Entry = DriverModule<Module, Startup>;

QRN8::GDRV::IDevice* DeviceFactory::create(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                           const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
    if (!driver)
        return nullptr;
    const QRN8::GDRV::DeviceInfo* type = OnvifUtil::deviceTypeFor(*driver, model, firmware);
    if (!type)
        return nullptr;
    try {
        auto device =
            std::make_unique<Norvane::Device>(handler, type, model, firmware, driver.get(), OnvifUtil::moduleLogger());
        device->setPluginFolder(Entry::instance().folder());
        return device.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

ORLAN_ONVIF_DRIVER_EXPORTS(Entry)
