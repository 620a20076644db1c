// The motion stream's parser, apart from the reader's socket code so that the
// fuzz tree builds it alone.
#include <string>
#include <vector>

#include "EventRaising.h"
#include "LoggerHelper.h"
#include "StringUtils.h"
#include "TimeStamp.h"
#include "dynacolor/MetadataReader.h"

namespace Dynacolor {

namespace {

constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 8;

// Reads the run of hexadecimal digits at position; the number of significant ones (leading zeros do not count).
std::size_t readDigits(const char*& position, const char* end, std::uint32_t& value) {
    value = 0;
    std::size_t significant = 0;
    for (; position != end && QRN8::Utility::hexValue(*position) >= 0; ++position) {
        if (significant == 0 && *position == '0')
            continue;
        ++significant;
        value = (value << 4) | static_cast<std::uint32_t>(QRN8::Utility::hexValue(*position));
    }
    return significant;
}

} // namespace

MetadataParser::Range MetadataParser::process(Range input) {
    if (input.empty()) {
        QRN8_LOG_ERROR(logger_) << " Input is empty.";
        return input;
    }
    bytesSeen_ += static_cast<std::uint64_t>(input.size());
    if (!held_.empty() && input.front() == '$' && framing_ == Framing::Unknown)
        framing_ = Framing::Opening;
    // The held digits go on in this read.
    const std::string text = held_ + std::string(input.begin(), input.end());
    held_.clear();
    std::vector<std::int32_t> values;
    const char* position = text.data();
    const char* const end = position + text.size();
    while (position != end) {
        if (*position == '$') {
            ++position;
            continue;
        }
        if (QRN8::Utility::hexValue(*position) < 0)
            break;
        const char* run = position;
        std::uint32_t value = 0;
        const std::size_t significant = readDigits(position, end, value);
        if (position != end && *position == '$' && (position + 1 == end || position[1] == '$'))
            framing_ = Framing::Closing;
        if (position == end && framing_ != Framing::Opening && static_cast<std::size_t>(end - run) <= MAX_HELD_DIGITS) {
            held_.assign(run, end);
            break;
        }
        if (significant > MAX_SIGNIFICANT_DIGITS)
            break;
        values.push_back(static_cast<std::int32_t>(value));
    }
    for (std::int32_t value : values)
        handle(value);
    return Range(input.end(), input.end());
}

void MetadataParser::endOfStream() {
    if (held_.empty())
        return;
    std::string digits;
    digits.swap(held_);
    const char* position = digits.data();
    std::uint32_t value = 0;
    if (readDigits(position, position + digits.size(), value) <= MAX_SIGNIFICANT_DIGITS)
        handle(static_cast<std::int32_t>(value));
}

void MetadataParser::handle(std::int32_t value) {
    if (value > 100) {
        threshold_ = value - 100;
        return;
    }
    if (!eventFactory_)
        return;
    eventFactory_->RaiseTwoPhaseEvent("motion", value > 100 - threshold_, QRN8::Utility::timeStamp(), "", "");
}

} // namespace Dynacolor
