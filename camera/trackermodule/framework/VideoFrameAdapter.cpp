#include "trackermodule/framework/VideoFrameAdapter.h"

#include <cmath>
#include <cstdio>

#include "PlanarContracts.h"

namespace QRN8 {
namespace Framework {

namespace {

using QrnCv::NVideoFormats::TVideoFormatTraits;

const QrnCv::SVideoFormatDescriptor& guessFormat(MFF::IPlanarBuffer& planar) {
    const std::uint32_t size1 = planar.GetPlaneSize1();
    const std::uint32_t stride1 = planar.GetStride1();
    // Without a readable second plane (or its row length) the buffer is taken as grey.
    if (size1 == 0 || planar.GetPlane1() == nullptr || stride1 == 0)
        return TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc();
    const std::uint32_t rows = size1 / stride1;
    const double ratio = rows == 0 ? INFINITY : static_cast<double>(planar.GetHeight()) / rows;
    if (std::fabs(ratio - 1) < 0.5)
        return TVideoFormatTraits<'Y', '4', '2', 'B'>::desc();
    if (std::fabs(ratio - 2) < 0.5)
        return TVideoFormatTraits<'I', '4', '2', '0'>::desc();
    return TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc();
}

} // namespace

VideoFrameAdapter::VideoFrameAdapter(MFF::IMultimediaBuffer* buffer) {
    ownsPlanes = false;
    if (buffer == nullptr)
        return;
    auto* planar = static_cast<MFF::IPlanarBuffer*>(buffer->QueryContract("N4QRN83MFF13IPlanarBufferE"));
    if (planar == nullptr)
        return;
    format = guessFormat(*planar);
    planes[0] = planar->GetPlane0();
    planes[1] = planar->GetPlane1();
    planes[2] = planar->GetPlane2();
    strides[0] = planar->GetStride0();
    strides[1] = planar->GetStride1();
    strides[2] = planar->GetStride2();
    sizes[0] = planar->GetPlaneSize0();
    sizes[1] = planar->GetPlaneSize1();
    sizes[2] = planar->GetPlaneSize2();
    planeCount = format.planeCount;
    width = planar->GetWidth();
    height = planar->GetHeight();
    timeStamp = static_cast<std::int64_t>(planar->GetTimestamp());
}

void VideoFrameAdapter::Destroy() {
    std::printf("------------- DESTROY VideoFrameAdapter -----------\n");
    std::fflush(stdout);
}

} // namespace Framework
} // namespace QRN8
