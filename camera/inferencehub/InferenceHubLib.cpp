#include <stdexcept>

#include "Channel.h"
#include "CreationRecords.h"

namespace InferenceHub {

template <int T>
std::unique_ptr<IInferenceEngine<T>> IInferenceEngine<T>::Create(qrncvError& error, const EngineCreationParams& params,
                                                                 const InferenceChannelParams& channelParams) {
    if (!params.netModelInfo) {
        error = QRNCV_OK;
        throw std::invalid_argument("Model description is missing");
    }
    auto parameters = makeAnalyzerParameters(T, params);
    return std::make_unique<Channel<T>>(&error, params.logger, channelParams, parameters, params.netModelInfo);
}

template class IInferenceEngine<0>;
template class IInferenceEngine<1>;
template class IInferenceEngine<2>;
template class IInferenceEngine<3>;
template class IInferenceEngine<4>;

} // namespace InferenceHub
