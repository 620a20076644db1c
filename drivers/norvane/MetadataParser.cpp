#include "norvane/MetadataParser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <typeinfo>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/json_parser.hpp>

#include "FilterInfo.h"
#include "LoggerHelper.h"

namespace Norvane {

namespace {

const char* const OPENING_MARKER = "\">";
const char* const CLOSING_MARKER = "</tt:MetadataStream>";
const char* const BLANKS = " \t\r\n\f\v";

bool startsWithTag(const std::string& text) {
    const std::size_t first = text.find_first_not_of(BLANKS);
    return first != std::string::npos && text[first] == '<';
}

template <class T> bool isFinite(T value) {
    if constexpr (std::is_floating_point<T>::value)
        return std::isfinite(value);
    return true;
}

} // namespace

bool extractWrapped(const std::string& text, const std::string& opening, const std::string& closing,
                    std::string& result) {
    const std::size_t open = text.find(opening);
    if (open == std::string::npos)
        return false;
    const std::size_t begin = open + opening.size();
    std::size_t end = text.find(closing, begin);
    if (end == std::string::npos)
        end = text.size();
    result.assign(text, begin, end - begin);
    return true;
}

bool nestingWithin(const std::string& json, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

template <class T> T readNumber(const std::string& text) {
    const std::size_t first = text.find_first_not_of(BLANKS);
    const std::size_t last = text.find_last_not_of(BLANKS);
    T value{};
    if (first != std::string::npos) {
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        const std::from_chars_result read = std::from_chars(begin, end, value);
        if (read.ec == std::errc() && read.ptr == end && isFinite(value))
            return value;
    }
    throw boost::property_tree::ptree_bad_data(
        std::string("conversion of data to type \"") + typeid(T).name() + "\" failed", text);
}

template int readNumber<int>(const std::string&);
template unsigned int readNumber<unsigned int>(const std::string&);
template std::uint64_t readNumber<std::uint64_t>(const std::string&);
template double readNumber<double>(const std::string&);

MetadataParser::MetadataParser(RecordHandler recordHandler, QRN8::ILogger* logger, bool fullDebugLogging)
    : recordHandler_(std::move(recordHandler)), logger_(logger), fullDebugLogging_(fullDebugLogging) {}

MetadataParser::Range MetadataParser::process(Range& input) {
    if (input.empty()) {
        QRN8_LOG_AS(logger_, QRN8::LOG_LEVEL_ERROR, "Norvane::MetadataParser::process") << " Input is empty.";
        return input;
    }
    parseInput(input);
    // The chain learns from the input what this link took: the whole document.
    input = Range(input.end(), input.end());
    return input;
}

void MetadataParser::handleInfo(const boost::any& info) {
    if (const auto* stamp = boost::any_cast<QRN8::Utility::FilterInfo::SetTimeStamp>(&info))
        timeStamp_ = stamp->value;
}

void MetadataParser::parseInput(Range input) {
    static const char* const FUNCTION = "Norvane::MetadataParser::parseInput";
    const std::string text(input.begin(), input.end());
    std::string json;
    // Only a document that starts with a tag is wrapped: a JSON string may hold the opening marker.
    if (!startsWithTag(text) || !extractWrapped(text, OPENING_MARKER, CLOSING_MARKER, json)) {
        json = text;
        if (fullDebugLogging_)
            QRN8_LOG_AS(logger_, QRN8::LOG_LEVEL_ERROR, FUNCTION) << " TRACE: [ex] data without wrapper : " << json;
    }
    try {
        if (!nestingWithin(json, MAX_METADATA_NESTING))
            throw std::runtime_error("document nests deeper than 64 levels");
        boost::property_tree::ptree root;
        std::istringstream stream(json);
        boost::property_tree::read_json(stream, root);
        for (const auto& child : root) {
            const std::string detectorId =
                child.second.get_child(boost::property_tree::ptree::path_type("detectorId", '\0')).data();
            if (detectorId.empty() || !recordHandler_)
                continue;
            try {
                boost::optional<const boost::property_tree::ptree&> objects =
                    child.second.get_child_optional(boost::property_tree::ptree::path_type("objects", '\0'));
                recordHandler_(objects, timeStamp_, detectorId);
                if (fullDebugLogging_)
                    QRN8_LOG_AS(logger_, QRN8::LOG_LEVEL_ERROR, FUNCTION) << " TRACE: [ex] buffer: " << text;
            } catch (const std::exception&) {
                if (fullDebugLogging_)
                    QRN8_LOG_AS(logger_, QRN8::LOG_LEVEL_ERROR, FUNCTION) << " TRACE: [ex] Can't get json data";
            }
        }
    } catch (const std::exception& failure) {
        dropDocument(failure.what());
    }
}

void MetadataParser::dropDocument(const char* reason) {
    static const char* const FUNCTION = "Norvane::MetadataParser::parseInput";
    if (!dropLogged_) {
        dropLogged_ = true;
        QRN8_LOG_AS(logger_, QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Metadata document dropped: " << reason;
    } else if (fullDebugLogging_) {
        QRN8_LOG_AS(logger_, QRN8::LOG_LEVEL_ERROR, FUNCTION) << " TRACE: [ex] document dropped: " << reason;
    }
}

} // namespace Norvane
