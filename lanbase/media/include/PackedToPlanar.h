// Packed 4:2:2 (YUY2, YVYU, UYVY) to planar 4:2:2, and NV12 to planar 4:2:0.
// Every output byte is a copy of one input byte. Each conversion has builds
// for several instruction sets, chosen per call by a process-wide level.
#pragma once

#include <cstdint>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

enum class ConversionStatus : std::int32_t { Ok = 0, SizeError = -6, NullPointer = -8 };

// 0 until detectCpuLevel has run; 5 AVX with OS support, 4 SSE4.1, 3 SSSE3 and
// MOVBE, 2 SSSE3, 1 SSE2, 0 none of them.
LANBASE_API extern int cpuLevel;

struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool movbe = false;
    bool sse41 = false;
    bool avx = false;
    bool osAvx = false; // ECX bits 27 and 28 and XCR0 bits 1 and 2
};

LANBASE_API CpuFeatures readCpuFeatures();
LANBASE_API int cpuLevelFor(const CpuFeatures& features);
// Sets cpuLevel from this processor; callers run it once (the layouts' init).
LANBASE_API void detectCpuLevel();

// Plane pointers and pitches in the order Y, U, V.
LANBASE_API ConversionStatus convertYUY2ToPlanar422(const unsigned char* source, int sourceStep,
                                                    unsigned char* const* planes, const int* pitches, int width,
                                                    int height);
LANBASE_API ConversionStatus convertYVYUToPlanar422(const unsigned char* source, int sourceStep,
                                                    unsigned char* const* planes, const int* pitches, int width,
                                                    int height);
LANBASE_API ConversionStatus convertUYVYToPlanar422(const unsigned char* source, int sourceStep,
                                                    unsigned char* const* planes, const int* pitches, int width,
                                                    int height);
LANBASE_API ConversionStatus convertNV12ToPlanar420(const unsigned char* ySource, int yStep,
                                                    const unsigned char* uvSource, int uvStep,
                                                    unsigned char* const* planes, const int* pitches, int width,
                                                    int height);

} // namespace Utility
} // namespace QRN8
