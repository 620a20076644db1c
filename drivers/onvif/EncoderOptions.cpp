#include "onvif/EncoderOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ErrorCodes.h"
#include "onvif/Requests.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

// Smaller resolutions are never offered as a choice.
constexpr int MIN_WIDTH = 320;
constexpr int MIN_HEIGHT = 240;
// Above this width the near-standard sizes are chosen.
constexpr int LARGE_WIDTH = 1024;

bool heightThenWidth(const QRN8::GDRV::Resolution& a, const QRN8::GDRV::Resolution& b) {
    return a.height != b.height ? a.height < b.height : a.width < b.width;
}

QRN8::GDRV::Resolution sized(int width, int height) {
    QRN8::GDRV::Resolution r;
    r.width = width;
    r.height = height;
    return r;
}

const std::vector<tt__VideoResolution*>* resolutionsFor(const tt__VideoEncoderConfigurationOptions& options,
                                                        int encoding) {
    switch (encoding) {
    case ENCODING_JPEG:
        if (options.JPEG)
            return &options.JPEG->ResolutionsAvailable;
        // fall through
    case ENCODING_MPEG4:
        if (options.MPEG4)
            return &options.MPEG4->ResolutionsAvailable;
        // fall through
    case ENCODING_H264:
        if (options.H264)
            return &options.H264->ResolutionsAvailable;
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace

namespace {

QRN8::GDRV::Resolution choose(const std::vector<QRN8::GDRV::Resolution>& list, const std::string& choice) {
    const ResolutionChoices choices = makeResolutionChoices(list);
    if (choice == "min")
        return choices.min;
    if (choice == "med")
        return choices.med;
    if (choice == "max")
        return choices.max;
    return QRN8::GDRV::Resolution();
}

} // namespace

QRN8::GDRV::Resolution selectResolution(const tt__VideoEncoderConfigurationOptions& options, int encoding,
                                        const std::string& choice) {
    std::vector<QRN8::GDRV::Resolution> list;
    if (const auto* available = resolutionsFor(options, encoding))
        for (const tt__VideoResolution* r : *available)
            if (r)
                list.push_back(sized(r->Width, r->Height));
    return choose(list, choice);
}

QRN8::GDRV::Resolution selectResolution(const tt__VideoEncoder2ConfigurationOptions& options,
                                        const std::string& choice) {
    std::vector<QRN8::GDRV::Resolution> list;
    for (const tt__VideoResolution2* r : options.ResolutionsAvailable)
        if (r)
            list.push_back(sized(r->Width, r->Height));
    return choose(list, choice);
}

std::vector<float> parseFloatList(const std::string& text) {
    std::vector<float> values;
    for (const std::string& piece : splitList(text))
        values.push_back(std::stof(piece));
    return values;
}

ResolutionChoices makeResolutionChoices(const std::vector<QRN8::GDRV::Resolution>& resolutions) {
    std::vector<QRN8::GDRV::Resolution> kept;
    for (const auto& r : resolutions)
        if (r.width >= MIN_WIDTH && r.height >= MIN_HEIGHT)
            kept.push_back(r);
    std::stable_sort(kept.begin(), kept.end(), heightThenWidth);
    if (kept.empty())
        return ResolutionChoices();
    std::vector<QRN8::GDRV::Resolution> fourThree;
    for (const auto& r : kept)
        if (static_cast<long long>(r.width) * 3 == static_cast<long long>(r.height) * 4)
            fourThree.push_back(r);
    const std::vector<QRN8::GDRV::Resolution>& candidates = fourThree.size() >= 2 ? fourThree : kept;
    ResolutionChoices choices =
        candidates.back().width <= LARGE_WIDTH ? pickMinMedMax(candidates) : pickNearStandardResolutions(candidates);
    choices.max = kept.back();
    return choices;
}

ResolutionChoices pickMinMedMax(std::vector<QRN8::GDRV::Resolution> resolutions) {
    std::stable_sort(resolutions.begin(), resolutions.end(), heightThenWidth);
    ResolutionChoices choices;
    if (resolutions.empty())
        return choices;
    choices.min = resolutions.front();
    choices.max = resolutions.back();
    const auto middle = static_cast<std::size_t>((resolutions.size() - 1) * 0.5 + 0.5);
    choices.med = resolutions[middle];
    return choices;
}

ResolutionChoices pickNearStandardResolutions(const std::vector<QRN8::GDRV::Resolution>& sorted) {
    ResolutionChoices choices;
    if (sorted.empty())
        return choices;
    choices.max = sorted.back();
    if (sorted.size() <= 3) {
        choices.min = sorted.front();
        choices.med = sorted.size() >= 2 ? sorted[sorted.size() - 2] : sorted.front();
        return choices;
    }
    choices.med = findNearestByWidth(sized(1024, 768), sorted);
    choices.min = findNearestByWidth(sized(640, 480), sorted);
    return choices;
}

QRN8::GDRV::Resolution findNearestByWidth(const QRN8::GDRV::Resolution& target,
                                          const std::vector<QRN8::GDRV::Resolution>& sorted) {
    if (sorted.empty())
        return QRN8::GDRV::Resolution();
    std::size_t position = 0, count = sorted.size();
    while (count > 0) {
        const std::size_t step = count / 2;
        if (sorted[position + step].width < target.width) {
            position += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    if (position >= sorted.size())
        return sorted.back();
    if (position == 0)
        return sorted.front();
    const auto& before = sorted[position - 1];
    const auto& at = sorted[position];
    return target.width - before.width < at.width - target.width ? before : at;
}

const QRN8::GDRV::IntRange* getStreamingFpsRange(unsigned int videoSource, unsigned int stream,
                                                 const QRN8::GDRV::DeviceInfo& deviceType,
                                                 const QRN8::GDRV::DriverInfo& driver) {
    const std::string& id = deviceType.videoSources.at(videoSource).streamings.at(stream);
    const auto found = driver.videoStreamings.find(id);
    if (found == driver.videoStreamings.end() || found->second.pictures.empty())
        throwError(QRN8::ERR_INTERNAL, "Can't find appropriate video streaming");
    return &found->second.pictures.begin()->second.fpsRange;
}

const tt__IntRange* getFrameRateRange(const tt__VideoEncoderConfigurationOptions& options, int encoding) {
    switch (encoding) {
    case ENCODING_JPEG:
        return options.JPEG ? options.JPEG->FrameRateRange : nullptr;
    case ENCODING_MPEG4:
        return options.MPEG4 ? options.MPEG4->FrameRateRange : nullptr;
    case ENCODING_H264:
        return options.H264 ? options.H264->FrameRateRange : nullptr;
    default:
        return nullptr;
    }
}

const tt__IntRange* getEncodingIntervalRange(const tt__VideoEncoderConfigurationOptions& options, int encoding) {
    switch (encoding) {
    case ENCODING_JPEG:
        return options.JPEG ? options.JPEG->EncodingIntervalRange : nullptr;
    case ENCODING_MPEG4:
        return options.MPEG4 ? options.MPEG4->EncodingIntervalRange : nullptr;
    case ENCODING_H264:
        return options.H264 ? options.H264->EncodingIntervalRange : nullptr;
    default:
        return nullptr;
    }
}

int calculateEncodingInterval(const tt__IntRange& frameRates, const tt__IntRange& intervals, int fps) {
    if (fps >= frameRates.Max || fps <= 0)
        return intervals.Min;
    const int x = static_cast<int>(static_cast<double>(frameRates.Max) / fps + 0.5);
    if (x > intervals.Max)
        return intervals.Max;
    if (x < intervals.Min)
        return intervals.Min;
    return x;
}

int saturatedInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int mapToIntRange(const ParameterRange& range, const tt__IntRange& device, int value) {
    if (range.second == range.first || device.Max == device.Min)
        return device.Max;
    const std::int64_t offset = static_cast<std::int64_t>(value) - range.first;
    const std::int64_t span = static_cast<std::int64_t>(range.second) - range.first;
    const std::int64_t deviceSpan = static_cast<std::int64_t>(device.Max) - device.Min;
    return saturatedInt(device.Min +
                        static_cast<double>(offset) * static_cast<double>(deviceSpan) / static_cast<double>(span));
}

float mapToFloatRange(const ParameterRange& range, const tt__FloatRange& device, int value) {
    if (range.second == range.first || device.Max - device.Min == 0.0f)
        return device.Max;
    const std::int64_t offset = static_cast<std::int64_t>(value) - range.first;
    const std::int64_t span = static_cast<std::int64_t>(range.second) - range.first;
    const float product = static_cast<float>(offset) * (device.Max - device.Min);
    return static_cast<float>(static_cast<double>(product) / static_cast<double>(span) + device.Min);
}

int* getGovLength(tt__VideoEncoderConfiguration& configuration) {
    if (configuration.Encoding == tt__VideoEncoding__MPEG4)
        return configuration.MPEG4 ? &configuration.MPEG4->GovLength : nullptr;
    if (configuration.Encoding == tt__VideoEncoding__H264)
        return configuration.H264 ? &configuration.H264->GovLength : nullptr;
    return nullptr;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> pieces(1);
    bool inSeparators = false;
    for (char c : text) {
        const bool separator = c == ' ' || c == '\t';
        if (separator && !inSeparators)
            pieces.emplace_back();
        else if (!separator)
            pieces.back() += c;
        inSeparators = separator;
    }
    return pieces;
}

std::vector<int> parseIntList(const std::string& text) {
    std::vector<int> numbers;
    for (const std::string& piece : splitList(text))
        if (!piece.empty())
            numbers.push_back(std::stoi(piece));
    return numbers;
}

} // namespace OnvifUtil
