// Small text and file chores: saving buffers, trimming, marker replacement,
// numbers with either decimal separator, printable bytes, narrowing wide text.
#pragma once

#include <cstdint>
#include <string>

#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// Character classes of the parsers of device input, free of any locale.
// ' ', '\t', '\n', '\v', '\f' and '\r', as isspace in the C locale.
constexpr bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// A header line's text that would end the line or the string early.
inline bool hasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// 0 to 15 for a hexadecimal digit of either case, -1 for any other byte.
constexpr int hexValue(char c) {
    return isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// Decimal digits, no sign or blanks, into a 32-bit value; false, with p left
// where it was, when there are none or they do not fit.
inline bool parseUnsignedDecimal(const char*& p, const char* end, std::uint32_t& out) {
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

// An optional sign and decimal digits within a 32-bit signed int, read from
// pos; pos moves past them only when they are one.
inline bool parseSignedDecimal(const std::string& text, std::string::size_type& pos, std::int32_t& value) {
    std::string::size_type p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    const std::string::size_type digits = p;
    long long magnitude = 0;
    while (p < text.size() && isDigit(text[p])) {
        magnitude = magnitude * 10 + (text[p++] - '0');
        if (magnitude > 2147483648LL)
            return false;
    }
    if (p == digits || (!negative && magnitude > 2147483647LL))
        return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    pos = p;
    return true;
}

// Appends the UTF-8 form of one code point; false, with nothing appended, for
// a surrogate or a value beyond Unicode.
inline bool appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        return false;
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        return false;
    }
    return true;
}

// Appends the UTF-8 form of a wide (UTF-32) text; false at the first value
// that is no character, with the text before it appended.
inline bool appendUtf8(std::string& out, const std::wstring& wide) {
    for (wchar_t c : wide)
        if (!appendUtf8(out, static_cast<std::uint32_t>(c)))
            return false;
    return true;
}

// Truncates or creates the file; an unopenable file is silently skipped.
LANBASE_API void SaveBufferAsFile(const std::string& path, const boost::iterator_range<const char*>& data);
LANBASE_API void SaveStringAsFile(const std::string& path, const std::string& text);

// Removes leading and trailing blanks, tabs, line and form feeds, vertical tabs and carriage returns.
LANBASE_API void cleanupStringFromSpaces(std::string& text);
// Replaces the first occurrence of what; false when what is empty or absent.
LANBASE_API bool replaceSubString(std::string& text, const std::string& what, const std::string& with);
// Replaces what lies between the first begin marker and the next end marker; the markers stay.
LANBASE_API bool updateSubString(std::string& text, const std::string& begin, const std::string& end,
                                 const std::string& with);

// The first comma or full stop turned into the decimal point of the calling
// thread's C locale.
LANBASE_API std::string normalizeDecimalSeparator(const std::string& text);
// strtod of the normalised text: 0.0 without a number.
LANBASE_API double stringToDouble(const std::string& text);

// Bytes 32-126 as they are, every other byte as "'" and two upper-case hex digits.
LANBASE_API std::string toAsciiString(const char* begin, const char* end);

// The wide text in the user's default multibyte encoding (UTF-8 when the user's
// locale is the plain C one). Conversion stops before a character that cannot
// be converted; no character is ever cut. The process locale is left alone.
LANBASE_API std::string wideToMultiByte(const std::wstring& text);

} // namespace Utility
} // namespace QRN8
