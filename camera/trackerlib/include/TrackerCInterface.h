// The tracker's flat C interface: a handle made by ntCreate, fed frame by frame,
// read out and ended by ntDestroy; and the library's test runner entry.
#pragma once

#include <cstdint>

#include "SSDTracker.h"

extern "C" {

// Null with *error set when the tracker cannot be made (10 for a null path).
QRNCV_API ISSDTracker* ntCreate(qrncvError* error, QRN8::ILogger* logger, std::int32_t mode,
                                std::uint32_t processingRate, float threshold, float trackRetentionTime,
                                std::int32_t labelCount, const std::int32_t* labels, std::int32_t gpu,
                                const wchar_t* modelPath, const wchar_t* sdkPath, bool filterEnabled,
                                const wchar_t* filterModelPath, std::int32_t filterMode, std::int32_t filterGpu,
                                bool hideStillObjects, bool trackLongStillObjectsOnly,
                                std::int32_t numOfFramesToAppear);
// time: ISO 8601 extended UTC ("2020-05-17T10:20:30.5"); an unreadable one sets *error to 10.
QRNCV_API void ntFeedFrame(ISSDTracker* tracker, qrncvError* error, QrnCv::IVideoFrame* frame, const char* time);
QRNCV_API std::uint32_t ntGetObjectsCount(ISSDTracker* tracker);
// Writes at most capacity records and returns how many it wrote.
QRNCV_API std::uint32_t ntGetObjects(ISSDTracker* tracker, qrncvError* error, ntObject* objects, std::int32_t capacity);
QRNCV_API std::uint32_t ntGetVector(ISSDTracker* tracker, qrncvError* error, std::int32_t trackId, float* vector,
                                    ntModelInfo* info);
QRNCV_API void ntSetDetectionArea(ISSDTracker* tracker, qrncvError* error, std::uint32_t polygonCount,
                                  const std::int32_t* pointCounts, const ntAreaPoint* points, bool useBoxCentre);
QRNCV_API void ntDestroy(ISSDTracker* tracker);
QRNCV_API qrncvError ntGetInputGeometry(ISSDTracker* tracker, ntSize* detector, ntSize* filter, ntSize* reid);
QRNCV_API std::uint32_t ntGetLabelMapSize(ISSDTracker* tracker, qrncvError* error);
// Each names[i] holds nameSize bytes; a longer name is cut and zero-terminated.
QRNCV_API std::uint32_t ntGetLabelMap(ISSDTracker* tracker, qrncvError* error, std::int32_t* ids, char** names,
                                      std::uint32_t nameSize);
QRNCV_API std::int32_t PerformTests();
}
