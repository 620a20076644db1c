// The texts of a WS-Discovery answer that the search reads: the model in the
// Scopes, the HTTP addresses in the XAddrs, and the checks a host and a port
// pass before a device is reported. Hand-written cursors, linear in the text:
// no regular expression ever runs over what a device sent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace OnvifUtil {

enum class ScopeKind { Hardware, Name, Model };

// "onvif://www.onvif.org/hardware/" and its two siblings.
const std::string& scopePrefix(ScopeKind kind);

// The value of the first scope with the prefix (compared without regard to case): the shortest run of at least one
// character that the end of the text, a line break, blanks before the end or a line break, or blanks and the next
// scheme ("word://") follow. False when no scope has a value.
bool findScopeValue(const std::string& scopes, ScopeKind kind, std::string& value);

struct XAddrEntry {
    std::string host; // "[...]" for a bracketed literal
    std::string port; // digits, or empty
};

// Entries separated by white space, each "http://host[:port]path"; false when any other entry is present.
bool parseXAddrs(const std::string& text, std::vector<XAddrEntry>& addresses);

// A dotted-quad IPv4 literal outside 0.0.0.0/8, 127.0.0.0/8, 224.0.0.0/4 and not 255.255.255.255.
bool isReportableHost(const std::string& host);

// 80 for an empty text; 0 when the digits are not a port from 1 to 65535.
int servicePort(const std::string& digits);

// What a device sent, fit for a log line: cut to 256 bytes, every byte outside 32-126 escaped.
std::string deviceText(const std::string& text);
std::string deviceText(const char* text);

constexpr std::size_t MAX_LOGGED_DEVICE_TEXT = 256;

} // namespace OnvifUtil
