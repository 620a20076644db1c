// The vision toolkit's general video frame, which either owns its planes or
// looks into another frame's; the frame contract is in VideoFrameContracts.h.
#pragma once

#include <cstdint>

#include <boost/any.hpp>

#include "QrnCvExport.h"
#include "VideoFrameContracts.h"

namespace QrnCv {

// Plane rows are width / 2^shift samples, rounded up, of componentCount bytes
// each, and a plane has height / 2^shift rows, rounded up; a view
// (copy-view constructor, Crop) shares its parent's memory and must be released
// before it. Derived adapters fill the members directly.
class QRNCV_API DefaultVideoFrame : public IVideoFrame {
public:
    // An owning frame with fresh, uninitialised planes; only the time stamp is
    // taken from source.
    DefaultVideoFrame(IVideoFrame* source, SVideoFormatDescriptor format, int width, int height);
    // A view of other: same planes, strides, sizes and time stamp.
    explicit DefaultVideoFrame(DefaultVideoFrame* other);
    DefaultVideoFrame(const DefaultVideoFrame&) = delete;
    DefaultVideoFrame& operator=(const DefaultVideoFrame&) = delete;
    ~DefaultVideoFrame() override;

    unsigned char* GetPlane(unsigned char plane) override;
    std::int32_t GetStride(unsigned char plane) override;
    std::int32_t GetSize(unsigned char plane) override;
    std::uint32_t GetWidth() override { return width; }
    std::uint32_t GetHeight() override { return height; }
    const SVideoFormatDescriptor* GetFormat() override { return &format; }
    std::int64_t GetTimeStamp() override { return timeStamp; }
    // The address of the plane pointer array, as unsigned char**.
    boost::any GetRawFrame() override;
    // Count 0 outside the frame.
    SVideoPixel GetPixel(unsigned x, unsigned y) override;
    // The rectangle is clamped to the frame; one outside it throws std::out_of_range.
    IVideoFrame* Crop(unsigned x, unsigned y, unsigned width, unsigned height) override;
    IVideoFrame* Clone() override;
    void Destroy() override;

    std::uint32_t GetPixelOffset(unsigned x, unsigned y, unsigned plane) const;

protected:
    // An empty frame that owns nothing, for adapters that fill the members.
    DefaultVideoFrame();

    bool ownsPlanes = false;
    SVideoFormatDescriptor format{};
    unsigned char* planes[3] = {};
    std::uint32_t strides[3] = {};
    std::uint32_t sizes[3] = {};
    std::uint8_t planeCount = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t timeStamp = 0;
};

} // namespace QrnCv
