// A framework planar buffer seen as a vision-library frame, without copying.
#pragma once

#include "TargetContracts.h"
#include "VideoFrame.h"

namespace QRN8 {
namespace Framework {

// Neither copies nor frees the buffer's planes: the buffer must outlive it.
class VideoFrameAdapter : public QrnCv::DefaultVideoFrame {
public:
    explicit VideoFrameAdapter(MFF::IMultimediaBuffer* buffer);
    // Its life is its shared owner's.
    void Destroy() override;
};

} // namespace Framework
} // namespace QRN8
