// The parsed form of a connection string: the record every network class of the
// framework takes, its parser and the default host-name resolver.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/ip/basic_endpoint.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

// The endpoint type is basic_endpoint<tcp>; naming it through a declaration of
// tcp keeps the socket and I/O machinery of <boost/asio/ip/tcp.hpp> out of every
// file that only passes records around. Code that builds or inspects endpoints
// includes that header itself.
namespace boost {
namespace asio {
namespace ip {
class tcp;
} // namespace ip
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace http {
struct IHttpAuthorizer;
} // namespace http

namespace asio {

using TcpEndpoint = boost::asio::ip::basic_endpoint<boost::asio::ip::tcp>;

struct LANBASE_API ConnectionInfo {
    enum AuthorizationMode : std::int32_t {
        PreemptiveBasic = 0, // credentials go with the first request
        DigestOnly = 1,      // wait for a challenge, answer only Digest
        OnChallenge = 2,     // wait for a challenge, it decides the scheme
    };
    enum ConnectionType : std::int32_t { Plain = 0, Tls = 1 };

    ConnectionInfo();
    ConnectionInfo(const ConnectionInfo& other);
    ConnectionInfo(ConnectionInfo&& other) noexcept;
    ConnectionInfo& operator=(const ConnectionInfo& other);
    ConnectionInfo& operator=(ConnectionInfo&& other) noexcept;
    ~ConnectionInfo();

    const std::string& password() const { return password_; }
    // A password ending in ':' marks the record digest-only; the ':' is dropped.
    void setPassword(const std::string& value);
    bool isDigestOnlyAuthorization() const { return authorizationMode == DigestOnly; }
    // A new authorizer the caller owns: Basic for PreemptiveBasic, else the
    // empty one. Defined with the HTTP authorizers.
    http::IHttpAuthorizer* createDefaultAuthorizer() const;
    // What the device is reached by: the name, else the address as text (no brackets).
    std::string host() const;

    TcpEndpoint endpoint;
    std::string login;
    std::int32_t authorizationMode;
    ConnectionType connectionType;
    // The host name the string gave, which endpoint's address was resolved from; empty for an address. TLS sends
    // and checks it, and URLs built for the device carry it, while sockets connect to the address.
    std::string hostName;

private:
    std::string password_;
};

using ConnectionInfoPtr = boost::shared_ptr<ConnectionInfo>;

// (host as written, endpoint to fill, service) -> true when the host is known.
using AddressResolver = boost::function<bool(const std::string&, TcpEndpoint&, const std::string&)>;

inline constexpr std::chrono::seconds DEFAULT_CONNECT_TIMEOUT{10};
LANBASE_API extern const std::string PROTOCOL_HTTPS;
LANBASE_API extern const unsigned short DEFAULT_HTTPS_PORT;

// "[protocol://]address:port:login:password"; null when the text does not parse.
// Never logs, never throws for bad input; host names are resolved on the calling
// thread.
LANBASE_API ConnectionInfoPtr parseConnectionInfo(const char* connectionString);
// The same with an optional logger and a resolver of the caller's.
LANBASE_API ConnectionInfoPtr parseConnectionInfoImpl(const char* connectionString, ILogger* logger,
                                                      const AddressResolver& resolver);
// Blocking lookup of any family configured on this machine; the first result
// wins. With an empty service the endpoint keeps its port.
LANBASE_API bool resolveAddress(const std::string& host, TcpEndpoint& endpoint, const std::string& service);

} // namespace asio
} // namespace QRN8
