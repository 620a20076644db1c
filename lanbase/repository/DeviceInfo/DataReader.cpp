#include "DataReader.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>

#include <xercesc/util/NumberFormatException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "ElementNames.h"
#include "StringUtils.h"
#include "TypesNamespace.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

const XMLCh* const ERROR_MISSING_ATTRIBUTE = u"Missing required attribute";
const XMLCh* const ERROR_VALUE = u"The value doesn't confirm schema";
const XMLCh* const ERROR_STRUCTURE = u"XML structure doesn't confirm schema";
const XMLCh* const ERROR_INCONSISTENT = u"The data is inconsistent";
const XMLCh* const ERROR_FORMAT_NOT_SUPPORTED = u"The repository format is not supported";

const XMLCh* const TYPES_NAMESPACE = u"" QRN8_REPOSITORY_TYPES_NAMESPACE;
const XMLCh* const SCHEMA_INSTANCE_NAMESPACE = u"http://www.w3.org/2001/XMLSchema-instance";

namespace {

bool isXmlSpace(XMLCh c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The text without XML white space at either end, as narrow ASCII; false when
// a character outside ASCII is left, which no number contains.
bool trimmedAscii(const XMLCh* text, std::string& out) {
    out.clear();
    if (text == nullptr)
        return true;
    const XMLCh* begin = text;
    const XMLCh* end = text + XMLString::stringLen(text);
    while (begin != end && isXmlSpace(*begin))
        ++begin;
    while (end != begin && isXmlSpace(end[-1]))
        --end;
    for (const XMLCh* p = begin; p != end; ++p) {
        if (*p > 0x7F)
            return false;
        out.push_back(static_cast<char>(*p));
    }
    return true;
}

} // namespace

void throwSchemaError(const XMLCh* message, const Locator* locator) {
    if (locator != nullptr)
        throw SAXParseException(message, *locator);
    throw SAXParseException(message, nullptr, nullptr, 0, 0);
}

namespace {
thread_local XMLTranscoder* loadTranscoder = nullptr;
thread_local int loadDepth = 0;
thread_local const XMLCh* loadTypesNamespace = nullptr;
} // namespace

bool isTypesNamespace(const XMLCh* uri) {
    if (uri == nullptr || *uri == 0)
        return false;
    if (uri == loadTypesNamespace)
        return true;
    if (!XMLString::equals(uri, TYPES_NAMESPACE))
        return false;
    if (loadDepth > 0)
        loadTypesNamespace = uri;
    return true;
}

LoadScope::LoadScope() : previous_(loadTranscoder), previousNamespace_(loadTypesNamespace) {
    XMLTransService::Codes code;
    transcoder_ = XMLPlatformUtils::fgTransService->makeNewTranscoderFor("UTF-8", code, 4096);
    if (transcoder_ != nullptr)
        loadTranscoder = transcoder_;
    ++loadDepth;
    loadTypesNamespace = nullptr;
}

LoadScope::~LoadScope() {
    loadTranscoder = previous_;
    // This load's parser and its strings go now; an enclosing load's live on.
    loadTypesNamespace = previousNamespace_;
    --loadDepth;
    delete transcoder_;
}

namespace {

// UTF-16 to UTF-8 without the library's intermediate buffer; false, with out
// unfinished, for a lone surrogate, which the library's transcoder handles.
bool utf16ToUtf8(const XMLCh* text, std::string& out) {
    for (const XMLCh* p = text; *p != 0; ++p) {
        std::uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c >= 0xDC00 || p[1] < 0xDC00 || p[1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
        }
        Utility::appendUtf8(out, c);
    }
    return true;
}

} // namespace

std::string transcodeToString(const XMLCh* text) {
    if (text == nullptr || *text == 0)
        return std::string();
    // Most texts are ASCII: one allocation, one pass to copy.
    const XMLCh* end = text;
    while (*end != 0 && *end < 0x80)
        ++end;
    if (*end == 0)
        return std::string(text, end);
    std::string direct;
    if (utf16ToUtf8(text, direct))
        return direct;
    if (loadTranscoder != nullptr) {
        TranscodeToStr utf8(text, loadTranscoder);
        return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
    }
    TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

std::string textBufferToString(std::vector<XMLCh>& buffer) {
    buffer.push_back(0);
    return transcodeToString(buffer.data());
}

namespace {

// The value of a required attribute, which must be present.
const XMLCh* required(const XMLCh* value, const Locator* locator) {
    if (value == nullptr)
        throwSchemaError(ERROR_MISSING_ATTRIBUTE, locator);
    return value;
}

// An unsigned 32-bit decimal: trimmed, no minus sign, a leading '+' allowed.
// Not XMLString::textToBin: on LP64 it converts through a 64-bit unsigned
// long and truncates values beyond 32 bits instead of failing.
std::uint32_t unsignedValue(const XMLCh* value, const Locator* locator) {
    std::string narrow;
    if (!trimmedAscii(value, narrow) || narrow.empty() || narrow.find('-') != std::string::npos)
        throwSchemaError(ERROR_VALUE, locator);
    errno = 0;
    char* end = nullptr;
    unsigned long long number = std::strtoull(narrow.c_str(), &end, 10);
    if (end != narrow.c_str() + narrow.size() || errno == ERANGE || number > 0xFFFFFFFFull)
        throwSchemaError(ERROR_VALUE, locator);
    return static_cast<std::uint32_t>(number);
}

// 1 for "true" and "1", 0 for "false" and "0", -1 for any other text.
inline int boolValue(const XMLCh* value) {
    if (XMLString::equals(value, u"true") || XMLString::equals(value, u"1"))
        return 1;
    if (XMLString::equals(value, u"false") || XMLString::equals(value, u"0"))
        return 0;
    return -1;
}

} // namespace

std::string getRequiredAttribute(const Attributes& attributes, const XMLCh* name, const Locator* locator) {
    return transcodeToString(required(attributes.getValue(name), locator));
}

void getOptionalAttribute(const Attributes& attributes, const XMLCh* name, const Locator*,
                          boost::optional<std::string>& value) {
    const XMLCh* text = attributes.getValue(name);
    if (text != nullptr)
        value = transcodeToString(text);
}

std::string getAttributeOrDefault(const Attributes& attributes, const XMLCh* name, const Locator*,
                                  const char* defaultValue) {
    const XMLCh* text = attributes.getValue(name);
    return text != nullptr ? transcodeToString(text) : std::string(defaultValue);
}

const XMLCh* findTypeAttribute(const Attributes& attributes) {
    for (XMLSize_t i = 0, n = attributes.getLength(); i < n; ++i)
        if (XMLString::equals(attributes.getLocalName(i), TYPE) &&
            XMLString::equals(attributes.getURI(i), SCHEMA_INSTANCE_NAMESPACE))
            return attributes.getValue(i);
    return nullptr;
}

std::string getRequiredTypeAttribute(const Attributes& attributes, const Locator* locator) {
    return transcodeToString(required(findTypeAttribute(attributes), locator));
}

int getRequiredIntAttribute(const Attributes& attributes, const XMLCh* name, const Locator* locator) {
    return parseIntText(required(attributes.getValue(name), locator));
}

std::uint32_t getRequiredUnsignedAttribute(const Attributes& attributes, const XMLCh* name, const Locator* locator) {
    return unsignedValue(required(attributes.getValue(name), locator), locator);
}

std::uint32_t getUnsignedAttribute(const Attributes& attributes, const XMLCh* name, const Locator* locator,
                                   std::uint32_t defaultValue) {
    return getOptionalUnsignedAttribute(attributes, name, locator).value_or(defaultValue);
}

boost::optional<std::uint32_t> getOptionalUnsignedAttribute(const Attributes& attributes, const XMLCh* name,
                                                            const Locator* locator) {
    const XMLCh* value = attributes.getValue(name);
    if (value == nullptr)
        return boost::none;
    return unsignedValue(value, locator);
}

bool parseBoolAttribute(const XMLCh* value, const Locator* locator) {
    int flag = boolValue(required(value, locator));
    if (flag < 0)
        throwSchemaError(ERROR_VALUE, locator);
    return flag != 0;
}

bool parseOptionalBoolAttribute(const XMLCh* value, bool defaultValue) {
    if (value == nullptr)
        return defaultValue;
    int flag = boolValue(value);
    return flag < 0 ? defaultValue : flag != 0;
}

void readDefaultFlag(const Attributes& attributes, const Locator* locator, const std::string& id,
                     std::string& defaultId) {
    if (!parseOptionalBoolAttribute(attributes.getValue(DEFAULT), false))
        return;
    if (!defaultId.empty())
        throwSchemaError(ERROR_INCONSISTENT, locator);
    defaultId = id;
}

void readReference(const Attributes& attributes, const Locator* locator, std::vector<std::string>& ids,
                   std::string& defaultId) {
    std::string id = getRequiredAttribute(attributes, ID, locator);
    ids.push_back(id);
    readDefaultFlag(attributes, locator, id, defaultId);
}

int parseIntText(const XMLCh* text) {
    // Plain digits, with an optional minus sign, that fit at once; anything
    // else takes the library's checks for their error texts.
    if (text != nullptr) {
        const XMLCh* p = text;
        const bool negative = *p == u'-';
        if (negative)
            ++p;
        long long value = 0;
        int digits = 0;
        for (; *p >= u'0' && *p <= u'9' && digits < 10; ++p, ++digits)
            value = value * 10 + (*p - u'0');
        if (*p == 0 && digits > 0 && digits < 10)
            return static_cast<int>(negative ? -value : value);
    }
    // The library converts through a long, so values beyond 32 bits need the
    // range check below.
    XMLString::parseInt(text);
    std::string narrow;
    trimmedAscii(text, narrow);
    errno = 0;
    long long value = std::strtoll(narrow.c_str(), nullptr, 10);
    if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw NumberFormatException(__FILE__, __LINE__, XMLExcepts::Str_ConvertOverflow);
    return static_cast<int>(value);
}

int parseIntText(std::vector<XMLCh>& buffer) {
    buffer.push_back(0);
    return parseIntText(buffer.data());
}

double parseRealText(std::vector<XMLCh>& buffer, const Locator* locator) {
    std::string text = textBufferToString(buffer);
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '\0' && point[0] != '.') {
        std::string::size_type dot = text.find('.');
        if (dot != std::string::npos)
            text[dot] = point[0];
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        throwSchemaError(ERROR_VALUE, locator);
    return value;
}

Skipper::Skipper(SAX2XMLReader* parser, ContentHandler* parent)
    : parser_(parser), parent_(parent), locator_(nullptr), depth_(0) {}

void Skipper::skip() {
    depth_ = 1;
    parser_->setContentHandler(this);
}

void Skipper::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    if (--depth_ == 0)
        parser_->setContentHandler(parent_);
}

void Skipper::setDocumentLocator(const Locator* locator) {
    locator_ = locator;
}

void Skipper::startElement(const XMLCh*, const XMLCh*, const XMLCh*, const Attributes&) {
    ++depth_;
}

void Skipper::warning(const SAXParseException& exception) {
    throw exception;
}

void Skipper::error(const SAXParseException& exception) {
    throw exception;
}

} // namespace GDRV
} // namespace QRN8
