#include "CachingInferenceEngine.h"

#include <stdexcept>

#include "VideoFrame.h"

namespace InferenceHub {

template <int T>
CachingInferenceEngine<T>::CachingInferenceEngine(qrncvError* error, const EngineCreationParams& params,
                                                  const InferenceChannelParams& channelParams, std::int32_t outputSize)
    : engine_(IInferenceEngine<T>::Create(*error, params, channelParams)), outputSize_(outputSize),
      model_(params.netModelInfo) {}

template <int T> CachingInferenceEngine<T>::~CachingInferenceEngine() {
    model_.reset();
    record_ = {};
    engine_.reset();
}

template <int T>
const BatchRecord<T>& CachingInferenceEngine<T>::ProcessFrames(const std::vector<QrnCv::IVideoFrame*>& frames) {
    record_ = {};
    std::vector<AnalyzerFuture<T>> futures;
    futures.reserve(frames.size());
    for (auto* frame : frames)
        futures.push_back(engine_->AsyncProcessFrame(frame));
    for (std::size_t i = 0; i < futures.size(); ++i) {
        auto value = futures[i].get();
        if (value.first != QRNCV_OK) {
            record_.lastError = value.first;
            record_.results.clear();
            record_.frameSizes.clear();
            break;
        }
        record_.frameSizes.emplace_back(static_cast<std::int32_t>(frames[i]->GetWidth()),
                                        static_cast<std::int32_t>(frames[i]->GetHeight()));
        record_.results.push_back(std::move(value.second));
    }
    return record_;
}

ICachingInferenceEngine* CreateCachingInferenceEngine(qrncvAnalyzerType kind, qrncvError* error,
                                                      const EngineCreationParams& params,
                                                      const InferenceChannelParams& channelParams,
                                                      std::int32_t outputSize) {
    switch (kind) {
    case QRNCV_CLASSIFICATION:
        return new CachingInferenceEngine<0>(error, params, channelParams, outputSize);
    case QRNCV_SSD_DETECTOR:
        return new CachingInferenceEngine<1>(error, params, channelParams, outputSize);
    case QRNCV_SIAMESE:
        return new CachingInferenceEngine<2>(error, params, channelParams, outputSize);
    case QRNCV_POSE_ESTIMATOR:
        return new CachingInferenceEngine<3>(error, params, channelParams, outputSize);
    case QRNCV_MASK_SEGMENTATION:
        return new CachingInferenceEngine<4>(error, params, channelParams, outputSize);
    }
    throw std::logic_error("Unknown analyzer type");
}

template class CachingInferenceEngine<0>;
template class CachingInferenceEngine<1>;
template class CachingInferenceEngine<2>;
template class CachingInferenceEngine<3>;
template class CachingInferenceEngine<4>;

} // namespace InferenceHub
