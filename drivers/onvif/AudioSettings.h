// The audio input's device side: the codec tables, the choice of bit and sample rates from what the device
// offers, and the SOAP requests that attach audio to a profile and read and write encoder configurations. Each
// request throws boost::system::system_error on failure; answers live as long as the binding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "onvif/gSoap/Bindings.h"

namespace OnvifUtil {

// The failure text when no encoder configuration serves the chosen codec.
constexpr char NO_ENCODER[] = "Can't find supported encoder configuration for current audio codec";

// "G.711", "G.726", "AAC" to the Media ver10 encoding; another name logs and throws code 10.
tt__AudioEncoding getAudioEncodingFromCodec(const std::string& codec);
// The same to the Media2 encoding name; another name logs at level 1 and comes back unchanged.
std::string getEncodingMimeNameFromCodec(::soap* context, const std::string& codec);

// "min", "med" (the upper middle of an even count) or "max" of the offered values; none for an empty list or any
// other text, which keeps the device's value.
std::optional<int> chooseAudioValue(const std::vector<int>& offered, const std::string& choice);

tt__AudioEncoderConfiguration* requestAudioEncoderConfiguration(MediaBinding& binding, const std::string& token);
tt__AudioEncoder2Configuration* requestAudioEncoder2Parameters(Media2Binding& binding, const std::string& token);
std::vector<tt__AudioEncoder2ConfigurationOptions*>
requestAudioEncoder2ConfigurationOptions(Media2Binding& binding, const std::string& token,
                                         const std::string& profileToken);
// Media ver10 options for any configuration and profile.
std::vector<tt__AudioEncoderConfigurationOption*> requestAudioEncoderConfigurationOptions(MediaBinding& binding);

// The token of the audio input at the index; 2816 "The device supports only …" beyond the list.
std::string requestAudioSources(MediaBinding& binding, unsigned int index);
std::string requestDeviceIOAudioSources(DeviceIOBinding& binding, unsigned int index);
std::string addAudioSourceConfigurationToProfile(MediaBinding& binding, const std::string& sourceToken,
                                                 const std::string& profileToken);
void addAudioSourceConfigurationToProfile(Media2Binding& binding, const std::string& sourceToken,
                                          const std::string& profileToken);
std::string addAudioEncoderConfigurationToProfile(MediaBinding& binding, const std::string& profileToken,
                                                  unsigned int index);
std::vector<tt__AudioEncoder2Configuration*>
requestAudioEncoder2Configurations(Media2Binding& binding, const std::string& profileToken, const std::string& token);

} // namespace OnvifUtil
