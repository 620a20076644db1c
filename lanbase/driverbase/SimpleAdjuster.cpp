#include "SimpleAdjuster.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <boost/format.hpp>

#include "ErrorCodes.h"
#include "PropertyAccess.h"

namespace QRN8 {
namespace Utility {

using namespace detail;

namespace {

const long ERR_PROPERTY_NOT_FOUND = 266;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isSpecialReal(const std::string& text) {
    std::string t = lower(text);
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.erase(0, 1);
    if (t == "inf" || t == "infinity" || t == "nan")
        return true;
    return t.size() > 4 && t.compare(0, 4, "nan(") == 0 && t.back() == ')' && t.find_first_of("()", 4) == t.size() - 1;
}

double toReal(const std::string& original) {
    std::string text = original;
    text.erase(0, text.find_first_not_of(" \t"));
    const auto fail = [&] { return std::invalid_argument("'" + original + "' is not a real number"); };
    if (text.empty())
        throw fail();
    const char last = text.back();
    if (last == '+' || last == '-' || last == 'e' || last == 'E')
        throw fail();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (isSpecialReal(text)) {
        double value = 0;
        // The stream does not read these words; strtod does, in the C locale.
        value = std::strtod(text.c_str(), nullptr);
        return value;
    }
    double value = 0;
    in >> value;
    if (!in || in.peek() != std::char_traits<char>::eof())
        throw fail();
    return value;
}

int toInteger(const std::string& text) {
    const auto fail = [&] { return std::invalid_argument("'" + text + "' is not an integer"); };
    size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (digits == text.size() ||
        !std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw fail();
    long long value = 0;
    for (size_t i = digits; i < text.size(); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw std::out_of_range("'" + text + "' is out of the integer range");
    }
    if (text[0] == '-')
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        throw std::out_of_range("'" + text + "' is out of the integer range");
    return static_cast<int>(value);
}

// 0, 1, +1, 001 and -0 convert; -1, 2 and yes do not.
bool toBool(const std::string& text) {
    const auto fail = [&] { return std::invalid_argument("'" + text + "' is not a boolean"); };
    if (text.empty())
        throw fail();
    const char last = text.back();
    if (last != '0' && last != '1')
        throw fail();
    size_t start = 0;
    if (text[0] == '+' || (text[0] == '-' && last == '0'))
        start = 1;
    if (start == text.size() || !std::all_of(text.begin() + start, text.end() - 1, [](char c) { return c == '0'; }))
        throw fail();
    return last == '1';
}

std::string reportLine(const std::string& label, const std::string& name, const std::string& value, long code,
                       const std::string& extra) {
    return (boost::format("%1%%2%: '%3%:%4%' Result: %5% %6%\n") % "\t\t" % label % name % value % code % extra).str();
}

} // namespace

SimpleAdjuster::SimpleAdjuster() = default;
SimpleAdjuster::~SimpleAdjuster() = default;

long SimpleAdjuster::SetValue(const char* name, const char* value) {
    return params_.setValue(name, boost::any(std::string(value)));
}
long SimpleAdjuster::SetValue(const char* name, double value) {
    return params_.setValue(name, boost::any(value));
}
long SimpleAdjuster::SetValue(const char* name, int value) {
    return params_.setValue(name, boost::any(value));
}
long SimpleAdjuster::SetValue(const char* name, bool value) {
    return params_.setValue(name, boost::any(value));
}

void SimpleAdjuster::ApplySettings(IAsyncActionHandler* handler) {
    params_.pushParameters(handler);
}

bool SimpleAdjuster::isBlockingConfiguration() const {
    boost::any value = params_.getPersistentParam(BLOCK_CONFIGURATION);
    const bool* blocked = as<bool>(value);
    return blocked && *blocked;
}

bool SimpleAdjuster::processBlockingConfiguration(ParameterBatch batch) {
    if (!isBlockingConfiguration())
        return false;
    if (batch && batch->second)
        batch->second->Finished(static_cast<IAsyncAdjuster*>(this), ERR_CONFIGURATION_BLOCKED);
    return true;
}

bool SimpleAdjuster::processBlockingConfiguration(BatchAnswer& batch) {
    if (!isBlockingConfiguration())
        return false;
    batch.finish(ERR_CONFIGURATION_BLOCKED);
    return true;
}

bool SimpleAdjuster::applyNextBatch(const ApplyFunction& apply, IContract* source) {
    ParameterBatch batch = params_.popParameters();
    if (!batch)
        return false;
    ParameterMap& values = batch->first;
    // A batch that switches blocking itself (where the description declares
    // it) must be able to lift it.
    auto block = values.find(BLOCK_CONFIGURATION);
    if (block != values.end() && as<bool>(block->second)) {
        params_.setPersistentParam(BLOCK_CONFIGURATION, block->second);
        values.erase(block);
    }
    if (processBlockingConfiguration(batch))
        return true;
    ParameterMap changes;
    for (const auto& entry : values)
        if (!equals(entry.second, params_.getPersistentParam(entry.first.c_str())))
            changes.insert(entry);
    long code = ERR_OK;
    if (!changes.empty()) {
        try {
            code = apply(changes);
        } catch (const std::exception&) {
            code = ERR_INTERNAL;
        }
    }
    if (code == ERR_OK)
        params_.updateParams(changes);
    if (batch->second)
        batch->second->Finished(source ? source : static_cast<IAsyncAdjuster*>(this), code);
    return true;
}

unsigned int SimpleAdjuster::processAdditionalOptions(const std::map<std::string, std::string>& options,
                                                      std::string& report) {
    if (options.empty())
        return 0;
    report = "Try to set follow following additional params: \n";
    unsigned int count = 0;
    for (const auto& option : options) {
        const std::string& name = option.first;
        const std::string& text = option.second;
        try {
            const boost::any descriptor = params_.getConstantParam(name.c_str());
            long code;
            std::string label;
            std::string shown = text;
            if (descriptor.empty()) {
                report += reportLine("Property : '", name, text, ERR_PROPERTY_NOT_FOUND, "Property not found in repo");
                continue;
            }
            if (as<GDRV::PropertyDouble>(descriptor) || as<GDRV::PropertyDoubleRange>(descriptor) ||
                as<GDRV::PropertyDoubleEnum>(descriptor)) {
                std::replace(shown.begin(), shown.end(), ',', '.');
                code = SetValue(name.c_str(), toReal(shown));
                label = "Property (type double)";
            } else if (as<GDRV::PropertyInt>(descriptor) || as<GDRV::PropertyIntRange>(descriptor) ||
                       as<GDRV::PropertyIntEnum>(descriptor)) {
                code = SetValue(name.c_str(), toInteger(text));
                label = "Property (type int)";
            } else if (as<GDRV::PropertyBool>(descriptor)) {
                if (lower(text) == "false")
                    shown = "0";
                else if (lower(text) == "true")
                    shown = "1";
                code = SetValue(name.c_str(), toBool(shown));
                label = "Property (type bool)";
            } else if (as<GDRV::PropertyStringAny>(descriptor) || as<GDRV::PropertyStringList>(descriptor) ||
                       as<GDRV::PropertyEditableString>(descriptor) ||
                       as<GDRV::PropertyDirectoryPathType>(descriptor)) {
                code = SetValue(name.c_str(), text.c_str());
                label = "Property (type string)";
            } else {
                report += reportLine("WARNING! Unknown property type: ", name, text, ERR_UNSUPPORTED, "");
                continue;
            }
            // Only values the container took count as parsed.
            if (code == ERR_OK)
                ++count;
            report += reportLine(label, name, shown, code, "");
        } catch (const std::exception& e) {
            report += reportLine("ERROR! Property: ", name, text, ERR_INVALID_PARAMETERS,
                                 std::string("' can't be applyed. reason: ") + e.what());
        }
    }
    report += "Count of successfully parsed options are " + std::to_string(count);
    if (count != 0)
        params_.pushParameters(nullptr);
    return count;
}

} // namespace Utility
} // namespace QRN8
