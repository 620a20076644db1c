// Camera-side video frames: the format descriptor every frame carries, the frame
// contract and the library's general frame, which either owns its planes or
// looks into another frame's. Record layouts and slot order are a contract
// between the camera deliverables.
#pragma once

#include <cstdint>

#include <boost/any.hpp>

#include "QrnCvExport.h"

namespace QrnCv {

constexpr std::uint32_t makeFourCC(char c1, char c2, char c3, char c4) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(c1)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c2)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c3)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c4)) << 24;
}

struct SVideoPlaneDescriptor {
    // Character codes of the components stored in the plane; unused slots 0.
    std::int32_t components[4];
    // Bytes per sample.
    std::uint8_t componentCount;
    std::uint8_t widthShift;
    std::uint8_t heightShift;
};

// Value-initialise descriptors ({}): the padding after planeCount is then zero,
// and readers that take the count as a 32-bit field see the same value.
struct SVideoFormatDescriptor {
    std::uint32_t fourcc;
    SVideoPlaneDescriptor planes[3];
    std::uint8_t planeCount;
};
static_assert(sizeof(SVideoPlaneDescriptor) == 20, "plane entries are 20 bytes");
static_assert(sizeof(SVideoFormatDescriptor) == 68, "format descriptors are 68 bytes");

namespace NVideoFormats {

struct PlaneSpec {
    char components[3];
    std::uint8_t count;
    std::uint8_t widthShift;
    std::uint8_t heightShift;
};

inline SVideoFormatDescriptor makeDescriptor(std::uint32_t fourcc, std::uint8_t planeCount, const PlaneSpec* planes) {
    SVideoFormatDescriptor desc{};
    desc.fourcc = fourcc;
    desc.planeCount = planeCount;
    for (std::uint8_t i = 0; i < planeCount; ++i) {
        for (std::uint8_t j = 0; j < planes[i].count; ++j)
            desc.planes[i].components[j] = planes[i].components[j];
        desc.planes[i].componentCount = planes[i].count;
        desc.planes[i].widthShift = planes[i].widthShift;
        desc.planes[i].heightShift = planes[i].heightShift;
    }
    return desc;
}

// The descriptor of the FourCC c1 c2 c3 c4; only the formats below exist.
template <char c1, char c2, char c3, char c4> struct TVideoFormatTraits;

#define QRNCV_VIDEO_FORMAT(c1, c2, c3, c4, count, ...)                                                                 \
    template <> struct TVideoFormatTraits<c1, c2, c3, c4> {                                                            \
        static const SVideoFormatDescriptor& desc() {                                                                  \
            static const PlaneSpec planes[] = {__VA_ARGS__};                                                           \
            static const SVideoFormatDescriptor value = makeDescriptor(makeFourCC(c1, c2, c3, c4), count, planes);     \
            return value;                                                                                              \
        }                                                                                                              \
    };

QRNCV_VIDEO_FORMAT('B', 'G', 'R', 'P', 3, {{'B'}, 1, 0, 0}, {{'G'}, 1, 0, 0}, {{'R'}, 1, 0, 0})
QRNCV_VIDEO_FORMAT('R', 'G', 'B', 'P', 3, {{'R'}, 1, 0, 0}, {{'G'}, 1, 0, 0}, {{'B'}, 1, 0, 0})
QRNCV_VIDEO_FORMAT('G', 'R', 'E', 'Y', 1, {{'Y'}, 1, 0, 0})
QRNCV_VIDEO_FORMAT('I', '4', '2', '0', 3, {{'Y'}, 1, 0, 0}, {{'U'}, 1, 1, 1}, {{'V'}, 1, 1, 1})
// 4:2:2, as swscale reads it: chroma at half width, full height.
QRNCV_VIDEO_FORMAT('Y', '4', '2', 'B', 3, {{'Y'}, 1, 0, 0}, {{'U'}, 1, 1, 0}, {{'V'}, 1, 1, 0})
QRNCV_VIDEO_FORMAT('Y', '4', '4', '4', 3, {{'Y'}, 1, 0, 0}, {{'U'}, 1, 0, 0}, {{'V'}, 1, 0, 0})
QRNCV_VIDEO_FORMAT('N', 'V', '1', '2', 2, {{'Y'}, 1, 0, 0}, {{'U', 'V'}, 2, 1, 1})
QRNCV_VIDEO_FORMAT('N', 'V', '2', '1', 2, {{'Y'}, 1, 0, 0}, {{'V', 'U'}, 2, 1, 1})
QRNCV_VIDEO_FORMAT('R', 'G', 'B', ' ', 1, {{'R', 'G', 'B'}, 3, 0, 0})
QRNCV_VIDEO_FORMAT('B', 'G', 'R', ' ', 1, {{'B', 'G', 'R'}, 3, 0, 0})

#undef QRNCV_VIDEO_FORMAT

} // namespace NVideoFormats

struct SVideoPixelEntry {
    std::int32_t component;
    std::uint8_t value;
};

struct SVideoPixel {
    const SVideoFormatDescriptor* format;
    SVideoPixelEntry entries[4];
    std::int32_t count;
};

class QRNCV_API IVideoFrame {
public:
    virtual unsigned char* GetPlane(unsigned char plane) = 0;
    virtual std::int32_t GetStride(unsigned char plane) = 0;
    virtual std::int32_t GetSize(unsigned char plane) = 0;
    virtual std::uint32_t GetWidth() = 0;
    virtual std::uint32_t GetHeight() = 0;
    virtual const SVideoFormatDescriptor* GetFormat() = 0;
    // Milliseconds.
    virtual std::int64_t GetTimeStamp() = 0;
    virtual boost::any GetRawFrame() = 0;
    virtual SVideoPixel GetPixel(unsigned x, unsigned y) = 0;
    // New frames, owned by the caller.
    virtual IVideoFrame* Crop(unsigned x, unsigned y, unsigned width, unsigned height) = 0;
    virtual IVideoFrame* Clone() = 0;
    virtual void Destroy() = 0;
    virtual ~IVideoFrame() = default;
};

// Plane rows are (width >> shift) samples of componentCount bytes each; a view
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
