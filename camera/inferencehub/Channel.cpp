#include "inferencehub/Channel.h"

#include <sstream>
#include <stdexcept>

#include "ILogger.h"
#include "NetModelInfo.h"
#include "inferencehub/AnalyzerLoader.h"
#include "inferencehub/AnalyzerRegistry.h"
#include "inferencehub/CreationRecords.h"
#include "inferencehub/ResizeFunctions.h"

namespace InferenceHub {
namespace {

const char* const kSource = "InferenceHub/src/Channel";

template <int T> AnalyzerFuture<T> readyFuture(qrncvError code) {
    return boost::make_ready_future(AnalyzerResult<T>(code, typename AnalyzerTraits<T>::ResultType{}));
}

template <int T> ResizeFunction chooseResize(const QrnCv::NetModelInfo& model) {
    if (T == QRNCV_POSE_ESTIMATOR)
        return poseResize;
    if (T != QRNCV_CLASSIFICATION)
        return plainResize;
    switch (model.resizePolicy) {
    case 0:
    case 1:
        return plainResize;
    case 2:
        return squareResize;
    default:
        throw std::runtime_error("Unknown resize policy");
    }
}

} // namespace

template <int T>
Channel<T>::Channel(qrncvError* error, QRN8::ILogger* logger, const InferenceChannelParams& channelParams,
                    std::shared_ptr<SSampleAnalyzerParameters> parameters,
                    const std::shared_ptr<QrnCv::NetModelInfo>& model)
    : logger_(logger), channelParams_(channelParams), parameters_(std::move(parameters)), model_(model) {
    if (logger_ && logger_->GetLogLevel() <= QRN8::LOG_LEVEL_DEBUG) {
        std::ostringstream text;
        text << "this=" << static_cast<const void*>(this) << "; "
             << "Async inference max queue length: " << channelParams_.maxAsyncQueueLength;
        logger_->Log(QRN8::LOG_LEVEL_DEBUG, kSource, __LINE__, "Channel", text.str().c_str());
    }
    *error = QRNCV_OK;
    if (parameters_->colorScheme != QRNCV_COLOR_SCHEME_8 && parameters_->colorScheme != QRNCV_COLOR_SCHEME_16) {
        *error = QRNCV_INVALID_COLOR_SCHEME;
        throw std::runtime_error("Invalid color scheme");
    }
    ResizeFunction resize = chooseResize<T>(*model_);
    auto factory = [error, logger, parameters = parameters_, resize, model = model_]() -> std::shared_ptr<void> {
        return LoadAnalyzer<T>(error, logger, parameters, resize, model);
    };
    analyzer_ = std::static_pointer_cast<IAnalyzer<T>>(GetOrCreateShared(error, T, *parameters_, factory));
    if (*error != QRNCV_OK)
        throw std::runtime_error("Unable to create analyzer");
    const std::string device = deviceName(parameters_->mode, parameters_->gpuDeviceNumber);
    state_ = analyzer_->CreateChannelState(channelParams_.maxAsyncQueueLength, channelParams_.statisticsSink,
                                           channelParams_.statisticsPeriod,
                                           {{"weights_path", parameters_->weightsPath.c_str()},
                                            {"analyzer_type", kindName(T)},
                                            {"device", device.c_str()}});
}

template <int T> Channel<T>::~Channel() {
    state_.reset();
    model_.reset();
    analyzer_.reset();
    parameters_.reset();
}

template <int T> void Channel<T>::TakeStats(std::chrono::milliseconds period) {
    const double factor = 1000.0 / static_cast<double>(period.count());
    state_->CollectStats(factor);
    state_->PushStats();
    if (logger_ && logger_->GetLogLevel() <= QRN8::LOG_LEVEL_INFO) {
        std::ostringstream text;
        text << "this=" << static_cast<const void*>(this) << "; "
             << "inference statistics for " << parameters_->weightsPath << " [ ";
        state_->Print(text);
        text << " ]";
        logger_->Log(QRN8::LOG_LEVEL_INFO, kSource, __LINE__, "TakeStats", text.str().c_str());
    }
}

template <int T> cv::Size Channel<T>::GetInputGeometry() {
    return analyzer_->GetInputGeometry();
}

template <int T> AnalyzerFuture<T> Channel<T>::AsyncProcessFrame(QrnCv::IVideoFrame* frame) {
    if (!state_->TryStartInference())
        return readyFuture<T>(QRNCV_QUEUE_FULL);
    InferenceCounter token(state_);
    if (!frame)
        return readyFuture<T>(QRNCV_NO_FRAME);
    try {
        return analyzer_->AsyncInfer(frame, std::move(token));
    } catch (const std::runtime_error& failure) {
        if (logger_ && logger_->GetLogLevel() <= QRN8::LOG_LEVEL_ERROR) {
            std::ostringstream text;
            text << "this=" << static_cast<const void*>(this) << "; "
                 << "Fail in AsyncInfer: error " << failure.what();
            logger_->Log(QRN8::LOG_LEVEL_ERROR, kSource, __LINE__, "AsyncProcessFrame", text.str().c_str());
        }
        return readyFuture<T>(QRNCV_FAILURE);
    }
}

template class Channel<0>;
template class Channel<1>;
template class Channel<2>;
template class Channel<3>;
template class Channel<4>;

} // namespace InferenceHub
