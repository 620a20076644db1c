// The TLS side of the steps: the context and stream of a connection holder,
// the client certificate, server name and the trust rule of TlsClient.h.
#include <openssl/ssl.h>

#include "AsyncHttp.h"
#include "AsyncHttpSteps.h"
#include "ClientCertificate.h"
#include "TlsClient.h"
#include "Utility.h"

namespace QRN8 {
namespace http {

namespace {

bool isAddress(const std::string& host) {
    boost::system::error_code error;
    boost::asio::ip::make_address(host, error);
    return !error;
}

// "host", "host:port", "[v6]:port" -> the host part.
std::string hostOf(const std::string& authority) {
    if (authority.empty() || authority[0] == '[')
        return std::string();
    const std::string::size_type colon = authority.find(':');
    if (colon != std::string::npos && authority.find(':', colon + 1) != std::string::npos)
        return std::string(); // a bare IPv6 address
    return authority.substr(0, colon);
}

} // namespace

SslStream& SocketHolderContext::tlsStream() {
    if (!sslSocket)
        return renewTlsStream();
    return *sslSocket;
}

SslStream& SocketHolderContext::renewTlsStream() {
    if (!sslContext)
        sslContext.emplace(boost::asio::ssl::context::sslv23);
    sslSocket.reset();
    sslSocket.emplace(ioContext, *sslContext);
    return *sslSocket;
}

SslStream& getSslSocket(SocketHolderContext& context) {
    return context.tlsStream();
}

SslStream& makeFakeSocket() {
    struct Placeholder {
        boost::asio::io_context io;
        boost::asio::ssl::context context{boost::asio::ssl::context::sslv23};
        SslStream stream{io, context};
    };
    static Placeholder placeholder;
    return placeholder.stream;
}

namespace detail {

std::string& clientCertificateFileOverride() {
    static std::string path;
    return path;
}

std::string clientCertificateFile() {
    const std::string& override = clientCertificateFileOverride();
    return override.empty() ? Utility::getCurrentSharedLibLocation() + "Lanbase.crt" : override;
}

namespace {

boost::system::error_code loadClientCertificate(boost::asio::ssl::context& context, ILogger* logger) {
    const std::string file = clientCertificateFile();
    boost::system::error_code error;
    context.use_certificate_file(file, boost::asio::ssl::context::pem, error);
    if (error) {
        QRN8_LOG_ERROR(logger) << " TLS client certificate \"" << file << "\" cannot be loaded: " << error.message();
    }
    return error;
}

boost::system::error_code configureTlsStream(SslStream& stream, const std::string& serverName,
                                             const asio::TcpEndpoint& endpoint, ILogger* logger) {
    const AsyncHttpSettings settings = getAsyncHttpSettings();
    ILogger* target = LoggerDetail::admit(logger, LOG_LEVEL_WARNING) ? logger : settings.warningLogger;
    return tls::trustPeer(stream.native_handle(), serverName.empty() ? endpoint.address().to_string() : serverName,
                          endpoint.port(), trustOptionsOf(settings), target);
}

} // namespace

boost::system::error_code prepareTlsConnection(SocketHolderContext& context, const asio::TcpEndpoint& endpoint) {
    context.tlsStream();
    boost::system::error_code error = loadClientCertificate(*context.sslContext, context.logger);
    if (error)
        return error;
    SslStream& stream = context.renewTlsStream();
    if (context.tlsChecks)
        return context.tlsChecks(*context.sslContext, stream);
    return configureTlsStream(stream, context.serverName, endpoint, context.logger);
}

std::string serverNameOf(const HttpRequest& request) {
    std::string host = hostOf(request.headers().get(HTTP_HEADER_HOST));
    if (host.empty()) {
        const std::string& uri = request.uri();
        const std::string::size_type scheme = uri.find("://");
        if (scheme != std::string::npos) {
            const std::string::size_type start = scheme + 3;
            std::string authority = uri.substr(start, uri.find_first_of("/?#", start) - start);
            const std::string::size_type at = authority.rfind('@');
            if (at != std::string::npos)
                authority.erase(0, at + 1);
            host = hostOf(authority);
        }
    }
    return host.empty() || isAddress(host) ? std::string() : host;
}

} // namespace detail
} // namespace http
} // namespace QRN8
