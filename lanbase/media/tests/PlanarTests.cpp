// The conversion kernels at every level this processor runs, the planar
// sender base and the seven layouts.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "MediaTestSupport.h"
#include "PackedToPlanar.h"
#include "PlanarBufferSender.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// Compares the YUV conversion kernels with a plain byte-by-byte reference at each CPU level the
// machine can run, then tests the code that allocates, fills and delivers planar buffers. The
// kernels read the global cpuLevel, which a scope guard overrides and restores, so these tests
// must not run on parallel threads. The sender tests use a recording factory and handler, whose
// counts show which buffers were requested, delivered or left undestroyed.
typedef std::vector<unsigned char> Plane;

// The levels this machine runs; the rest are named as skipped.
std::vector<int> runnableLevels() {
    // The level comes from the processor itself, not from the global cpuLevel, so a forced level
    // cannot change the list.
    const int top = cpuLevelFor(readCpuFeatures());
    std::vector<int> levels;
    for (int l = 0; l <= 5; ++l)
        if (l <= top)
            levels.push_back(l);
    if (top < 5) {
        std::string skipped;
        for (int l = top + 1; l <= 5; ++l)
            skipped += " " + std::to_string(l);
        std::cout << "[ INFO     ] CPU levels not run on this processor:" << skipped << std::endl;
    }
    return levels;
}

// Forces the level for one scope; the detected one comes back after.
struct ForcedLevel {
    // The member initializer runs before the constructor body, so this holds the old level and not
    // the forced one.
    int saved = cpuLevel;
    explicit ForcedLevel(int level) { cpuLevel = level; }
    ~ForcedLevel() { cpuLevel = saved; }
};

// Straight from the byte tables: the reference every build must equal.
void referencePacked(const char* order, const unsigned char* s, int step, Plane& y, Plane& u, Plane& v, int width,
                     int height, int pitchY, int pitchC) {
    // Four source bytes carry two pixels, which share one U and one V. For order UYVY and bytes 10
    // 20 30 40 the result is U 10, Y 20 and 40, V 30. width / 2 drops the last pixel of an odd
    // width.
    for (int i = 0; i < height; ++i)
        for (int k = 0; k < width / 2; ++k) {
            const unsigned char* q = s + i * step + 4 * k;
            int luma = 0;
            for (int b = 0; b < 4; ++b) {
                if (order[b] == 'Y')
                    y[i * pitchY + 2 * k + luma++] = q[b];
                else if (order[b] == 'U')
                    u[i * pitchC + k] = q[b];
                else
                    v[i * pitchC + k] = q[b];
            }
        }
}

// The arguments are source, source step, three planes, three pitches, width and height; the three
// packed formats share this shape and can sit in one table.
typedef ConversionStatus (*Packed)(const unsigned char*, int, unsigned char* const*, const int*, int, int);

} // namespace

TEST(YuvKernels, ByteTablesAndArgumentChecks) {
    // Four different values, so any two swapped bytes show up in a plane.
    const unsigned char pair[4] = {10, 20, 30, 40};
    const struct {
        Packed convert;
        unsigned char y0, y1, u, v;
    } cases[] = {
        {convertYUY2ToPlanar422, 10, 30, 20, 40},
        {convertYVYUToPlanar422, 10, 30, 40, 20},
        {convertUYVYToPlanar422, 20, 40, 10, 30},
    };
    for (int level : runnableLevels()) {
        ForcedLevel forced(level);
        for (const auto& k : cases) {
            unsigned char y[2] = {}, u = 0, v = 0;
            unsigned char* planes[3] = {y, &u, &v};
            const int pitches[3] = {2, 1, 1};
            EXPECT_EQ(k.convert(pair, 4, planes, pitches, 2, 1), ConversionStatus::Ok);
            EXPECT_EQ(y[0], k.y0);
            EXPECT_EQ(y[1], k.y1);
            EXPECT_EQ(u, k.u);
            EXPECT_EQ(v, k.v);
            // Width 1: a size error, nothing written; a null plane first.
            y[0] = 0;
            EXPECT_EQ(k.convert(pair, 4, planes, pitches, 1, 1), ConversionStatus::SizeError);
            EXPECT_EQ(y[0], 0);
            // The width is still 1 here, so both arguments are bad; the result shows that the null
            // check comes before the size check.
            unsigned char* missing[3] = {y, nullptr, &v};
            EXPECT_EQ(k.convert(pair, 4, missing, pitches, 1, 1), ConversionStatus::NullPointer);
        }
        unsigned char y[2] = {}, u = 0, v = 0;
        unsigned char* planes[3] = {y, &u, &v};
        const int pitches[3] = {2, 1, 1};
        // Height 0: only the YUY2 conversion calls it an error.
        EXPECT_EQ(convertYUY2ToPlanar422(pair, 4, planes, pitches, 2, 0), ConversionStatus::SizeError);
        EXPECT_EQ(convertYVYUToPlanar422(pair, 4, planes, pitches, 2, 0), ConversionStatus::Ok);
        EXPECT_EQ(convertUYVYToPlanar422(pair, 4, planes, pitches, 2, 0), ConversionStatus::Ok);
        EXPECT_EQ(convertYUY2ToPlanar422(pair, 4, planes, nullptr, 2, 1), ConversionStatus::NullPointer);
        const unsigned char luma[4] = {1, 2, 3, 4}, chroma[2] = {50, 60};
        unsigned char ly[4] = {};
        unsigned char* nvPlanes[3] = {ly, &u, &v};
        const int nvPitches[3] = {2, 1, 1};
        // One row is too little for NV12, where a chroma row serves two luma rows; the same call
        // with height 2 succeeds.
        EXPECT_EQ(convertNV12ToPlanar420(luma, 2, chroma, 2, nvPlanes, nvPitches, 2, 1), ConversionStatus::SizeError);
        EXPECT_EQ(convertNV12ToPlanar420(luma, 2, chroma, 2, nvPlanes, nvPitches, 2, 2), ConversionStatus::Ok);
        // The first byte of the interleaved pair goes to U and the second to V.
        EXPECT_EQ(u, 50);
        EXPECT_EQ(v, 60);
        EXPECT_EQ(convertNV12ToPlanar420(nullptr, 2, chroma, 2, nvPlanes, nvPitches, 2, 2),
                  ConversionStatus::NullPointer);
    }
}

TEST(YuvKernels, EveryLevelEqualsTheByteTables) {
    // The fixed seed gives the same bytes in each run, so a mismatch can be reproduced. The
    // generator is not reset between levels, so each level gets different data.
    std::mt19937 random(7);
    const struct {
        const char* order;
        Packed convert;
    } formats[] = {
        {"YUYV", convertYUY2ToPlanar422}, {"YVYU", convertYVYUToPlanar422}, {"UYVY", convertUYVYToPlanar422}};
    // Tight: rows without gaps, which the builds may take as one long row.
    const struct {
        // shift moves the source off its 16-byte alignment by that many bytes, to exercise
        // unaligned loads.
        int width, height, shift;
        bool tight;
    } sizes[] = {{2, 1, 0, false},  {5, 3, 0, false},   {16, 2, 0, false}, {64, 4, 0, false}, {64, 4, 1, false},
                 {98, 3, 3, false}, {130, 2, 0, false}, {64, 4, 0, true},  {98, 3, 1, true},  {6, 5, 0, true}};
    for (int level : runnableLevels()) {
        ForcedLevel forced(level);
        for (const auto& f : formats)
            for (const auto& s : sizes) {
                // The kernels leave out the last column of an odd width: for width 5 four luma
                // bytes per row are expected.
                const int w = s.width & ~1;
                // A row that is not tight is rounded up to 16 bytes: width 98 needs 196 bytes and
                // gets a step of 208. The gap makes a kernel that ignores the step read the wrong
                // bytes.
                const int step = s.tight ? 2 * s.width : ((2 * s.width + 15) / 16) * 16;
                const int pitchY = s.tight ? s.width : ((s.width + 15) / 16) * 16;
                // The extra 3 keeps the chroma pitch from being a multiple of 16, so chroma rows
                // start at uneven addresses. Width 98 gives pitches of 112 and 59.
                const int pitchC = s.tight ? s.width / 2 : pitchY / 2 + 3;
                // The size must cover step * height + shift for each entry above; the largest is
                // 98x3 with shift 3, 208 * 3 + 3 = 627 bytes.
                alignas(16) static unsigned char source[2 * 16 * 1024];
                for (int i = 0; i < step * s.height + s.shift; ++i)
                    source[i] = static_cast<unsigned char>(random());
                // The filler shows stray writes: the whole planes are compared, padding included,
                // so a byte written past the width differs from the reference.
                Plane y(pitchY * s.height, 0xEE), u(pitchC * s.height, 0xEE), v(pitchC * s.height, 0xEE);
                // Copied before the conversion, so the reference planes start from the same
                // filler.
                Plane ry = y, ru = u, rv = v;
                unsigned char* planes[3] = {y.data(), u.data(), v.data()};
                const int pitches[3] = {pitchY, pitchC, pitchC};
                ASSERT_EQ(f.convert(source + s.shift, step, planes, pitches, s.width, s.height), ConversionStatus::Ok);
                referencePacked(f.order, source + s.shift, step, ry, ru, rv, w, s.height, pitchY, pitchC);
                EXPECT_EQ(y, ry) << f.order << " " << s.width << "x" << s.height << " level " << level;
                EXPECT_EQ(u, ru) << f.order << " " << s.width << "x" << s.height << " level " << level;
                EXPECT_EQ(v, rv) << f.order << " " << s.width << "x" << s.height << " level " << level;
            }
        // NV12 with height 5: four luma rows, two chroma rows; even widths with
        // tight chroma rows too.
        for (int width : {4, 5, 40, 70}) {
            // Even widths get a chroma pitch without gaps, 40 giving 20; odd widths keep the full
            // width as pitch, so 5 gives 5 with two bytes used per row.
            const int height = 5, w = width & ~1, cp = width % 2 == 0 ? width / 2 : width;
            Plane luma(width * height), chroma(width * 3);
            for (auto& b : luma)
                b = static_cast<unsigned char>(random());
            for (auto& b : chroma)
                b = static_cast<unsigned char>(random());
            // The planes have room for more rows than the conversion fills, so a write to the
            // fifth luma row or the third chroma row would break the filler.
            Plane y(width * height, 0xEE), u(width * 3, 0xEE), v(width * 3, 0xEE);
            Plane ry = y, ru = u, rv = v;
            // Height 5 is rounded down to 4; the last luma row stays filler in the reference.
            for (int i = 0; i < 4; ++i)
                std::copy(luma.begin() + i * width, luma.begin() + i * width + w, ry.begin() + i * width);
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < w / 2; ++k) {
                    // Even chroma bytes are U and odd ones V.
                    ru[j * cp + k] = chroma[j * width + 2 * k];
                    rv[j * cp + k] = chroma[j * width + 2 * k + 1];
                }
            unsigned char* planes[3] = {y.data(), u.data(), v.data()};
            const int pitches[3] = {width, cp, cp};
            ASSERT_EQ(convertNV12ToPlanar420(luma.data(), width, chroma.data(), width, planes, pitches, width, height),
                      ConversionStatus::Ok);
            EXPECT_EQ(y, ry) << "NV12 " << width << " level " << level;
            EXPECT_EQ(u, ru) << "NV12 " << width << " level " << level;
            EXPECT_EQ(v, rv) << "NV12 " << width << " level " << level;
        }
    }
}

TEST(YuvKernels, LevelFromProcessorFeatures) {
    // The level does not simply count features. movbe without ssse3 stays at 1, avx without osAvx
    // stays at 4, and avx with osAvx gives 5 even when ssse3 and sse41 are absent.
    const struct {
        bool sse2, ssse3, movbe, sse41, avx, osAvx;
        int level;
    } cases[] = {
        {true, true, true, false, false, false, 3},  {true, false, true, false, false, false, 1},
        {true, true, true, true, true, false, 4},    {true, false, false, false, true, true, 5},
        {true, true, false, false, false, false, 2}, {false, false, false, false, false, false, 0},
    };
    for (const auto& k : cases) {
        CpuFeatures f;
        f.sse2 = k.sse2;
        f.ssse3 = k.ssse3;
        f.movbe = k.movbe;
        f.sse41 = k.sse41;
        f.avx = k.avx;
        f.osAvx = k.osAvx;
        EXPECT_EQ(cpuLevelFor(f), k.level);
    }
}

namespace {

struct PlanarSink {
    OrlanTest::RecordingFrameFactory factory;
    OrlanTest::RecordingVideoHandler handler;
    // The parameters point into this object, so it must outlive the filters that receive them.
    VideoSinkParams params() {
        VideoSinkParams p;
        p.factory = &factory;
        p.handler = &handler;
        return p;
    }
    // The leak check of the sender tests: the destructor body runs while the factory still exists,
    // and any buffer not destroyed by then fails the test.
    ~PlanarSink() { EXPECT_EQ(factory.alive(), 0u); }
};

struct Geometry {
    unsigned int size0, size1, size2, pitch0, pitch1, pitch2;
};

Geometry geometryOf(MFF::IPlanarBuffer* b) {
    return {b->GetPlaneSize0(), b->GetPlaneSize1(), b->GetPlaneSize2(), b->GetPitch0(), b->GetPitch1(), b->GetPitch2()};
}

} // namespace

TEST(PlanarSender, AllocatesTheGeometry) {
    const struct {
        unsigned int width, height;
        // Zero halves the chroma height and one keeps it. At 8x4 the chroma planes are 4x2 = 8
        // bytes or 4x4 = 16 bytes; odd sizes round down, so 7x5 gives 3x2 = 6.
        int fullHeight;
        const char* codec;
        bool allocated;
        Geometry g;
    } cases[] = {
        {8, 4, 0, YUV420Layout::CODEC_NAME, true, {32, 8, 8, 8, 4, 4}},
        {8, 4, 1, YUV422Layout::CODEC_NAME, true, {32, 16, 16, 8, 4, 4}},
        {7, 5, 0, YUV420Layout::CODEC_NAME, true, {35, 6, 6, 7, 3, 3}},
        {16384,
         16384,
         1,
         YUV422Layout::CODEC_NAME,
         true,
         {16384u * 16384u, 8192u * 16384u, 8192u * 16384u, 16384, 8192, 8192}},
        {16385, 4, 0, YUV420Layout::CODEC_NAME, false, {}},
    };
    for (const auto& k : cases) {
        PlanarSink sink;
        PlanarBufferSendingFilterBase base;
        base.imageSize(k.width, k.height);
        FilterInfo::SetTimeStamp stamp;
        stamp.value = 123;
        // Time stamp and key-frame info are handed over before the allocation, since the new
        // buffer takes its stamp from the filter's state.
        base.handleInfo(stamp);
        base.handleInfo(FilterInfo::SetKeyFrame());
        // An empty any must be ignored and must not disturb the stamp set above.
        base.handleInfo(boost::any());
        // Only the geometry is wanted of the big one: the factory is asked
        // through a recording double that refuses.
        if (k.width * std::uint64_t(k.height) > 1000)
            sink.factory.refuseNext(1);
        MFF::IPlanarBuffer* b = base.allocatePlanarBuffer(&sink.factory, 2, 1, k.fullHeight, k.codec);
        // Sizes over 1000 pixels are judged by the refusal count alone. One refusal means the size
        // was accepted and the factory asked, as for 16384x16384; zero means the size was turned
        // down first, as for width 16385.
        if (k.width * std::uint64_t(k.height) > 1000) {
            EXPECT_EQ(sink.factory.refusals(), k.allocated ? 1u : 0u) << k.width;
            continue;
        }
        ASSERT_NE(b, nullptr);
        const Geometry g = geometryOf(b);
        EXPECT_EQ(g.size0, k.g.size0);
        EXPECT_EQ(g.size1, k.g.size1);
        EXPECT_EQ(g.size2, k.g.size2);
        EXPECT_EQ(g.pitch0, k.g.pitch0);
        EXPECT_EQ(g.pitch1, k.g.pitch1);
        EXPECT_EQ(g.pitch2, k.g.pitch2);
        EXPECT_EQ(b->GetTimeStamp(), 123u);
        EXPECT_STREQ(b->GetName(), k.codec);
        EXPECT_EQ(b->GetWidth(), k.width);
        b->Destroy();
    }
}

TEST(PlanarLayouts, CopyingLayoutsPlacePlanes) {
    PlanarSink sink;
    PlanarBufferSendingFilterBase base;
    base.imageSize(8, 4);
    // 48 bytes are 32 luma plus twice 8 chroma for 8x4. Each byte holds its own offset, so a
    // plane's content tells where it was copied from.
    Bytes frame(48);
    std::iota(frame.begin(), frame.end(), 0);
    // base is captured by reference, so the change to 4x2 further down also applies to later
    // calls.
    auto alloc = [&] { return base.allocatePlanarBuffer(&sink.factory, 2, 1, 0, YUV420Layout::CODEC_NAME); };
    auto plane = [](unsigned char* p, unsigned int n) { return Bytes(p, p + n); };
    auto slice = [&](int from, int n) { return Bytes(frame.begin() + from, frame.begin() + from + n); };

    MFF::IPlanarBuffer* b = alloc();
    EXPECT_TRUE(YV12Layout().fillPlanarFrame(range(frame), b));
    // YV12 stores V before U: bytes 32 to 39 belong in plane 2 and 40 to 47 in plane 1. IYUV below
    // has them the other way round.
    EXPECT_EQ(plane(b->GetPlane2(), 8), slice(32, 8));
    EXPECT_EQ(plane(b->GetPlane1(), 8), slice(40, 8));
    b->Destroy();
    b = alloc();
    EXPECT_TRUE(IYUVLayout().fillPlanarFrame(range(frame), b));
    EXPECT_EQ(plane(b->GetPlane1(), 8), slice(32, 8));
    // One byte short of the 48 needed, so the layout must refuse the frame.
    EXPECT_FALSE(IYUVLayout().fillPlanarFrame(Range(frame.data(), frame.data() + 47), b));
    b->Destroy();
    b = alloc();
    EXPECT_TRUE(MONOLayout().fillPlanarFrame(range(frame), b));
    EXPECT_EQ(plane(b->GetPlane0(), 32), slice(0, 32));
    // MONO reads the 32 luma bytes only and sets both chroma planes to 128, the neutral value,
    // which gives grey.
    EXPECT_EQ(plane(b->GetPlane1(), 8), Bytes(8, char(128)));
    EXPECT_EQ(plane(b->GetPlane2(), 8), Bytes(8, char(128)));
    b->Destroy();

    base.imageSize(4, 2);
    b = alloc();
    EXPECT_TRUE(NV12Layout().fillPlanarFrame(range(slice(0, 12)), b));
    EXPECT_EQ(plane(b->GetPlane0(), 8), slice(0, 8));
    // The chroma row is 8 9 10 11, which splits into U 8, 10 and V 9, 11.
    EXPECT_EQ(plane(b->GetPlane1(), 2), bytes({8, 10}));
    EXPECT_EQ(plane(b->GetPlane2(), 2), bytes({9, 11}));
    b->Destroy();
}

namespace {

template <class Layout> struct SenderChain {
    // Declared before the chain so that it is destroyed after it; its leak check then also covers
    // buffers the chain still held.
    PlanarSink sink;
    DynamicStreamFilter chain;
    PlanarBufferSendingFilter<Layout>* sender;
    SenderChain(unsigned int w, unsigned int h) {
        sender = chain.pushFilter<PlanarBufferSendingFilter<Layout>>();
        // Sink and image size must be set before the first frame, as the filter allocates its
        // buffers from both.
        sender->setSinkParams(sink.params());
        sender->imageSize(w, h);
    }
    // Returns the handler's total so far, not the count for this call; the temporaries below each
    // send once.
    std::size_t send(std::size_t bytes) {
        const Bytes frame(bytes, 1);
        Range r = range(frame);
        chain.filter(r);
        return sink.handler.count();
    }
};

} // namespace

TEST(PlanarSender, DeliversOnlyFilledFrames) {
    // Short frames, widths the conversion refuses and odd widths (odd height
    // for NV12) are destroyed, never delivered half written.
    EXPECT_EQ(SenderChain<YUY2Layout>(8, 2).send(32), 1u);
    // 8x2 at two bytes per pixel needs 32 bytes, so 31 is one too few. The 64-byte cases have data
    // to spare, which leaves the width or height as the reason for refusal.
    EXPECT_EQ(SenderChain<YUY2Layout>(8, 2).send(31), 0u);
    EXPECT_EQ(SenderChain<YUY2Layout>(1, 2).send(64), 0u);
    EXPECT_EQ(SenderChain<UYVYLayout>(5, 2).send(64), 0u);
    EXPECT_EQ(SenderChain<YVYULayout>(6, 2).send(24), 1u);
    EXPECT_EQ(SenderChain<NV12Layout>(4, 3).send(64), 0u);
    EXPECT_EQ(SenderChain<NV12Layout>(4, 2).send(12), 1u);
    EXPECT_EQ(SenderChain<NV12Layout>(4, 2).send(11), 0u);
    EXPECT_EQ(SenderChain<IYUVLayout>(4, 2).send(12), 1u);
    // MONO needs just the luma plane, 4 * 2 = 8 bytes, where IYUV needs 12.
    EXPECT_EQ(SenderChain<MONOLayout>(4, 2).send(8), 1u);
    // A named chain, unlike the temporaries above, because the delivered frame is read from its
    // handler afterwards.
    SenderChain<YUY2Layout> c(4, 2);
    c.send(16);
    const auto f = c.sink.handler.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].name, "YUV422");
    EXPECT_EQ(f[0].type, MFF::BUFFER_PLANAR);
}
