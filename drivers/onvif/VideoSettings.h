// The translations the video channel's encoder and imaging steps share: codec and profile names to ONVIF numbers,
// the imaging mode texts, the "resolution" text pattern, the multicast test, and the imaging records filled from a
// channel's stored values.
#pragma once

#include <string>
#include <vector>

struct soap;
class tt__ImagingSettings20;
class tt__ImagingOptions20;

namespace QRN8 {
namespace Utility {
class ParametersContainer;
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {

// Each throws a framework code 10 error ("Unsupported video codec", "Unsupported MPEG4 profile", "Unsupported H264
// profile") after an ERROR line for a name without mapping; names are case-sensitive.
int getEncodingFromCodec(const std::string& codec);
int getMimeNameFromCodec(const std::string& codec);
int getMpeg4ProfileValue(const std::string& profile);
int getH264ProfileValue(const std::string& profile);
// The Media2 encoding names by getMimeNameFromCodec's number.
const char* mimeName(int number);

// "lowNoise" -> LowNoise, anything else FrameRate; "on" -> ON, "auto" -> AUTO, anything else OFF.
int getExposurePriority(const std::string& text);
int getIrCutFilterMode(const std::string& text);

// "<digits>x<digits>" as a whole; false when the text does not match. Digits too long for an int throw
// std::out_of_range.
bool parseResolution(const std::string& text, int& width, int& height);

// An IPv4 or IPv6 multicast address; anything else logs at DEBUG and gives false.
bool isMulticast(const std::string& text);

// Imaging ver10 and ver20 operations carry the same records; the two versions differ in what a row needs.
enum class ImagingVersion { Ver10, Ver20 };

// What a fill did: whether it changed the record, and the set keys the camera's settings or options could not take
// (a member or range the camera lacks, a level whose mode was not applied), in the order of the keys.
struct ImagingOutcome {
    bool applied = false;
    std::vector<std::string> dropped;
};

// True when the host set any key fillImagingSettings reads.
bool anyImagingValueSet(const QRN8::Utility::ParametersContainer& params);

// "brightness", "saturation", "contrast", "sharpness": each set key with a settings member and an options range is
// mapped from its declared range onto the device's. A value or declaration of another type throws bad_any_cast.
ImagingOutcome applyImagingBasicParameters(tt__ImagingSettings20& settings, const tt__ImagingOptions20& options,
                                           const QRN8::Utility::ParametersContainer& params);
// Every imaging key of a generic device, in the order of the keys. Ver10 records hold their numbers always, so
// missing members are created in the context there.
ImagingOutcome fillImagingSettings(::soap* context, tt__ImagingSettings20& settings,
                                   const tt__ImagingOptions20& options,
                                   const QRN8::Utility::ParametersContainer& params, ImagingVersion version);

} // namespace OnvifUtil
