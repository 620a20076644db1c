// The size line of a chunk as the synchronous side reads it: blanks, at least
// one hexadecimal digit within 32 bits, blanks, then the end of the line or a
// chunk extension after ';' (ignored). Anything else is no size line: a
// damaged one must not pass for the last chunk.
#pragma once

#include <cstdint>

#include "StringUtils.h"

namespace QRN8 {
namespace http {
namespace detail {

// [first, last) is the line without its line end.
inline bool parseChunkSize(const char* first, const char* last, std::uint32_t& size) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (first != last && blank(*first))
        ++first;
    const char* digits = first;
    std::uint64_t value = 0;
    for (; first != last && Utility::hexValue(*first) >= 0; ++first) {
        value = value * 16 + static_cast<std::uint64_t>(Utility::hexValue(*first));
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (first == digits)
        return false;
    while (first != last && blank(*first))
        ++first;
    if (first != last && *first != ';')
        return false;
    size = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace detail
} // namespace http
} // namespace QRN8
