/*
 * Brings a frame to the network's input size through the video converter, by plain stretching, by
 * way of a square, or with a check of the aspect for poses. The results are raw pointers, and
 * squareResize deletes its own intermediate frame.
 */
#include "inferencehub/ResizeFunctions.h"

#include <algorithm>
#include <cmath>

#include "VideoConverter.h"

namespace InferenceHub {

QrnCv::IVideoFrame* plainResize(QrnCv::IVideoFrame* frame, const cv::Size& size, PreprocessContext&,
                                QrnCv::IVideoConverter* converter) {
    return converter->Resize(size.width, size.height, frame);
}

QrnCv::IVideoFrame* squareResize(QrnCv::IVideoFrame* frame, const cv::Size& size, PreprocessContext&,
                                 QrnCv::IVideoConverter* converter) {
    QrnCv::IVideoFrame* square = converter->Rectangulate(frame);
    QrnCv::IVideoFrame* result = nullptr;
    try {
        result = converter->Resize(size.width, size.height, square);
    } catch (...) {
        // The converter may hand back the input itself, which belongs to the caller, so only a
        // separate square is deleted.
        if (square != frame)
            delete square;
        throw;
    }
    // Resize may likewise return the square unchanged; deleting it then would leave result
    // dangling.
    if (square != frame && square != result)
        delete square;
    return result;
}

QrnCv::IVideoFrame* poseResize(QrnCv::IVideoFrame* frame, const cv::Size& size, PreprocessContext& context,
                               QrnCv::IVideoConverter* converter) {
    const double fw = frame->GetWidth();
    const double fh = frame->GetHeight();
    const auto frameRatio = static_cast<float>(fw / fh);
    const auto targetRatio = static_cast<float>(static_cast<double>(size.width) / size.height);
    if (frameRatio != targetRatio)
        return converter->Resize(size.width, size.height, frame);
    // Margins are written only on this path; the stretching one leaves the context as it was.
    context.marginFractionX = 0;
    context.marginFractionY = 0;
    const double factor = std::min(size.width / fw, size.height / fh);
    return converter->Resize(static_cast<int>(std::lround(fw * factor)), static_cast<int>(std::lround(fh * factor)),
                             frame);
}

} // namespace InferenceHub
