// The audio channels of Orlan.OnvifWrapper: its module installs them into every device it creates.
#pragma once

namespace OnvifUtil {

class CommonDevice;

// Fills the device's audio input and back-channel slots; the channels borrow the device.
void installAudioChannels(CommonDevice& device);

} // namespace OnvifUtil
