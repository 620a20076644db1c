// A device's TLS certificate is judged by Lanbase's one rule (TlsClient.h), with the device's policy and one pin
// per device host for the process, shared by the SOAP layer and the device's HTTPS requests.
#pragma once

#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

#include "TlsClient.h"
#include "onvif/gSoap/DigestSession.h"

namespace QRN8 {
struct ILogger;
}

namespace OnvifUtil {

// The rule's options under the device's policy: every port of the device's host, and every host its services
// name, share its pin (host's, for a policy that names no device).
QRN8::tls::TrustOptions trustOptions(const TlsPolicy& policy, const std::string& host);

// certificate is an X509*, null when the peer sent none; chainVerified: the chain led to the trust store.
bool acceptPeerCertificate(const void* certificate, bool chainVerified, const std::string& host, unsigned short port,
                           const TlsPolicy& policy, QRN8::ILogger* logger);

using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
using TlsPeerCheck = boost::function<boost::system::error_code(boost::asio::ssl::context&, TlsStream&)>;

// The check hook of an HTTPS request to the device at host:port: a refused certificate ends the handshake before
// any byte of the request is sent. logger must outlive the request.
TlsPeerCheck makeTlsPeerCheck(const std::string& host, unsigned short port, const TlsPolicy& policy,
                              QRN8::ILogger* logger);

} // namespace OnvifUtil
