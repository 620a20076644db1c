// The address (service URL) of every ONVIF service the plug-in uses, built once
// per connect attempt from GetServices or GetCapabilities and then only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionInfo.h"

class tds__Service;
class tt__Capabilities;

namespace OnvifUtil {

// http(s)://host[:port]/onvif/device_service: the host name the connection was given, else its address (IPv6 in
// brackets); no port part for port 0.
std::string deviceServiceUrl(const QRN8::asio::ConnectionInfo& info);

struct ServiceAddress {
    std::string address; // empty: not offered
    int version = 1;     // 2 only for imaging, ptz and analytics of the second generation
};

class ServiceAddresses {
public:
    ServiceAddresses() = default;
    // tls: the connection is https. Overridden addresses then take https too; kept ones that leave TLS are
    // named in one WARNING. address: the connection's host (a name stays a name); resolved: the address a name
    // resolved to, which kept addresses may name without being on another host.
    ServiceAddresses(const std::vector<tds__Service*>& services, bool overrideServiceAddress, bool preferMedia2,
                     const std::string& address, std::uint16_t port, bool tls = false,
                     const std::string& resolved = std::string());
    ServiceAddresses(const tt__Capabilities& capabilities, bool overrideServiceAddress, const std::string& address,
                     std::uint16_t port, bool tls = false, const std::string& resolved = std::string());

    ServiceAddress device;
    ServiceAddress media;
    ServiceAddress media2;
    ServiceAddress imaging;
    ServiceAddress ptz;
    ServiceAddress analytics;
    ServiceAddress recording;
    ServiceAddress search;
    ServiceAddress replay;
    ServiceAddress deviceIO;
    ServiceAddress events;

private:
    void assignFromServices(const std::vector<tds__Service*>& services, bool preferMedia2);
    void checkSupportedVersions(const tt__Capabilities& capabilities, bool& secondGeneration);
    // Rewrites each address when overriding, otherwise warns once for each that names another host and once for
    // all that leave a TLS connection.
    void finish(bool overrideServiceAddress, const std::string& address, std::uint16_t port, bool tls,
                const std::string& resolved);
};

// The URL's host becomes the address and its port the given one (0 keeps its own); user information goes, and a
// scheme given replaces the URL's. A text that is not a URL stays as it is.
void replaceUrlHost(std::string& url, const std::string& address, std::uint16_t port, const char* scheme = nullptr);

} // namespace OnvifUtil
