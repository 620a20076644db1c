#include "inferencehub/CreationRecords.h"

namespace InferenceHub {

std::shared_ptr<SSampleAnalyzerParameters> makeAnalyzerParameters(int kind, const EngineCreationParams& params) {
    auto result = std::make_shared<SSampleAnalyzerParameters>();
    float scale = 1.0f;
    std::vector<float> mean{0.0f, 0.0f, 0.0f};
    // Only the GPU back end normalises its input; the others feed raw samples.
    if (params.mode == QRNCV_MODE_GPU) {
        switch (kind) {
        case QRNCV_CLASSIFICATION:
            mean = {104.0f, 117.0f, 123.0f};
            break;
        case QRNCV_SSD_DETECTOR:
            scale = static_cast<float>(1.0 / 127.5);
            mean = {1.0f, 1.0f, 1.0f};
            break;
        case QRNCV_POSE_ESTIMATOR:
        case QRNCV_MASK_SEGMENTATION:
            scale = static_cast<float>(1.0 / 255.0);
            break;
        default:
            break;
        }
    }
    result->scaleValues.assign(3, scale);
    result->meanValues = mean;
    result->mode = params.mode;
    result->gpuDeviceNumber = params.gpuDeviceNumber;
    result->colorScheme = params.colorScheme;
    result->modelFilePath = params.modelFilePath;
    result->weightsPath = params.weightsPath;
    result->pluginsPath = params.pluginsPath;
    if (kind == QRNCV_MASK_SEGMENTATION) {
        result->maskParamB = params.maskParamB;
        result->maskParamA = params.maskParamA;
    }
    return result;
}

std::string deviceName(qrncvModeType mode, int gpuDeviceNumber) {
    switch (mode) {
    case QRNCV_MODE_GPU:
        return "GPU" + std::to_string(gpuDeviceNumber);
    case QRNCV_MODE_CPU:
        return "CPU";
    case QRNCV_MODE_MOVIDIUS:
        return "Movidius";
    case QRNCV_MODE_INTEL_GPU:
        return "IntelGPU";
    case QRNCV_MODE_INTEL_HETERO:
        return "IntelHetero";
    case QRNCV_MODE_INTEL_HDDL:
        return "IntelHDDL";
    case QRNCV_MODE_INTEL_MULTI:
        return "IntelMulti";
    case QRNCV_MODE_INTEL_BALANCED:
        return "IntelBalanced";
    case QRNCV_MODE_HUAWEI_NPU:
        return "HuaweiNPU";
    }
    return "";
}

const char* kindName(int kind) {
    static const char* const names[] = {"Classification", "SSD", "Siamese", "PoseEstimator", "MaskSegments"};
    return kind >= 0 && kind < 5 ? names[kind] : "";
}

} // namespace InferenceHub
