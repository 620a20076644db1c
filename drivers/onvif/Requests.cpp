/*
 * Each request function fills a gSOAP request on its own stack, makes one call through the binding
 * it is given and either hands out the answer or turns the failure into an exception. Error code
 * and fault text both come from the binding's soap context, so throwSoapError has to run before
 * another call on that context. The DeviceIO sources and the service list are the exceptions: a
 * failed call gives an empty vector there. Objects behind returned pointers belong to the soap
 * context and last only as long as its data. Both stream URI requests share one transport table
 * and one step that completes the URL.
 */
#include "onvif/Requests.h"

#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "SearchResults.h"
#include "onvif/DiscoveryTexts.h"
#include "onvif/ModuleLog.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const int DEFAULT_RTSP_PORT = 554;

// One row serves both media services: Media2 takes the protocol as text, the older service as a
// stream type plus a transport protocol.
struct StreamFields {
    const char* media2Protocol;
    tt__StreamType stream;
    tt__TransportProtocol protocol;
};

// By transport; anything else takes the first row's values of each enumeration.
const StreamFields& streamFields(int transport) {
    // Static, because the function returns a reference to one of these rows.
    static const StreamFields UNICAST{"RtspUnicast", tt__StreamType__RTP_Unicast, tt__TransportProtocol__UDP};
    static const StreamFields TCP{"RTSP", tt__StreamType__RTP_Unicast, tt__TransportProtocol__RTSP};
    static const StreamFields MULTICAST{"RtspMulticast", tt__StreamType__RTP_Multicast, tt__TransportProtocol__UDP};
    static const StreamFields HTTP{"RtspOverHttp", tt__StreamType__RTP_Unicast, tt__TransportProtocol__HTTP};
    switch (transport) {
    case TRANSPORT_TCP:
        return TCP;
    case TRANSPORT_MULTICAST:
        return MULTICAST;
    case TRANSPORT_HTTP:
    case TRANSPORT_HTTPS:
        return HTTP;
    default:
        return UNICAST;
    }
}

// Completes the device's stream URI. A URI without a port gets 554; with overridePort 8554 it gets
// 8554; over HTTP on a connection at port 80 it gets 80, whatever the override or the URI says.
QRN8::Utility::UrlInfo toUrlInfo(const std::string& uri, const QRN8::asio::ConnectionInfoPtr& connection, int transport,
                                 bool replaceHost, std::uint16_t overridePort) {
    QRN8::Utility::UrlInfo url;
    if (!QRN8::Utility::parseUrl(uri, url)) {
        QRN8_LOG_DEBUG(moduleLogger()) << "Failed to parse url: " << QRN8::asio::targetToDisplay(uri);
        throwError(ERR_UNUSABLE_ANSWER, "Can't parse stream uri");
    }
    // Tunnelled RTSP goes through the web port the connection already uses, so that port wins.
    // Without a connection these transports follow the same port rules as the others.
    if ((transport == TRANSPORT_HTTP || transport == TRANSPORT_HTTPS) && connection)
        url.port = connection->endpoint.port();
    else if (overridePort != 0)
        url.port = overridePort;
    else if (!url.port)
        url.port = DEFAULT_RTSP_PORT;
    // The connection's credentials replace any in the URI, even when the URI's host is kept.
    if (connection) {
        url.userInfo = std::make_pair(connection->login, connection->password());
        if (replaceHost)
            url.host = connection->host();
    }
    return url;
}

} // namespace

std::string faultText(::soap* context) {
    std::ostringstream text;
    text << SoapFault(context);
    return text.str();
}

void throwSoapError(::soap* context, const std::string& text, FaultShown shown) {
    const std::string fault = faultText(context);
    // Only the fault is escaped; the caller's own text enters the message unchanged.
    const std::string message = text + "\nSOAP Fault: " + (shown == FaultShown::Escaped ? deviceText(fault) : fault);
    throw boost::system::system_error(makeErrorCode(context), message);
}

void throwError(long code, const std::string& text) {
    throw boost::system::system_error(QRN8::Utility::makeErrorCode(code), text);
}

// The response object ends with this function, but the capabilities it points to were allocated in
// the soap context during parsing and outlive it.
tt__Capabilities* requestCapabilities(DeviceBinding& binding) {
    _tds__GetCapabilities request;
    request.Category.push_back(tt__CapabilityCategory__All);
    _tds__GetCapabilitiesResponse response;
    const int result = binding.GetCapabilities(&request, response);
    if (result == SOAP_OK && response.Capabilities)
        return response.Capabilities;
    if (result != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get device capabilities");
    // The call itself succeeded here, so the context holds no fault to quote; only the expected
    // element was absent.
    throwError(ERR_UNUSABLE_ANSWER, "Failed to get device capabilities. SOAP parse error");
}

std::vector<tt__VideoSource*> requestVideoSources(MediaBinding& binding) {
    _trt__GetVideoSources request;
    // Allocated in the context like its contents; the caller gets a copy of the vector, whose
    // pointers still lead into the context.
    auto* response = soap_new__trt__GetVideoSourcesResponse(binding.soap());
    if (binding.GetVideoSources(&request, *response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get video sources");
    return response->VideoSources;
}

std::vector<std::string> requestDeviceIOVideoSources(DeviceIOBinding& binding) {
    tmd__Get request;
    tmd__GetResponse response;
    // The caller can't tell a failed call from a device that reports no sources.
    if (binding.GetVideoSources(&request, response) != SOAP_OK)
        return {};
    return response.Token;
}

std::vector<tds__Service*> requestServices(DeviceBinding& binding) {
    _tds__GetServices request;
    // ServiceAddresses reads only namespace and address of each entry, so the bulkier capabilities
    // are not requested.
    request.IncludeCapability = false;
    auto* response = soap_new__tds__GetServicesResponse(binding.soap());
    if (binding.GetServices(&request, *response) != SOAP_OK)
        return {};
    return response->Service;
}

std::vector<tt__Profile*> requestMediaProfiles(MediaBinding& binding) {
    _trt__GetProfiles request;
    auto* response = soap_new__trt__GetProfilesResponse(binding.soap());
    if (binding.GetProfiles(&request, *response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get existing media profiles");
    return response->Profiles;
}

std::vector<ns2__MediaProfile*> requestMedia2Profiles(Media2Binding& binding) {
    _ns2__GetProfiles request;
    // A Media2 device lists profiles without their configurations unless a type is asked for.
    request.Type.push_back("All");
    auto* response = soap_new__ns2__GetProfilesResponse(binding.soap());
    if (binding.GetProfiles(&request, *response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get existing media profiles");
    return response->Profiles;
}

// The profile is returned by value, but its pointer members still lead into the soap context,
// which must outlive their use.
ns2__MediaProfile requestMedia2Profile(Media2Binding& binding, const std::string& token) {
    _ns2__GetProfiles request;
    // The request takes a pointer to a mutable string, so the token is copied into a local that
    // lives until the call returns.
    std::string wanted = token;
    request.Token = &wanted;
    request.Type.push_back("All");
    _ns2__GetProfilesResponse response;
    if (binding.GetProfiles(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get existing media profiles");
    // Only the first profile is accepted, and only under the token asked for: an empty answer, or
    // one that begins with another profile, ends as ERR_UNUSABLE_ANSWER.
    if (response.Profiles.empty() || !response.Profiles.front() || response.Profiles.front()->token != token)
        throwError(ERR_UNUSABLE_ANSWER, "Failed to get profile with token: " + token);
    return *response.Profiles.front();
}

// The names are indexed by ConfigurationType, so both lists must keep the same order: 9 gives
// "PTZ", while -1 and 10 are out of range and give "All".
const char* configurationTypeName(int type) {
    static const char* const NAMES[] = {"All",         "VideoSource",  "VideoEncoder", "AudioSource", "AudioEncoder",
                                        "AudioOutput", "AudioDecoder", "Metadata",     "Analytics",   "PTZ"};
    return type >= 0 && type < static_cast<int>(sizeof(NAMES) / sizeof(NAMES[0])) ? NAMES[type] : "All";
}

void addMedia2ConfigurationToProfile(Media2Binding& binding, const std::string& profileToken, int type,
                                     const std::string& configurationToken) {
    _ns2__AddConfiguration request;
    request.ProfileToken = profileToken;
    // The request stores only the addresses of this reference and of the token below, so both must
    // stay in scope until AddConfiguration returns.
    ns2__ConfigurationRef configuration;
    configuration.Type = configurationTypeName(type);
    std::string token = configurationToken;
    configuration.Token = token.empty() ? nullptr : &token;
    request.Configuration.push_back(&configuration);
    _ns2__AddConfigurationResponse response;
    if (binding.AddConfiguration(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), std::string("Can't add ") + configuration.Type + " configuration to profile.");
}

QRN8::Utility::UrlInfo requestProfileRtspUri(Media2Binding& binding, const std::string& profileToken,
                                             const QRN8::asio::ConnectionInfoPtr& connection, int transport,
                                             bool overrideHost, std::uint16_t overridePort) {
    _ns2__GetStreamUri request;
    request.ProfileToken = profileToken;
    request.Protocol = streamFields(transport).media2Protocol;
    _ns2__GetStreamUriResponse response;
    if (binding.GetStreamUri(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get media profile stream uri");
    // A successful call with an empty URI counts as a failure too, and is reported before any
    // parsing.
    if (response.Uri.empty())
        throwError(ERR_UNUSABLE_ANSWER, "Can't get StreamUri.");
    // A multicast URI names the group's address as its host, and the connection's host can't stand
    // in for that, so overriding is switched off.
    return toUrlInfo(response.Uri, connection, transport, overrideHost && transport != TRANSPORT_MULTICAST,
                     overridePort);
}

QRN8::Utility::UrlInfo requestProfileRtspUri(MediaBinding& binding, const std::string& profileToken,
                                             const QRN8::asio::ConnectionInfoPtr& connection, int transport,
                                             bool overrideHost, std::uint16_t overridePort) {
    _trt__GetStreamUri request;
    request.ProfileToken = profileToken;
    // The request points to the setup and the setup to the carrier; both live on this stack frame
    // for the length of the call.
    tt__StreamSetup setup;
    tt__Transport carrier;
    setup.Stream = streamFields(transport).stream;
    carrier.Protocol = streamFields(transport).protocol;
    setup.Transport = &carrier;
    request.StreamSetup = &setup;
    _trt__GetStreamUriResponse response;
    if (binding.GetStreamUri(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get media profile stream uri");
    if (!response.MediaUri)
        throwError(ERR_UNUSABLE_ANSWER, "Can't get StreamUri.");
    return toUrlInfo(response.MediaUri->Uri, connection, transport, overrideHost, overridePort);
}

// Changes the configuration in place. Without a context, a configuration or its Address element
// there is nothing to write to, and the call does nothing.
void setMulticastConfiguration(::soap* context, tt__MulticastConfiguration* configuration, const std::string& uri) {
    if (!context || !configuration || !configuration->Address)
        return;
    QRN8::Utility::UrlInfo url;
    // Checked before the first write, so a bad URI is logged and leaves the configuration as it
    // was.
    if (!QRN8::Utility::parseUrl(uri, url)) {
        QRN8_LOG_ERROR(moduleLogger()) << "Can't parse multicast address from uri='" << QRN8::asio::targetToDisplay(uri)
                                       << "'";
        return;
    }
    configuration->Address->Type = tt__IPType__IPv4;
    // A new string comes from the context, so it lives as long as the structure pointing to it; an
    // existing one is overwritten.
    if (!configuration->Address->IPv4Address)
        configuration->Address->IPv4Address = soap_new_std__string(context);
    *configuration->Address->IPv4Address = url.host;
    // Without a port in the URI the configuration keeps the one it had.
    if (url.port)
        configuration->Port = *url.port;
}

} // namespace OnvifUtil
