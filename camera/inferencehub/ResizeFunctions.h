// The three ways a channel brings a frame to its network's input size.
#pragma once

#include "AnalyzerContract.h"

namespace InferenceHub {

QrnCv::IVideoFrame* plainResize(QrnCv::IVideoFrame* frame, const cv::Size& size, PreprocessContext& context,
                                QrnCv::IVideoConverter* converter);
// Pads to a square first.
QrnCv::IVideoFrame* squareResize(QrnCv::IVideoFrame* frame, const cv::Size& size, PreprocessContext& context,
                                 QrnCv::IVideoConverter* converter);
// Keeps the aspect when it already matches (margins then 0), else stretches.
QrnCv::IVideoFrame* poseResize(QrnCv::IVideoFrame* frame, const cv::Size& size, PreprocessContext& context,
                               QrnCv::IVideoConverter* converter);

} // namespace InferenceHub
