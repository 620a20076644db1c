// The generic ONVIF driver's roof: the GetDeviceInformation autodetect, the search, the devices of both variants
// with the audio channels, and the exports.
#include "onvif/ModuleEntry.h"

#include <exception>
#include <memory>

#include "onvif/AudioChannelInstaller.h"
#include "onvif/DeviceVariant.h"
#include "onvif/OnvifAutodetect.h"
#include "onvif/generic/Device.h"
#include "onvif/onvif2x/Device.h"

namespace {

// The device of the first device type with the model (and, when given, the firmware), of the type's variant.
struct DeviceFactory {
    static QRN8::GDRV::IDevice* create(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                       const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
        using namespace OnvifUtil;
        if (!driver)
            return nullptr;
        const QRN8::GDRV::DeviceInfo* type = deviceTypeFor(*driver, model, firmware);
        if (!type)
            return nullptr;
        try {
            QRN8::ILogger* logger = moduleLogger();
            std::unique_ptr<CommonDevice> device;
            if (deviceVariant(*type) == DeviceVariant::Generic)
                device = std::make_unique<Generic::Device>(handler, type, model, firmware, driver.get(), logger);
            else
                device = std::make_unique<Spec2x::Device>(handler, type, model, firmware, driver.get(), logger);
            installAudioChannels(*device);
            return device.release();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
};

using OnvifModule = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<
    OnvifUtil::ModuleSettings, QRN8::Utility::DefaultFactories<OnvifUtil::Autodetect>::autodetect,
    OnvifUtil::SearchFactory, DeviceFactory>>;

struct OnvifStartup : OnvifUtil::TlsStartup {
    static constexpr const char* REPOSITORY_FILE = "Orlan.OnvifWrapper.rep";
};

using Entry = DriverModule<OnvifModule, OnvifStartup>;

} // namespace

ORLAN_ONVIF_DRIVER_EXPORTS(Entry)
