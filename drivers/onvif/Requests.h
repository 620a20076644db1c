// One SOAP call each, for the connect sequence, the device variants and the channels: a failed call becomes a
// boost::system::system_error whose text ends with the call's fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionInfo.h"
#include "Url.h"
#include "onvif/gSoap/Bindings.h"

namespace QRN8 {
namespace GDRV {
struct DriverInfo;
} // namespace GDRV
namespace MMD {
class IpDeviceSearchResult;
} // namespace MMD
} // namespace QRN8

namespace OnvifUtil {

// Framework code of an answer the driver cannot use, and of a request it finds impossible.
constexpr long ERR_UNUSABLE_ANSWER = 512;
constexpr long ERR_IMPOSSIBLE_REQUEST = 2816;

// The fault of the context's last call, as the runtime reads it.
std::string faultText(::soap* context);
// How the fault enters an error text: as read, or fit for a log line (deviceText).
enum class FaultShown { AsRead, Escaped };
// Throws the call's error: its code, the text, a line end, "SOAP Fault: " and the fault.
[[noreturn]] void throwSoapError(::soap* context, const std::string& text, FaultShown shown = FaultShown::AsRead);
// Throws a framework-category code with the text.
[[noreturn]] void throwError(long code, const std::string& text);

tt__Capabilities* requestCapabilities(DeviceBinding& binding);
std::vector<tt__VideoSource*> requestVideoSources(MediaBinding& binding);
// Never throws: a failed call gives no tokens.
std::vector<std::string> requestDeviceIOVideoSources(DeviceIOBinding& binding);

// Never throws: a failed call gives an empty list.
std::vector<tds__Service*> requestServices(DeviceBinding& binding);
std::vector<tt__Profile*> requestMediaProfiles(MediaBinding& binding);
std::vector<ns2__MediaProfile*> requestMedia2Profiles(Media2Binding& binding);
ns2__MediaProfile requestMedia2Profile(Media2Binding& binding, const std::string& token);

// Media2 configuration types, written by name on the wire.
enum ConfigurationType {
    CONFIGURATION_ALL = 0,
    CONFIGURATION_VIDEO_SOURCE,
    CONFIGURATION_VIDEO_ENCODER,
    CONFIGURATION_AUDIO_SOURCE,
    CONFIGURATION_AUDIO_ENCODER,
    CONFIGURATION_AUDIO_OUTPUT,
    CONFIGURATION_AUDIO_DECODER,
    CONFIGURATION_METADATA,
    CONFIGURATION_ANALYTICS,
    CONFIGURATION_PTZ
};
const char* configurationTypeName(int type);
// An empty token leaves the Token element out, so the device picks one.
void addMedia2ConfigurationToProfile(Media2Binding& binding, const std::string& profileToken, int type,
                                     const std::string& configurationToken);

// Transports of the RTSP client.
enum Transport {
    TRANSPORT_UDP = 0,
    TRANSPORT_TCP,
    TRANSPORT_MULTICAST,
    TRANSPORT_HTTP,
    TRANSPORT_SSL,
    TRANSPORT_HTTPS
};

// The stream URI of a profile as the RTSP client takes it: the port by transport, override or default, the
// connection's credentials, and the connection's address as host when overriding.
QRN8::Utility::UrlInfo requestProfileRtspUri(Media2Binding& binding, const std::string& profileToken,
                                             const QRN8::asio::ConnectionInfoPtr& connection, int transport,
                                             bool overrideHost, std::uint16_t overridePort);
QRN8::Utility::UrlInfo requestProfileRtspUri(MediaBinding& binding, const std::string& profileToken,
                                             const QRN8::asio::ConnectionInfoPtr& connection, int transport,
                                             bool overrideHost, std::uint16_t overridePort);
void setMulticastConfiguration(::soap* context, tt__MulticastConfiguration* configuration, const std::string& uri);

} // namespace OnvifUtil
