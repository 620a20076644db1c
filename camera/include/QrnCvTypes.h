// The codes that cross every camera-side library boundary: results, analyzer
// kinds, execution devices, colour schemes and the SDK's log severity. All are
// plain 32-bit enumerations so that they pass the C interface unchanged; a code
// a back end reports that has no name here passes unchanged too.
#pragma once

#include <cstdint>

enum qrncvError : std::int32_t {
    QRNCV_OK = 0,
    QRNCV_INVALID_COLOR_SCHEME = 3,
    QRNCV_NO_FRAME = 5,
    QRNCV_FAILURE = 23,
    QRNCV_QUEUE_FULL = 29,
};

enum qrncvAnalyzerType : std::int32_t {
    QRNCV_CLASSIFICATION = 0,
    QRNCV_SSD_DETECTOR = 1,
    QRNCV_SIAMESE = 2,
    QRNCV_POSE_ESTIMATOR = 3,
    QRNCV_MASK_SEGMENTATION = 4,
};

enum qrncvModeType : std::int32_t {
    QRNCV_MODE_GPU = 0,
    QRNCV_MODE_CPU = 1,
    QRNCV_MODE_MOVIDIUS = 2,
    QRNCV_MODE_INTEL_GPU = 3,
    QRNCV_MODE_INTEL_HETERO = 4,
    QRNCV_MODE_INTEL_HDDL = 5,
    QRNCV_MODE_INTEL_MULTI = 6,
    QRNCV_MODE_INTEL_BALANCED = 7,
    QRNCV_MODE_HUAWEI_NPU = 8,
};

// The two frame layouts a channel accepts in its creation record.
enum qrncvColorScheme : std::int32_t {
    QRNCV_COLOR_SCHEME_8 = 8,
    QRNCV_COLOR_SCHEME_16 = 16,
};

enum qrncvLogSeverity : std::uint32_t {
    QRNCV_LOG_ERROR = 0,
    QRNCV_LOG_INFO = 1,
    QRNCV_LOG_WARNING = 2,
    QRNCV_LOG_DEBUG = 3,
};

static_assert(sizeof(qrncvError) == 4 && sizeof(qrncvAnalyzerType) == 4 && sizeof(qrncvModeType) == 4,
              "the codes cross the C interface as 32-bit values");
