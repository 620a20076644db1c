// The one implementation of the channel contract: admission through its own
// state, inference through a shared analyzer. It holds no lock and no thread.
#pragma once

#include <memory>

#include "InferenceEngine.h"

namespace InferenceHub {

template <int T> class Channel final : public IInferenceEngine<T> {
public:
    // Throws on failure; *error is 0 after success.
    Channel(qrncvError* error, QRN8::ILogger* logger, const InferenceChannelParams& channelParams,
            std::shared_ptr<SSampleAnalyzerParameters> parameters, const std::shared_ptr<QrnCv::NetModelInfo>& model);
    ~Channel() override;

    void TakeStats(std::chrono::milliseconds period) override;
    cv::Size GetInputGeometry() override;
    AnalyzerFuture<T> AsyncProcessFrame(QrnCv::IVideoFrame* frame) override;

private:
    QRN8::ILogger* logger_;
    InferenceChannelParams channelParams_;
    std::shared_ptr<SSampleAnalyzerParameters> parameters_;
    std::shared_ptr<IAnalyzer<T>> analyzer_;
    std::shared_ptr<QrnCv::NetModelInfo> model_;
    std::shared_ptr<IChannelState> state_;
};

} // namespace InferenceHub
