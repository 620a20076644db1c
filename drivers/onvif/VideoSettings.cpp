#include "onvif/VideoSettings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/regex.hpp>

#include "ErrorCodes.h"
#include "ParametersContainer.h"
#include "onvif/EncoderOptions.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

using Table = std::vector<std::pair<std::string, int>>;

int lookUp(const Table& table, const std::string& key, const char* what, const char* failure) {
    for (const auto& entry : table)
        if (entry.first == key)
            return entry.second;
    QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil. Can't find mapping for " << what << " '" << key << "'";
    throwError(QRN8::ERR_INVALID_PARAMETERS, failure);
}

const boost::regex& resolutionPattern() {
    static const boost::regex pattern("(\\d+)x(\\d+)");
    return pattern;
}

// The stored value of a key, or empty.
boost::any stored(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return params.getPersistentParam(name);
}

ParameterRange declaredRange(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const auto declared = boost::any_cast<QRN8::GDRV::PropertyIntRange>(params.getConstantParam(name));
    return {declared.range.minimum, declared.range.maximum};
}

bool isSet(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return !stored(params, name).empty();
}

// Set keys among names go to the dropped ones.
void drop(ImagingOutcome& outcome, const QRN8::Utility::ParametersContainer& params,
          std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (isSet(params, name))
            outcome.dropped.emplace_back(name);
}

// A numeric key mapped onto the device's range into the member; only when the key is set and both exist, else a set
// key is dropped. Ver10 records always carry their numbers, so there a missing member is made in the context.
void mapInto(ImagingOutcome& outcome, const QRN8::Utility::ParametersContainer& params, const char* name,
             float*& member, const tt__FloatRange* range, ::soap* context = nullptr,
             ImagingVersion version = ImagingVersion::Ver20) {
    const boost::any value = stored(params, name);
    if (value.empty())
        return;
    if (range && !member && version == ImagingVersion::Ver10 && context)
        member = soap_new_float(context);
    if (!range || !member) {
        outcome.dropped.emplace_back(name);
        return;
    }
    const ParameterRange declared = declaredRange(params, name);
    *member = mapToFloatRange(declared, *range, boost::any_cast<int>(value));
    outcome.applied = true;
}

// A mode key's text, or null when unset.
const std::string* modeText(const QRN8::Utility::ParametersContainer& params, const char* name, boost::any& holder) {
    holder = stored(params, name);
    return holder.empty() ? nullptr : &boost::any_cast<const std::string&>(holder);
}

const char* const IMAGING_KEYS[] = {"blcMode",         "blcLevel",        "exposureMode",      "exposurePriority",
                                    "exposureMinTime", "exposureMaxTime", "exposureMinGain",   "exposureMaxGain",
                                    "exposureMinIris", "exposureMaxIris", "exposureTime",      "exposureGain",
                                    "exposureIris",    "focus",           "focusDefaultSpeed", "focusNearLimit",
                                    "focusFarLimit",   "irCutFilterMode", "wdrMode",           "wdrLevel",
                                    "wbMode",          "wbCrGain",        "wbCbGain",          "brightness",
                                    "saturation",      "contrast",        "sharpness"};

} // namespace

int getEncodingFromCodec(const std::string& codec) {
    static const Table table{{"MJPEG", 0}, {"MPEG4", 1}, {"H264", 2}};
    return lookUp(table, codec, "video codec", "Unsupported video codec");
}

int getMimeNameFromCodec(const std::string& codec) {
    static const Table table{{"MJPEG", 0}, {"MPEG4", 1}, {"H264", 2}, {"H265", 3}};
    return lookUp(table, codec, "video codec", "Unsupported video codec");
}

int getMpeg4ProfileValue(const std::string& profile) {
    static const Table table{{"mpeg4SP", 0}, {"mpeg4ASP", 1}};
    return lookUp(table, profile, "MPEG4 profile", "Unsupported MPEG4 profile");
}

int getH264ProfileValue(const std::string& profile) {
    static const Table table{{"Baseline", 0},
                             {"Main", 1},
                             {"Extended", 2},
                             {"High", 3},
                             {"h264BaselineProfile", 0},
                             {"h264MainProfile", 1},
                             {"h264ExtendedProfile", 2},
                             {"h264HighProfile", 3}};
    return lookUp(table, profile, "H264 profile", "Unsupported H264 profile");
}

const char* mimeName(int number) {
    static const char* const names[] = {"JPEG", "MPV4-ES", "H264", "H265"};
    return number >= 0 && number < 4 ? names[number] : "";
}

int getExposurePriority(const std::string& text) {
    return text == "lowNoise" ? tt__ExposurePriority__LowNoise : tt__ExposurePriority__FrameRate;
}

int getIrCutFilterMode(const std::string& text) {
    if (text == "on")
        return tt__IrCutFilterMode__ON;
    if (text == "auto")
        return tt__IrCutFilterMode__AUTO;
    return tt__IrCutFilterMode__OFF;
}

bool parseResolution(const std::string& text, int& width, int& height) {
    boost::smatch match;
    if (!boost::regex_match(text, match, resolutionPattern()))
        return false;
    width = std::stoi(match[1].str());
    height = std::stoi(match[2].str());
    return true;
}

bool isMulticast(const std::string& text) {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(text, error);
    if (!error && address.is_multicast())
        return true;
    QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtilInvalid multicast address: " << text;
    return false;
}

bool anyImagingValueSet(const QRN8::Utility::ParametersContainer& params) {
    return std::any_of(std::begin(IMAGING_KEYS), std::end(IMAGING_KEYS),
                       [&](const char* name) { return isSet(params, name); });
}

ImagingOutcome applyImagingBasicParameters(tt__ImagingSettings20& settings, const tt__ImagingOptions20& options,
                                           const QRN8::Utility::ParametersContainer& params) {
    ImagingOutcome outcome;
    mapInto(outcome, params, "brightness", settings.Brightness, options.Brightness);
    mapInto(outcome, params, "saturation", settings.ColorSaturation, options.ColorSaturation);
    mapInto(outcome, params, "contrast", settings.Contrast, options.Contrast);
    mapInto(outcome, params, "sharpness", settings.Sharpness, options.Sharpness);
    return outcome;
}

ImagingOutcome fillImagingSettings(::soap* context, tt__ImagingSettings20& settings,
                                   const tt__ImagingOptions20& options,
                                   const QRN8::Utility::ParametersContainer& params, ImagingVersion version) {
    const bool ver10 = version == ImagingVersion::Ver10;
    ImagingOutcome outcome;
    boost::any holder;

    const std::string* blcMode = modeText(params, "blcMode", holder);
    if (blcMode && settings.BacklightCompensation) {
        auto& blc = *settings.BacklightCompensation;
        blc.Mode = *blcMode == "on" ? tt__BacklightCompensationMode__ON : tt__BacklightCompensationMode__OFF;
        outcome.applied = true;
        if (options.BacklightCompensation)
            mapInto(outcome, params, "blcLevel", blc.Level, options.BacklightCompensation->Level, context, version);
        else
            drop(outcome, params, {"blcLevel"});
    } else {
        drop(outcome, params, {"blcMode", "blcLevel"});
    }

    const auto exposureNumbers = {"exposureMinTime", "exposureMaxTime", "exposureMinGain",
                                  "exposureMaxGain", "exposureMinIris", "exposureMaxIris",
                                  "exposureTime",    "exposureGain",    "exposureIris"};
    if (settings.Exposure && (!ver10 || options.Exposure)) {
        auto& exposure = *settings.Exposure;
        const std::string* mode = modeText(params, "exposureMode", holder);
        if (mode) {
            exposure.Mode = *mode == "auto" ? tt__ExposureMode__AUTO : tt__ExposureMode__MANUAL;
            outcome.applied = true;
        }
        // Ver10 reads the numbers only with a mode applied.
        if (mode || !ver10) {
            boost::any priorityHolder;
            if (const std::string* priority = modeText(params, "exposurePriority", priorityHolder)) {
                if (ver10 && !exposure.Priority && context)
                    exposure.Priority = soap_new_tt__ExposurePriority(context);
                if (exposure.Priority) {
                    *exposure.Priority = static_cast<tt__ExposurePriority>(getExposurePriority(*priority));
                    outcome.applied = true;
                } else {
                    drop(outcome, params, {"exposurePriority"});
                }
            }
            if (const tt__ExposureOptions20* range = options.Exposure) {
                mapInto(outcome, params, "exposureMinTime", exposure.MinExposureTime, range->MinExposureTime, context,
                        version);
                mapInto(outcome, params, "exposureMaxTime", exposure.MaxExposureTime, range->MaxExposureTime, context,
                        version);
                mapInto(outcome, params, "exposureMinGain", exposure.MinGain, range->MinGain, context, version);
                mapInto(outcome, params, "exposureMaxGain", exposure.MaxGain, range->MaxGain, context, version);
                mapInto(outcome, params, "exposureMinIris", exposure.MinIris, range->MinIris, context, version);
                mapInto(outcome, params, "exposureMaxIris", exposure.MaxIris, range->MaxIris, context, version);
                mapInto(outcome, params, "exposureTime", exposure.ExposureTime, range->ExposureTime, context, version);
                mapInto(outcome, params, "exposureGain", exposure.Gain, range->Gain, context, version);
                mapInto(outcome, params, "exposureIris", exposure.Iris, range->Iris, context, version);
            } else {
                drop(outcome, params, exposureNumbers);
            }
        } else {
            drop(outcome, params, {"exposurePriority"});
            drop(outcome, params, exposureNumbers);
        }
    } else {
        drop(outcome, params, {"exposureMode", "exposurePriority"});
        drop(outcome, params, exposureNumbers);
    }

    const std::string* focusMode = modeText(params, "focus", holder);
    if (focusMode && settings.Focus && (!ver10 || options.Focus)) {
        auto& focus = *settings.Focus;
        focus.AutoFocusMode = *focusMode == "auto" ? tt__AutoFocusMode__AUTO : tt__AutoFocusMode__MANUAL;
        outcome.applied = true;
        if (const tt__FocusOptions20* range = options.Focus) {
            mapInto(outcome, params, "focusDefaultSpeed", focus.DefaultSpeed, range->DefaultSpeed, context, version);
            mapInto(outcome, params, "focusNearLimit", focus.NearLimit, range->NearLimit, context, version);
            mapInto(outcome, params, "focusFarLimit", focus.FarLimit, range->FarLimit, context, version);
        } else {
            drop(outcome, params, {"focusDefaultSpeed", "focusNearLimit", "focusFarLimit"});
        }
    } else {
        drop(outcome, params, {"focus", "focusDefaultSpeed", "focusNearLimit", "focusFarLimit"});
    }

    if (const std::string* mode = modeText(params, "irCutFilterMode", holder)) {
        if (settings.IrCutFilter) {
            *settings.IrCutFilter = static_cast<tt__IrCutFilterMode>(getIrCutFilterMode(*mode));
            outcome.applied = true;
        } else {
            drop(outcome, params, {"irCutFilterMode"});
        }
    }

    const std::string* wdrMode = modeText(params, "wdrMode", holder);
    if (wdrMode && settings.WideDynamicRange) {
        auto& wdr = *settings.WideDynamicRange;
        wdr.Mode = *wdrMode == "on" ? tt__WideDynamicMode__ON : tt__WideDynamicMode__OFF;
        outcome.applied = true;
        if (options.WideDynamicRange)
            mapInto(outcome, params, "wdrLevel", wdr.Level, options.WideDynamicRange->Level, context, version);
        else
            drop(outcome, params, {"wdrLevel"});
    } else {
        drop(outcome, params, {"wdrMode", "wdrLevel"});
    }

    const std::string* wbMode = modeText(params, "wbMode", holder);
    if (wbMode && settings.WhiteBalance) {
        auto& wb = *settings.WhiteBalance;
        wb.Mode = *wbMode == "auto" ? tt__WhiteBalanceMode__AUTO : tt__WhiteBalanceMode__MANUAL;
        outcome.applied = true;
        if (options.WhiteBalance) {
            mapInto(outcome, params, "wbCrGain", wb.CrGain, options.WhiteBalance->YrGain, context, version);
            mapInto(outcome, params, "wbCbGain", wb.CbGain, options.WhiteBalance->YbGain, context, version);
        } else {
            drop(outcome, params, {"wbCrGain", "wbCbGain"});
        }
    } else {
        drop(outcome, params, {"wbMode", "wbCrGain", "wbCbGain"});
    }

    const ImagingOutcome basic = applyImagingBasicParameters(settings, options, params);
    outcome.applied = outcome.applied || basic.applied;
    outcome.dropped.insert(outcome.dropped.end(), basic.dropped.begin(), basic.dropped.end());
    return outcome;
}

} // namespace OnvifUtil
