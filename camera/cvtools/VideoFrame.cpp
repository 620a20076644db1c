#include "VideoFrame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace QrnCv {
namespace {

// Owned planes get spare bytes past their size: swscale's vector code reads and
// writes whole blocks and may run past the end of a plane's last row.
constexpr std::size_t PLANE_TAIL = 256;

unsigned char* allocatePlane(std::size_t size) {
    return new unsigned char[size + PLANE_TAIL];
}

// Samples of a plane along one side of length pixels.
std::uint32_t subsampled(std::uint32_t length, std::uint8_t shift) {
    return static_cast<std::uint32_t>((std::uint64_t{length} + (std::uint64_t{1} << shift) - 1) >> shift);
}

} // namespace

DefaultVideoFrame::DefaultVideoFrame() = default;

DefaultVideoFrame::DefaultVideoFrame(IVideoFrame* source, SVideoFormatDescriptor format_, int width_, int height_)
    : ownsPlanes(true), format(format_), planeCount(format_.planeCount), width(static_cast<std::uint32_t>(width_)),
      height(static_cast<std::uint32_t>(height_)), timeStamp(source->GetTimeStamp()) {
    try {
        for (unsigned i = 0; i < planeCount && i < 3; ++i) {
            const SVideoPlaneDescriptor& plane = format.planes[i];
            // Rounded up: of an odd width or height, the last pixel still has a subsampled column and row of its
            // own, which swscale writes and GetPixel reads. Counted in bytes: a plane of several components holds
            // them side by side.
            strides[i] = subsampled(width, plane.widthShift) * plane.componentCount;
            sizes[i] = strides[i] * subsampled(height, plane.heightShift);
            planes[i] = allocatePlane(sizes[i]);
        }
    } catch (...) {
        Destroy();
        throw;
    }
}

DefaultVideoFrame::DefaultVideoFrame(DefaultVideoFrame* other)
    : format(other->format), planeCount(other->planeCount), width(other->width), height(other->height),
      timeStamp(other->timeStamp) {
    std::copy(std::begin(other->planes), std::end(other->planes), std::begin(planes));
    std::copy(std::begin(other->strides), std::end(other->strides), std::begin(strides));
    std::copy(std::begin(other->sizes), std::end(other->sizes), std::begin(sizes));
}

DefaultVideoFrame::~DefaultVideoFrame() {
    Destroy();
}

unsigned char* DefaultVideoFrame::GetPlane(unsigned char plane) {
    return plane < planeCount && plane < 3 ? planes[plane] : nullptr;
}

std::int32_t DefaultVideoFrame::GetStride(unsigned char plane) {
    return plane < planeCount && plane < 3 ? static_cast<std::int32_t>(strides[plane]) : -1;
}

std::int32_t DefaultVideoFrame::GetSize(unsigned char plane) {
    return plane < planeCount && plane < 3 ? static_cast<std::int32_t>(sizes[plane]) : -1;
}

boost::any DefaultVideoFrame::GetRawFrame() {
    return static_cast<unsigned char**>(planes);
}

std::uint32_t DefaultVideoFrame::GetPixelOffset(unsigned x, unsigned y, unsigned plane) const {
    const SVideoPlaneDescriptor& entry = format.planes[plane];
    return (y >> entry.heightShift) * strides[plane] + (x >> entry.widthShift) * entry.componentCount;
}

SVideoPixel DefaultVideoFrame::GetPixel(unsigned x, unsigned y) {
    SVideoPixel pixel{};
    pixel.format = &format;
    if (x >= width || y >= height)
        return pixel;
    for (unsigned i = 0; i < planeCount && i < 3; ++i) {
        const unsigned char* sample = planes[i] + GetPixelOffset(x, y, i);
        for (unsigned j = 0; j < format.planes[i].componentCount && j < 4 && pixel.count < 4; ++j)
            pixel.entries[pixel.count++] = {format.planes[i].components[j], sample[j]};
    }
    return pixel;
}

IVideoFrame* DefaultVideoFrame::Crop(unsigned x, unsigned y, unsigned cropWidth, unsigned cropHeight) {
    if (x >= width || y >= height || cropWidth == 0 || cropHeight == 0)
        throw std::out_of_range("Crop rectangle outside the frame");
    auto view = std::make_unique<DefaultVideoFrame>(this);
    view->width = static_cast<std::uint32_t>(std::min<std::uint64_t>(cropWidth, width - x));
    view->height = static_cast<std::uint32_t>(std::min<std::uint64_t>(cropHeight, height - y));
    for (unsigned i = 0; i < planeCount && i < 3; ++i)
        view->planes[i] += GetPixelOffset(x, y, i);
    return view.release();
}

IVideoFrame* DefaultVideoFrame::Clone() {
    auto clone = std::make_unique<DefaultVideoFrame>(this);
    for (unsigned i = 0; i < 3; ++i)
        clone->planes[i] = nullptr;
    clone->ownsPlanes = true;
    for (unsigned i = 0; i < planeCount && i < 3; ++i) {
        clone->planes[i] = allocatePlane(sizes[i]);
        // Row by row: a crop's plane starts inside its parent's, so its last
        // size bytes would run past the parent's end. Every sample the frame's
        // pixels reach is copied: of an odd width or height, the last pixel
        // still has a subsampled column and row of its own.
        const SVideoPlaneDescriptor& plane = format.planes[i];
        const std::size_t columns = width ? ((width - 1) >> plane.widthShift) + 1 : 0;
        const std::size_t rowBytes = std::min<std::size_t>(columns * plane.componentCount, strides[i]);
        const std::size_t reached = height ? ((height - 1) >> plane.heightShift) + 1 : 0;
        const std::size_t rows = strides[i] ? std::min<std::size_t>(reached, sizes[i] / strides[i]) : 0;
        for (std::size_t row = 0; row < rows; ++row)
            std::memcpy(clone->planes[i] + row * strides[i], planes[i] + row * strides[i], rowBytes);
    }
    return clone.release();
}

void DefaultVideoFrame::Destroy() {
    if (ownsPlanes) {
        for (auto& plane : planes) {
            delete[] plane;
            plane = nullptr;
        }
    }
    ownsPlanes = false;
}

} // namespace QrnCv
