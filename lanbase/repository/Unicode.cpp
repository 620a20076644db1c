#include "Unicode.h"

#include <cstdint>
#include <mutex>
#include <typeinfo>

#include <boost/locale/conversion.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/info.hpp>

#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

bool isUtf8Locale(const std::locale& locale) {
    return std::has_facet<boost::locale::info>(locale) && std::use_facet<boost::locale::info>(locale).utf8();
}

// Byte by byte, for a locale without Boost.Locale's converter facet.
std::string mapBytes(const std::string& text, bool lower) {
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(GetUtfLocale());
    std::string result = text;
    for (char& c : result)
        c = lower ? ctype.tolower(c) : ctype.toupper(c);
    return result;
}

std::string changeCase(const std::string& text, bool lower) {
    const std::locale& locale = GetUtfLocale();
    try {
        std::string mapped = lower ? boost::locale::to_lower(text, locale) : boost::locale::to_upper(text, locale);
        return boost::locale::normalize(mapped, boost::locale::norm_nfkc, locale);
    } catch (const std::bad_cast&) {
        return mapBytes(text, lower);
    }
}

} // namespace

const std::locale& GetUtfLocale() {
    static std::once_flag once;
    static std::locale locale;
    std::call_once(once, [] {
        boost::locale::generator generator;
        std::locale utf = generator("C.UTF-8");
        locale = isUtf8Locale(utf) ? utf : generator("C");
    });
    return locale;
}

void CheckUtfLocale(ILogger* logger) {
    if (!isUtf8Locale(GetUtfLocale())) {
        QRN8_LOG_WARNING(logger) << "Internal core locale does not support UTF-8 encoding!";
    }
}

std::string NormalizeUtf(const std::string& text) {
    try {
        return boost::locale::normalize(text, boost::locale::norm_nfkc, GetUtfLocale());
    } catch (const std::bad_cast&) {
        return text;
    }
}

std::string NormalizeUtf(const char* text) {
    return NormalizeUtf(std::string(text != nullptr ? text : ""));
}

std::string UtfToLower(const std::string& text) {
    return changeCase(text, true);
}

std::string UtfToLower(const char* text) {
    return UtfToLower(std::string(text != nullptr ? text : ""));
}

std::string UtfToUpper(const std::string& text) {
    return changeCase(text, false);
}

std::string UtfToUpper(const char* text) {
    return UtfToUpper(std::string(text != nullptr ? text : ""));
}

unsigned int FindIllegalUtf8Sequence(const char* data, unsigned int size) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    unsigned int offset = 0;
    while (offset < size) {
        unsigned char lead = bytes[offset];
        if (lead < 0x80) {
            ++offset;
            continue;
        }
        if (lead < 0xC2 || lead > 0xF4)
            return offset + 1;
        unsigned int length = lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 4;
        std::uint32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (unsigned int k = 1; k < length; ++k) {
            if (offset + k >= size)
                return size;
            unsigned char next = bytes[offset + k];
            if ((next & 0xC0) != 0x80)
                return offset + k + 1;
            value = value << 6 | (next & 0x3F);
        }
        offset += length;
        const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value < shortest)
            return offset;
    }
    return 0xFFFFFFFFu;
}

} // namespace Utility
} // namespace QRN8
