// The camera side of the detector channel: the analytics module named like the detector and the rule named like
// its first visual element, the parameters the camera describes for their types, and the settings and cell grid
// written into them.
#include "onvif/VideoAnalytics/VideoAnalytics.h"

#include <cmath>
#include <exception>

#include <boost/any.hpp>

#include "Base64.h"
#include "LoggerHelper.h"
#include "onvif/DeviceBase.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const char* const APPLY = "OnvifUtil::VideoAnalytics::applySettings";
// Compared byte for byte with the names the camera describes; applyRuleSettings writes no rule
// unless this one is among them.
const char* const ACTIVE_CELLS = "ActiveCells";
// The framework's "Video streaming index is out of range": the channel's video source has no profile.
constexpr long ERR_NO_PROFILE = 2816;

// Only int and std::string are converted, so 5 gives "5"; an empty any or another type gives an
// empty string. applyRuleSettings skips such a value, while applyAnalyticsSettings writes the item
// with it.
std::string getStringFromAny(const boost::any& value) {
    if (const int* number = boost::any_cast<int>(&value))
        return std::to_string(*number);
    if (const std::string* text = boost::any_cast<std::string>(&value))
        return *text;
    return std::string();
}

void addItem(::soap* context, tt__Config& config, const std::string& name, const std::string& value) {
    // The list is created with the first item, so a config that gets no items goes out without
    // Parameters. List and items belong to the soap context: nobody deletes them here, and the
    // context must outlive the request.
    if (!config.Parameters)
        config.Parameters = soap_new_tt__ItemList(context);
    auto* item = soap_new__tt__ItemList_SimpleItem(context);
    item->Name = name;
    item->Value = value;
    config.Parameters->SimpleItem.push_back(item);
}

// Names of the simple items the description of that name declares, in the camera's order.
void appendDescribed(const std::vector<tt__ConfigDescription*>& descriptions, const std::string& type,
                     std::vector<std::string>& names) {
    for (const tt__ConfigDescription* description : descriptions)
        if (description && description->Name == type && description->Parameters)
            for (const auto* item : description->Parameters->SimpleItemDescription)
                if (item)
                    names.push_back(item->Name);
}

// Runs of three or more equal bytes as (1 - length, byte), everything else as (length - 1, bytes), at most 128
// input bytes per packet.
std::string packBits(const std::string& in) {
    // For example 00 00 00 00 FF becomes FD 00 00 FF: a run of four is 1 - 4 = -3, or FD, with its
    // byte, then one literal byte under the count 0. Two equal bytes stay literal, since a run
    // starts at three.
    std::string out;
    const std::size_t n = in.size();
    const auto runAt = [&](std::size_t i) { return i + 2 < n && in[i] == in[i + 1] && in[i] == in[i + 2]; };
    std::size_t i = 0;
    while (i < n) {
        if (runAt(i)) {
            std::size_t length = 3;
            // The cap of 128 keeps the count at -127 or above, so it fits a signed char; a longer
            // run continues in the next packet.
            while (i + length < n && length < 128 && in[i + length] == in[i])
                ++length;
            out.push_back(static_cast<char>(static_cast<signed char>(1 - static_cast<int>(length))));
            out.push_back(in[i]);
            i += length;
            continue;
        }
        std::size_t length = 1;
        // A literal stretch ends where a run begins, so the next pass of the outer loop can pack
        // that run.
        while (i + length < n && length < 128 && !runAt(i + length))
            ++length;
        out.push_back(static_cast<char>(length - 1));
        out.append(in, i, length);
        i += length;
    }
    return out;
}

} // namespace

// Builds a bit mask with one bit per cell, row by row from the top left, the highest bit of each
// byte first, then packs it. Cell 10 is bit 0x20 of byte 1. Overlapping rectangles are ORed
// together, and with no rectangles the mask is all zero, which clears the grid instead of leaving
// it out.
std::string VideoAnalytics::encodeActiveCells(int cells, int rows,
                                              const std::vector<QRN8::Utility::Rectangle>& rectangles) {
    if (cells <= 0 || rows <= 0)
        return std::string();
    const int total = cells * rows;
    // Rounded up so that a partly used last byte still counts: 22 by 18 cells are 396 bits, or
    // 49.5 bytes, giving 50 with the last four bits unused.
    const int bytes = static_cast<int>(std::ceil(static_cast<float>(total) * 0.125f));
    std::string mask(static_cast<std::size_t>(bytes), '\0');
    for (const QRN8::Utility::Rectangle& rectangle : rectangles) {
        const QRN8::RectangleF& area = rectangle.getObject();
        for (int j = 0; j < total; ++j) {
            // A cell is set when its centre lies in the rectangle, edges included. With 4 columns
            // the centres are 0.125, 0.375, 0.625 and 0.875, so a rectangle from x = 0 to 0.5
            // takes the first two columns.
            const float x = (static_cast<float>(j % cells) + 0.5f) / static_cast<float>(cells);
            const float y = (static_cast<float>(j / cells) + 0.5f) / static_cast<float>(rows);
            if (area.x <= x && x <= area.x + area.width && area.y <= y && y <= area.y + area.height)
                mask[static_cast<std::size_t>(j / 8)] |= static_cast<char>(0x80u >> (j % 8));
        }
    }
    return packBits(mask);
}

std::string VideoAnalytics::videoSourceToken() const {
    // Uses the channel's first profile. The callers count on an exception when there is none, and
    // do not test the token.
    return device().getMediaProfile(static_cast<int>(channel()), 0).videoSourceToken;
}

void VideoAnalytics::applySettings() {
    QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
    if (!batch)
        return;
    params().updateParams(batch.values());
    const auto flag = batch.values().find("filterEvent");
    if (flag != batch.values().end()) {
        try {
            // On a wrong type the cast throws before the assignment, so the flag keeps its former
            // value and the rest of the batch is still applied.
            filterEvent = boost::any_cast<bool>(flag->second);
        } catch (const boost::bad_any_cast& e) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, APPLY) << "OnvifUtil"
                                                                << ", failed to get filterEvent flag: " << e.what();
        }
    }
    // When this returns true the method leaves without finishing the batch or contacting the
    // camera.
    if (processBlockingConfiguration(batch))
        return;
    long result = 0;
    try {
        const ServiceAddresses services = device().serviceAddresses();
        // Without an analytics address, or with a version below 2, result stays 0 and the batch
        // finishes without a request.
        if (!services.analytics.address.empty() && services.analytics.version >= 2) {
            // Without a profile for the video source nothing can be written: 2816 before any request.
            videoSourceToken();
            // Discovery must come before both writes, because it fills the types and parameter
            // names they depend on. It runs once per flag; only an exception that leaves it would
            // let a later batch try again.
            boost::call_once(discoveryOnce, [this] { getSupportedByDetectorParams(); });
            result = applyAnalyticsSettings(batch.values());
            // The rule is written only after the module succeeded. Otherwise rectanglesChanged
            // stays set and the rectangles wait for a later batch.
            if (result == 0)
                result = applyRuleSettings();
        }
    } catch (const std::exception& e) {
        // No exception may end the event source's worker; the host hears the batch failed.
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, APPLY) << "OnvifUtil"
                                                            << " Can't apply settings: " << e.what();
        result = ERR_NO_PROFILE;
    }
    batch.finish(result);
}

// Modules and rules are discovered in the same two steps: find the configured entry by name to
// learn its type, then collect the parameter names described for that type. The halves are
// independent, so a fault in one still lets the other run. An empty name list afterwards makes the
// matching apply method return 0 without a request.
void VideoAnalytics::getSupportedByDetectorParams() {
    const char* const FUNCTION = "OnvifUtil::VideoAnalytics::getSupportedByDetectorParams";
    std::string token;
    try {
        token = videoSourceToken();
    } catch (const std::exception& e) {
        // Inside the once flag: the discovery counts as done, and failed.
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << "OnvifUtil"
                                                               << " Can't discover analytics: " << e.what();
        return;
    }
    AnalyticsEngineBinding binding(device().serviceAddresses().analytics.address, device().getConnectionInfo(),
                                   SoapWrapper::Logger(this, logger()), &device().digestSession());
    // Reads the fault from the shared soap context, so it has to be called right after the failed
    // request, before another one replaces it.
    const auto fault = [&] {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << "OnvifUtil"
                                                               << " SOAP Fault: " << SoapFault(binding.soap());
    };

    _tae__GetAnalyticsModules getModules;
    getModules.ConfigurationToken = token;
    _tae__GetAnalyticsModulesResponse modules;
    if (binding.GetAnalyticsModules(&getModules, modules) == SOAP_OK) {
        for (const tt__Config* module : modules.AnalyticsModule)
            if (module && module->Name == moduleName)
                moduleType = module->Type;
        _tae__GetSupportedAnalyticsModules getSupported;
        getSupported.ConfigurationToken = token;
        _tae__GetSupportedAnalyticsModulesResponse supported;
        if (binding.GetSupportedAnalyticsModules(&getSupported, supported) != SOAP_OK)
            fault();
        else if (supported.SupportedAnalyticsModules)
            appendDescribed(supported.SupportedAnalyticsModules->AnalyticsModuleDescription, moduleType,
                            supportedModuleParameters);
    } else {
        fault();
    }

    _tan__GetRules getRules;
    getRules.ConfigurationToken = token;
    _tan__GetRulesResponse rules;
    if (binding.GetRules(&getRules, rules) == SOAP_OK) {
        for (const tt__Config* rule : rules.Rule)
            if (rule && rule->Name == ruleName)
                ruleType = rule->Type;
        _tan__GetSupportedRules getSupported;
        getSupported.ConfigurationToken = token;
        _tan__GetSupportedRulesResponse supported;
        if (binding.GetSupportedRules(&getSupported, supported) != SOAP_OK)
            fault();
        else if (supported.SupportedRules)
            appendDescribed(supported.SupportedRules->RuleDescription, ruleType, supportedRuleParameters);
    } else {
        fault();
    }
}

// Sends the batch entries whose names the camera described for the module type; others are left
// out. Returns 0 when written or when nothing is described, and 1 on a SOAP fault, which
// applySettings passes on as the batch result.
int VideoAnalytics::applyAnalyticsSettings(const QRN8::Utility::ParameterMap& batch) {
    if (supportedModuleParameters.empty())
        return 0;
    AnalyticsEngineBinding binding(device().serviceAddresses().analytics.address, device().getConnectionInfo(),
                                   SoapWrapper::Logger(this, logger()), &device().digestSession());
    ::soap* context = binding.soap();
    _tae__ModifyAnalyticsModules request;
    request.ConfigurationToken = videoSourceToken();
    auto* module = soap_new_tt__Config(context);
    module->Name = moduleName;
    module->Type = moduleType;
    request.AnalyticsModule.push_back(module);
    for (const auto& entry : batch)
        for (const std::string& name : supportedModuleParameters)
            if (name == entry.first)
                addItem(context, *module, name, getStringFromAny(entry.second));
    _tae__ModifyAnalyticsModulesResponse response;
    if (binding.ModifyAnalyticsModules(&request, response) != SOAP_OK) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::VideoAnalytics::applyAnalyticsSettings")
            << "OnvifUtil"
            << " SOAP Fault: " << SoapFault(context);
        return 1;
    }
    return 0;
}

int VideoAnalytics::applyRuleSettings() {
    // Held through the request, so SetRectangleArray waits for the camera's answer. Released
    // earlier, a new set of rectangles could arrive meanwhile and lose its changed mark when the
    // flag is cleared below.
    std::lock_guard<std::mutex> guard(rectanglesMutex);
    if (supportedRuleParameters.empty() || !rectanglesChanged)
        return 0;
    const bool cellsSupported = std::find(supportedRuleParameters.begin(), supportedRuleParameters.end(),
                                          ACTIVE_CELLS) != supportedRuleParameters.end();
    if (!cellsSupported)
        return 0;
    AnalyticsEngineBinding binding(device().serviceAddresses().analytics.address, device().getConnectionInfo(),
                                   SoapWrapper::Logger(this, logger()), &device().digestSession());
    ::soap* context = binding.soap();
    _tan__ModifyRules request;
    request.ConfigurationToken = videoSourceToken();
    auto* rule = soap_new_tt__Config(context);
    request.Rule.push_back(rule);
    // The check guards front(). The other rule parameters come from the first rectangle alone,
    // while the mask covers all of them.
    if (!rectangles.empty())
        for (const std::string& name : supportedRuleParameters) {
            // The computed mask is the rule's one ActiveCells item.
            if (name == ACTIVE_CELLS)
                continue;
            const std::string value = getStringFromAny(rectangles.front().getProp(name));
            if (!value.empty())
                addItem(context, *rule, name, value);
        }
    rule->Name = ruleName;
    rule->Type = ruleType;
    addItem(context, *rule, ACTIVE_CELLS, QRN8::Base64::Encode(encodeActiveCells(cells, rows, rectangles)));
    _tan__ModifyRulesResponse response;
    if (binding.ModifyRules(&request, response) != SOAP_OK) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::VideoAnalytics::applyRuleSettings")
            << "OnvifUtil"
            << " SOAP Fault: " << SoapFault(context);
        return 1;
    }
    // Cleared only after the camera accepted the rule, so a failed write is repeated with the next
    // batch that gets this far.
    rectanglesChanged = false;
    return 0;
}

// Only stores the rectangles; applyRuleSettings sends them during a later applySettings. Returns 5
// for a null id and 1 for an unknown detector or visual element.
long VideoAnalytics::SetRectangleArray(const char* elementId, QRN8::IRectangleEnumerator* enumerator) {
    const char* const FUNCTION = "OnvifUtil::VideoAnalytics::SetRectangleArray";
    if (!elementId)
        return 5;
    const QRN8::GDRV::DetectorInfo* detector = detectorInfo();
    if (!detector) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION)
            << "OnvifUtil"
            << " detector '" << detectorId() << "' not found in repository.";
        return 1;
    }
    const auto element = detector->visualElements.find(elementId);
    if (element == detector->visualElements.end()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION)
            << "OnvifUtil"
            << " visual element '" << elementId << "' not found in repository.";
        return 1;
    }
    std::lock_guard<std::mutex> guard(rectanglesMutex);
    // A known element other than the one the rule is named after is accepted and ignored.
    if (ruleName != elementId)
        return 0;
    rectanglesChanged = true;
    // A null enumerator means no rectangles, and still counts as a change, so the camera's grid
    // gets cleared.
    rectangles = enumerator ? QRN8::Utility::createRectArray(*enumerator, element->second.properties)
                            : std::vector<QRN8::Utility::Rectangle>();
    return 0;
}

} // namespace OnvifUtil
