// Model descriptions: the one shared, read-only record per model that every
// network user reads, the architecture to analyzer mapping, and the exports
// that read models once per process and hand out their weights.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "QrnCvExport.h"
#include "QrnCvTypes.h"

namespace QrnCv {

enum class PixelFormat : std::int32_t { Undefined = 0, RGB = 1, BGR = 2, NV12 = 3 };

enum class ArchitectureType : std::int32_t {
    Undefined = 0,
    GoogleNet = 1,
    SSD_MobileNetv2 = 2,
    Openpose18_MobileNet = 3,
    CustomSegmentation9_v1 = 4,
    EfficientNet = 11,
    Yolo = 12,
    SSD_ResNet34 = 22,
};

struct ChannelNormalization {
    float mean = 0;
    float scale = 1.0f;
};

struct PoseNetworkParams {
    std::int32_t BoxSize = 0;
    float Stride = 0;
    float minPeaksDistance = 0;
    float midPointsScoreThreshold = 0;
    float foundMidPointsRatioThreshold = 0;
    float minSubsetScore = 0;
    float upsampleRatio = 0;
};

struct ClassificationNetworkParams {
    std::map<std::int32_t, std::string> labels;
};

struct NetModelInfo {
    // Entry 0 blue, 1 green, 2 red.
    std::optional<std::array<ChannelNormalization, 3>> normalization;
    PixelFormat pixelFormat = PixelFormat::Undefined;
    std::int32_t numChannels = 0;
    std::int32_t inputWidth = 0;
    std::int32_t inputHeight = 0;
    // 1 plain resize, 2 rectangulate then resize.
    std::int32_t resizePolicy = 0;
    std::string modelText;
    // The alternative indexes are part of the contract: 0 pose, 1 labels.
    std::variant<PoseNetworkParams, ClassificationNetworkParams> networkParams;
    ArchitectureType architecture = ArchitectureType::Undefined;
    std::int32_t numClasses = 0;
};

// Error 23 and kind 0 for an architecture no analyzer serves: look at *error.
QRNCV_API qrncvAnalyzerType GetAnalyzerType(ArchitectureType architecture, qrncvError* error);

// The description of the model, read once while anyone holds it. An empty
// modelFilePath means weightsPath is a sealed model holding both. Paths are
// keys as spelt. Null texts throw std::invalid_argument; read failures pass on.
QRNCV_API std::shared_ptr<NetModelInfo> GetNetModelInfo(const char* modelFilePath, const char* weightsPath);

// The model's weight bytes; each call after the first reads the model again.
// Throws std::logic_error for a record GetNetModelInfo did not make.
QRNCV_API std::string ConsumeWeightsData(const std::shared_ptr<NetModelInfo>& record);

} // namespace QrnCv
