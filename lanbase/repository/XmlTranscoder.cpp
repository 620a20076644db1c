#include "XmlTranscoder.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>

#include <boost/locale/encoding.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <boost/regex.hpp>
#include <xercesc/framework/XMLRecognizer.hpp>

#include "LoggerHelper.h"
#include "Unicode.h"

namespace QRN8 {
namespace Utility {

namespace {

enum TranscoderCode {
    CODE_ALREADY_UTF8 = -1,
    CODE_UNCONVERTABLE = 1,
    CODE_UNSUPPORTED_CHARSET = 2,
    CODE_READ_FAILED = 3,
    CODE_NO_HEADER = 4,
};

boost::system::error_code transcoderError(int code) {
    return boost::system::error_code(code, XmlTranscoder::GetErrorCategory());
}

const char* const UTF8_NAME = "UTF-8";
const char* const UTF8_ENCODING_ATTRIBUTE = " encoding=\"UTF-8\"";

boost::locale::conv::method_type methodFor(XmlTranscoder::OnUnconvertable policy) {
    return policy == XmlTranscoder::Stop ? boost::locale::conv::stop : boost::locale::conv::skip;
}

// The XML declaration at the very start of a text, and the span of its
// encoding attribute (from the blank before "encoding" to the closing quote).
struct Declaration {
    bool matched = false;
    std::string encoding;
    std::size_t offset = 0;
    std::size_t length = 0;
};

Declaration findDeclaration(const char* begin, const char* end) {
    static const boost::regex pattern("<\\?xml"
                                      "\\s+\\S+\\s*=\\s*(?:'[^']+'|\"[^\"]+\")"
                                      "(\\s+encoding\\s*=\\s*(?:'([^']+)'|\"([^\"]+)\"))?"
                                      "(?:\\s+\\S+\\s*=\\s*(?:'[^']+'|\"[^\"]+\"))?"
                                      "\\s*\\?>");
    Declaration declaration;
    boost::cmatch match;
    if (!boost::regex_search(begin, end, match, pattern, boost::match_continuous))
        return declaration;
    declaration.matched = true;
    if (match[1].matched) {
        declaration.offset = static_cast<std::size_t>(match.position(1));
        declaration.length = static_cast<std::size_t>(match.length(1));
        declaration.encoding = match[2].matched ? match[2].str() : match[3].str();
    }
    return declaration;
}

std::string replaceEncoding(std::string text, const Declaration& declaration) {
    text.replace(declaration.offset, declaration.length, UTF8_ENCODING_ATTRIBUTE);
    return text;
}

bool isUtf8Name(const std::string& charset) {
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(GetUtfLocale());
    std::u16string name;
    for (char c : charset)
        name.push_back(static_cast<unsigned char>(ctype.toupper(c)));
    return xercesc::XMLRecognizer::encodingForName(name.c_str()) == xercesc::XMLRecognizer::UTF_8;
}

bool isCSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

class XmlTranscoderImpl : public XmlTranscoder {
public:
    explicit XmlTranscoderImpl(OnUnconvertable policy) : policy_(policy) {}

    std::string ToUtf8(ILogger* logger, const char* data, std::size_t size, boost::system::error_code& ec,
                       const std::string& overrideXmlDeclEncoding) override;
    std::string ToUtf8(ILogger* logger, const std::string& xml, boost::system::error_code& ec,
                       const std::string& overrideXmlDeclEncoding) override {
        return ToUtf8(logger, xml.data(), xml.size(), ec, overrideXmlDeclEncoding);
    }
    std::string ToUtf8(ILogger* logger, std::string&& xml, boost::system::error_code& ec,
                       const std::string& overrideXmlDeclEncoding) override {
        std::string result = ToUtf8(logger, xml.data(), xml.size(), ec, overrideXmlDeclEncoding);
        if (ec == transcoderError(CODE_ALREADY_UTF8)) {
            ec.clear();
            return std::move(xml);
        }
        return result;
    }
    std::string ToUtf8(ILogger* logger, const boost::filesystem::path& file, boost::system::error_code& ec,
                       const std::string& overrideXmlDeclEncoding) override;

private:
    std::string fromUtf8Family(ILogger* logger, const char* data, std::size_t size, boost::system::error_code& ec,
                               const std::string& overrideXmlDeclEncoding);
    std::string fromUtf16(const char* data, std::size_t size, bool bigEndian, boost::system::error_code& ec);
    std::string fromUcs4(const char* data, std::size_t size, bool bigEndian, boost::system::error_code& ec);
    bool convertToUtf8(ILogger* logger, const char* begin, const char* end, const std::string& charset,
                       std::string& result, boost::system::error_code& ec);
    bool validateUtf8(ILogger* logger, const char* data, std::size_t size, boost::system::error_code& ec);
    template <class Units> std::string unitsToUtf8(Units& units, boost::system::error_code& ec);

    OnUnconvertable policy_;
};

std::string XmlTranscoderImpl::ToUtf8(ILogger* logger, const char* data, std::size_t size,
                                      boost::system::error_code& ec, const std::string& overrideXmlDeclEncoding) {
    using xercesc::XMLRecognizer;
    switch (XMLRecognizer::basicEncodingProbe(reinterpret_cast<const XMLByte*>(data), size)) {
    case XMLRecognizer::UTF_8: {
        // A UTF-8 mark is recognised only in front of content.
        if (size > 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            data += 3;
            size -= 3;
            if (!overrideXmlDeclEncoding.empty() && !isUtf8Name(overrideXmlDeclEncoding)) {
                QRN8_LOG_WARNING(logger) << "XmlTranscoder: UTF-8 BOM deteced while overrideXmlDeclEncoding="
                                         << overrideXmlDeclEncoding;
            }
        }
        return fromUtf8Family(logger, data, size, ec, overrideXmlDeclEncoding);
    }
    case XMLRecognizer::UTF_16B:
        return fromUtf16(data, size, true, ec);
    case XMLRecognizer::UTF_16L:
        return fromUtf16(data, size, false, ec);
    case XMLRecognizer::UCS_4B:
        return fromUcs4(data, size, true, ec);
    case XMLRecognizer::UCS_4L:
        return fromUcs4(data, size, false, ec);
    default:
        ec = transcoderError(CODE_UNSUPPORTED_CHARSET);
        return std::string();
    }
}

std::string XmlTranscoderImpl::ToUtf8(ILogger* logger, const boost::filesystem::path& file,
                                      boost::system::error_code& ec, const std::string& overrideXmlDeclEncoding) {
    std::string text;
    std::ifstream stream(file.string(), std::ios::in | std::ios::binary);
    if (stream) {
        text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        if (stream.bad()) {
            ec = transcoderError(CODE_READ_FAILED);
            return std::string();
        }
    }
    return ToUtf8(logger, std::move(text), ec, overrideXmlDeclEncoding);
}

std::string XmlTranscoderImpl::fromUtf8Family(ILogger* logger, const char* data, std::size_t size,
                                              boost::system::error_code& ec,
                                              const std::string& overrideXmlDeclEncoding) {
    const char* begin = data;
    const char* end = data + size;
    while (begin != end && isCSpace(static_cast<unsigned char>(*begin)))
        ++begin;
    if (end - begin < 4 || *begin != '<') {
        ec = transcoderError(CODE_NO_HEADER);
        return std::string();
    }

    Declaration declaration = findDeclaration(begin, end);
    const bool rewrite = declaration.matched && !declaration.encoding.empty() && !isUtf8Name(declaration.encoding);
    std::string charset = rewrite ? declaration.encoding : std::string();
    if (!overrideXmlDeclEncoding.empty())
        charset = isUtf8Name(overrideXmlDeclEncoding) ? std::string() : overrideXmlDeclEncoding;

    if (!charset.empty()) {
        std::string converted;
        if (!convertToUtf8(logger, begin, end, charset, converted, ec))
            return std::string();
        ec.clear();
        return rewrite ? replaceEncoding(std::move(converted), declaration) : converted;
    }
    if (policy_ == Stop && !validateUtf8(logger, begin, static_cast<std::size_t>(end - begin), ec))
        return std::string();
    if (rewrite) {
        ec.clear();
        return replaceEncoding(std::string(begin, end), declaration);
    }
    ec = transcoderError(CODE_ALREADY_UTF8);
    return std::string();
}

bool XmlTranscoderImpl::convertToUtf8(ILogger* logger, const char* begin, const char* end, const std::string& charset,
                                      std::string& result, boost::system::error_code& ec) {
    try {
        result = boost::locale::conv::to_utf<char>(begin, end, charset, methodFor(policy_));
        return true;
    } catch (const boost::locale::conv::invalid_charset_error&) {
        QRN8_LOG_DEBUG(logger) << "XmlTranscoder: charset " << charset << " is not supported by the system";
        ec = transcoderError(CODE_UNSUPPORTED_CHARSET);
    } catch (const boost::locale::conv::conversion_error&) {
        QRN8_LOG_DEBUG(logger) << "XmlTranscoder: conversion from " << charset << " to " << UTF8_NAME << " has failed";
        ec = transcoderError(CODE_UNCONVERTABLE);
    }
    return false;
}

bool XmlTranscoderImpl::validateUtf8(ILogger* logger, const char* data, std::size_t size,
                                     boost::system::error_code& ec) {
    unsigned int offset = FindIllegalUtf8Sequence(data, static_cast<unsigned int>(size));
    if (offset == 0xFFFFFFFFu)
        return true;
    QRN8_LOG_DEBUG(logger) << "XmlTranscoder::validateUtf8 detected illegal sequence at offset " << offset;
    ec = transcoderError(CODE_UNCONVERTABLE);
    return false;
}

namespace {

// Drops the surrogates that have no partner. The conversion library would take
// the unit after a lone high surrogate with it.
void dropUnpairedSurrogates(std::u16string& units) {
    std::u16string kept;
    kept.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            kept.push_back(unit);
            kept.push_back(units[++i]);
        } else if (!high && !low) {
            kept.push_back(unit);
        }
    }
    units.swap(kept);
}

void dropUnpairedSurrogates(std::u32string&) {}

} // namespace

template <class Units> std::string XmlTranscoderImpl::unitsToUtf8(Units& units, boost::system::error_code& ec) {
    if (policy_ == Skip)
        dropUnpairedSurrogates(units);
    auto begin = units.data();
    auto end = begin + units.size();
    if (begin != end && *begin == 0xFEFF)
        ++begin;
    std::string result;
    try {
        result = boost::locale::conv::utf_to_utf<char>(begin, end, methodFor(policy_));
    } catch (const boost::locale::conv::conversion_error&) {
        ec = transcoderError(CODE_UNCONVERTABLE);
        return std::string();
    }
    // Whatever the declaration said, the text is UTF-8 now.
    Declaration declaration = findDeclaration(result.data(), result.data() + result.size());
    if (declaration.matched && declaration.length != 0)
        result = replaceEncoding(std::move(result), declaration);
    ec.clear();
    return result;
}

std::string XmlTranscoderImpl::fromUtf16(const char* data, std::size_t size, bool bigEndian,
                                         boost::system::error_code& ec) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned int first = bytes[2 * i];
        unsigned int second = bytes[2 * i + 1];
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return unitsToUtf8(units, ec);
}

std::string XmlTranscoderImpl::fromUcs4(const char* data, std::size_t size, bool bigEndian,
                                        boost::system::error_code& ec) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::u32string units(size / 4, U'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned char* unit = bytes + 4 * i;
        char32_t value = 0;
        for (int k = 0; k < 4; ++k)
            value = value << 8 | (bigEndian ? unit[k] : unit[3 - k]);
        units[i] = value;
    }
    return unitsToUtf8(units, ec);
}

const char* XmlTranscoder::ErrorCategory::name() const noexcept {
    return "QRN8::Utility::XmlTranscoder error";
}

std::string XmlTranscoder::ErrorCategory::message(int value) const {
    switch (value) {
    case CODE_UNCONVERTABLE:
        return "Unconvertable character found. Specified encoding does not match the actual XML data";
    case CODE_UNSUPPORTED_CHARSET:
        return "System does not currently support specified charset";
    case CODE_READ_FAILED:
        return "Failed to read XML file";
    case CODE_NO_HEADER:
        return "Failed to find XML header";
    case CODE_ALREADY_UTF8:
        return "Optimization: input XML is already properly encoded, return value left empty to avoid unnecessary "
               "copying";
    default:
        return "Unexpected error";
    }
}

const boost::system::error_category& XmlTranscoder::GetErrorCategory() {
    static const ErrorCategory category;
    return category;
}

std::unique_ptr<XmlTranscoder> CreateSimpleXmlTranscoder(XmlTranscoder::OnUnconvertable policy) {
    return std::make_unique<XmlTranscoderImpl>(policy == XmlTranscoder::Stop ? XmlTranscoder::Stop
                                                                             : XmlTranscoder::Skip);
}

} // namespace Utility
} // namespace QRN8
