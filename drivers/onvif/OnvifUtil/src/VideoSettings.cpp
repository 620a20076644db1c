/*
 * Turns the driver's stored text and number settings into the values the ONVIF requests need.
 * Small table lookups translate codec and profile names, and two parsers check resolutions and
 * multicast addresses. fillImagingSettings writes the stored imaging keys into a settings record,
 * using the device's options as target ranges; mapInto does this for numbers and modeText fetches
 * the modes. Keys that are not set leave the record as it was.
 */
#include "VideoSettings.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/regex.hpp>

#include "EncoderOptions.h"
#include "ErrorCodes.h"
#include "ModuleSettings.h"
#include "ParametersContainer.h"
#include "Requests.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

using Table = std::vector<std::pair<std::string, int>>;

// An unknown key is logged and ends in ERR_INVALID_PARAMETERS through throwError, so callers get
// no default number. The comparison is exact, letter case included.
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

// The range the driver itself declares for the key, as opposed to the device's range. The any_cast
// throws if the constant is not a PropertyIntRange.
ParameterRange declaredRange(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const auto declared = boost::any_cast<QRN8::GDRV::PropertyIntRange>(params.getConstantParam(name));
    return {declared.range.minimum, declared.range.maximum};
}

// A numeric key mapped onto the device's range into the member; only when the key is set and both exist. Ver10
// records always carry their numbers, so there a missing member is made in the context.
void mapInto(const QRN8::Utility::ParametersContainer& params, const char* name, float*& member,
             const tt__FloatRange* range, ::soap* context = nullptr, ImagingVersion version = ImagingVersion::Ver20) {
    const boost::any value = stored(params, name);
    if (value.empty() || !range)
        return;
    // The member is a reference to the record's pointer, so the float made here becomes part of
    // the record. It belongs to the soap context and lives only as long as the context's data.
    if (!member && version == ImagingVersion::Ver10 && context)
        member = soap_new_float(context);
    // Without this value in the record there is nowhere to write; for Ver20 a missing member stays
    // missing, so no field is added that the record did not carry.
    if (!member)
        return;
    const ParameterRange declared = declaredRange(params, name);
    *member = mapToFloatRange(declared, *range, boost::any_cast<int>(value));
}

// A mode key's text, or null when unset.
const std::string* modeText(const QRN8::Utility::ParametersContainer& params, const char* name, boost::any& holder) {
    // The returned pointer looks into holder, so it is valid only until holder is assigned again
    // or destroyed.
    holder = stored(params, name);
    return holder.empty() ? nullptr : &boost::any_cast<const std::string&>(holder);
}

} // namespace

// H265 is missing from this table, so it throws here, while getMimeNameFromCodec accepts it.
int getEncodingFromCodec(const std::string& codec) {
    static const Table table{{"MJPEG", 0}, {"MPEG4", 1}, {"H264", 2}};
    return lookUp(table, codec, "video codec", "Unsupported video codec");
}

// These numbers are the indexes mimeName uses: "MJPEG" gives 0 and then "JPEG", "H265" gives 3 and
// then "H265". Change both tables together.
int getMimeNameFromCodec(const std::string& codec) {
    static const Table table{{"MJPEG", 0}, {"MPEG4", 1}, {"H264", 2}, {"H265", 3}};
    return lookUp(table, codec, "video codec", "Unsupported video codec");
}

int getMpeg4ProfileValue(const std::string& profile) {
    static const Table table{{"mpeg4SP", 0}, {"mpeg4ASP", 1}};
    return lookUp(table, profile, "MPEG4 profile", "Unsupported MPEG4 profile");
}

// Two spellings of each profile share a number, so "High" and "h264HighProfile" both give 3.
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

// Any text other than "lowNoise" means frame rate; unlike the table lookups, this does not throw.
int getExposurePriority(const std::string& text) {
    return text == "lowNoise" ? tt__ExposurePriority__LowNoise : tt__ExposurePriority__FrameRate;
}

// Unknown text falls through to OFF.
int getIrCutFilterMode(const std::string& text) {
    if (text == "on")
        return tt__IrCutFilterMode__ON;
    if (text == "auto")
        return tt__IrCutFilterMode__AUTO;
    return tt__IrCutFilterMode__OFF;
}

// The whole text must match: "1920x1080" gives 1920 and 1080, while "1920x1080p" returns false and
// leaves width and height untouched.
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

// No context is passed on, so these four are changed only where the record already has them, for
// Ver10 as well.
void applyImagingBasicParameters(tt__ImagingSettings20& settings, const tt__ImagingOptions20& options,
                                 const QRN8::Utility::ParametersContainer& params) {
    mapInto(params, "brightness", settings.Brightness, options.Brightness);
    mapInto(params, "saturation", settings.ColorSaturation, options.ColorSaturation);
    mapInto(params, "contrast", settings.Contrast, options.Contrast);
    mapInto(params, "sharpness", settings.Sharpness, options.Sharpness);
}

void fillImagingSettings(::soap* context, tt__ImagingSettings20& settings, const tt__ImagingOptions20& options,
                         const QRN8::Utility::ParametersContainer& params, ImagingVersion version) {
    const bool ver10 = version == ImagingVersion::Ver10;
    boost::any holder;

    // Each section is touched only if the device's record has it. Here the level depends on the
    // mode key: without blcMode, a stored blcLevel is ignored.
    if (settings.BacklightCompensation) {
        if (const std::string* mode = modeText(params, "blcMode", holder)) {
            auto& blc = *settings.BacklightCompensation;
            blc.Mode = *mode == "on" ? tt__BacklightCompensationMode__ON : tt__BacklightCompensationMode__OFF;
            if (options.BacklightCompensation)
                mapInto(params, "blcLevel", blc.Level, options.BacklightCompensation->Level, context, version);
        }
    }

    // Ver10 needs the exposure options before it touches the section; Ver20 can still set the mode
    // and priority without them.
    if (settings.Exposure && (!ver10 || options.Exposure)) {
        auto& exposure = *settings.Exposure;
        const std::string* mode = modeText(params, "exposureMode", holder);
        if (mode)
            exposure.Mode = *mode == "auto" ? tt__ExposureMode__AUTO : tt__ExposureMode__MANUAL;
        // Ver10 reads the numbers only with a mode applied.
        if (mode || !ver10) {
            // A holder of its own, because assigning to holder again would leave mode pointing at
            // a destroyed string.
            boost::any priorityHolder;
            if (const std::string* priority = modeText(params, "exposurePriority", priorityHolder)) {
                if (ver10 && !exposure.Priority && context)
                    exposure.Priority = soap_new_tt__ExposurePriority(context);
                if (exposure.Priority)
                    *exposure.Priority = static_cast<tt__ExposurePriority>(getExposurePriority(*priority));
            }
            if (const tt__ExposureOptions20* range = options.Exposure) {
                mapInto(params, "exposureMinTime", exposure.MinExposureTime, range->MinExposureTime, context, version);
                mapInto(params, "exposureMaxTime", exposure.MaxExposureTime, range->MaxExposureTime, context, version);
                mapInto(params, "exposureMinGain", exposure.MinGain, range->MinGain, context, version);
                mapInto(params, "exposureMaxGain", exposure.MaxGain, range->MaxGain, context, version);
                mapInto(params, "exposureMinIris", exposure.MinIris, range->MinIris, context, version);
                mapInto(params, "exposureMaxIris", exposure.MaxIris, range->MaxIris, context, version);
                mapInto(params, "exposureTime", exposure.ExposureTime, range->ExposureTime, context, version);
                mapInto(params, "exposureGain", exposure.Gain, range->Gain, context, version);
                mapInto(params, "exposureIris", exposure.Iris, range->Iris, context, version);
            }
        }
    }

    // Unlike exposure, the focus numbers need the mode key in both versions.
    if (settings.Focus && (!ver10 || options.Focus)) {
        if (const std::string* mode = modeText(params, "focus", holder)) {
            auto& focus = *settings.Focus;
            focus.AutoFocusMode = *mode == "auto" ? tt__AutoFocusMode__AUTO : tt__AutoFocusMode__MANUAL;
            if (const tt__FocusOptions20* range = options.Focus) {
                mapInto(params, "focusDefaultSpeed", focus.DefaultSpeed, range->DefaultSpeed, context, version);
                mapInto(params, "focusNearLimit", focus.NearLimit, range->NearLimit, context, version);
                mapInto(params, "focusFarLimit", focus.FarLimit, range->FarLimit, context, version);
            }
        }
    }

    // IrCutFilter is itself the pointer to the mode, so the value is written in place and a record
    // without it gets none.
    if (settings.IrCutFilter)
        if (const std::string* mode = modeText(params, "irCutFilterMode", holder))
            *settings.IrCutFilter = static_cast<tt__IrCutFilterMode>(getIrCutFilterMode(*mode));

    if (settings.WideDynamicRange) {
        if (const std::string* mode = modeText(params, "wdrMode", holder)) {
            auto& wdr = *settings.WideDynamicRange;
            wdr.Mode = *mode == "on" ? tt__WideDynamicMode__ON : tt__WideDynamicMode__OFF;
            if (options.WideDynamicRange)
                mapInto(params, "wdrLevel", wdr.Level, options.WideDynamicRange->Level, context, version);
        }
    }

    if (settings.WhiteBalance) {
        if (const std::string* mode = modeText(params, "wbMode", holder)) {
            auto& wb = *settings.WhiteBalance;
            wb.Mode = *mode == "auto" ? tt__WhiteBalanceMode__AUTO : tt__WhiteBalanceMode__MANUAL;
            if (options.WhiteBalance) {
                // The settings and the options name the same gain differently: the range for
                // CrGain comes from YrGain, and the one for CbGain from YbGain.
                mapInto(params, "wbCrGain", wb.CrGain, options.WhiteBalance->YrGain, context, version);
                mapInto(params, "wbCbGain", wb.CbGain, options.WhiteBalance->YbGain, context, version);
            }
        }
    }

    applyImagingBasicParameters(settings, options, params);
}

} // namespace OnvifUtil
