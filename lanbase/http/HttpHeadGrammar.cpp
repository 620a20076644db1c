#include "HttpHeadGrammar.h"

#include "StringUtils.h"

#include <climits>

namespace QRN8 {
namespace Utility {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isControl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
using Utility::isDigit;
bool isNameChar(char c) {
    static const char extra[] = "-.!%*_+`'~ ";
    if (isLetter(c) || isDigit(c))
        return true;
    for (const char* p = extra; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

void skipBlanks(const char*& p, const char* last) {
    while (p != last && isBlank(*p))
        ++p;
}

// Optional sign and at least one digit, within the int range.
bool parseNumber(const char*& p, const char* last, int& value) {
    const char* q = p;
    bool negative = false;
    if (q != last && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    if (q == last || !isDigit(*q))
        return false;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    while (q != last && isDigit(*q)) {
        magnitude = magnitude * 10 + (*q - '0');
        if (magnitude > limit)
            return false;
        ++q;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    p = q;
    return true;
}

bool parseLineEnd(const char*& p, const char* last) {
    if (p == last)
        return false;
    if (*p == '\r') {
        ++p;
        if (p != last && *p == '\n')
            ++p;
        return true;
    }
    if (*p == '\n') {
        ++p;
        return true;
    }
    return false;
}

// Blanks, then a non-empty run of the characters the class accepts.
bool parseWord(const char*& p, const char* last, bool (*accepts)(char), std::string& word) {
    skipBlanks(p, last);
    const char* start = p;
    while (p != last && accepts(*p))
        ++p;
    if (p == start)
        return false;
    word.assign(start, p);
    return true;
}

bool parseLiteral(const char*& p, const char* last, char c) {
    skipBlanks(p, last);
    if (p == last || *p != c)
        return false;
    ++p;
    return true;
}

// Blanks, the line end and the blanks after it; only then first moves there.
bool endOfLine(const char*& first, const char* p, const char* last) {
    skipBlanks(p, last);
    if (!parseLineEnd(p, last))
        return false;
    skipBlanks(p, last);
    first = p;
    return true;
}

// One "name: value" line without its line end.
bool parseHeaderLine(const char*& p, const char* last, bool lenient, std::string& name, std::string& value) {
    if (!parseWord(p, last, isNameChar, name))
        return false;
    skipBlanks(p, last);
    if (p == last || !(*p == ':' || (lenient && *p == '=')))
        return false;
    ++p;
    skipBlanks(p, last);
    const char* start = p;
    while (p != last && !isControl(*p))
        ++p;
    // Trailing blanks before the line end are not part of the value.
    const char* end = p;
    while (end != start && end[-1] == ' ')
        --end;
    value.assign(start, end);
    return true;
}

bool parseHeaderBlock(const char*& first, const char* last, http::HttpHeaders::Map& headers, bool lenient) {
    if (first == last)
        return false;
    const char* p = first;
    for (;;) {
        const char* lineStart = p;
        std::string name, value;
        if (!parseHeaderLine(p, last, lenient, name, value)) {
            p = lineStart;
            break;
        }
        skipBlanks(p, last);
        if (!parseLineEnd(p, last)) {
            p = lineStart;
            break;
        }
        headers.insert(http::HttpHeaders::Map::value_type(name, value));
    }
    return endOfLine(first, p, last);
}

} // namespace

template <class Iterator> bool parseStatusLine(Iterator& first, Iterator last, StatusLine& line) {
    if (first == last)
        return false;
    const char* p = first;
    if (!parseWord(p, last, isLetter, line.protocol))
        return false;
    if (!parseLiteral(p, last, '/'))
        return false;
    skipBlanks(p, last);
    if (!parseNumber(p, last, line.versionMajor))
        return false;
    if (!parseLiteral(p, last, '.'))
        return false;
    skipBlanks(p, last);
    if (!parseNumber(p, last, line.versionMinor))
        return false;
    skipBlanks(p, last);
    if (!parseNumber(p, last, line.code))
        return false;
    skipBlanks(p, last);
    const char* start = p;
    while (p != last && *p != '\r' && *p != '\n' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (p != start)
        line.reason = std::string(start, p);
    else
        line.reason = boost::none;
    return endOfLine(first, p, last);
}

template <class Iterator> bool parseHeaders(Iterator& first, Iterator last, http::HttpHeaders::Map& headers) {
    return parseHeaderBlock(first, last, headers, true);
}

bool parseHeadersStrictly(const char*& first, const char* last, http::HttpHeaders::Map& headers) {
    return parseHeaderBlock(first, last, headers, false);
}

template LANBASE_API bool parseStatusLine<const char*>(const char*& first, const char* last, StatusLine& line);
template LANBASE_API bool parseHeaders<const char*>(const char*& first, const char* last,
                                                    http::HttpHeaders::Map& headers);

} // namespace Utility
} // namespace QRN8
