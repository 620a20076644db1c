// The number rule both SDP scanners share.
#pragma once

#include <cstdint>

#include "StringUtils.h"

namespace QRN8 {
namespace Utility {
namespace SDP {
namespace detail {

// Decimal digits, no blanks, into a 32-bit value; false, with p left where it
// was, when there are none or they do not fit.
inline bool plainNumber(const char*& p, const char* end, std::uint32_t& out) {
    const char* start = p;
    std::uint64_t v = 0;
    while (p != end && isDigit(*p)) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > 0xFFFFFFFFull) {
            p = start;
            return false;
        }
        ++p;
    }
    if (p == start)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

} // namespace detail
} // namespace SDP
} // namespace Utility
} // namespace QRN8
