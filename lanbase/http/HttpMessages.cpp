#include "HttpMessages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "HttpHeadGrammar.h"
#include "StringUtils.h"

namespace QRN8 {
namespace http {

namespace {

int foldCase(char c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    return static_cast<signed char>(c);
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimValue(const std::string& value) {
    std::string::size_type first = 0, last = value.size();
    while (first < last && isTrimmed(value[first]))
        ++first;
    while (last > first && isTrimmed(value[last - 1]))
        --last;
    return value.substr(first, last - first);
}

std::string checkedValue(const std::string& value) {
    std::string trimmed = trimValue(value);
    if (Utility::hasLineBreakOrNul(trimmed))
        throw boost::system::system_error(Utility::makeErrorCode(ERR_INVALID_PARAMETERS),
                                          "header value holds CR, LF or NUL");
    return trimmed;
}

bool isAuthorizationField(const std::string& name) {
    detail::icaseless less;
    auto same = [&](const std::string& other) { return !less(name, other) && !less(other, name); };
    return same(HTTP_HEADER_AUTHORIZATION) || same("Proxy-Authorization");
}

} // namespace

namespace detail {

bool icaseless::operator()(const std::string& left, const std::string& right) const {
    std::string::size_type n = left.size() < right.size() ? left.size() : right.size();
    for (std::string::size_type i = 0; i < n; ++i) {
        int a = foldCase(left[i]), b = foldCase(right[i]);
        if (a != b)
            return a < b;
    }
    return left.size() < right.size();
}

} // namespace detail

const std::string HttpHeaders::EMPTY_STRING;

bool HttpHeaders::isValidName(const std::string& name) {
    static const std::string separators = "()<>@,;:\\\"/[]?={} \t";
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || separators.find(c) != std::string::npos)
            return false;
    }
    return true;
}

void HttpHeaders::add(const std::string& name, const std::string& value) {
    if (!isValidName(name))
        return;
    // A multimap inserts equal keys after the existing ones.
    headers_.insert(Map::value_type(name, checkedValue(value)));
}

void HttpHeaders::add(const std::string& name, int value) {
    if (!isValidName(name))
        return;
    headers_.insert(Map::value_type(name, std::to_string(value)));
}

void HttpHeaders::set(const std::string& name, const std::string& value) {
    if (!isValidName(name))
        return;
    std::string stored = checkedValue(value);
    headers_.erase(name);
    headers_.insert(Map::value_type(name, stored));
}

const std::string& HttpHeaders::get(const std::string& name) const {
    Map::const_iterator found = headers_.find(name);
    if (found == headers_.end())
        return EMPTY_STRING;
    // find may land on any of several equal keys; the earliest one counts.
    return headers_.lower_bound(name)->second;
}

unsigned int HttpHeaders::remove(const std::string& name) {
    return static_cast<unsigned int>(headers_.erase(name));
}

void HttpHeaders::updateHeaders(const Map& other) {
    for (const Map::value_type& entry : other)
        set(entry.first, entry.second);
}

std::string HttpHeaders::toLogString() const {
    std::string text = "{";
    bool first = true;
    for (const Map::value_type& entry : headers_) {
        if (!first)
            text += ", ";
        first = false;
        text += entry.first;
        text += "=";
        if (isAuthorizationField(entry.first) && !entry.second.empty())
            text += entry.second.substr(0, entry.second.find(' ')) + " ***";
        else
            text += entry.second;
    }
    text += "}";
    return text;
}

std::ostream& operator<<(std::ostream& out, const HttpHeaders& headers) {
    for (const HttpHeaders::Map::value_type& entry : headers.headers()) {
        if (entry.second.empty())
            continue;
        out << entry.first << ": " << entry.second << "\r\n";
    }
    out << "\r\n";
    return out;
}

std::istream& operator>>(std::istream& in, HttpHeaders& headers) {
    std::string line;
    std::getline(in, line);
    while (in || !line.empty()) {
        if (line.empty() || line == "\r")
            break;
        // Folded continuation lines join the field with their LF restored.
        while (in && (in.peek() == ' ' || in.peek() == '\t')) {
            std::string next;
            std::getline(in, next);
            line += "\n";
            line += next;
        }
        std::string::size_type colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::string::size_type start = line.find_first_not_of(": \t", colon);
            // Trimmed at both ends as add does, so a folded or CR-prefixed
            // value loses its leading line break; line breaks inside a
            // received value are kept (the value check applies to what is sent).
            std::string value = start != std::string::npos ? trimValue(line.substr(start)) : std::string();
            if (HttpHeaders::isValidName(name))
                headers.headers_.insert(HttpHeaders::Map::value_type(name, value));
        }
        if (!in)
            break;
        line.clear();
        std::getline(in, line);
    }
    return in;
}

HttpRequest::HttpRequest(const std::string& method, const std::string& uri) : method_(method), uri_(uri) {}

HttpRequest& HttpRequest::method(const std::string& value) {
    method_ = value;
    return *this;
}

HttpRequest& HttpRequest::uri(const std::string& value) {
    uri_ = value;
    return *this;
}

HttpRequest& HttpRequest::host(const boost::asio::ip::tcp::endpoint& endpoint) {
    if (headers_.get(HTTP_HEADER_HOST).empty())
        headers_.set(HTTP_HEADER_HOST, endpoint.address().to_string());
    return *this;
}

HttpRequest& HttpRequest::host(const asio::ConnectionInfo& connection) {
    if (connection.hostName.empty())
        return host(connection.endpoint);
    if (headers_.get(HTTP_HEADER_HOST).empty())
        headers_.set(HTTP_HEADER_HOST, connection.hostName);
    return *this;
}

std::ostream& operator<<(std::ostream& out, const HttpRequest& request) {
    out << request.method() << ' ' << request.uri() << " HTTP/1.1\r\n" << request.headers();
    return out;
}

bool isSendableHead(const HttpRequest& request) {
    if (Utility::hasLineBreakOrNul(request.method()) || Utility::hasLineBreakOrNul(request.uri()))
        return false;
    for (const HttpHeaders::Map::value_type& entry : request.headers().headers())
        if (Utility::hasLineBreakOrNul(entry.first) || Utility::hasLineBreakOrNul(entry.second))
            return false;
    return true;
}

const std::string& HttpResponse::contentType() const {
    return headers_.get(HTTP_HEADER_CONTENT_TYPE);
}

int HttpResponse::contentLength() const {
    const std::string& text = headers_.get(HTTP_HEADER_CONTENT_LENGTH);
    if (text.empty())
        return -1;
    std::string::size_type digits = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return -1;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return -1;
    return static_cast<int>(value);
}

HttpResponse& HttpResponse::operator=(const Utility::StatusLine& line) {
    code_ = line.code;
    if (line.reason)
        reason_ = *line.reason;
    return *this;
}

std::istream& operator>>(std::istream& in, HttpResponse& response) {
    std::string protocol;
    int code = 0;
    if (!(in >> protocol >> code))
        return in;
    response.code_ = code;
    std::getline(in, response.reason_);
    in >> response.headers_;
    return in;
}

long translateResponseError(const HttpResponse& response) {
    int code = response.code();
    if (isSuccessStatus(code))
        return ERR_OK;
    if (code == 401)
        return ERR_AUTHORIZATION_FAILED;
    return ERR_CONNECTION;
}

long translateResponseError(boost::shared_ptr<HttpResponse> response) {
    if (!response)
        return ERR_INTERNAL;
    return translateResponseError(*response);
}

} // namespace http
} // namespace QRN8
