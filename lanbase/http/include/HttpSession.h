// The blocking side of the HTTP client: one-request sessions over TCP or TLS
// that run their own I/O context on the calling thread, the one-call helpers
// httpGet and httpPost, and time-limited connect, send and head reading on a
// socket the caller owns.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>

#include "HttpMessages.h"
#include "LanbaseExport.h"

namespace QRN8 {

struct ILogger;

namespace asio {

struct ConnectionInfo;

// Connects within the limit; throws boost::system::system_error (timed out,
// or the connect error). The socket's I/O context must be an io_context that
// serves only this socket during the call.
LANBASE_API void timedConnect(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp::endpoint& endpoint,
                              const boost::posix_time::time_duration& limit, ILogger* logger);

// Connects, sends the request and reads the response head into buffer (which
// may then hold the first body bytes); the socket stays open.
LANBASE_API boost::shared_ptr<http::HttpResponse>
connectHTTP(boost::asio::ip::tcp::socket& socket, boost::asio::streambuf& buffer, const http::HttpRequest& request,
            const boost::asio::ip::tcp::endpoint& endpoint, const boost::posix_time::time_duration& limit);

// A GET of uri with Host and the connection's default authorization, sent a
// second time when a 401 challenge installs another authorizer.
LANBASE_API boost::shared_ptr<http::HttpResponse> connectHTTP(boost::asio::ip::tcp::socket& socket,
                                                              boost::asio::streambuf& buffer, const std::string& uri,
                                                              boost::shared_ptr<ConnectionInfo> connection,
                                                              const boost::posix_time::time_duration& limit);

} // namespace asio

namespace http {

// Writes the request head within the limit; a head holding CR, LF or NUL is
// refused with framework code 10.
LANBASE_API void sendRequest(boost::asio::ip::tcp::socket& socket, const HttpRequest& request,
                             const boost::posix_time::time_duration& limit);

// Response heads larger than this are refused (message size).
constexpr std::size_t MAX_RESPONSE_HEAD_SIZE = 64 * 1024;

class LANBASE_API HttpSession {
public:
    struct NoWaitResponse {};

    static const int HTTP_PORT;
    static constexpr std::size_t DEFAULT_MAX_BODY_SIZE = 64 * 1024 * 1024;
    // Repetitions after a 401 that installed another authorizer.
    static constexpr int MAX_AUTHORIZATION_RETRIES = 3;

    // A null connection throws boost::system::system_error (invalid argument).
    explicit HttpSession(boost::shared_ptr<asio::ConnectionInfo> connection);
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    ~HttpSession();

    HttpSession& header(const std::string& name, const std::string& value);
    HttpSession& keepAlive(bool on);
    // The limit of each step: connect, send, the response head, and the whole
    // body, however it comes (by Content-Length, chunked, or until the
    // connection ends). DEFAULT_CONNECT_TIMEOUT unless changed.
    HttpSession& timeout(const boost::posix_time::time_duration& limit);
    // Bodies beyond this size fail with the message-size error; a body's
    // vector grows as its bytes arrive, whatever length was announced.
    HttpSession& maxBodySize(std::size_t bytes);
    // Within the body's limit, the longest wait for the next bytes of a body
    // that ends with the connection; DEFAULT_CONNECT_TIMEOUT unless changed.
    HttpSession& closeReadTimeout(const boost::posix_time::time_duration& limit);
    // TLS connections take only a certificate that chains to one of this PEM
    // file and names the address connected to; without one, the trust rule of
    // TlsClient.h (cameras present self-signed certificates: pinned on first use).
    HttpSession& trustFile(const std::string& pemFile);
    // Where the TLS first-use and refusal lines go; it outlives the session.
    HttpSession& logger(ILogger* logger);

    // Transport failures throw boost::system::system_error; HTTP statuses are
    // in the response, which is never null. A chunked body is not decoded: the
    // vector holds it as received, up to the empty line after its trailer.
    boost::shared_ptr<HttpResponse> get(const std::string& uri, std::vector<char>* body);
    void get(const std::string& uri, NoWaitResponse);
    // From any thread while the session lives: the step in progress ends and every later request throws
    // boost::system::system_error (operation aborted), so a caller that stops waits for no peer.
    void cancel();
    boost::shared_ptr<HttpResponse> post(const std::string& uri, const std::string& data, std::vector<char>* body);
    void post(const std::string& uri, const std::string& data, NoWaitResponse);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One GET through a temporary session: 0, the translated response, the
// translated system error, 256 for a null connection or 1 for other failures.
LANBASE_API long httpGet(boost::shared_ptr<asio::ConnectionInfo> connection, const std::string& url, ILogger* logger,
                         boost::posix_time::seconds timeout);
LANBASE_API long httpPost(boost::shared_ptr<asio::ConnectionInfo> connection, const std::string& url,
                          const std::string& data, ILogger* logger, HttpHeaders* headers);

} // namespace http
} // namespace QRN8
