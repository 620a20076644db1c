#include "onvif/MediaProfile.h"

#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/ServiceAddresses.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const char* const PTZ10_NAMESPACE = "http://www.onvif.org/ver10/ptz/wsdl";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The second-level subcode of the last fault, when there is one.
bool secondSubcodeContains(::soap* context, const char* text) {
    if (!context->fault || !context->fault->SOAP_ENV__Code || !context->fault->SOAP_ENV__Code->SOAP_ENV__Subcode)
        return false;
    const SOAP_ENV__Code* second = context->fault->SOAP_ENV__Code->SOAP_ENV__Subcode->SOAP_ENV__Subcode;
    return second && second->SOAP_ENV__Value && std::string(second->SOAP_ENV__Value).find(text) != std::string::npos;
}

void InitializeProfileEx(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                         const ServiceAddresses& addresses, unsigned int index,
                         const QRN8::asio::ConnectionInfoPtr& connection, MediaProfile& record, bool secondaryStream) {
    const tt__Profile* existing = nullptr;
    for (const tt__Profile* profile : profiles)
        if (profile && profile->token == record.profileToken) {
            existing = profile;
            break;
        }
    const bool created = existing == nullptr;
    if (created) {
        QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Creating Media Profile " << quoted(record.profileToken);
        requestCreateProfile(record.profileToken, binding);
    }
    if (created || !existing->VideoSourceConfiguration) {
        QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Adding video source configuration "
                                       << quoted(record.videoSourceToken) << " to profile "
                                       << quoted(record.profileToken);
        record.videoSourceConfigurationToken =
            addVideoSourceConfigurationToProfile(binding, record.videoSourceToken, index, record.profileToken);
    }
    if (secondaryStream || addresses.ptz.address.empty() || !(created || !existing->PTZConfiguration))
        return;
    try {
        PTZBinding ptz(addresses.ptz.address, connection, binding.logger(), binding.store());
        QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Getting PTZ Configurations";
        record.ptzNodeToken = requestPTZNodes(ptz, index, addresses.ptz.version);
        QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Adding PTZ configuration " << quoted(record.ptzNodeToken)
                                       << " to media Profile " << quoted(record.profileToken);
        record.ptzConfigurationToken =
            addPTZConfigurationToProfile(ptz, binding, record.ptzNodeToken, record.profileToken, addresses.ptz.version);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil PTZ initialization failed: " << e.what();
    }
}

} // namespace

void initializeMainStreamProfile(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                 const ServiceAddresses& addresses, unsigned int index,
                                 const QRN8::asio::ConnectionInfoPtr& connection, MediaProfile& record) {
    InitializeProfileEx(binding, profiles, addresses, index, connection, record, false);
}

void initializeSecondaryStreamProfile(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                      const ServiceAddresses& addresses, unsigned int index,
                                      const QRN8::asio::ConnectionInfoPtr& connection, MediaProfile& record) {
    InitializeProfileEx(binding, profiles, addresses, index, connection, record, true);
}

void requestCreateProfile(const std::string& name, MediaBinding& binding) {
    _trt__CreateProfile request;
    request.Name = name;
    std::string token = name;
    request.Token = &token;
    _trt__CreateProfileResponse response;
    if (binding.CreateProfile(&request, response) == SOAP_OK)
        return;
    if (secondSubcodeContains(binding.soap(), "ProfileExists"))
        return;
    throwSoapError(binding.soap(), "Can't create media profile");
}

std::string addVideoSourceConfigurationToProfile(MediaBinding& binding, const std::string& videoSourceToken,
                                                 unsigned int, const std::string& profileToken) {
    _trt__GetCompatibleVideoSourceConfigurations query;
    query.ProfileToken = profileToken;
    _trt__GetCompatibleVideoSourceConfigurationsResponse compatible;
    if (binding.GetCompatibleVideoSourceConfigurations(&query, compatible) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get supported video source configurations");
    const tt__VideoSourceConfiguration* chosen =
        findByToken(compatible.Configurations, &tt__VideoSourceConfiguration::SourceToken, videoSourceToken);
    if (!chosen)
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't find supported video source configurations");
    const std::string token = chosen->token;
    _trt__AddVideoSourceConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = token;
    _trt__AddVideoSourceConfigurationResponse added;
    if (binding.AddVideoSourceConfiguration(&add, added) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to add video source configuration to profile");
    return token;
}

namespace {

template <class Request, class Response>
int ptz10(PTZBinding& binding, int (*call)(::soap*, const char*, const char*, Request*, Response&), Request* request,
          Response& response, const char* name) {
    const std::string action = std::string(PTZ10_NAMESPACE) + "/" + name;
    return binding.invokeRequest(call, request, response, action.c_str());
}

template <class Nodes> std::string nodeAt(const Nodes& nodes, unsigned int channel) {
    if (channel < nodes.size() && nodes[channel])
        return nodes[channel]->token;
    throwError(ERR_IMPOSSIBLE_REQUEST, "The device supports only " + std::to_string(nodes.size()) +
                                           " PTZ channels. Requested channel: " + std::to_string(channel));
}

} // namespace

std::string requestPTZNodes(PTZBinding& binding, unsigned int channel, int version) {
    if (version == 1) {
        _tptz__GetNodes request;
        _tptz__GetNodesResponse response;
        if (ptz10(binding, soap_call___tptz__GetNodes, &request, response, "GetNodes") != SOAP_OK)
            throwSoapError(binding.soap(), "Failed to get supported ptz nodes");
        return nodeAt(response.PTZNode, channel);
    }
    _tptz2__GetNodes request;
    _tptz2__GetNodesResponse response;
    if (binding.GetNodes(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get supported ptz nodes");
    return nodeAt(response.PTZNode, channel);
}

std::string addPTZConfigurationToProfile(PTZBinding& ptz, MediaBinding& media, const std::string& nodeToken,
                                         const std::string& profileToken, int version) {
    std::vector<tt__PTZConfiguration*> configurations;
    _tptz__GetConfigurationsResponse* ver10 = nullptr;
    _tptz2__GetConfigurationsResponse* ver20 = nullptr;
    if (version == 1) {
        _tptz__GetConfigurations request;
        ver10 = soap_new__tptz__GetConfigurationsResponse(ptz.soap());
        if (ptz10(ptz, soap_call___tptz__GetConfigurations, &request, *ver10, "GetConfigurations") != SOAP_OK)
            throwSoapError(ptz.soap(), "Failed to get supported ptz configurations");
        configurations = ver10->PTZConfiguration;
    } else {
        _tptz2__GetConfigurations request;
        ver20 = soap_new__tptz2__GetConfigurationsResponse(ptz.soap());
        if (ptz.GetConfigurations(&request, *ver20) != SOAP_OK)
            throwSoapError(ptz.soap(), "Failed to get supported ptz configurations");
        configurations = ver20->PTZConfiguration;
    }
    tt__PTZConfiguration* chosen = findByToken(configurations, &tt__PTZConfiguration::NodeToken, nodeToken);
    if (!chosen)
        throwError(QRN8::ERR_GENERAL, "Can't find supported ptz configuration in returned list");
    const std::string token = chosen->token;
    setPTZConfigurationSpaces(ptz, chosen, version);
    _trt__AddPTZConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = token;
    _trt__AddPTZConfigurationResponse added;
    if (media.AddPTZConfiguration(&add, added) != SOAP_OK)
        throwSoapError(media.soap(), "Failed to add PTZ configuration to profile");
    return token;
}

void setPTZConfigurationSpaces(PTZBinding& binding, tt__PTZConfiguration* configuration, int version) {
    if (!configuration)
        return;
    const auto rewrite = [](std::string* space, const char* uri) {
        if (space)
            *space = uri;
    };
    rewrite(configuration->DefaultRelativePanTiltTranslationSpace,
            "http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationGenericSpace");
    rewrite(configuration->DefaultRelativeZoomTranslationSpace,
            "http://www.onvif.org/ver10/tptz/ZoomSpaces/TranslationGenericSpace");
    rewrite(configuration->DefaultContinuousPanTiltVelocitySpace,
            "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace");
    rewrite(configuration->DefaultContinuousZoomVelocitySpace,
            "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace");
    // The outcome is not examined: the spaces only ease later moves.
    if (version == 1) {
        _tptz__SetConfiguration request;
        request.PTZConfiguration = configuration;
        request.ForcePersistence = false;
        _tptz__SetConfigurationResponse response;
        ptz10(binding, soap_call___tptz__SetConfiguration, &request, response, "SetConfiguration");
    } else {
        _tptz2__SetConfiguration request;
        request.PTZConfiguration = configuration;
        request.ForcePersistence = false;
        _tptz2__SetConfigurationResponse response;
        binding.SetConfiguration(&request, response);
    }
}

MediaProfile media2ProfileRecord(const ns2__MediaProfile& profile) {
    MediaProfile record;
    record.profileToken = profile.token;
    const ns2__ConfigurationSet* set = profile.Configurations;
    if (!set)
        return record;
    if (set->VideoSource) {
        record.videoSourceToken = set->VideoSource->SourceToken;
        record.videoSourceConfigurationToken = set->VideoSource->token;
    }
    if (set->VideoEncoder)
        record.videoEncoderConfigurationToken = set->VideoEncoder->token;
    if (set->PTZ) {
        record.ptzConfigurationToken = set->PTZ->token;
        record.ptzNodeToken = set->PTZ->NodeToken;
    }
    if (set->AudioSource) {
        record.audioSourceToken = set->AudioSource->SourceToken;
        record.audioSourceConfigurationToken = set->AudioSource->token;
    }
    if (set->AudioEncoder)
        record.audioEncoderConfigurationToken = set->AudioEncoder->token;
    if (set->AudioOutput) {
        record.audioOutputToken = set->AudioOutput->OutputToken;
        record.audioOutputConfigurationToken = set->AudioOutput->token;
    }
    if (set->AudioDecoder)
        record.audioDecoderConfigurationToken = set->AudioDecoder->token;
    return record;
}

void interleaveEncoderConfigurations(std::vector<tt__VideoEncoderConfiguration*>& configurations,
                                     const GuaranteedEncoderInstances& counts) {
    if (configurations.size() < 2)
        return;
    const int ENCODINGS = 3;
    std::vector<tt__VideoEncoderConfiguration*> buckets[ENCODINGS], others;
    for (tt__VideoEncoderConfiguration* configuration : configurations) {
        const int encoding = configuration ? static_cast<int>(configuration->Encoding) : -1;
        (encoding >= 0 && encoding < ENCODINGS ? buckets[encoding] : others).push_back(configuration);
    }
    int quota[ENCODINGS] = {counts.jpeg, counts.mpeg4, counts.h264};
    std::size_t next[ENCODINGS] = {0, 0, 0};
    const int first = configurations.front() ? static_cast<int>(configurations.front()->Encoding) : 0;
    int current = first >= 0 && first < ENCODINGS ? first : 0;
    configurations.clear();
    for (;;) {
        bool any = false;
        for (int e = 0; e < ENCODINGS; ++e)
            any = any || (quota[e] > 0 && next[e] < buckets[e].size());
        if (!any)
            break;
        if (next[current] < buckets[current].size() && quota[current] > 0) {
            configurations.push_back(buckets[current][next[current]++]);
            --quota[current];
        }
        current = (current + 1) % ENCODINGS;
    }
    for (int e = 0; e < ENCODINGS; ++e)
        configurations.insert(configurations.end(), buckets[e].begin() + next[e], buckets[e].end());
    configurations.insert(configurations.end(), others.begin(), others.end());
}

namespace Spec2x {

MediaProfile createMediaProfile(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection,
                                const ProfileInitializer& initializer, const std::string& name) {
    MediaProfile record;
    if (index >= sources.size())
        throwError(ERR_IMPOSSIBLE_REQUEST, "This device does not support requested video channel. \t\t\tRequested "
                                           "channel number = " +
                                               std::to_string(index));
    record.videoSourceToken = sources[index] ? sources[index]->token : std::string();
    record.profileToken = name;
    try {
        initializer(binding, profiles, addresses, index, connection, record);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil Can't create new media profile. Error message : " << e.what();
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't create new profile");
    }
    return record;
}

} // namespace Spec2x

} // namespace OnvifUtil
