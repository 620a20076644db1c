// The camera-side video frame contract: the format descriptor every frame
// carries and the frame interface. Record layouts and slot order are a
// contract between the camera deliverables; no code stands behind it.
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

} // namespace QrnCv
