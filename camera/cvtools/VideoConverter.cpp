/*
 * Converts video frames between sizes and pixel formats with swscale, pads them to squares with
 * OpenCV, and holds the process-wide choice of converter. Resize and ChangeFormat both end in
 * Convert, which maps the fourcc codes to swscale formats and plane orders and reuses one cached
 * context under a lock. These methods return the input frame itself when there is nothing to do
 * and otherwise a new frame the caller must delete, so compare the pointers before deleting both.
 * The YUV converters further down work on raw plane pointers and keep a context of their own.
 */
#include "VideoConverter.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace QrnCv {
namespace {

using NVideoFormats::TVideoFormatTraits;

// RGBP and BGRP share one swscale format, since they differ only in the order of planes, which
// scalerPlanesOf sorts out. Unlisted codes are handled as a single 8-bit gray plane.
AVPixelFormat pixelFormatOf(std::uint32_t fourcc) {
    switch (fourcc) {
    case makeFourCC('R', 'G', 'B', ' '):
        return AV_PIX_FMT_RGB24;
    case makeFourCC('B', 'G', 'R', ' '):
        return AV_PIX_FMT_BGR24;
    case makeFourCC('I', '4', '2', '0'):
        return AV_PIX_FMT_YUV420P;
    case makeFourCC('N', 'V', '1', '2'):
        return AV_PIX_FMT_NV12;
    case makeFourCC('N', 'V', '2', '1'):
        return AV_PIX_FMT_NV21;
    case makeFourCC('Y', '4', '4', '4'):
        return AV_PIX_FMT_YUV444P;
    case makeFourCC('Y', '4', '2', 'B'):
        return AV_PIX_FMT_YUV422P;
    case makeFourCC('R', 'G', 'B', 'P'):
    case makeFourCC('B', 'G', 'R', 'P'):
        return AV_PIX_FMT_GBRP;
    default:
        return AV_PIX_FMT_GRAY8;
    }
}

// Reads the code from its lowest byte up and replaces unprintable bytes with '?', so the text can
// go into an error message. Bytes from 0x80 up fail the test whether char is signed or not.
std::string fourccText(std::uint32_t fourcc) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        char c = static_cast<char>((fourcc >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// swscale's plane order: G, B, R for the planar RGB formats.
struct ScalerPlanes {
    std::uint8_t* data[4] = {};
    int stride[4] = {};
};

// The pointers are borrowed from the frame, which must outlive the result. Slots not filled stay
// null with stride 0.
ScalerPlanes scalerPlanesOf(IVideoFrame* frame) {
    ScalerPlanes planes;
    auto take = [&](int slot, unsigned char plane) {
        planes.data[slot] = frame->GetPlane(plane);
        planes.stride[slot] = frame->GetStride(plane);
    };
    const SVideoFormatDescriptor* format = frame->GetFormat();
    switch (format->fourcc) {
    case makeFourCC('Y', '4', '2', 'B'):
    case makeFourCC('I', '4', '2', '0'):
    case makeFourCC('Y', '4', '4', '4'):
        take(0, 0), take(1, 1), take(2, 2);
        break;
    case makeFourCC('B', 'G', 'R', 'P'):
        // BGRP stores B, G, R as planes 0, 1, 2, so swscale's G, B, R order takes planes 1, 0, 2.
        // RGBP below takes 1, 2, 0 for the same reason.
        take(0, 1), take(1, 0), take(2, 2);
        break;
    case makeFourCC('R', 'G', 'B', 'P'):
        take(0, 1), take(1, 2), take(2, 0);
        break;
    default:
        take(0, 0);
        // Two planes means luma plus interleaved chroma, as in NV12; packed and gray formats have
        // only the first.
        if (format->planeCount == 2)
            take(1, 1);
    }
    return planes;
}

DefaultVideoConverter defaultConverter;
// Not owned: whoever installs a converter keeps it alive while it can still be fetched. Null
// selects defaultConverter.
std::atomic<IVideoConverter*> installedConverter{nullptr};

} // namespace

DefaultVideoConverter::~DefaultVideoConverter() {
    // sws_freeContext accepts null, so a converter that never converted anything needs no special
    // case.
    sws_freeContext(context_);
}

IVideoFrame* DefaultVideoConverter::Resize(int width, int height, IVideoFrame* frame) {
    if (static_cast<std::uint32_t>(width) == frame->GetWidth() &&
        static_cast<std::uint32_t>(height) == frame->GetHeight())
        return frame;
    return Convert(width, height, *frame->GetFormat(), frame);
}

IVideoFrame* DefaultVideoConverter::ChangeFormat(SVideoFormatDescriptor format, IVideoFrame* frame) {
    if (format.fourcc == frame->GetFormat()->fourcc)
        return frame;
    return Convert(static_cast<int>(frame->GetWidth()), static_cast<int>(frame->GetHeight()), format, frame);
}

// Returns the same frame if size and fourcc already match. Equal sizes with RGBP and BGRP still go
// through swscale, which then amounts to reordering planes.
IVideoFrame* DefaultVideoConverter::Convert(int width, int height, SVideoFormatDescriptor format, IVideoFrame* frame) {
    const int sourceWidth = static_cast<int>(frame->GetWidth());
    const int sourceHeight = static_cast<int>(frame->GetHeight());
    const std::uint32_t sourceFourcc = frame->GetFormat()->fourcc;
    if (width == sourceWidth && height == sourceHeight && format.fourcc == sourceFourcc)
        return frame;

    // Held to the end, through sws_scale, because another thread's Convert could otherwise replace
    // or free the context in use.
    std::lock_guard<std::mutex> guard(lock_);
    const int key[6] = {sourceWidth, sourceHeight, pixelFormatOf(sourceFourcc),
                        width,       height,       pixelFormatOf(format.fourcc)};
    // swscale stores the default algorithm it chose for flags 0, so its own cache
    // check would never match them again: the sizes and formats decide here.
    if (!context_ || !std::equal(std::begin(key), std::end(key), std::begin(contextKey_))) {
        // sws_getCachedContext frees the old context when it cannot reuse it, so its result must
        // overwrite context_ at once, even when it is null.
        context_ = sws_getCachedContext(context_, sourceWidth, sourceHeight, pixelFormatOf(sourceFourcc), width, height,
                                        pixelFormatOf(format.fourcc), 0, nullptr, nullptr, nullptr);
        std::copy(std::begin(key), std::end(key), std::begin(contextKey_));
    }
    // A null context also makes the next call try again, whatever contextKey_ holds by then.
    if (!context_)
        throw std::runtime_error("Unsupported conversion: " + fourccText(sourceFourcc) + " to " +
                                 fourccText(format.fourcc));
    // The unique_ptr frees the new frame if a later step throws; release then hands it to the
    // caller. The source frame passed in supplies the time stamp.
    auto result = std::make_unique<DefaultVideoFrame>(frame, format, width, height);
    ScalerPlanes source = scalerPlanesOf(frame);
    ScalerPlanes target = scalerPlanesOf(result.get());
    sws_scale(context_, source.data, source.stride, 0, sourceHeight, target.data, target.stride);
    return result.release();
}

// Centres the picture in a square of its longer side and fills the bars by repeating the edge
// pixels. A 1280x720 frame becomes 1280x1280 with top = 280. A square frame is returned as it is.
IVideoFrame* DefaultVideoConverter::Rectangulate(IVideoFrame* frame) {
    const int w = static_cast<int>(frame->GetWidth());
    const int h = static_cast<int>(frame->GetHeight());
    if (w == h)
        return frame;
    int top = 0, left = 0, side = 0;
    if (w < h) {
        left = (h - w) / 2;
        side = h;
    } else {
        top = (w - h) / 2;
        side = w;
    }
    const SVideoFormatDescriptor format = *frame->GetFormat();
    auto result = std::make_unique<DefaultVideoFrame>(frame, format, side, side);
    for (unsigned char i = 0; i < format.planeCount && i < 3; ++i) {
        const SVideoPlaneDescriptor& plane = format.planes[i];
        const int type = CV_8UC(plane.componentCount);
        // Both Mats only wrap the planes' memory. The target already has the size and type
        // copyMakeBorder needs, so it writes straight into the new frame instead of allocating.
        cv::Mat source(h >> plane.heightShift, w >> plane.widthShift, type, frame->GetPlane(i),
                       static_cast<std::size_t>(frame->GetStride(i)));
        cv::Mat target(side >> plane.heightShift, side >> plane.widthShift, type, result->GetPlane(i),
                       static_cast<std::size_t>(result->GetStride(i)));
        // Offsets shrink with the plane: a chroma plane at half resolution turns top = 280 into
        // 140. The far border is whatever remains, so an odd difference is absorbed there: 5x2
        // gets one row above and two below.
        const int planeTop = top >> plane.heightShift;
        const int planeLeft = left >> plane.widthShift;
        cv::copyMakeBorder(source, target, planeTop, target.rows - source.rows - planeTop, planeLeft,
                           target.cols - source.cols - planeLeft, cv::BORDER_REPLICATE);
    }
    return result.release();
}

// Passing null goes back to the built-in converter. The previous converter is not deleted.
void HardwareWrapper::setVideoConverter(IVideoConverter* converter) {
    installedConverter.store(converter);
}

IVideoConverter* HardwareWrapper::getVideoConverter() {
    IVideoConverter* converter = installedConverter.load();
    return converter ? converter : &defaultConverter;
}

namespace Utils {
namespace {

// Converts planar or semi-planar YUV into one packed or gray target at the same size, keeping the
// swscale context between calls. Unlike DefaultVideoConverter it has no lock, so one instance must
// not be used by two threads at once.
template <AVPixelFormat Target> class CYUV2TargetSchemeConverter final : public IYUV2TargetSchemeConverter {
public:
    ~CYUV2TargetSchemeConverter() override { sws_freeContext(context_); }

    void ConvertYuv(int width, int height, const unsigned char* y, int yStride, const unsigned char* u,
                    const unsigned char* v, int uvStride, unsigned scheme, unsigned char* target,
                    int targetStride) override {
        const AVPixelFormat source = sourceFormatOf(scheme);
        if (!context_ || source != sourceFormat_ || width != width_ || height != height_) {
            context_ = sws_getCachedContext(context_, width, height, source, width, height, Target, 0, nullptr, nullptr,
                                            nullptr);
            // Thrown before the remembered size and format are updated; the null context_ makes
            // the next call build a context again.
            if (!context_)
                throw std::runtime_error(std::string("Unsupported conversion: ") + av_get_pix_fmt_name(source) +
                                         " to " + av_get_pix_fmt_name(Target));
            width_ = width;
            height_ = height;
            sourceFormat_ = source;
        }
        const std::uint8_t* planes[4] = {y};
        int strides[4] = {yStride};
        // Gray reads only y. For NV12, u points at the interleaved chroma plane, uvStride is that
        // plane's full row length, and v is ignored. The planar formats use all three pointers,
        // with one stride for both chroma planes.
        if (source != AV_PIX_FMT_GRAY8) {
            planes[1] = u;
            strides[1] = uvStride;
            if (source != AV_PIX_FMT_NV12) {
                planes[2] = v;
                strides[2] = uvStride;
            }
        }
        std::uint8_t* targets[4] = {target};
        int targetStrides[4] = {targetStride};
        sws_scale(context_, planes, strides, 0, height, targets, targetStrides);
    }

private:
    // Schemes not listed are read as luma only, so their chroma pointers are never touched.
    static AVPixelFormat sourceFormatOf(unsigned scheme) {
        switch (scheme) {
        case YUV_SCHEME_I420:
            return AV_PIX_FMT_YUV420P;
        case YUV_SCHEME_NV12:
            return AV_PIX_FMT_NV12;
        case YUV_SCHEME_I422:
            return AV_PIX_FMT_YUV422P;
        case YUV_SCHEME_I444:
            return AV_PIX_FMT_YUV444P;
        default:
            return AV_PIX_FMT_GRAY8;
        }
    }

    int width_ = 0;
    int height_ = 0;
    AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
    SwsContext* context_ = nullptr;
};

} // namespace

// This and the two factories below return an object the caller must delete; each has its own
// context, so separate instances can run on separate threads.
IYUV2TargetSchemeConverter* CreateYUV2RGBConverter() {
    return new CYUV2TargetSchemeConverter<AV_PIX_FMT_RGB24>();
}

IYUV2TargetSchemeConverter* CreateYUV2BGRConverter() {
    return new CYUV2TargetSchemeConverter<AV_PIX_FMT_BGR24>();
}

IYUV2TargetSchemeConverter* CreateYUV2GrayConverter() {
    return new CYUV2TargetSchemeConverter<AV_PIX_FMT_GRAY8>();
}

} // namespace Utils
} // namespace QrnCv
