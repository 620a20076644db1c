#include "PlanarBufferSender.h"

#include <cstring>
#include <limits>
#include <mutex>

#include "FilterInfo.h"
#include "PackedToPlanar.h"

namespace QRN8 {
namespace Utility {

const char* const YUV420Layout::CODEC_NAME = "YUV420";
const char* const YUV422Layout::CODEC_NAME = "YUV422";

void PlanarBufferSendingFilterBase::imageSize(std::uint32_t w, std::uint32_t h) {
    width = w;
    height = h;
}

void PlanarBufferSendingFilterBase::handleInfo(const boost::any& info) {
    if (const auto* t = boost::any_cast<FilterInfo::SetTimeStamp>(&info))
        timeStamp = t->value;
}

MFF::IPlanarBuffer* PlanarBufferSendingFilterBase::allocatePlanarBuffer(MFF::IMultimediaFrameFactory* factory,
                                                                        int divisor, int multiplier, int fullHeight,
                                                                        const char* codecName) {
    if (factory == nullptr || divisor == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION)
        return nullptr;
    const std::int64_t chromaPitch = std::int64_t(width) * multiplier / divisor;
    const std::int64_t chromaRows = fullHeight != 0 ? height : height / 2;
    const std::int64_t chromaSize = chromaPitch * chromaRows;
    const std::int64_t lumaSize = std::int64_t(width) * height;
    const std::int64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (chromaPitch < 0 || chromaPitch > limit || chromaSize > limit || lumaSize > limit)
        return nullptr;
    const auto pitch = static_cast<unsigned int>(chromaPitch);
    const auto size = static_cast<unsigned int>(chromaSize);
    return factory->AllocatePlanarFrame(codecName, static_cast<unsigned int>(lumaSize), size, size, width, pitch, pitch,
                                        timeStamp, width, height);
}

namespace {

std::once_flag detection;

void detectOnce() {
    std::call_once(detection, detectCpuLevel);
}

struct Planes {
    unsigned char* plane[3];
    int pitch[3];
    std::size_t size[3];
    std::uint32_t width;
    std::uint32_t height;
};

Planes planesOf(MFF::IPlanarBuffer* b) {
    return {{b->GetPlane0(), b->GetPlane1(), b->GetPlane2()},
            {static_cast<int>(b->GetPitch0()), static_cast<int>(b->GetPitch1()), static_cast<int>(b->GetPitch2())},
            {b->GetPlaneSize0(), b->GetPlaneSize1(), b->GetPlaneSize2()},
            b->GetWidth(),
            b->GetHeight()};
}

bool copyPlanes(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer, bool swapChroma) {
    const Planes p = planesOf(buffer);
    if (frame.size() < p.size[0] + 2 * p.size[1] || p.size[2] < p.size[1])
        return false;
    const char* s = frame.begin();
    std::memcpy(p.plane[0], s, p.size[0]);
    std::memcpy(p.plane[swapChroma ? 2 : 1], s + p.size[0], p.size[1]);
    std::memcpy(p.plane[swapChroma ? 1 : 2], s + p.size[0] + p.size[1], p.size[1]);
    return true;
}

// The chroma planes must hold the rows the conversion writes at their pitch.
bool holds(const Planes& p, std::size_t chromaRows) {
    const std::size_t w = p.width;
    return std::size_t(p.pitch[0]) >= w && std::size_t(p.pitch[0]) * p.height <= p.size[0] &&
           std::size_t(p.pitch[1]) >= w / 2 && std::size_t(p.pitch[1]) * chromaRows <= p.size[1] &&
           std::size_t(p.pitch[2]) >= w / 2 && std::size_t(p.pitch[2]) * chromaRows <= p.size[2];
}

typedef ConversionStatus (*PackedConversion)(const unsigned char*, int, unsigned char* const*, const int*, int, int);

bool convertPacked(PackedConversion convert, const boost::iterator_range<const char*>& frame,
                   MFF::IPlanarBuffer* buffer) {
    const Planes p = planesOf(buffer);
    // An odd width would leave the last luma column unwritten.
    if (p.width < 2 || p.width % 2 != 0 || p.height == 0 || !holds(p, p.height) ||
        frame.size() < std::size_t(2) * p.width * p.height)
        return false;
    return convert(reinterpret_cast<const unsigned char*>(frame.begin()), static_cast<int>(2 * p.width), p.plane,
                   p.pitch, static_cast<int>(p.width), static_cast<int>(p.height)) == ConversionStatus::Ok;
}

} // namespace

void IYUVLayout::init(std::uint32_t, std::uint32_t) {}
void YV12Layout::init(std::uint32_t, std::uint32_t) {}
void MONOLayout::init(std::uint32_t, std::uint32_t) {}
void NV12Layout::init(std::uint32_t, std::uint32_t) {
    detectOnce();
}
void YUY2Layout::init(std::uint32_t, std::uint32_t) {
    detectOnce();
}
void UYVYLayout::init(std::uint32_t, std::uint32_t) {
    detectOnce();
}
void YVYULayout::init(std::uint32_t, std::uint32_t) {
    detectOnce();
}

bool IYUVLayout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    return copyPlanes(frame, buffer, false);
}

bool YV12Layout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    return copyPlanes(frame, buffer, true);
}

bool MONOLayout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    const Planes p = planesOf(buffer);
    if (frame.size() < p.size[0])
        return false;
    std::memcpy(p.plane[0], frame.begin(), p.size[0]);
    std::memset(p.plane[1], 128, p.size[1]);
    std::memset(p.plane[2], 128, p.size[2]);
    return true;
}

bool NV12Layout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    const Planes p = planesOf(buffer);
    const std::size_t luma = std::size_t(p.width) * p.height;
    if (p.width < 2 || p.height < 2 || p.width % 2 != 0 || p.height % 2 != 0 || !holds(p, p.height / 2) ||
        frame.size() < luma + luma / 2)
        return false;
    const auto* s = reinterpret_cast<const unsigned char*>(frame.begin());
    return convertNV12ToPlanar420(s, static_cast<int>(p.width), s + luma, static_cast<int>(p.width), p.plane, p.pitch,
                                  static_cast<int>(p.width), static_cast<int>(p.height)) == ConversionStatus::Ok;
}

bool YUY2Layout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    return convertPacked(convertYUY2ToPlanar422, frame, buffer);
}

bool UYVYLayout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    return convertPacked(convertUYVYToPlanar422, frame, buffer);
}

bool YVYULayout::fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer) {
    return convertPacked(convertYVYUToPlanar422, frame, buffer);
}

} // namespace Utility
} // namespace QRN8
