// The reply of the broadcast search: Base64 up to the first zero byte, a
// signature, then a bit-inverted CSV body of at least ten fields.
#pragma once

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "dynacolor/SearchConstants.h"

namespace Dynacolor {

struct SearchReply {
    int signature = 0; // 1 or 2, the signature table's order
    std::vector<std::string> fields;
};

// Decodes one datagram; none when it is no Base64, carries neither signature of the values or holds fewer than ten
// fields.
boost::optional<SearchReply> decodeSearchReply(const char* first, const char* end, const SearchValues& values);

// True for a dotted-quad IPv4 literal a device may have: not in 0.0.0.0/8, 127.0.0.0/8, 224.0.0.0/4, and not
// 255.255.255.255.
bool isDeviceAddress(const std::string& text);

// Field 5 as a port: a signed decimal 32-bit number; throws boost::bad_lexical_cast when it does not read,
// std::out_of_range when it is outside 1-65535.
int readPort(const std::string& text);

} // namespace Dynacolor
