// Frame converters: the conversion contract, the library's software converter
// on swscale and OpenCV, the process-wide converter slot, and the converters of
// raw YUV pictures to one packed RGB, BGR or grey buffer.
#pragma once

#include <memory>
#include <mutex>

#include "QrnCvExport.h"
#include "VideoFrame.h"

struct SwsContext;

namespace QrnCv {

// Each operation returns the frame it was given (nothing to do) or a new frame
// the caller then owns. Converters are never deleted through the contract.
class QRNCV_API IVideoConverter {
public:
    virtual IVideoFrame* Resize(int width, int height, IVideoFrame* frame) = 0;
    virtual IVideoFrame* ChangeFormat(SVideoFormatDescriptor format, IVideoFrame* frame) = 0;
    virtual IVideoFrame* Convert(int width, int height, SVideoFormatDescriptor format, IVideoFrame* frame) = 0;
    // Pads to a square, replicating the edge pixels.
    virtual IVideoFrame* Rectangulate(IVideoFrame* frame) = 0;

protected:
    ~IVideoConverter() = default;
};

// Safe to share between threads: conversions through one object take turns.
class QRNCV_API DefaultVideoConverter final : public IVideoConverter {
public:
    DefaultVideoConverter() = default;
    DefaultVideoConverter(const DefaultVideoConverter&) = delete;
    DefaultVideoConverter& operator=(const DefaultVideoConverter&) = delete;
    ~DefaultVideoConverter();

    IVideoFrame* Resize(int width, int height, IVideoFrame* frame) override;
    IVideoFrame* ChangeFormat(SVideoFormatDescriptor format, IVideoFrame* frame) override;
    // Throws std::runtime_error "Unsupported conversion: ..." for a pair swscale refuses.
    IVideoFrame* Convert(int width, int height, SVideoFormatDescriptor format, IVideoFrame* frame) override;
    IVideoFrame* Rectangulate(IVideoFrame* frame) override;

private:
    std::mutex lock_;
    SwsContext* context_ = nullptr;
    // What context_ converts: source width, height, format, then the target's.
    int contextKey_[6] = {};
};

class QRNCV_API HardwareWrapper {
public:
    // Null restores the library's default converter; no ownership passes.
    static void setVideoConverter(IVideoConverter* converter);
    // Never null.
    static IVideoConverter* getVideoConverter();
};

namespace Utils {

// Source layouts of ConvertYuv.
enum YuvScheme : unsigned { YUV_SCHEME_I420 = 0, YUV_SCHEME_NV12 = 1, YUV_SCHEME_I422 = 2, YUV_SCHEME_I444 = 3 };

class QRNCV_API IYUV2TargetSchemeConverter {
public:
    // One picture of width x height into the single target plane. Scheme 1
    // takes u as the interleaved chroma plane; a scheme above 3 reads y as grey.
    virtual void ConvertYuv(int width, int height, const unsigned char* y, int yStride, const unsigned char* u,
                            const unsigned char* v, int uvStride, unsigned scheme, unsigned char* target,
                            int targetStride) = 0;
    virtual ~IYUV2TargetSchemeConverter() = default;
};

QRNCV_API IYUV2TargetSchemeConverter* CreateYUV2RGBConverter();
QRNCV_API IYUV2TargetSchemeConverter* CreateYUV2BGRConverter();
QRNCV_API IYUV2TargetSchemeConverter* CreateYUV2GrayConverter();

} // namespace Utils
} // namespace QrnCv
