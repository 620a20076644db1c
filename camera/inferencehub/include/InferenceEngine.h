// Inference channels: one factory per analyzer kind, and the channel contract
// through which frames go to a network and results come back as futures.
#pragma once

#include <chrono>
#include <memory>

#include "AnalyzerContract.h"
#include "InferenceParams.h"

namespace InferenceHub {

class QRNCV_API IInferenceEngineBase {
public:
    virtual ~IInferenceEngineBase() = default;
};

template <int T> class QRNCV_API IInferenceEngine : public IInferenceEngineBase {
public:
    using ResultType = typename AnalyzerTraits<T>::ResultType;

    // Throws on failure; some failures also set error (3 colour scheme, or the
    // back end's code). Channels on one kind, mode, GPU and weights file share
    // one analyzer.
    static std::unique_ptr<IInferenceEngine> Create(qrncvError& error, const EngineCreationParams& params,
                                                    const InferenceChannelParams& channelParams);

    virtual void TakeStats(std::chrono::milliseconds period) = 0;
    virtual cv::Size GetInputGeometry() = 0;
    // (0, result), or a refusal ready at once: 29 queue full, 5 no frame, 23 failure.
    virtual AnalyzerFuture<T> AsyncProcessFrame(QrnCv::IVideoFrame* frame) = 0;
};

} // namespace InferenceHub
