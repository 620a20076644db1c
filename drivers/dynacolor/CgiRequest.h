// The vendor CGI form every channel uses: parameter lists and updates as GET
// paths, and the linear scanners that read values out of a list body. A list
// body is "root.<name>=<value>" lines; no scanner splits it into lines and
// none backtracks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "AsyncHttp.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
struct IAsyncActionHandler;
struct IContract;
namespace asio {
struct ConnectionInfo;
} // namespace asio
} // namespace QRN8

namespace Dynacolor {

extern const char* const FIXED_CGI_ROOT;   // "/cgi-bin"
extern const char* const PARAMETER_SCRIPT; // "/admin/param.cgi"

// A letter, digit or "_": a character of a CGI parameter's word.
bool isWordCharacter(char c);

// White space of the C locale, whatever the process's locale.
bool isAsciiSpace(char c);

// A value as it may stand in a query: "%", "&", "=", "#", "+", "?", blanks, control bytes and bytes above 0x7E
// become %XX, everything else passes unchanged.
std::string escapeValue(const std::string& value);

// root + "/admin/param.cgi?action=update", then "&name=value" per value.
class UpdateRequest {
public:
    explicit UpdateRequest(const std::string& root);
    UpdateRequest& add(const std::string& name, const std::string& value);
    // A literal piece of the channel's own ("&Audio.DuplexMode=full"), written as it is.
    UpdateRequest& addLiteral(const std::string& piece);
    // Nothing was added: no request is to be sent.
    bool empty() const { return path_.size() == base_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::size_t base_;
};

enum class ValueClass {
    Digits,  // one or more decimal digits
    Word,    // one or more letters, digits or "_"
    LineEnd, // any bytes up to the first CR or LF, which must follow
};

// The first place where key is followed by a value of the class; none when there is no such place.
boost::optional<std::string> findValue(const std::string& body, const std::string& key, ValueClass kind);
boost::optional<std::string> findValue(const std::vector<char>& body, const std::string& key, ValueClass kind);

// The outcome of a list read: 0 for a 2xx answer, else the translated failure (256 for another status).
long readOutcome(const boost::system::error_code& error, const QRN8::http::HttpResponse& response);

// One GET of path on the I/O context with a 10 s step time-out; the handler, when there is one, gets
// Finished(sender, 0) for a 2xx or 302 answer, else the translated failure. Without a connection it gets 256 at
// once (posted).
void sendActionRequest(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection, const std::string& path,
                       boost::asio::io_context& context, QRN8::IAsyncActionHandler* handler, QRN8::IContract* sender);
// The same with the code handed to done; returns the request's handle (none without a connection).
QRN8::http::CancellationPtr sendActionRequest(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection,
                                              const std::string& path, boost::asio::io_context& context,
                                              std::function<void(long code)> done);

} // namespace Dynacolor
