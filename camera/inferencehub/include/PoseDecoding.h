// Turns one frame's pose maps (heat maps and part-affinity fields) into 18-point
// human poses in that frame's pixels, by bottom-up grouping.
#pragma once

#include <vector>

#include "AnalyzerContract.h"
#include "Pose.h"

namespace QrnCv {
struct PoseNetworkParams;
}

namespace InferenceHub {

// Poses in the order their skeletons were made; empty when nothing passes.
// Throws std::invalid_argument when Stride or upsampleRatio is below 1.
QRNCV_API std::vector<QrnCvTools::Pose> DecodePoses(const AnalyzerTraits<QRNCV_POSE_ESTIMATOR>::PoseData& result,
                                                    const cv::Size& frameSize, const QrnCv::PoseNetworkParams& params);

} // namespace InferenceHub
