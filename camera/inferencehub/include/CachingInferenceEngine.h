// A channel that also runs whole batches synchronously and keeps the last
// batch's results for the C interface to copy out; its address is the handle.
#pragma once

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "InferenceEngine.h"
#include "Pose.h"

namespace InferenceHub {

class QRNCV_API ICachingInferenceEngine {
public:
    virtual ~ICachingInferenceEngine() = default;
    virtual cv::Size GetInputGeometry() = 0;
    virtual void TakeStats(std::chrono::milliseconds period) = 0;
};

template <int T> struct BatchRecord {
    qrncvError lastError = QRNCV_OK;
    std::vector<typename AnalyzerTraits<T>::ResultType> results;
    std::vector<std::pair<std::int32_t, std::int32_t>> frameSizes;
    std::vector<std::vector<QrnCvTools::Pose>> poses;
};

template <int T> class QRNCV_API CachingInferenceEngine final : public ICachingInferenceEngine {
public:
    CachingInferenceEngine(qrncvError* error, const EngineCreationParams& params,
                           const InferenceChannelParams& channelParams, std::int32_t outputSize);
    ~CachingInferenceEngine() override;

    cv::Size GetInputGeometry() override { return engine_->GetInputGeometry(); }
    void TakeStats(std::chrono::milliseconds period) override { engine_->TakeStats(period); }
    // Every frame is submitted before any result is awaited.
    const BatchRecord<T>& ProcessFrames(const std::vector<QrnCv::IVideoFrame*>& frames);
    const BatchRecord<T>& record() const { return record_; }
    IInferenceEngine<T>& channel() { return *engine_; }
    std::int32_t outputSize() const { return outputSize_; }
    const std::shared_ptr<QrnCv::NetModelInfo>& model() const { return model_; }

private:
    std::unique_ptr<IInferenceEngine<T>> engine_;
    BatchRecord<T> record_;
    std::int32_t outputSize_;
    std::shared_ptr<QrnCv::NetModelInfo> model_;
};

// Throws std::logic_error "Unknown analyzer type" for a kind outside 0..4.
QRNCV_API ICachingInferenceEngine* CreateCachingInferenceEngine(qrncvAnalyzerType kind, qrncvError* error,
                                                                const EngineCreationParams& params,
                                                                const InferenceChannelParams& channelParams,
                                                                std::int32_t outputSize);

} // namespace InferenceHub
