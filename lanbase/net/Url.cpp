#include "Url.h"

#include "StringUtils.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/ip/address.hpp>

namespace QRN8 {
namespace Utility {

namespace {

const std::string::size_type NONE = std::string::npos;

using Utility::hexValue;
using Utility::isDigit;

// The two grammars over one text; positions only move forward, optional parts
// are tried once and skipped when they fail.
class UrlReader {
public:
    explicit UrlReader(const std::string& text) : t_(text), n_(text.size()) {}

    bool ascii(std::string::size_type i) const { return i < n_ && static_cast<unsigned char>(t_[i]) < 128; }

    // ASCII bytes other than ':' followed by "://".
    bool scheme(std::string::size_type& pos, std::string& out) const {
        std::string::size_type i = pos;
        while (ascii(i) && t_[i] != ':')
            ++i;
        if (i == pos || t_.compare(i, 3, "://") != 0)
            return false;
        out = t_.substr(pos, i - pos);
        pos = i + 3;
        return true;
    }

    // End of the URL host starting at pos, or NONE when it would be empty.
    std::string::size_type hostEnd(std::string::size_type pos) const {
        std::string::size_type i = pos;
        while (ascii(i) && t_[i] != '@' && t_[i] != '/' && !portAhead(i))
            ++i;
        return i > pos ? i : NONE;
    }

    // The RTMP host: no ':' and no '/'.
    std::string::size_type rtmpHostEnd(std::string::size_type pos) const {
        std::string::size_type i = pos;
        while (ascii(i) && t_[i] != ':' && t_[i] != '/')
            ++i;
        return i > pos ? i : NONE;
    }

    bool userInfo(std::string::size_type& pos, std::pair<std::string, std::string>& out) const {
        std::string::size_type i = pos;
        std::string user, password;
        while (ascii(i) && t_[i] != ':')
            decoded(i, user);
        if (i >= n_ || t_[i] != ':')
            return false;
        ++i;
        while (ascii(i) && !(t_[i] == '@' && hostFollows(i + 1)))
            decoded(i, password);
        if (i >= n_ || t_[i] != '@')
            return false;
        out = std::make_pair(user, password);
        pos = i + 1;
        return true;
    }

    // ':' and a decimal with optional sign that fits an int.
    bool port(std::string::size_type& pos, int& out) const {
        if (pos >= n_ || t_[pos] != ':')
            return false;
        std::string::size_type i = pos + 1;
        if (!parseSignedDecimal(t_, i, out))
            return false;
        pos = i;
        return true;
    }

    // ASCII other than CR and LF to the end; false when something else is left.
    bool path(std::string::size_type pos, std::string& out) const {
        std::string::size_type i = pos;
        while (ascii(i) && t_[i] != '\r' && t_[i] != '\n')
            ++i;
        if (i != n_)
            return false;
        out += t_.substr(pos);
        return true;
    }

    const std::string& text() const { return t_; }

private:
    // ':' + digits + ('/' or end): where the URL host stops for its port.
    bool portAhead(std::string::size_type i) const {
        if (t_[i] != ':')
            return false;
        std::string::size_type j = i + 1;
        while (j < n_ && isDigit(t_[j]))
            ++j;
        return j > i + 1 && (j == n_ || t_[j] == '/');
    }

    bool hostFollows(std::string::size_type pos) const {
        std::string::size_type end = hostEnd(pos);
        return end != NONE && (end == n_ || t_[end] == '/' || t_[end] == ':');
    }

    void decoded(std::string::size_type& i, std::string& out) const {
        if (t_[i] == '+') {
            out += ' ';
            ++i;
        } else if (t_[i] == '%' && i + 2 < n_ && hexValue(t_[i + 1]) >= 0 && hexValue(t_[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(t_[i + 1]) * 16 + hexValue(t_[i + 2]));
            i += 3;
        } else {
            out += t_[i++];
        }
    }

    const std::string& t_;
    const std::string::size_type n_;
};

bool validPort(const boost::optional<int>& port) {
    return !port || (*port >= 0 && *port <= 65535);
}

} // namespace

bool parseUrl(const std::string& url, UrlInfo& record) {
    UrlReader reader(url);
    std::string::size_type pos = 0;
    std::string scheme;
    if (reader.scheme(pos, scheme))
        record.scheme = scheme;
    std::pair<std::string, std::string> userInfo;
    if (reader.userInfo(pos, userInfo))
        record.userInfo = userInfo;
    const std::string::size_type hostEnd = reader.hostEnd(pos);
    if (hostEnd == NONE)
        return false;
    record.host += url.substr(pos, hostEnd - pos);
    pos = hostEnd;
    int port = 0;
    if (reader.port(pos, port))
        record.port = port;
    return reader.path(pos, record.path) && validPort(record.port);
}

bool parseRtmpUrl(const std::string& url, UrlInfo& record) {
    UrlReader reader(url);
    std::string::size_type pos = 0;
    boost::optional<std::string> scheme;
    std::string text;
    if (reader.scheme(pos, text))
        scheme = text;
    const std::string::size_type hostEnd = reader.rtmpHostEnd(pos);
    if (hostEnd == NONE)
        return false;
    const std::string host = url.substr(pos, hostEnd - pos);
    pos = hostEnd;
    boost::optional<int> port;
    int number = 0;
    if (reader.port(pos, number))
        port = number;
    std::string path;
    if (!reader.path(pos, path))
        return false;
    record.scheme = scheme;
    record.host = host;
    record.port = port;
    record.path = path;
    return true;
}

std::string hostWithoutBrackets(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

asio::ConnectionInfoPtr genConnectionInfo(const UrlInfo& record) {
    if (!validPort(record.port))
        return asio::ConnectionInfoPtr();
    asio::ConnectionInfoPtr info(new asio::ConnectionInfo());
    const std::string host = hostWithoutBrackets(record.host);
    if (!asio::resolveAddress(host, info->endpoint, std::string()))
        return asio::ConnectionInfoPtr();
    boost::system::error_code notAddress;
    boost::asio::ip::make_address(host, notAddress);
    if (notAddress)
        info->hostName = host;
    if (record.port) {
        info->endpoint.port(static_cast<unsigned short>(*record.port));
        if (*record.port == asio::DEFAULT_HTTPS_PORT)
            info->connectionType = asio::ConnectionInfo::Tls;
    }
    info->login = record.login();
    info->setPassword(record.password());
    if (record.scheme && boost::algorithm::iequals(*record.scheme, asio::PROTOCOL_HTTPS)) {
        info->connectionType = asio::ConnectionInfo::Tls;
        if (!record.port || *record.port == 0)
            info->endpoint.port(asio::DEFAULT_HTTPS_PORT);
    }
    return info;
}

bool parseUrl(const std::string& url, asio::ConnectionInfoPtr& out, std::string* path, std::string* scheme) {
    UrlInfo record;
    if (!parseUrl(url, record))
        return false;
    out = genConnectionInfo(record);
    if (!out)
        return false;
    if (record.scheme && !record.scheme->empty() && scheme)
        *scheme = *record.scheme;
    if (path)
        *path = record.path;
    return true;
}

} // namespace Utility
} // namespace QRN8
