#include "StringUtils.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <langinfo.h>
#include <locale.h>

namespace QRN8 {
namespace Utility {

namespace {

void saveBytes(const std::string& path, const char* data, std::size_t length) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return;
    file.write(data, static_cast<std::streamsize>(length));
}

// Up to the first value that is no character.
std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

// Switches the calling thread to a locale for the life of the object.
class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : previous_(uselocale(locale)) {}
    ~ThreadLocale() { uselocale(previous_); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

void SaveBufferAsFile(const std::string& path, const boost::iterator_range<const char*>& data) {
    saveBytes(path, data.begin(), data.size());
}

void SaveStringAsFile(const std::string& path, const std::string& text) {
    saveBytes(path, text.data(), text.size());
}

void cleanupStringFromSpaces(std::string& text) {
    std::string::size_type first = 0;
    while (first < text.size() && isSpace(text[first]))
        ++first;
    std::string::size_type last = text.size();
    while (last > first && isSpace(text[last - 1]))
        --last;
    text = text.substr(first, last - first);
}

bool replaceSubString(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty())
        return false;
    std::string::size_type at = text.find(what);
    if (at == std::string::npos)
        return false;
    text.replace(at, what.size(), with);
    return true;
}

bool updateSubString(std::string& text, const std::string& begin, const std::string& end, const std::string& with) {
    std::string::size_type open = text.find(begin);
    if (open == std::string::npos)
        return false;
    std::string::size_type contentStart = open + begin.size();
    std::string::size_type close = text.find(end, contentStart);
    if (close == std::string::npos)
        return false;
    text.replace(contentStart, close - contentStart, with);
    return true;
}

std::string normalizeDecimalSeparator(const std::string& text) {
    // localeconv follows the calling thread's locale (uselocale) as strtod does.
    const char* point = std::localeconv()->decimal_point;
    const char decimalPoint = (point && *point) ? *point : '.';
    std::string result(text);
    if (decimalPoint != ',') {
        std::string::size_type at = result.find(',');
        if (at != std::string::npos)
            result[at] = decimalPoint;
    } else {
        std::string::size_type at = result.find('.');
        if (at != std::string::npos)
            result[at] = ',';
    }
    return result;
}

double stringToDouble(const std::string& text) {
    return std::strtod(normalizeDecimalSeparator(text).c_str(), nullptr);
}

std::string toAsciiString(const char* begin, const char* end) {
    std::string out;
    if (begin == nullptr || end == nullptr || end <= begin)
        return out;
    static const char HEX[] = "0123456789ABCDEF";
    for (const char* p = begin; p != end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c <= 126) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('\'');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::string wideToMultiByte(const std::wstring& text) {
    // The user's default locale for this call only; the process locale stays as it is.
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return toUtf8(text);
    if (std::strcmp(nl_langinfo_l(CODESET, user), "ANSI_X3.4-1968") == 0) {
        freelocale(user);
        return toUtf8(text);
    }
    std::string out;
    {
        ThreadLocale scope(user);
        out.reserve(text.size());
        std::mbstate_t state{};
        char buffer[MB_LEN_MAX];
        for (wchar_t c : text) {
            std::size_t n = std::wcrtomb(buffer, c, &state);
            if (n == static_cast<std::size_t>(-1))
                break;
            out.append(buffer, n);
        }
    }
    freelocale(user);
    return out;
}

} // namespace Utility
} // namespace QRN8
