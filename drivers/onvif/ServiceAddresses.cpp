/*
 * Two constructors fill the same set of addresses, one by matching the namespaces of a service
 * list, the other from the fixed sections of the capabilities. Both then call finish, which must
 * come last because it works on the addresses already stored: it moves them to the connection's
 * host, or keeps them and warns where credentials or TLS are affected. An empty address means the
 * service is not offered, and finish passes over it. Only the service list can supply a Media2
 * address.
 */
#include "onvif/ServiceAddresses.h"

#include <set>
#include <strings.h>
#include <utility>

#include "ConnectionString.h"
#include "LoggerHelper.h"
#include "Url.h"
#include "onvif/ModuleLog.h"
#include "soapStub.h"

namespace OnvifUtil {

std::string deviceServiceUrl(const QRN8::asio::ConnectionInfo& info) {
    std::string host = info.host();
    // Without brackets the colons of an IPv6 address would run into the one before the port.
    if (info.hostName.empty() && info.endpoint.address().is_v6())
        host = "[" + host + "]";
    std::string url = info.connectionType == QRN8::asio::ConnectionInfo::Tls ? "https://" : "http://";
    url += host;
    if (info.endpoint.port() != 0)
        url += ":" + std::to_string(info.endpoint.port());
    return url + "/onvif/device_service";
}

// Rebuilds the URL from scheme, new address, port and parsed path. Given port 8080, a URL on port
// 80 moves to 8080; given 0 it stays on 80, and a URL without a port then gets none.
void replaceUrlHost(std::string& url, const std::string& address, std::uint16_t port, const char* scheme) {
    QRN8::Utility::UrlInfo parsed;
    if (url.empty() || !QRN8::Utility::parseUrl(url, parsed))
        return;
    std::string rebuilt;
    // With no scheme given and none in the URL, the result has none either.
    if (scheme)
        rebuilt = std::string(scheme) + "://";
    else if (parsed.scheme)
        rebuilt = *parsed.scheme + "://";
    rebuilt += address;
    if (port != 0)
        rebuilt += ":" + std::to_string(port);
    else if (parsed.port)
        rebuilt += ":" + std::to_string(*parsed.port);
    rebuilt += parsed.path;
    url = rebuilt;
}

ServiceAddresses::ServiceAddresses(const std::vector<tds__Service*>& services, bool overrideServiceAddress,
                                   bool preferMedia2, const std::string& address, std::uint16_t port, bool tls,
                                   const std::string& resolved) {
    QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil: created with (overrideServiceAddress:"
                                   << (overrideServiceAddress ? 1 : 0) << ", preferMedia2:" << (preferMedia2 ? 1 : 0)
                                   << ", address: " << address << ", port: " << port;
    assignFromServices(services, preferMedia2);
    finish(overrideServiceAddress, address, port, tls, resolved);
}

// Entries with an unlisted namespace are ignored. When a namespace occurs twice, the later entry
// overwrites the earlier one.
void ServiceAddresses::assignFromServices(const std::vector<tds__Service*>& services, bool preferMedia2) {
    struct Entry {
        const char* ns;
        // A pointer to member, so that one loop can fill whichever address the matching row names.
        ServiceAddress ServiceAddresses::*entry;
        // The version stored with the address comes from this table, not from what the service
        // entry reports.
        int version;
    };
    const Entry table[] = {
        {"http://www.onvif.org/ver10/device/wsdl", &ServiceAddresses::device, 1},
        {"http://www.onvif.org/ver10/media/wsdl", &ServiceAddresses::media, 1},
        {"http://www.onvif.org/ver20/media/wsdl", &ServiceAddresses::media2, 1},
        {"http://www.onvif.org/ver20/imaging/wsdl", &ServiceAddresses::imaging, 2},
        {"http://www.onvif.org/ver20/ptz/wsdl", &ServiceAddresses::ptz, 2},
        {"http://www.onvif.org/ver20/analytics/wsdl", &ServiceAddresses::analytics, 2},
        {"http://www.onvif.org/ver10/recording/wsdl", &ServiceAddresses::recording, 1},
        {"http://www.onvif.org/ver10/search/wsdl", &ServiceAddresses::search, 1},
        {"http://www.onvif.org/ver10/replay/wsdl", &ServiceAddresses::replay, 1},
        {"http://www.onvif.org/ver10/deviceIO/wsdl", &ServiceAddresses::deviceIO, 1},
        {"http://www.onvif.org/ver10/events/wsdl", &ServiceAddresses::events, 1},
    };
    for (const tds__Service* service : services) {
        if (!service)
            continue;
        for (const Entry& e : table) {
            if (service->Namespace != e.ns)
                continue;
            // Left empty, media2 looks like a service the device does not offer. The search can
            // end here since no other row has this namespace.
            if (e.entry == &ServiceAddresses::media2 && !preferMedia2)
                break;
            (this->*e.entry).address = service->XAddr;
            (this->*e.entry).version = e.version;
            break;
        }
    }
}

ServiceAddresses::ServiceAddresses(const tt__Capabilities& capabilities, bool overrideServiceAddress,
                                   const std::string& address, std::uint16_t port, bool tls,
                                   const std::string& resolved) {
    // The capabilities carry no version per service, so one is inferred from the ONVIF versions of
    // the device section; without that section it stays at the first generation.
    bool secondGeneration = false;
    if (capabilities.Device) {
        device.address = capabilities.Device->XAddr;
        checkSupportedVersions(capabilities, secondGeneration);
    }
    const int generation = secondGeneration ? 2 : 1;
    // Media, events and the extension services keep the default version 1 whatever the generation.
    if (capabilities.Media)
        media.address = capabilities.Media->XAddr;
    if (capabilities.Imaging) {
        imaging.address = capabilities.Imaging->XAddr;
        imaging.version = generation;
    }
    if (capabilities.PTZ) {
        ptz.address = capabilities.PTZ->XAddr;
        ptz.version = generation;
    }
    if (capabilities.Analytics) {
        analytics.address = capabilities.Analytics->XAddr;
        analytics.version = generation;
    }
    if (capabilities.Events)
        events.address = capabilities.Events->XAddr;
    if (const tt__CapabilitiesExtension* extension = capabilities.Extension) {
        if (extension->DeviceIO)
            deviceIO.address = extension->DeviceIO->XAddr;
        if (extension->Recording)
            recording.address = extension->Recording->XAddr;
        if (extension->Search)
            search.address = extension->Search->XAddr;
        if (extension->Replay)
            replay.address = extension->Replay->XAddr;
    }
    finish(overrideServiceAddress, address, port, tls, resolved);
}

// Reads capabilities.Device unchecked, so the caller must have tested it. The flag is only ever
// raised here and has to start as false.
void ServiceAddresses::checkSupportedVersions(const tt__Capabilities& capabilities, bool& secondGeneration) {
    if (!capabilities.Device->System)
        return;
    for (const tt__OnvifVersion* version : capabilities.Device->System->SupportedVersions) {
        if (!version)
            continue;
        QRN8_LOG_INFO(moduleLogger()) << "OnvifUtil"
                                      << ": Supports version: " << version->Major << "." << version->Minor;
        // One matching entry is enough: a list of 1.0 and 2.0 raises the flag through the major
        // number, 1.2 through the minor, while 1.0 and 1.1 leave it alone.
        if (version->Major > 1 || version->Minor > 1)
            secondGeneration = true;
    }
}

void ServiceAddresses::finish(bool overrideServiceAddress, const std::string& address, std::uint16_t port, bool tls,
                              const std::string& resolved) {
    // The names serve only the log text; the pointers let one loop change the members themselves.
    const std::pair<const char*, ServiceAddress*> entries[] = {
        {"device", &device}, {"media", &media},         {"media2", &media2},       {"imaging", &imaging},
        {"ptz", &ptz},       {"analytics", &analytics}, {"recording", &recording}, {"search", &search},
        {"replay", &replay}, {"deviceIO", &deviceIO},   {"events", &events}};
    // Keyed by the whole address, so services that share one foreign URL cause a single warning.
    std::set<std::string> warned;
    std::string plain;
    for (const auto& [name, entry] : entries) {
        if (entry->address.empty())
            continue;
        if (overrideServiceAddress) {
            // The user asked for https: the connection's host and port speak nothing else.
            replaceUrlHost(entry->address, address, port, tls ? "https" : nullptr);
            continue;
        }
        // Not rewritten: the device's credentials go wherever the device points.
        QRN8::Utility::UrlInfo parsed;
        // An address that can't be parsed is kept as it is, with no warning about it.
        if (!QRN8::Utility::parseUrl(entry->address, parsed))
            continue;
        // Hosts are compared as text, so a device that writes its numeric address would not match
        // a connection made by name; the resolved address covers that case. An empty one is left
        // out of the comparison.
        const bool deviceHost = parsed.host == address || (!resolved.empty() && parsed.host == resolved);
        if (!deviceHost && warned.insert(entry->address).second) {
            QRN8_LOG_WARNING(moduleLogger())
                << "OnvifUtil: service " << parsed.host << QRN8::asio::targetToDisplay(parsed.path)
                << " is on another host than the device's " << address
                << "; its requests carry the device's credentials there";
        }
        // Names are gathered for one message after the loop: media and ptz over http give "media,
        // ptz". URL schemes ignore case, hence strcasecmp; an address without a scheme is not
        // counted.
        if (tls && parsed.scheme && ::strcasecmp(parsed.scheme->c_str(), "http") == 0)
            plain += (plain.empty() ? "" : ", ") + std::string(name);
    }
    if (!plain.empty())
        QRN8_LOG_WARNING(moduleLogger())
            << "OnvifUtil: the connection is https, but the device names http:// addresses "
               "for "
            << plain << ": their requests leave TLS";
}

} // namespace OnvifUtil
