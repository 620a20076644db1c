// lighttpd speaking HTTPS with a fresh self-signed certificate (for 127.0.0.1) in front of the fake device: what
// reaches the fake came through TLS, while the fake's own answers still name its plain http:// addresses.
#pragma once

#include <string>

#include "CertificateFingerprint.h"
#include "HttpPeers.h"

namespace OnvifTest {

struct TlsFront {
    explicit TlsFront(int fakePort)
        : peer({{"admin", "secret"}}, true,
               "server.modules += ( \"mod_proxy\" )\n"
               "$HTTP[\"url\"] =^ \"/onvif/\" { proxy.server = ( \"\" => (( \"host\" => \"127.0.0.1\", \"port\" => " +
                   std::to_string(fakePort) + " )) ) }\n") {}
    std::string url() const { return "https://127.0.0.1:" + std::to_string(peer.port()) + "/onvif/device_service"; }
    std::string fingerprint() const { return OrlanTest::certificateFingerprint(peer.certificateFile()); }
    OrlanTest::LighttpdPeer peer;
};

} // namespace OnvifTest
