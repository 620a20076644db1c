// Uncompressed video to the host as planar frames (Y, U, V): the sender base
// that allocates buffers of the right geometry, the input layouts that fill
// them, and the sender that joins a layout to the base.
#pragma once

#include <cstdint>

#include <boost/any.hpp>
#include <boost/noncopyable.hpp>
#include <boost/range/iterator_range.hpp>

#include "BufferSendingFilter.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

struct LANBASE_API YUV420Layout {
    static const char* const CODEC_NAME;
};
struct LANBASE_API YUV422Layout {
    static const char* const CODEC_NAME;
};

class LANBASE_API PlanarBufferSendingFilterBase : public detail::BasicSenderParams<VideoSinkParams> {
public:
    typedef boost::iterator_range<const char*> Range;
    // Larger images, or plane sizes beyond 32 bits, get no buffer.
    static constexpr std::uint32_t MAX_DIMENSION = 16384;

    PlanarBufferSendingFilterBase() = default;

    void imageSize(std::uint32_t width, std::uint32_t height);
    void handleInfo(const boost::any& info);
    // 4:2:0 is divisor 2, multiplier 1, full height 0; 4:2:2 the same with full height.
    MFF::IPlanarBuffer* allocatePlanarBuffer(MFF::IMultimediaFrameFactory* factory, int divisor, int multiplier,
                                             int fullHeight, const char* codecName);

protected:
    std::uint64_t timeStamp = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Each fill returns whether it wrote every plane; a frame shorter than the
// layout reads, or one the conversion cannot take whole, is not filled.
#define QRN8_PLANAR_LAYOUT(Name, FullHeight, Codec)                                                                    \
    class LANBASE_API Name : boost::noncopyable {                                                                      \
    public:                                                                                                            \
        static constexpr bool FULL_HEIGHT_CHROMA = FullHeight;                                                         \
        static const char* codecName() { return Codec::CODEC_NAME; }                                                   \
        Name() = default;                                                                                              \
        ~Name() = default;                                                                                             \
        void init(std::uint32_t width, std::uint32_t height);                                                          \
        bool fillPlanarFrame(const boost::iterator_range<const char*>& frame, MFF::IPlanarBuffer* buffer);             \
    };

QRN8_PLANAR_LAYOUT(IYUVLayout, false, YUV420Layout)
QRN8_PLANAR_LAYOUT(YV12Layout, false, YUV420Layout)
QRN8_PLANAR_LAYOUT(MONOLayout, false, YUV420Layout)
QRN8_PLANAR_LAYOUT(NV12Layout, false, YUV420Layout)
QRN8_PLANAR_LAYOUT(YUY2Layout, true, YUV422Layout)
QRN8_PLANAR_LAYOUT(UYVYLayout, true, YUV422Layout)
QRN8_PLANAR_LAYOUT(YVYULayout, true, YUV422Layout)

#undef QRN8_PLANAR_LAYOUT

// One frame of the layout a call, after imageSize. A buffer is delivered only
// when the layout filled it; otherwise it is destroyed here.
template <class Layout> class PlanarBufferSendingFilter : public PlanarBufferSendingFilterBase, public FramesStatistic {
public:
    PlanarBufferSendingFilter() : FramesStatistic("video") { layout.init(0, 0); }
    PlanarBufferSendingFilter(const PlanarBufferSendingFilter& other)
        : PlanarBufferSendingFilterBase(other), FramesStatistic(other) {}

    Range process(Range& input) {
        const Range whole = input;
        input = Range(input.end(), input.end());
        MFF::IMultimediaFrameFactory* factory = getFactory();
        if (whole.empty() || factory == nullptr)
            return input;
        MFF::IPlanarBuffer* buffer =
            allocatePlanarBuffer(factory, 2, 1, Layout::FULL_HEIGHT_CHROMA ? 1 : 0, Layout::codecName());
        if (buffer == nullptr)
            return input;
        if (!layout.fillPlanarFrame(whole, buffer)) {
            buffer->Destroy();
            return input;
        }
        FramesStatistic::timestamp = timeStamp;
        const unsigned int size = buffer->GetPlaneSize0() + buffer->GetPlaneSize1() + buffer->GetPlaneSize2();
        deliverToSink(buffer);
        onFrame(size, true);
        return input;
    }
    void consume(Range) {}

    virtual ILogger* chainLogger() = 0;

protected:
    ILogger* getLogger() override { return chainLogger(); }

private:
    Layout layout;
};

} // namespace Utility
} // namespace QRN8
