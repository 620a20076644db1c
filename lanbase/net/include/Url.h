// URL texts: their parts, and the connection record a URL names.
#pragma once

#include <string>
#include <utility>

#include <boost/optional.hpp>

#include "ConnectionInfo.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

struct LANBASE_API UrlInfo {
    boost::optional<std::string> scheme;                           // before "://"
    boost::optional<std::pair<std::string, std::string>> userInfo; // user and password, decoded
    std::string host;                                              // as written, brackets kept
    boost::optional<int> port;
    std::string path; // path, query and fragment, unchanged

    std::string login() const { return userInfo ? userInfo->first : std::string(); }
    std::string password() const { return userInfo ? userInfo->second : std::string(); }
};

// [scheme "://"] [user ':' password '@'] host [':' port] path, the whole text.
// In user and password '+' is a blank and %XX a byte; a password ends at an '@'
// followed by a host and '/', ':' or the end. Expects a fresh record. A port
// outside 0 to 65535 makes it false.
LANBASE_API bool parseUrl(const std::string& url, UrlInfo& record);
// [scheme "://"] host [':' port] path, without user information or decoding;
// the record changes only on success, its user information never.
LANBASE_API bool parseRtmpUrl(const std::string& url, UrlInfo& record);
// The host of a record without the brackets of an IPv6 literal, as a lookup
// or a TLS server name takes it; any other host as it is.
LANBASE_API std::string hostWithoutBrackets(const std::string& host);
// The record of a URL: the host resolved (blocking), the port given or 0, TLS
// for https or port 443; null when the host does not resolve or the port is out
// of range.
LANBASE_API asio::ConnectionInfoPtr genConnectionInfo(const UrlInfo& record);
// Both in one; path and scheme are written when not null (the scheme only when
// the URL has one).
LANBASE_API bool parseUrl(const std::string& url, asio::ConnectionInfoPtr& out, std::string* path, std::string* scheme);

} // namespace Utility
} // namespace QRN8
