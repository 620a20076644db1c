/*
 * Turns a device's TLS policy into trust options and applies them on two paths: to a certificate
 * already in hand, and, through a returned hook, to the peer of a live TLS stream.
 */
#include "onvif/gSoap/TlsPeerCheck.h"

#include <openssl/x509.h>

namespace OnvifUtil {

QRN8::tls::TrustOptions trustOptions(const TlsPolicy& policy, const std::string& host) {
    QRN8::tls::TrustOptions options;
    // Pin is the fallback: every mode other than Verify ends up there.
    options.mode = policy.mode == TlsVerification::Verify ? QRN8::tls::TrustMode::Verify : QRN8::tls::TrustMode::Pin;
    options.trustFile = policy.trustFile;
    options.fingerprint = policy.fingerprint;
    options.pinScope = "device " + (policy.device.empty() ? host : policy.device);
    return options;
}

bool acceptPeerCertificate(const void* certificate, bool chainVerified, const std::string& host, unsigned short port,
                           const TlsPolicy& policy, QRN8::ILogger* logger) {
    return QRN8::tls::acceptCertificate(static_cast<X509*>(const_cast<void*>(certificate)), chainVerified, host, port,
                                        trustOptions(policy, host), logger);
}

TlsPeerCheck makeTlsPeerCheck(const std::string& host, unsigned short port, const TlsPolicy& policy,
                              QRN8::ILogger* logger) {
    // host, port and policy are copied into the hook, so the caller's own may go; logger is kept
    // as a bare pointer.
    return [host, port, policy, logger](boost::asio::ssl::context&, TlsStream& stream) {
        return QRN8::tls::trustPeer(stream.native_handle(), host, port, trustOptions(policy, host), logger);
    };
}

} // namespace OnvifUtil
