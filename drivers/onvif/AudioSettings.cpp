/*
 * Helpers that translate codec names and talk to a device's Media, Media2 and DeviceIO services
 * about audio sources and encoders. A typical set-up picks a source token by channel index,
 * attaches the matching source configuration to a profile, then attaches or looks up an encoder
 * configuration and reads its options. A failed lookup or SOAP call is reported by throwing, so
 * callers get no error code to test. The functions keep no state besides two constant tables; the
 * device holds the profile that the add functions change.
 */
#include "onvif/AudioSettings.h"

#include <algorithm>
#include <map>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "onvif/MediaProfile.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const std::map<std::string, tt__AudioEncoding>& encodings() {
    // Built on the first call, so it is usable even during static initialization, and C++ makes
    // that first construction thread-safe.
    static const std::map<std::string, tt__AudioEncoding> table{
        {"G.711", tt__AudioEncoding__G711}, {"G.726", tt__AudioEncoding__G726}, {"AAC", tt__AudioEncoding__AAC}};
    return table;
}

const std::map<std::string, std::string>& mimeNames() {
    static const std::map<std::string, std::string> table{{"G.711", "PCMU"}, {"G.726", "G726"}, {"AAC", "MP4A-LATM"}};
    return table;
}

} // namespace

// The match is exact and case-sensitive: "G.711" is found, "g.711" is logged and throws. There is
// no default, because the result must be one of the enum's values.
tt__AudioEncoding getAudioEncodingFromCodec(const std::string& codec) {
    auto found = encodings().find(codec);
    if (found == encodings().end()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::getEncodingFromCodec")
            << "OnvifUtil. Can't find mapping for audio codec '" << codec << "'";
        throwError(QRN8::ERR_INVALID_PARAMETERS, "Unsupported audio codec");
    }
    return found->second;
}

// Unlike the enum lookup this never rejects a codec: "AAC" becomes "MP4A-LATM", while a name
// outside the table is logged and returned unchanged, so a caller can pass a name that is already
// in MIME form.
std::string getEncodingMimeNameFromCodec(::soap*, const std::string& codec) {
    auto found = mimeNames().find(codec);
    if (found != mimeNames().end())
        return found->second;
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_INFO, "OnvifUtil::getEncodingMimeNameFromCodec")
        << "OnvifUtil. Can't find mapping for audio codec '" << codec << "'";
    return codec;
}

// Works on a sorted copy, so the device's order doesn't matter: from {32, 8, 16} "min" gives 8,
// "med" 16 and "max" 32. An empty list or any other choice, a number such as "16" included, gives
// no value, and the caller has to decide what to do then.
std::optional<int> chooseAudioValue(const std::vector<int>& offered, const std::string& choice) {
    if (offered.empty())
        return std::nullopt;
    std::vector<int> sorted = offered;
    std::sort(sorted.begin(), sorted.end());
    if (choice == "min")
        return sorted.front();
    if (choice == "med")
        return sorted[sorted.size() / 2];
    // With an even count "med" above takes the upper middle: for {8, 16, 24, 32} the index is 4 /
    // 2 = 2, which is 24.
    if (choice == "max")
        return sorted.back();
    return std::nullopt;
}

// The response is a local, but gSOAP allocates what it points at in the binding's context. The
// returned pointer therefore stays valid only until that context's data is released, and the
// caller must not delete it.
tt__AudioEncoderConfiguration* requestAudioEncoderConfiguration(MediaBinding& binding, const std::string& token) {
    static const char* const message = "Failed to get audio encoder configuration";
    _trt__GetAudioEncoderConfiguration request;
    request.ConfigurationToken = token;
    _trt__GetAudioEncoderConfigurationResponse response;
    if (binding.GetAudioEncoderConfiguration(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), message);
    if (!response.Configuration)
        throwError(ERR_UNUSABLE_ANSWER, std::string(message) + ". SOAP parse error");
    return response.Configuration;
}

// Returns the first configuration of the answer, even if the device sends several. An empty token
// leaves the element out of the request, so the device isn't limited to one configuration.
tt__AudioEncoder2Configuration* requestAudioEncoder2Parameters(Media2Binding& binding, const std::string& token) {
    ns2__GetConfiguration request;
    // The request field holds a pointer to a non-const string, so a local copy is needed that
    // outlives the call.
    std::string asked = token;
    request.ConfigurationToken = asked.empty() ? nullptr : &asked;
    _ns2__GetAudioEncoderConfigurationsResponse response;
    const int rc = binding.GetAudioEncoderConfigurations(&request, response);
    // The list is tested before the return code: a call that brought no configurations ends with
    // ERR_UNUSABLE_ANSWER, whatever rc says.
    if (response.Configurations.empty()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::requestAudioEncoder2Parameters")
            << "Failed to get audio encoder with token: " << token;
        throwError(ERR_UNUSABLE_ANSWER, "Can't get audio encoder");
    }
    if (rc != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get audio encoder configuration");
    if (!response.Configurations.front())
        throwError(ERR_UNUSABLE_ANSWER, "Failed to get audio encoder configuration. SOAP parse error");
    return response.Configurations.front();
}

// Both tokens are sent as they are, even when empty. An answer without options is not an error
// here: the caller receives an empty vector and must test for it.
std::vector<tt__AudioEncoder2ConfigurationOptions*>
requestAudioEncoder2ConfigurationOptions(Media2Binding& binding, const std::string& token,
                                         const std::string& profileToken) {
    ns2__GetConfiguration request;
    std::string configuration = token, profile = profileToken;
    request.ConfigurationToken = &configuration;
    request.ProfileToken = &profile;
    _ns2__GetAudioEncoderConfigurationOptionsResponse response;
    if (binding.GetAudioEncoderConfigurationOptions(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get audio encoder configuration options");
    return response.Options;
}

// The request names neither a configuration nor a profile, so the options aren't narrowed to one
// of them. A missing outer Options element throws, whereas one that is present but holds no
// entries yields an empty vector.
std::vector<tt__AudioEncoderConfigurationOption*> requestAudioEncoderConfigurationOptions(MediaBinding& binding) {
    static const char* const message = "Failed to get audio encoder configuration options";
    _trt__GetAudioEncoderConfigurationOptions request;
    _trt__GetAudioEncoderConfigurationOptionsResponse response;
    if (binding.GetAudioEncoderConfigurationOptions(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), message);
    if (!response.Options)
        throwError(ERR_UNUSABLE_ANSWER, std::string(message) + ". SOAP parse error");
    return response.Options->Options;
}

namespace {

// Channels count from zero: with two tokens, indexes 0 and 1 succeed and 2 throws. An empty list
// throws for any index.
template <class Token> std::string pick(const std::vector<Token>& tokens, unsigned int index) {
    if (index < tokens.size())
        return tokens[index];
    throwError(ERR_IMPOSSIBLE_REQUEST, "The device supports only " + std::to_string(tokens.size()) +
                                           " Audio channels. Requested channel: " + std::to_string(index));
}

} // namespace

std::string requestAudioSources(MediaBinding& binding, unsigned int index) {
    _trt__GetAudioSources request;
    _trt__GetAudioSourcesResponse response;
    if (binding.GetAudioSources(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get supported audio sources");
    std::vector<std::string> tokens;
    // A null source keeps its place as an empty token, so that later channels don't shift: in {a,
    // null, b} channel 2 is still b.
    for (const tt__AudioSource* source : response.AudioSources)
        tokens.push_back(source ? source->token : std::string());
    return pick(tokens, index);
}

std::string requestDeviceIOAudioSources(DeviceIOBinding& binding, unsigned int index) {
    tmd__Get request;
    tmd__GetResponse response;
    if (binding.GetAudioSources(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get audio sources");
    return pick(response.Token, index);
}

namespace {

// The search compares the source each configuration refers to, not the configuration's own token.
// It throws instead of returning null, which lets both callers below dereference the result
// unchecked.
tt__AudioSourceConfiguration* compatibleSource(const std::vector<tt__AudioSourceConfiguration*>& configurations,
                                               const std::string& sourceToken, const std::string& profileToken) {
    tt__AudioSourceConfiguration* found =
        findByToken(configurations, &tt__AudioSourceConfiguration::SourceToken, sourceToken);
    if (!found) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::addAudioSourceConfigurationToProfile")
            << "OnvifUtil. Can't find audio source configuration compatible with profile '" << profileToken
            << "' and source '" << sourceToken << "'";
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't find supported audio configuration for current source");
    }
    return found;
}

std::string compatibleFault(const std::string& profileToken) {
    return "Can't get compatible audio source configurations for profile '" + profileToken + "'";
}

} // namespace

// The profile is changed only after a compatible configuration was found, so a failed search
// leaves it untouched. The returned token is that of the configuration, not of the source passed
// in.
std::string addAudioSourceConfigurationToProfile(MediaBinding& binding, const std::string& sourceToken,
                                                 const std::string& profileToken) {
    _trt__GetCompatibleAudioSourceConfigurations request;
    request.ProfileToken = profileToken;
    _trt__GetCompatibleAudioSourceConfigurationsResponse response;
    if (binding.GetCompatibleAudioSourceConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), compatibleFault(profileToken));
    tt__AudioSourceConfiguration* configuration = compatibleSource(response.Configurations, sourceToken, profileToken);
    _trt__AddAudioSourceConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = configuration->token;
    _trt__AddAudioSourceConfigurationResponse added;
    if (binding.AddAudioSourceConfiguration(&add, added) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to add audio source configuration to profile");
    return configuration->token;
}

// The Media2 variant narrows the list by setting only the profile token; the configuration token
// stays unset because it is what is being looked for. It returns nothing, unlike the Media
// version.
void addAudioSourceConfigurationToProfile(Media2Binding& binding, const std::string& sourceToken,
                                          const std::string& profileToken) {
    ns2__GetConfiguration request;
    std::string profile = profileToken;
    request.ProfileToken = &profile;
    _ns2__GetAudioSourceConfigurationsResponse response;
    if (binding.GetAudioSourceConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), compatibleFault(profileToken));
    tt__AudioSourceConfiguration* configuration = compatibleSource(response.Configurations, sourceToken, profileToken);
    addMedia2ConfigurationToProfile(binding, profileToken, CONFIGURATION_AUDIO_SOURCE, configuration->token);
}

// The index counts within the list compatible with this profile, in the device's order, and no
// codec is compared. The token returned is the one to use for later requests about this encoder.
std::string addAudioEncoderConfigurationToProfile(MediaBinding& binding, const std::string& profileToken,
                                                  unsigned int index) {
    _trt__GetCompatibleAudioEncoderConfigurations request;
    request.ProfileToken = profileToken;
    _trt__GetCompatibleAudioEncoderConfigurationsResponse response;
    if (binding.GetCompatibleAudioEncoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(),
                       "Can't get compatible audio encoder configurations for profile '" + profileToken + "'");
    // A null entry is treated like an index past the end; the size test must come first, as it
    // guards the element access.
    if (index >= response.Configurations.size() || !response.Configurations[index]) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::addAudioEncoderConfigurationToProfile")
            << "OnvifUtil. Can't find compatible audio encoder configuration for channel " << index;
        throwError(ERR_IMPOSSIBLE_REQUEST, NO_ENCODER);
    }
    const std::string token = response.Configurations[index]->token;
    _trt__AddAudioEncoderConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = token;
    _trt__AddAudioEncoderConfigurationResponse added;
    if (binding.AddAudioEncoderConfiguration(&add, added) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't add audio encoder configuration to profile");
    return token;
}

// Each empty token is left out of the request: a profile alone asks for what fits it, a
// configuration token alone for that one, and two empty strings ask without a filter. An empty
// answer is returned as it is, where requestAudioEncoder2Parameters throws.
std::vector<tt__AudioEncoder2Configuration*>
requestAudioEncoder2Configurations(Media2Binding& binding, const std::string& profileToken, const std::string& token) {
    ns2__GetConfiguration request;
    std::string profile = profileToken, configuration = token;
    request.ProfileToken = profile.empty() ? nullptr : &profile;
    request.ConfigurationToken = configuration.empty() ? nullptr : &configuration;
    _ns2__GetAudioEncoderConfigurationsResponse response;
    if (binding.GetAudioEncoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get audio encoder configurations");
    return response.Configurations;
}

} // namespace OnvifUtil
