#include "netmodelinfo/ModelReader.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

#include "ModelSeal.h"
#include "netmodelinfo/NetworkParsers.h"

namespace QrnCv {
namespace {

// A 16:9 frame BoxSize pixels high is this many times wider.
constexpr double POSE_FRAME_HEIGHT = 540.0;
constexpr double POSE_FRAME_WIDTH = 960.0;
const char* const LABEL_KEY = "LabelOut_";

enum FormatKind { OPENVINO = 0, CAFFE = 1, ONNX = 2, ASCEND = 3 };

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot open model file: " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string readWeights(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw std::runtime_error("Cannot open weights file: " + path);
    const auto size = static_cast<std::size_t>(file.tellg());
    file.seekg(0);
    std::string weights(size, '\0');
    file.read(&weights[0], static_cast<std::streamsize>(size));
    return weights;
}

// Boost.Regex passes its matcher memory between threads through atomics inside
// its compiled library, where ThreadSanitizer cannot see them; detections take
// turns, which costs little beside reading a model.
std::mutex detectionLock;

FormatKind detectFormat(const std::string& text, std::unique_ptr<INetworkParser>& parser) {
    std::lock_guard<std::mutex> guard(detectionLock);
    static const boost::regex caffe(R"((layer\s*\{(\s*\w*:\s*"\w*")*))");
    static const boost::regex openvino(R"((<MO_version value=)|(<net\s*batch="\d*"\s*name="[a-zA-Z0-9_-]*"\s*)"
                                       R"(version="[0-9.]*">\s*<layers>\s)|(\s*"backend":"openvino"\s*)|)"
                                       R"((\s*"backend" : "openvino"\s*))");
    static const boost::regex ascend(R"((<net\s*type="om"\sname="[a-zA-Z0-9_-]*"\s*version="[0-9.]*">))");
    // Up to the first NUL, as the text would be read as a C string.
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);
    if (boost::regex_search(begin, end, caffe)) {
        parser = std::make_unique<CaffeParserParams>();
        return CAFFE;
    }
    if (boost::regex_search(begin, end, openvino)) {
        parser = std::make_unique<IntelParser>();
        return OPENVINO;
    }
    if (boost::regex_search(begin, end, ascend)) {
        parser = std::make_unique<AscendParser>();
        return ASCEND;
    }
    parser = std::make_unique<ONNXParserParams>();
    return ONNX;
}

// The longest text of the table that starts the value (after white space).
template <class Enum> Enum lookUp(const std::string& value, const std::vector<std::pair<std::string, Enum>>& table) {
    std::size_t start = 0;
    while (start < value.size() && std::isspace(static_cast<unsigned char>(value[start])))
        ++start;
    std::size_t best = 0;
    Enum result = Enum::Undefined;
    for (const auto& [text, code] : table) {
        if (text.size() > best && value.compare(start, text.size(), text) == 0) {
            best = text.size();
            result = code;
        }
    }
    return result;
}

ArchitectureType architectureOf(const std::string& value) {
    return lookUp<ArchitectureType>(value, {{"GoogleNet", ArchitectureType::GoogleNet},
                                            {"SSD_MobileNetv2", ArchitectureType::SSD_MobileNetv2},
                                            {"Openpose18_MobileNet", ArchitectureType::Openpose18_MobileNet},
                                            {"CustomSegmentation9_v1", ArchitectureType::CustomSegmentation9_v1},
                                            {"EfficientNet", ArchitectureType::EfficientNet},
                                            {"Yolo", ArchitectureType::Yolo},
                                            {"SSD_ResNet34", ArchitectureType::SSD_ResNet34}});
}

PixelFormat pixelFormatOf(const std::string& value) {
    return lookUp<PixelFormat>(value,
                               {{"RGB", PixelFormat::RGB}, {"BGR", PixelFormat::BGR}, {"NV12", PixelFormat::NV12}});
}

PoseNetworkParams& pose(NetModelInfo& record) {
    if (!std::holds_alternative<PoseNetworkParams>(record.networkParams))
        record.networkParams = PoseNetworkParams{};
    return std::get<PoseNetworkParams>(record.networkParams);
}

struct Normalisation {
    std::array<ChannelNormalization, 3> channels{};
    int means = 0;
    int scale = 0;
    int channelScales = 0;
    bool seen = false;
};

void apply(NetModelInfo& record, Normalisation& norm, const std::string& key, const std::string& value) {
    using boost::lexical_cast;
    auto toInt = [&] { return lexical_cast<std::int32_t>(value); };
    auto toFloat = [&] { return lexical_cast<float>(value); };
    auto mean = [&](int channel) {
        norm.channels[channel].mean = toFloat();
        ++norm.means;
        norm.seen = true;
    };
    auto channelScale = [&](int channel) {
        norm.channels[channel].scale = toFloat();
        ++norm.channelScales;
        norm.seen = true;
    };
    if (key == "changedModel") {
        record.modelText = value;
    } else if (key == "typeArchitectureNet") {
        record.architecture = architectureOf(value);
    } else if (key == "MeanB") {
        mean(0);
    } else if (key == "MeanG") {
        mean(1);
    } else if (key == "MeanR") {
        mean(2);
    } else if (key == "Scale") {
        const float scale = toFloat();
        for (auto& channel : norm.channels)
            channel.scale = scale;
        ++norm.scale;
        norm.seen = true;
    } else if (key == "ScaleB") {
        channelScale(0);
    } else if (key == "ScaleG") {
        channelScale(1);
    } else if (key == "ScaleR") {
        channelScale(2);
    } else if (key == "inputHeightMask") {
        record.inputHeight = toInt();
    } else if (key == "inputWidthMask") {
        record.inputWidth = toInt();
    } else if (const auto at = key.find(LABEL_KEY); at != std::string::npos) {
        std::string index = key;
        index.erase(at, std::strlen(LABEL_KEY));
        const auto classIndex = lexical_cast<std::int32_t>(index);
        if (!std::holds_alternative<ClassificationNetworkParams>(record.networkParams))
            record.networkParams = ClassificationNetworkParams{};
        auto& labels = std::get<ClassificationNetworkParams>(record.networkParams).labels;
        labels[classIndex] = value;
        record.numClasses = static_cast<std::int32_t>(labels.size());
    } else if (key == "BoxSize") {
        pose(record).BoxSize = toInt();
    } else if (key == "Stride") {
        pose(record).Stride = toFloat();
    } else if (key == "minPeaksDistance") {
        pose(record).minPeaksDistance = toFloat();
    } else if (key == "midPointsScoreThreshold") {
        pose(record).midPointsScoreThreshold = toFloat();
    } else if (key == "foundMidPointsRatioThreshold") {
        pose(record).foundMidPointsRatioThreshold = toFloat();
    } else if (key == "minSubsetScore") {
        pose(record).minSubsetScore = toFloat();
    } else if (key == "upsampleRatio") {
        pose(record).upsampleRatio = toFloat();
    } else if (key == "NumChannels") {
        record.numChannels = toInt();
    } else if (key == "InputWidth") {
        record.inputWidth = toInt();
    } else if (key == "InputHeight") {
        record.inputHeight = toInt();
    } else if (key == "PixelFormat") {
        record.pixelFormat = pixelFormatOf(value);
    }
}

std::int32_t resizePolicyOf(const std::string& weightsPath) {
    std::string stem = std::filesystem::path(weightsPath).stem().string();
    const std::locale locale;
    for (char& c : stem)
        c = std::tolower(c, locale);
    // Smoke and fire fill the frame: no square padding.
    return stem.find("smoke") != std::string::npos || stem.find("fire") != std::string::npos ? 1 : 2;
}

} // namespace

void ReadModelDescription(NetModelInfo& out, const std::string& modelFilePath, const std::string& weightsPath,
                          std::string& outWeights) {
    NetModelInfo record;
    std::string text;
    std::string weights;
    if (modelFilePath.empty()) {
        ModelParts parts = CreateModelSeal(nullptr)->decrypt(weightsPath);
        if (parts.size() != 2 || parts[0].second.empty() || parts[1].second.empty())
            throw std::runtime_error("Bad ANN file. unable to decrypt.");
        text = std::move(parts[0].second);
        weights = std::move(parts[1].second);
    } else {
        text = readText(modelFilePath);
        weights = readWeights(weightsPath);
    }
    record.modelText = text;

    std::unique_ptr<INetworkParser> parser;
    const FormatKind kind = detectFormat(record.modelText, parser);
    const ParameterMap parameters = parser->Parse(record.modelText);

    if (!parameters.empty()) {
        Normalisation norm;
        for (const auto& [key, value] : parameters)
            apply(record, norm, key, value);
        if (norm.seen) {
            const bool allChannelScales = norm.channelScales == 3;
            const bool oneScale = norm.scale > 0;
            if (!allChannelScales && !oneScale)
                throw std::runtime_error("Scales are not specified");
            if (allChannelScales && oneScale)
                throw std::runtime_error("Cannot specify both scales and scaleFactor");
            if (norm.means != 3)
                throw std::runtime_error("Not all mean values are specified");
            record.normalization = norm.channels;
        }
    }

    record.resizePolicy = resizePolicyOf(weightsPath);

    if (kind != ASCEND) {
        qrncvError error = QRNCV_OK;
        const qrncvAnalyzerType analyzer = GetAnalyzerType(record.architecture, &error);
        if (error == QRNCV_OK && analyzer == QRNCV_POSE_ESTIMATOR) {
            const PoseNetworkParams& params = std::get<PoseNetworkParams>(record.networkParams);
            const long w0 = std::lround(params.BoxSize / POSE_FRAME_HEIGHT * POSE_FRAME_WIDTH);
            const long w1 = std::max<long>(w0, record.inputHeight);
            record.inputHeight = params.BoxSize;
            // A stride below 1 would not round to a multiple of anything.
            record.inputWidth =
                params.Stride >= 1
                    ? static_cast<std::int32_t>(params.Stride * std::ceil(static_cast<float>(w1) / params.Stride))
                    : static_cast<std::int32_t>(w1);
        }
    }

    outWeights = std::move(weights);
    out = std::move(record);
}

} // namespace QrnCv
