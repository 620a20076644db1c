// The signed decimal of the connection-string and URL readers.
#pragma once

#include <string>

#include "StringUtils.h"

namespace QRN8 {
namespace asio {
namespace detail {

// An optional sign and decimal digits within a 32-bit signed int, read from
// pos; pos moves past them only when they are one.
inline bool parseSignedDecimal(const std::string& text, std::string::size_type& pos, int& value) {
    std::string::size_type p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    const std::string::size_type digits = p;
    long long magnitude = 0;
    while (p < text.size() && Utility::isDigit(text[p])) {
        magnitude = magnitude * 10 + (text[p++] - '0');
        if (magnitude > 2147483648LL)
            return false;
    }
    if (p == digits || (!negative && magnitude > 2147483647LL))
        return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    pos = p;
    return true;
}

} // namespace detail
} // namespace asio
} // namespace QRN8
