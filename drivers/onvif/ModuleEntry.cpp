#include "onvif/ModuleEntry.h"

#include "onvif/AudioChannelInstaller.h"

namespace {

// The generic driver's devices get the audio channels before TLS starts.
struct OnvifStartup : OnvifUtil::TlsStartup {
    static constexpr const char* REPOSITORY_FILE = "Orlan.OnvifWrapper.rep";
    static bool started(QRN8::GDRV::IModuleSettings* host, const char* folder) {
        OnvifUtil::ModuleSettings::setChannelInstaller(&OnvifUtil::installAudioChannels);
        return TlsStartup::started(host, folder);
    }
};

using Entry = DriverModule<OnvifUtil::OnvifModule, OnvifStartup>;

} // namespace

ORLAN_ONVIF_DRIVER_EXPORTS(Entry)
