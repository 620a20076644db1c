// What a device reports about its encoders and what the driver description says about a stream, turned into the
// numbers a video channel writes into an encoder configuration. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DriverInfo.h"

class tt__VideoEncoderConfigurationOptions;
class tt__VideoEncoderConfiguration;
class tt__VideoEncoder2ConfigurationOptions;
class tt__IntRange;
class tt__FloatRange;

namespace OnvifUtil {

// Encoding numbers, the order of tt:VideoEncoding.
constexpr int ENCODING_JPEG = 0;
constexpr int ENCODING_MPEG4 = 1;
constexpr int ENCODING_H264 = 2;
// A configuration of whatever encoding it has: the host set no codec.
constexpr int ANY_ENCODING = -1;

struct ResolutionChoices {
    QRN8::GDRV::Resolution min, med, max;
};

// The range a driver description declares for a parameter: (lower, upper).
using ParameterRange = std::pair<int, int>;

// "min", "med" or "max" among the resolutions of the encoding's option block (JPEG falls back to MPEG4 and H264,
// MPEG4 to H264); any other text, or no block, gives the empty record.
QRN8::GDRV::Resolution selectResolution(const tt__VideoEncoderConfigurationOptions& options, int encoding,
                                        const std::string& choice);
// The same among a Media2 option block's resolutions.
QRN8::GDRV::Resolution selectResolution(const tt__VideoEncoder2ConfigurationOptions& options,
                                        const std::string& choice);
ResolutionChoices makeResolutionChoices(const std::vector<QRN8::GDRV::Resolution>& resolutions);
ResolutionChoices pickMinMedMax(std::vector<QRN8::GDRV::Resolution> resolutions);
ResolutionChoices pickNearStandardResolutions(const std::vector<QRN8::GDRV::Resolution>& sorted);
// Only the target's width counts; equal distances go to the wider record.
QRN8::GDRV::Resolution findNearestByWidth(const QRN8::GDRV::Resolution& target,
                                          const std::vector<QRN8::GDRV::Resolution>& sorted);

// The fpsRange of the streaming's first picture (TV standards in byte order). Indexes outside the device type
// throw std::out_of_range; an undefined streaming, or one without pictures, framework code 4.
const QRN8::GDRV::IntRange* getStreamingFpsRange(unsigned int videoSource, unsigned int stream,
                                                 const QRN8::GDRV::DeviceInfo& deviceType,
                                                 const QRN8::GDRV::DriverInfo& driver);

// The block of exactly that encoding; null when absent.
const tt__IntRange* getFrameRateRange(const tt__VideoEncoderConfigurationOptions& options, int encoding);
const tt__IntRange* getEncodingIntervalRange(const tt__VideoEncoderConfigurationOptions& options, int encoding);
int calculateEncodingInterval(const tt__IntRange& frameRates, const tt__IntRange& intervals, int fps);

// Linear, extrapolating; a degenerate range on either side gives the device's Max. The differences are taken wide
// (a device may report a range of the whole int span) and a result beyond the int range saturates.
int mapToIntRange(const ParameterRange& range, const tt__IntRange& device, int value);
float mapToFloatRange(const ParameterRange& range, const tt__FloatRange& device, int value);
// Truncated toward zero and saturated at the int range; NaN gives 0. The conversion of a number a device sent.
int saturatedInt(double value);

// GovLength of the MPEG4 or H264 part for encodings 1 and 2; null otherwise.
int* getGovLength(tt__VideoEncoderConfiguration& configuration);

// Split at runs of blanks and tabs; parseIntList skips empty pieces and converts like std::stoi.
std::vector<std::string> splitList(const std::string& text);
std::vector<int> parseIntList(const std::string& text);
// A Media2 list of reals (FrameRatesSupported); a piece that is no number throws like std::stof.
std::vector<float> parseFloatList(const std::string& text);

} // namespace OnvifUtil
