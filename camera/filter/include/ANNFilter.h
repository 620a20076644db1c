// The neural false-alarm filter of libCortiqFilter: image regions go to a
// classification network one request each, and finished answers are handed
// back by the caller's id. It applies no threshold.
#pragma once

#include <cstdint>
#include <utility>

#include "QrnCvExport.h"

namespace QRN8 {
struct ILogger;
namespace Statistics {
struct ISink;
}
} // namespace QRN8

namespace QrnCv {
class IVideoFrame;
}

struct SBestResult {
    std::int32_t label;
    float score;
};

class QRNCV_API IANNFilter {
public:
    // The frame is only read during the call.
    virtual void AsyncProcessFrame(std::int64_t id, QrnCv::IVideoFrame* frame) = 0;
    // Finished requests only, never waiting, at most maxCount: the best score of
    // classes 1 and up, or that class and its score.
    virtual std::uint32_t ExtractResults(std::uint32_t maxCount, std::int64_t* ids, float* scores) = 0;
    virtual std::uint32_t ExtractResults(std::uint32_t maxCount, std::int64_t* ids, SBestResult* results) = 0;
    virtual std::uint32_t TakeStats(std::uint32_t elapsedMs) = 0;
    // Copies at most size - 1 characters and a zero; returns the count copied.
    virtual std::uint32_t GetLastError(char* buffer, std::uint32_t size) = 0;
    virtual ~IANNFilter() = default;
    virtual std::pair<std::uint32_t, std::uint32_t> GetInputGeometry() = 0;
};

extern "C" {
// Construction errors throw; a filter whose model or device is unusable is
// returned without a channel and tells why through GetLastError.
QRNCV_API IANNFilter* CreateANNFilter(QRN8::ILogger* logger, const char* modelPath, const char* device,
                                      const char* sdkPath, QRN8::Statistics::ISink* statisticsSink,
                                      std::int32_t statisticsPeriod);
QRNCV_API void DestroyANNFilter(IANNFilter* filter);
QRNCV_API void FinalizeNeuralFiltersEngine();
}
