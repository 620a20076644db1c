#include "dynacolor/CgiRequest.h"

#include <algorithm>
#include <cstdio>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "Utility.h"

namespace Dynacolor {

const char* const FIXED_CGI_ROOT = "/cgi-bin";
const char* const PARAMETER_SCRIPT = "/admin/param.cgi";

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

namespace {

constexpr int ACTION_REQUEST_TIMEOUT = 10;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the class starting at position; none when none starts there.
boost::optional<std::string> valueAt(const char* position, const char* end, ValueClass kind) {
    const char* stop = position;
    switch (kind) {
    case ValueClass::Digits:
        while (stop != end && isDigit(*stop))
            ++stop;
        break;
    case ValueClass::Word:
        while (stop != end && isWordCharacter(*stop))
            ++stop;
        break;
    case ValueClass::LineEnd:
        while (stop != end && *stop != '\r' && *stop != '\n')
            ++stop;
        if (stop == end)
            return boost::none;
        return std::string(position, stop);
    }
    if (stop == position)
        return boost::none;
    return std::string(position, stop);
}

boost::optional<std::string> findIn(const char* first, const char* end, const std::string& key, ValueClass kind) {
    if (key.empty())
        return boost::none;
    const char* position = first;
    while (true) {
        position = std::search(position, end, key.begin(), key.end());
        if (position == end)
            return boost::none;
        if (boost::optional<std::string> value = valueAt(position + key.size(), end, kind))
            return value;
        ++position;
    }
}

} // namespace

std::string escapeValue(const std::string& value) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool escaped =
            byte <= 0x20 || byte > 0x7E || c == '%' || c == '&' || c == '=' || c == '#' || c == '+' || c == '?';
        if (escaped) {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

UpdateRequest::UpdateRequest(const std::string& root)
    : path_(root + PARAMETER_SCRIPT + "?action=update"), base_(path_.size()) {}

UpdateRequest& UpdateRequest::add(const std::string& name, const std::string& value) {
    path_ += "&" + name + "=" + escapeValue(value);
    return *this;
}

UpdateRequest& UpdateRequest::addLiteral(const std::string& piece) {
    path_ += piece;
    return *this;
}

boost::optional<std::string> findValue(const std::string& body, const std::string& key, ValueClass kind) {
    return findIn(body.data(), body.data() + body.size(), key, kind);
}

boost::optional<std::string> findValue(const std::vector<char>& body, const std::string& key, ValueClass kind) {
    return findIn(body.data(), body.data() + body.size(), key, kind);
}

void sendActionRequest(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection, const std::string& path,
                       boost::asio::io_context& context, QRN8::IAsyncActionHandler* handler, QRN8::IContract* sender) {
    if (!handler) {
        sendActionRequest(connection, path, context, [](long) {});
        return;
    }
    sendActionRequest(connection, path, context, [handler, sender](long code) { handler->Finished(sender, code); });
}

QRN8::http::CancellationPtr sendActionRequest(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection,
                                              const std::string& path, boost::asio::io_context& context,
                                              std::function<void(long code)> done) {
    if (!connection) {
        boost::asio::post(context, [done] { done(QRN8::ERR_CONNECTION); });
        return nullptr;
    }
    return QRN8::http::asyncGetEx(
        connection, path, context, ACTION_REQUEST_TIMEOUT,
        [done](const boost::system::error_code& error, const std::vector<char>&,
               const QRN8::http::HttpResponse& response) {
            if (!error && QRN8::http::isSuccessStatus(response.code()))
                done(0);
            else
                done(error ? QRN8::Utility::translateSystemError(error) : QRN8::ERR_CONNECTION);
        },
        nullptr);
}

} // namespace Dynacolor
