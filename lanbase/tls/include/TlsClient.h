// The one home of every TLS client connection of Lanbase and the drivers: how a server certificate is trusted,
// and socket writes of OpenSSL that can never raise SIGPIPE.
//
// The rule: a certificate whose chain verifies and that names the host (or address) connected to passes. Else,
// under Pin, the configured fingerprint alone passes or, without one, the first certificate the endpoint presents
// in this process is pinned (one WARNING with its fingerprint) and every later connection to it must present the
// same. A refusal is one ERROR naming the fingerprints; the handshake ends before any request byte. No mode
// accepts any certificate.
#pragma once

#include <string>

#include <boost/system/error_code.hpp>

#include "LanbaseExport.h"

// OpenSSL's SSL, SSL_CTX and X509.
struct ssl_st;
struct ssl_ctx_st;
struct x509_st;
struct x509_store_st;

namespace QRN8 {
struct ILogger;
namespace tls {

enum class TrustMode {
    // Verified, else the fingerprint, else pinned on first use.
    Pin,
    // Only a certificate that verifies against the trust file or the system's store.
    Verify,
};

struct LANBASE_API TrustOptions {
    TrustMode mode = TrustMode::Pin;
    std::string trustFile;   // PEM certificates to verify against; empty: the system's store
    std::string fingerprint; // SHA-256 in hex (any case, separators ignored): the only one that passes under Pin
    std::string pinScope;    // what shares one pin, e.g. every port of one device; empty: the endpoint host:port
};

// Gives the connection the store of the trust file (or the system's store) to verify with, then judgePeer. The
// stores are loaded once a source and shared; a trust file is read again once it changed.
LANBASE_API boost::system::error_code trustPeer(ssl_st* connection, const std::string& host, unsigned short port,
                                                const TrustOptions& options, ILogger* logger);
// A new reference to the shared store of the trust file (the system's store when empty), or null when it cannot be
// loaded: for a context that verifies on its own (gSOAP's). Free it with X509_STORE_free.
LANBASE_API x509_store_st* sharedTrustStore(const std::string& trustFile);
// Judges the certificate in the handshake's verify callback against the store already in the context: a refused
// one ends the handshake. host is what the user named (a name is sent as the server name and checked against the
// DNS entries; an address only against the IP-address entries), whatever address the socket connects to. logger
// must outlive the connection.
LANBASE_API boost::system::error_code judgePeer(ssl_st* connection, const std::string& host, unsigned short port,
                                                const TrustOptions& options, ILogger* logger);
// The rule, for a handshake that ran without judgePeer. certificate: null when the peer sent none; chainVerified:
// the chain led to the trust store.
LANBASE_API bool acceptCertificate(x509_st* certificate, bool chainVerified, const std::string& host,
                                   unsigned short port, const TrustOptions& options, ILogger* logger);

// The handshake ended because the rule refused the certificate: the refusal's one ERROR is written, so the
// client's own line for the failed step goes at a lower level.
LANBASE_API bool refusedByRule(const boost::system::error_code& error);
// The level of a client's line for a step that failed with error: ERROR, but INFO after the rule's refusal.
LANBASE_API int failureLevel(const boost::system::error_code& error);

// Where the lines of a connection given no logger go (DeviceHub lends the host's log); null: nowhere.
LANBASE_API void setFallbackLogger(ILogger* logger);
LANBASE_API ILogger* fallbackLogger();

// "AB:CD:…", empty for no certificate.
LANBASE_API std::string sha256Fingerprint(const x509_st* certificate);

// For OpenSSL that writes to the socket itself (gSOAP's connections): every connection made from the context
// sends with MSG_NOSIGNAL from its first handshake byte on, so a peer that has gone, or a socket shut down to
// interrupt a call, gives an error instead of a SIGPIPE that ends the host. (Asio's streams send through Asio,
// which sets MSG_NOSIGNAL already.)
LANBASE_API void sendWithoutSigpipe(ssl_ctx_st* context);

} // namespace tls
} // namespace QRN8
