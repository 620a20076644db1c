#include "onvif/onvif2x/VideoSource.h"

#include <boost/system/system_error.hpp>

#include "onvif/DeviceBase.h"
#include "onvif/EncoderOptions.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {
namespace Spec2x {

namespace {

const char* const ADD_FUNCTION = "OnvifUtil::Spec2x::VideoSource::addVideoEncoderConfigurationToProfile";
const char* const TEST_FUNCTION = "OnvifUtil::Spec2x::VideoSource::addVideoEncoderConfigurationToProfile::compatible";

bool compatible(MediaBinding& binding, const tt__VideoEncoderConfiguration& configuration,
                const std::string& profileToken, int encoding) {
    if (encoding == ANY_ENCODING || static_cast<int>(configuration.Encoding) == encoding)
        return true;
    try {
        const tt__VideoEncoderConfigurationOptions* options =
            requestVideoEncoderConfigurationOptions(binding, configuration.token, profileToken);
        switch (encoding) {
        case ENCODING_H264:
            return options->H264 != nullptr;
        case ENCODING_MPEG4:
            return options->MPEG4 != nullptr;
        case ENCODING_JPEG:
            return options->JPEG != nullptr;
        default:
            return false;
        }
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, TEST_FUNCTION)
            << "OnvifUtil. Failed to get options for encoder config " << configuration.token << e.what();
        return false;
    }
}

} // namespace

VideoSource::VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned int stream, unsigned int videoSource,
                         QRN8::MFF::IMultimediaFrameFactory* factory, CommonDevice* device)
    : VideoSourceBase(handler, static_cast<int>(videoSource), stream, factory, device) {}

tt__VideoEncoderConfiguration* VideoSource::addVideoEncoderConfigurationToProfile(MediaBinding& binding,
                                                                                  const std::string& profileToken,
                                                                                  int encoding) {
    QRN8::ILogger* log = moduleLogger();
    QRN8_LOG_AS(log, QRN8::LOG_LEVEL_INFO, ADD_FUNCTION)
        << "OnvifUtil. Adding video encoder configuration for codec " << encoding << ", channel " << videoSourceIndex()
        << ", streaming " << streamIndex() << " to profile '" << profileToken << "'";
    // The profile's own configuration, when it fits, is the one the host's values go to: taking the compatible
    // list's entry instead would rebind the profile to another configuration.
    _trt__GetProfile get;
    get.ProfileToken = profileToken;
    _trt__GetProfileResponse current;
    if (binding.GetProfile(&get, current) == SOAP_OK && current.Profile && current.Profile->VideoEncoderConfiguration &&
        compatible(binding, *current.Profile->VideoEncoderConfiguration, profileToken, encoding)) {
        QRN8_LOG_AS(log, QRN8::LOG_LEVEL_INFO, ADD_FUNCTION)
            << "OnvifUtil. The profile carries the video encoder configuration with token = "
            << current.Profile->VideoEncoderConfiguration->token << " For codec = " << encoding;
        return current.Profile->VideoEncoderConfiguration;
    }
    _trt__GetCompatibleVideoEncoderConfigurations request;
    request.ProfileToken = profileToken;
    _trt__GetCompatibleVideoEncoderConfigurationsResponse response;
    if (binding.GetCompatibleVideoEncoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get video encoder configurations for profile '" + profileToken + "'");
    const auto& answer = response.Configurations;

    std::vector<tt__VideoEncoderConfiguration*> candidates;
    for (std::size_t i = streamIndex(); i < answer.size(); i += 2)
        candidates.push_back(answer[i]);
    if (candidates.empty()) {
        if (answer.empty()) {
            QRN8_LOG_AS(log, QRN8::LOG_LEVEL_ERROR, ADD_FUNCTION)
                << "OnvifUtil. Can't find compatible video encoder configuration for streaming " << streamIndex();
            throwError(ERR_IMPOSSIBLE_REQUEST,
                       "Can't find supported encoder configuration for current video streaming");
        }
        QRN8_LOG_AS(log, QRN8::LOG_LEVEL_DEBUG, ADD_FUNCTION)
            << "OnvifUtil. Try first compatible video encoder configuration for streaming " << streamIndex();
        candidates.push_back(answer.front());
    }
    QRN8_LOG_AS(log, QRN8::LOG_LEVEL_DEBUG, ADD_FUNCTION)
        << "OnvifUtil. Try to find compatible encoder for codec: " << encoding;
    tt__VideoEncoderConfiguration* chosen = nullptr;
    for (tt__VideoEncoderConfiguration* candidate : candidates)
        if (candidate && compatible(binding, *candidate, profileToken, encoding)) {
            chosen = candidate;
            break;
        }
    if (!chosen) {
        QRN8_LOG_AS(log, QRN8::LOG_LEVEL_ERROR, ADD_FUNCTION)
            << "OnvifUtil. Can't find compatible video encoder configuration for codec " << encoding;
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't find supported encoder configuration for current video codec");
    }

    _trt__AddVideoEncoderConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = chosen->token;
    _trt__AddVideoEncoderConfigurationResponse added;
    if (binding.AddVideoEncoderConfiguration(&add, added) != SOAP_OK) {
        // The refusal stands unless the profile carries the configuration already.
        const boost::system::system_error refused = [&] {
            try {
                throwSoapError(binding.soap(), "Can't add video encoder configuration to profile");
            } catch (const boost::system::system_error& e) {
                return e;
            }
        }();
        _trt__GetProfileResponse after;
        if (binding.GetProfile(&get, after) != SOAP_OK || !after.Profile || !after.Profile->VideoEncoderConfiguration ||
            after.Profile->VideoEncoderConfiguration->token != chosen->token)
            throw refused;
    }
    QRN8_LOG_AS(log, QRN8::LOG_LEVEL_INFO, ADD_FUNCTION)
        << "OnvifUtil. Selected VideoEncoderConfiguration with token =  " << chosen->token
        << " For codec = " << encoding << " channel = " << videoSourceIndex() << " streaming = " << streamIndex();
    return chosen;
}

} // namespace Spec2x
} // namespace OnvifUtil
