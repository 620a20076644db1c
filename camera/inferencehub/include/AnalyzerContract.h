// The contract between libInferenceHub and its analyzer back ends: the analyzer
// interface of each kind, its result records, the resize function and the
// pre-processing record they exchange, and the back end's entry point.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <boost/thread/future.hpp>
#include <opencv2/core/types.hpp>

#include "ChannelState.h"
#include "InferenceParams.h"
#include "QrnCvExport.h"
#include "QrnCvTypes.h"

namespace QrnCv {
class IVideoFrame;
class IVideoConverter;
} // namespace QrnCv

namespace InferenceHub {

struct PreprocessContext {
    // The batch's frames as they arrived, one entry per frame.
    std::vector<std::int32_t> frameWidths;
    std::vector<std::int32_t> frameHeights;
    // Written by the pose resize; the pose decoding applies them to the maps.
    float marginFractionX = 0;
    float marginFractionY = 0;
};

template <int T> struct AnalyzerTraits;

template <> struct AnalyzerTraits<QRNCV_CLASSIFICATION> { using ResultType = std::vector<float>; };
// Each detection: image index, label, confidence, x min, y min, x max, y max.
template <> struct AnalyzerTraits<QRNCV_SSD_DETECTOR> { using ResultType = std::vector<std::vector<float>>; };
template <> struct AnalyzerTraits<QRNCV_SIAMESE> { using ResultType = std::vector<float>; };
template <> struct AnalyzerTraits<QRNCV_POSE_ESTIMATOR> {
    struct TensorData {
        // Last dimension first.
        std::vector<std::int32_t> dims;
        std::vector<float> data;
    };
    struct PoseData {
        float marginFractionX = 0;
        float marginFractionY = 0;
        // By output name: the second and the first in name order.
        TensorData secondOutputTensor;
        TensorData firstOutputTensor;
    };
    using ResultType = PoseData;
};
template <> struct AnalyzerTraits<QRNCV_MASK_SEGMENTATION> {
    struct MaskData {
        // In the tensor's order.
        std::vector<std::int32_t> dims;
        std::vector<float> data;
    };
    using ResultType = MaskData;
};

template <int T> using AnalyzerResult = std::pair<qrncvError, typename AnalyzerTraits<T>::ResultType>;
template <int T> using AnalyzerFuture = boost::future<AnalyzerResult<T>>;

// Returns its frame unchanged or a new frame the back end then owns.
using ResizeFunction = std::function<QrnCv::IVideoFrame*(QrnCv::IVideoFrame*, const cv::Size&, PreprocessContext&,
                                                         QrnCv::IVideoConverter*)>;

class QRNCV_API IAnalyzerBase {
public:
    virtual ~IAnalyzerBase() = default;
};

template <int T> class QRNCV_API IAnalyzer : public IAnalyzerBase {
public:
    virtual cv::Size GetInputGeometry() const = 0;
    virtual std::shared_ptr<IChannelState> CreateChannelState(unsigned maxQueueLength, QRN8::Statistics::ISink* sink,
                                                              std::chrono::milliseconds period, StatTags tags) = 0;
    // The frame is not null. The counter is settled exactly once: as a success,
    // or as a failure by dropping it.
    virtual AnalyzerFuture<T> AsyncInfer(QrnCv::IVideoFrame* frame, InferenceCounter counter) = 0;
};

// The entry point every back end exports under this plain name.
using CreateAnalyzerFunction = IAnalyzerBase*(qrncvAnalyzerType type, qrncvError* error, QRN8::ILogger* logger,
                                              std::shared_ptr<SSampleAnalyzerParameters> parameters,
                                              ResizeFunction resize, const std::shared_ptr<QrnCv::NetModelInfo>& model);

} // namespace InferenceHub
