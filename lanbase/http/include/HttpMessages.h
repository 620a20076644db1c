// HTTP (and RTSP) message heads: header fields ordered by name without regard
// to ASCII case, requests, responses and their text form. Bodies travel beside
// the messages, owned by whoever sends or receives them.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "HttpConstants.h"
#include "LanbaseExport.h"

namespace boost {
namespace asio {
namespace ip {
class tcp;
template <typename InternetProtocol> class basic_endpoint;
} // namespace ip
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {
struct StatusLine;
} // namespace Utility
namespace asio {
struct ConnectionInfo;
} // namespace asio

namespace http {
namespace detail {

// Less-than on header names: ASCII letters compared as upper case, every other
// byte as a signed char; a prefix sorts first.
struct LANBASE_API icaseless {
    bool operator()(const std::string& left, const std::string& right) const;
};

} // namespace detail

class LANBASE_API HttpHeaders {
public:
    typedef std::multimap<std::string, std::string, detail::icaseless> Map;

    static const std::string EMPTY_STRING;

    HttpHeaders() = default;
    HttpHeaders(const HttpHeaders&) = default;
    HttpHeaders(HttpHeaders&&) = default;
    HttpHeaders& operator=(const HttpHeaders&) = default;
    HttpHeaders& operator=(HttpHeaders&&) = default;

    // Names that are not header tokens are ignored. A value that still holds
    // CR, LF or NUL after trimming would split the head on the wire: it is
    // refused with boost::system::system_error, framework code 10.
    void add(const std::string& name, const std::string& value);
    void add(const std::string& name, int value);
    void set(const std::string& name, const std::string& value);
    const std::string& get(const std::string& name) const;
    unsigned int remove(const std::string& name);

    // Raw access: entries inserted here bypass the checks above; the senders
    // check the whole head again before writing it.
    Map& headers() { return headers_; }
    const Map& headers() const { return headers_; }

    void updateHeaders(const Map& other);
    // For log lines: credentials in Authorization fields are masked.
    std::string toLogString() const;

    static bool isValidName(const std::string& name);

private:
    friend LANBASE_API std::istream& operator>>(std::istream& in, HttpHeaders& headers);
    Map headers_;
};

LANBASE_API std::ostream& operator<<(std::ostream& out, const HttpHeaders& headers);
LANBASE_API std::istream& operator>>(std::istream& in, HttpHeaders& headers);

class LANBASE_API HttpRequest {
public:
    HttpRequest() = default;
    HttpRequest(const std::string& method, const std::string& uri);

    const std::string& method() const { return method_; }
    const std::string& uri() const { return uri_; }
    HttpRequest& method(const std::string& value);
    HttpRequest& uri(const std::string& value);

    HttpHeaders& headers() { return headers_; }
    const HttpHeaders& headers() const { return headers_; }

    // Host becomes the endpoint's address (never a port) unless one is set.
    HttpRequest& host(const boost::asio::ip::basic_endpoint<boost::asio::ip::tcp>& endpoint);
    // The same with the host name the connection was given, where it has one.
    HttpRequest& host(const asio::ConnectionInfo& connection);

private:
    std::string method_;
    std::string uri_;
    HttpHeaders headers_;
};

LANBASE_API std::ostream& operator<<(std::ostream& out, const HttpRequest& request);

// True when the head can go on the wire as it is: no CR, LF or NUL in the
// method, the target or any field name or value. Senders refuse other heads
// with framework code 10.
LANBASE_API bool isSendableHead(const HttpRequest& request);

class LANBASE_API HttpResponse {
public:
    HttpResponse() = default;

    int code() const { return code_; }
    const std::string& reason() const { return reason_; }
    HttpHeaders& headers() { return headers_; }
    const HttpHeaders& headers() const { return headers_; }

    const std::string& contentType() const;
    // The Content-Length value; -1 when it is missing or not a number that
    // fits an int.
    int contentLength() const;

    HttpResponse& operator=(const Utility::StatusLine& line);

private:
    friend LANBASE_API std::istream& operator>>(std::istream& in, HttpResponse& response);
    std::string reason_;
    int code_ = 0;
    HttpHeaders headers_;
};

LANBASE_API std::istream& operator>>(std::istream& in, HttpResponse& response);

// A status a client goes on after: any 2xx, and 302.
constexpr bool isSuccessStatus(int code) {
    return (code >= 200 && code <= 299) || code == 302;
}

// Framework result of a response: 0 for 2xx and 302, 265 for 401, else 256.
LANBASE_API long translateResponseError(const HttpResponse& response);
// 4 for a null response.
LANBASE_API long translateResponseError(boost::shared_ptr<HttpResponse> response);

} // namespace http
} // namespace QRN8
