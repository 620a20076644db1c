/*
 * Gives a device two callbacks, one that builds audio inputs and one that builds audio outputs; no
 * channel exists until a callback is called.
 */
#include "onvif/AudioChannelInstaller.h"

#include "onvif/AudioDestination.h"
#include "onvif/AudioSource.h"
#include "onvif/DeviceBase.h"

namespace OnvifUtil {

void installAudioChannels(CommonDevice& device) {
    // Both callbacks keep this bare pointer, so the device must still exist whenever one runs.
    CommonDevice* owner = &device;
    device.traits().audioSource = [owner](QRN8::GDRV::IAudioSourceHandler* handler, unsigned int index,
                                          QRN8::MFF::IMultimediaFrameFactory* factory) {
        return new AudioSource(handler, index, factory, owner);
    };
    device.traits().audioDestination = [owner](QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index) {
        return new AudioDestination(handler, index, owner);
    };
}

} // namespace OnvifUtil
