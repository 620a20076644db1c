// The builds of the conversions, one namespace per instruction-set level.
// Arguments are already checked; width is even.
#pragma once

namespace QRN8 {
namespace Utility {
namespace yuv {

enum class Packed { YUY2, YVYU, UYVY };

#define QRN8_YUV_DECLARE(level)                                                                                        \
    namespace level {                                                                                                  \
    void packed(Packed format, const unsigned char* source, int step, unsigned char* const* planes,                    \
                const int* pitches, int width, int height);                                                            \
    void nv12(const unsigned char* y, int yStep, const unsigned char* uv, int uvStep, unsigned char* const* planes,    \
              const int* pitches, int width, int height);                                                              \
    }

QRN8_YUV_DECLARE(level0)
QRN8_YUV_DECLARE(level2)
QRN8_YUV_DECLARE(level4)
QRN8_YUV_DECLARE(level5)

#undef QRN8_YUV_DECLARE

} // namespace yuv
} // namespace Utility
} // namespace QRN8
