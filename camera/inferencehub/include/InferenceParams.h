// What a caller asks of an inference channel (model, device, colour scheme, the
// queue bound and statistics) and the record the back end receives from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QrnCvTypes.h"

namespace QRN8 {
struct ILogger;
namespace Statistics {
struct ISink;
}
} // namespace QRN8

namespace QrnCv {
struct NetModelInfo;
}

namespace InferenceHub {

struct EngineCreationParams {
    QRN8::ILogger* logger = nullptr;
    // Informative only: Create takes the kind from its template argument.
    qrncvAnalyzerType analyzerType = QRNCV_CLASSIFICATION;
    qrncvModeType mode = QRNCV_MODE_GPU;
    std::int32_t colorScheme = 0;
    std::int32_t gpuDeviceNumber = 0;
    std::string modelFilePath;
    std::string weightsPath;
    std::shared_ptr<QrnCv::NetModelInfo> netModelInfo;
    std::string pluginsPath;
    // Read for mask segmentation only.
    std::int32_t maskParamA = 320;
    std::int32_t maskParamB = 640;
};

struct InferenceChannelParams {
    std::uint32_t maxAsyncQueueLength = 0;
    // Not owned; must outlive the channel.
    QRN8::Statistics::ISink* statisticsSink = nullptr;
    std::chrono::milliseconds statisticsPeriod{0};
};

// Shared by a channel and its analyzer and never changed after creation. The
// mask integers are stored B first.
struct SSampleAnalyzerParameters {
    std::int32_t maskParamB = 0;
    std::int32_t maskParamA = 0;
    qrncvModeType mode = QRNCV_MODE_GPU;
    std::int32_t gpuDeviceNumber = 0;
    std::int32_t colorScheme = 0;
    std::string modelFilePath;
    std::string weightsPath;
    std::string pluginsPath;
    std::vector<float> scaleValues;
    std::vector<float> meanValues;
};

} // namespace InferenceHub
