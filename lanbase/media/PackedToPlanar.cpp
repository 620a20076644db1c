#include "PackedToPlanar.h"

#include "yuv/YuvKernels.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define QRN8_YUV_X86 1
#endif

namespace QRN8 {
namespace Utility {

int cpuLevel = 0;

namespace {

typedef void (*PackedKernel)(yuv::Packed, const unsigned char*, int, unsigned char* const*, const int*, int, int);
typedef void (*Nv12Kernel)(const unsigned char*, int, const unsigned char*, int, unsigned char* const*, const int*, int,
                           int);

#if defined(QRN8_YUV_X86)
const PackedKernel PACKED[6] = {yuv::level0::packed, yuv::level0::packed, yuv::level2::packed,
                                yuv::level2::packed, yuv::level4::packed, yuv::level5::packed};
const Nv12Kernel NV12[6] = {yuv::level0::nv12, yuv::level0::nv12, yuv::level2::nv12,
                            yuv::level2::nv12, yuv::level4::nv12, yuv::level5::nv12};

__attribute__((target("xsave"))) unsigned long long readXcr0() {
    return _xgetbv(0);
}
#else
const PackedKernel PACKED[6] = {yuv::level0::packed, yuv::level0::packed, yuv::level0::packed,
                                yuv::level0::packed, yuv::level0::packed, yuv::level0::packed};
const Nv12Kernel NV12[6] = {yuv::level0::nv12, yuv::level0::nv12, yuv::level0::nv12,
                            yuv::level0::nv12, yuv::level0::nv12, yuv::level0::nv12};
#endif

int level() {
    const int l = cpuLevel;
    return l < 0 || l > 5 ? 0 : l;
}

ConversionStatus packed(yuv::Packed format, const unsigned char* source, int step, unsigned char* const* planes,
                        const int* pitches, int width, int height) {
    if (source == nullptr || planes == nullptr || (format == yuv::Packed::YUY2 && pitches == nullptr) ||
        planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr)
        return ConversionStatus::NullPointer;
    if (width < 2 || (format == yuv::Packed::YUY2 && height <= 0))
        return ConversionStatus::SizeError;
    if (height > 0)
        PACKED[level()](format, source, step, planes, pitches, width & ~1, height);
    return ConversionStatus::Ok;
}

} // namespace

CpuFeatures readCpuFeatures() {
    CpuFeatures f;
#if defined(QRN8_YUV_X86)
    // x86-64 always has CPUID, so the flags-register probe is not needed.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return f;
    f.sse2 = (edx >> 26) & 1;
    f.ssse3 = (ecx >> 9) & 1;
    f.movbe = (ecx >> 22) & 1;
    f.sse41 = (ecx >> 19) & 1;
    f.avx = (ecx >> 28) & 1;
    const bool osxsave = (ecx >> 27) & 1;
    f.osAvx = osxsave && f.avx && (readXcr0() & 6) == 6;
#endif
    return f;
}

int cpuLevelFor(const CpuFeatures& f) {
    if (f.avx && f.osAvx)
        return 5;
    if (f.sse41)
        return 4;
    if (f.ssse3 && f.movbe)
        return 3;
    if (f.ssse3)
        return 2;
    if (f.sse2)
        return 1;
    return 0;
}

void detectCpuLevel() {
    cpuLevel = cpuLevelFor(readCpuFeatures());
}

ConversionStatus convertYUY2ToPlanar422(const unsigned char* source, int step, unsigned char* const* planes,
                                        const int* pitches, int width, int height) {
    return packed(yuv::Packed::YUY2, source, step, planes, pitches, width, height);
}

ConversionStatus convertYVYUToPlanar422(const unsigned char* source, int step, unsigned char* const* planes,
                                        const int* pitches, int width, int height) {
    return packed(yuv::Packed::YVYU, source, step, planes, pitches, width, height);
}

ConversionStatus convertUYVYToPlanar422(const unsigned char* source, int step, unsigned char* const* planes,
                                        const int* pitches, int width, int height) {
    return packed(yuv::Packed::UYVY, source, step, planes, pitches, width, height);
}

ConversionStatus convertNV12ToPlanar420(const unsigned char* ySource, int yStep, const unsigned char* uvSource,
                                        int uvStep, unsigned char* const* planes, const int* pitches, int width,
                                        int height) {
    if (planes == nullptr || planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr ||
        ySource == nullptr || uvSource == nullptr)
        return ConversionStatus::NullPointer;
    if (width < 2 || height < 2)
        return ConversionStatus::SizeError;
    NV12[level()](ySource, yStep, uvSource, uvStep, planes, pitches, width & ~1, height & ~1);
    return ConversionStatus::Ok;
}

} // namespace Utility
} // namespace QRN8
