#include "onvif/DiscoveryTexts.h"

#include "StringUtils.h"

namespace OnvifUtil {

namespace {

using QRN8::Utility::isDigit;
using QRN8::Utility::isSpace;

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

bool isWordChar(char c) {
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(const std::string& text, std::size_t at, const std::string& prefix) {
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[at + i]) != prefix[i])
            return false;
    return true;
}

// Where the blanks starting at `at` end.
std::size_t blanksEnd(const std::string& text, std::size_t at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Whether a value may end before `at`: the end, a line break, blanks up to the end or a line break, or blanks and a
// scheme with "://". Blanks are judged as a whole run, so the caller skips a run that fails at its first byte.
bool valueEndsAt(const std::string& text, std::size_t at) {
    if (at == text.size() || isLineBreak(text[at]))
        return true;
    if (!isSpace(text[at]))
        return false;
    const std::size_t end = blanksEnd(text, at);
    for (std::size_t i = at; i < end; ++i)
        if (isLineBreak(text[i]))
            return true;
    if (end == text.size())
        return true;
    std::size_t word = end;
    while (word < text.size() && isWordChar(text[word]))
        ++word;
    return word > end && text.compare(word, 3, "://") == 0;
}

} // namespace

const std::string& scopePrefix(ScopeKind kind) {
    static const std::string hardware = "onvif://www.onvif.org/hardware/";
    static const std::string name = "onvif://www.onvif.org/name/";
    static const std::string model = "onvif://www.onvif.org/model/";
    return kind == ScopeKind::Hardware ? hardware : kind == ScopeKind::Name ? name : model;
}

bool findScopeValue(const std::string& scopes, ScopeKind kind, std::string& value) {
    const std::string& prefix = scopePrefix(kind);
    for (std::size_t at = 0; at + prefix.size() <= scopes.size(); ++at) {
        if (!startsWithNoCase(scopes, at, prefix))
            continue;
        const std::size_t begin = at + prefix.size();
        // The first byte belongs to the value whatever follows it, unless it is a line break.
        if (begin == scopes.size() || isLineBreak(scopes[begin]))
            continue;
        std::size_t end = begin + 1;
        while (end < scopes.size()) {
            if (isLineBreak(scopes[end]) || valueEndsAt(scopes, end))
                break;
            end = isSpace(scopes[end]) ? blanksEnd(scopes, end) : end + 1;
        }
        value.assign(scopes, begin, end - begin);
        return true;
    }
    return false;
}

bool parseXAddrs(const std::string& text, std::vector<XAddrEntry>& addresses) {
    static const std::string scheme = "http://";
    std::vector<XAddrEntry> found;
    std::size_t at = 0;
    while (at < text.size()) {
        if (isSpace(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        if (text.compare(at, scheme.size(), scheme) != 0)
            return false;
        std::size_t cursor = at + scheme.size();
        XAddrEntry address;
        const std::size_t close = text[cursor] == '[' ? text.find(']', cursor + 1) : std::string::npos;
        if (close != std::string::npos && close < end && close > cursor + 1) {
            address.host.assign(text, cursor, close + 1 - cursor);
            cursor = close + 1;
        } else {
            std::size_t hostEnd = cursor;
            while (hostEnd < end && text[hostEnd] != ':' && text[hostEnd] != '/')
                ++hostEnd;
            if (hostEnd == cursor)
                return false;
            address.host.assign(text, cursor, hostEnd - cursor);
            cursor = hostEnd;
        }
        if (cursor < end && text[cursor] == ':') {
            std::size_t digits = cursor + 1;
            while (digits < end && isDigit(text[digits]))
                ++digits;
            if (digits > cursor + 1)
                address.port.assign(text, cursor + 1, digits - cursor - 1);
            // Anything else after the host is the path.
        }
        found.push_back(address);
        at = end;
    }
    addresses.swap(found);
    return true;
}

bool isReportableHost(const std::string& host) {
    unsigned octets[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= host.size() || host[at] != '.')
                return false;
            ++at;
        }
        const std::size_t begin = at;
        unsigned value = 0;
        while (at < host.size() && isDigit(host[at]) && at - begin < 3)
            value = value * 10 + static_cast<unsigned>(host[at++] - '0');
        const std::size_t length = at - begin;
        if (length == 0 || value > 255 || (length > 1 && host[begin] == '0'))
            return false;
        octets[i] = value;
    }
    if (at != host.size())
        return false;
    if (octets[0] == 0 || octets[0] == 127 || (octets[0] >= 224 && octets[0] <= 239))
        return false;
    return !(octets[0] == 255 && octets[1] == 255 && octets[2] == 255 && octets[3] == 255);
}

int servicePort(const std::string& digits) {
    if (digits.empty())
        return 80;
    long value = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return 0;
        value = value * 10 + (c - '0');
        if (value > 65535)
            return 0;
    }
    return static_cast<int>(value);
}

std::string deviceText(const std::string& text) {
    const std::size_t length = text.size() < MAX_LOGGED_DEVICE_TEXT ? text.size() : MAX_LOGGED_DEVICE_TEXT;
    return QRN8::Utility::toAsciiString(text.data(), text.data() + length);
}

std::string deviceText(const char* text) {
    return text ? deviceText(std::string(text)) : std::string();
}

} // namespace OnvifUtil
