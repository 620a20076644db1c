// The OpenVINO-shaped analyzer: loads a model's network into the process-wide
// engine and serves asynchronous inference, one engine request per frame.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "AnalyzerContract.h"
#include "InferenceEngineApi.h"

namespace InferenceHub {

struct SAsyncRequest {
    std::shared_ptr<InferenceEngine::InferRequest> request;
    bool completed = false;
};

// What a completion needs after its analyzer may be gone.
struct SRequestState {
    std::mutex mapLock;
    std::map<std::string, SAsyncRequest> requests;
    InferenceEngine::ConstOutputsDataMap outputs;
    std::shared_ptr<QrnCv::NetModelInfo> model;
};

std::string GetAppropriateTargetDevice(qrncvModeType mode);

template <int T> class CAnalyzerIntelIE final : public IAnalyzer<T> {
public:
    CAnalyzerIntelIE(qrncvError* error, QRN8::ILogger* logger, std::shared_ptr<SSampleAnalyzerParameters> parameters,
                     ResizeFunction resize, const std::shared_ptr<QrnCv::NetModelInfo>& model);
    ~CAnalyzerIntelIE() override;

    cv::Size GetInputGeometry() const override { return {inputWidth_, inputHeight_}; }
    std::shared_ptr<IChannelState> CreateChannelState(unsigned maxQueueLength, QRN8::Statistics::ISink* sink,
                                                      std::chrono::milliseconds period, StatTags tags) override;
    AnalyzerFuture<T> AsyncInfer(QrnCv::IVideoFrame* frame, InferenceCounter counter) override;

    // The frame to feed: the caller's own or one this analyzer then owns.
    QrnCv::IVideoFrame* Preprocess(QrnCv::IVideoFrame* frame, PreprocessContext& context);
    // Requests still listed; for tests.
    std::size_t pendingRequests() const;

private:
    void initNetwork();
    void logError(const char* function, const char* text) const;

    std::shared_ptr<QrnCv::NetModelInfo> model_;
    QRN8::ILogger* logger_;
    std::shared_ptr<SSampleAnalyzerParameters> parameters_;
    ResizeFunction resize_;
    std::int32_t inputPixelFormat_ = 0;
    std::int32_t inputWidth_ = 0;
    std::int32_t inputHeight_ = 0;
    unsigned batchSize_ = 1;
    InferenceEngine::CNNNetwork network_;
    InferenceEngine::ConstInputsDataMap inputs_;
    std::string inputName_;
    InferenceEngine::ExecutableNetwork executable_;
    std::mutex requestLock_;
    InferenceEngine::InferRequest startupRequest_;
    std::shared_ptr<SRequestState> state_;
};

} // namespace InferenceHub
