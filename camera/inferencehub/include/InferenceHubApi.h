// The flat exported interface of inference channels. A handle is the address of
// an InferenceHub::ICachingInferenceEngine; callers treat it as opaque. Output
// buffers are the caller's and must be large enough; arrays given to callbacks
// are valid during the callback only.
#pragma once

#include <cstdint>
#include <vector>

#include "QrnCvExport.h"
#include "QrnCvTypes.h"

namespace QRN8 {
struct ILogger;
}
namespace QrnCv {
class IVideoFrame;
}

using iwHandle = void*;
using iwFrameList = std::vector<QrnCv::IVideoFrame*>;

extern "C" {

typedef void (*iwCreateCallback)(void* userData, iwHandle handle, qrncvError code);
typedef void (*iwValuesCallback)(void* userData, const float* values, std::int32_t count);
typedef void (*iwssdCallback)(void* userData, const float* const* detections, std::int32_t count,
                              std::int32_t valuesPerDetection);
// keypoints: 18 arrays, one per key point; array k holds x, y of every pose.
typedef void (*ihpeCallback)(void* userData, const std::int32_t* poseCount, float** keypoints, std::int32_t count);
typedef void (*iwmaskCallback)(void* userData, const std::int32_t* dims, const float* values, const qrncvError* code);

// Null on failure with *error not 0 (3 colour scheme, the back end's code, else 23).
QRNCV_API iwHandle iwCreate(qrncvError* error, QRN8::ILogger* logger, qrncvAnalyzerType kind, qrncvModeType mode,
                            int colorScheme, int outputSize, int gpuDeviceNumber, const char* modelFilePath,
                            const char* weightsPath, const char* pluginsPath, int maskParamA, int maskParamB);
// Creates on Boost.Asio's system executor and reports to callback there.
QRNCV_API void iwCreateAsync(void* userData, iwCreateCallback callback, qrncvError* error, QRN8::ILogger* logger,
                             qrncvAnalyzerType kind, qrncvModeType mode, int colorScheme, int outputSize,
                             int gpuDeviceNumber, const char* modelFilePath, const char* weightsPath,
                             const char* pluginsPath, int maskParamA, int maskParamB);
QRNCV_API void iwDestroy(iwHandle handle);
QRNCV_API int iwGetInputGeometry(iwHandle handle, int* size);
QRNCV_API void iwTakeStats(iwHandle handle, std::uint32_t periodMs);

QRNCV_API void iwProcessFrames(iwHandle handle, qrncvError* error, const iwFrameList& frames, float** outputs);
QRNCV_API void iwsiameseProcessFrames(iwHandle handle, qrncvError* error, const iwFrameList& frames, float** outputs);
// First call with detections null fills counts; the second copies up to counts[i] detections.
QRNCV_API void iwssdProcessFrames(iwHandle handle, qrncvError* error, int ignored, const iwFrameList& frames,
                                  int* counts, float*** detections);
QRNCV_API void ihpeProcessFrame(iwHandle handle, qrncvError* error, int ignored, const iwFrameList& frames);
QRNCV_API void ihpeGetResult(iwHandle handle, qrncvError* error, int ignored, int* poseCounts, float** keypoints);

QRNCV_API void iwAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, iwValuesCallback callback,
                                   QrnCv::IVideoFrame* frame);
QRNCV_API void iwssdAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, iwssdCallback callback,
                                      QrnCv::IVideoFrame* frame);
// The frame must stay valid until the callback has run.
QRNCV_API void ihpeAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, ihpeCallback callback,
                                     QrnCv::IVideoFrame* frame);
QRNCV_API void iwmaskAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, iwmaskCallback callback,
                                       QrnCv::IVideoFrame* frame);

// Cosine similarity; NaN for n <= 0 or a zero vector.
QRNCV_API float iwsiameseCompareVectors(const float* a, const float* b, int n);
}
