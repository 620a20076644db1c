// The one decision on a device's TLS certificate, shared by the SOAP layer and by the device's HTTPS requests:
// a certificate whose chain and host verify passes; under "pin" else the fingerprint the host named or, without
// one, the one pinned in the device's DigestSession (the first seen). Every refusal is one ERROR line with the
// fingerprints.
#pragma once

#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

#include "onvif/gSoap/DigestSession.h"

namespace QRN8 {
class ILogger;
}

namespace OnvifUtil {

// certificate is an X509*, null when the peer sent none; chainVerified: the chain led to the trust store.
bool acceptPeerCertificate(const void* certificate, bool chainVerified, const std::string& host,
                           const TlsPolicy& policy, DigestSession* store, QRN8::ILogger* logger);

using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
using TlsPeerCheck = boost::function<boost::system::error_code(boost::asio::ssl::context&, TlsStream&)>;

// The check hook of an HTTPS request to the device at host: loads the policy's trust file (or the default
// store) and decides in the verify callback at depth 0, so a refused certificate ends the handshake before any
// byte of the request is sent. store and logger must outlive the request.
TlsPeerCheck makeTlsPeerCheck(const std::string& host, const TlsPolicy& policy, DigestSession* store,
                              QRN8::ILogger* logger);

// When the plug-in goes, after its devices: OpenSSL forgets the callbacks of this code.
void releaseTlsPeerChecks();

} // namespace OnvifUtil
