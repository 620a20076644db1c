/*
 * Checks how video frames lay out their planes and how crops and clones relate to the frame they
 * come from. Each case builds a DefaultVideoFrame from a format descriptor and a source, compares
 * strides, sizes and offsets with numbers worked out by hand, then writes bytes through GetPlane
 * and reads them back through GetPixel. A crop shares memory with its parent, so the parent has to
 * outlive it, while a clone owns its bytes.
 */
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "VideoFrame.h"

using namespace QrnCv;
using NVideoFormats::TVideoFormatTraits;

namespace {

// A source that lends only its time stamp.
struct StampedFrameSource : DefaultVideoFrame {
    // The stamp goes straight into the inherited field, since the source needs no format, size or
    // planes of its own.
    explicit StampedFrameSource(std::int64_t stamp) { timeStamp = stamp; }
};

struct PlaneLayout {
    std::int32_t stride;
    std::int32_t size;
};

// Expected values for one format. Entries past planeCount stay zero and are not compared, because
// the test expects null and -1 for those planes.
struct FrameCase {
    const char* name;
    SVideoFormatDescriptor format;
    std::uint8_t planeCount;
    PlaneLayout planes[3];
    // Offsets of pixel (3, 2) in each plane.
    std::uint32_t offsets[3];
};

} // namespace

TEST(VideoFrame, DescriptorsAreSixtyEightBytesWithZeroPadding) {
    const SVideoFormatDescriptor& i420 = TVideoFormatTraits<'I', '4', '2', '0'>::desc();
    EXPECT_EQ(i420.fourcc, 0x30323449u);
    std::uint32_t countField;
    // Reads the last four of the 68 bytes as one integer, so a padding byte beside the plane count
    // that is not zero would change the value from 3. The copy avoids reading through a pointer of
    // another type.
    std::memcpy(&countField, reinterpret_cast<const char*>(&i420) + 64, 4);
    EXPECT_EQ(countField, 3u);
    const SVideoFormatDescriptor& nv12 = TVideoFormatTraits<'N', 'V', '1', '2'>::desc();
    EXPECT_EQ(nv12.planeCount, 2);
    // NV12 keeps both chroma components interleaved in its second plane, so the third plane has to
    // be empty.
    EXPECT_EQ(nv12.planes[1].componentCount, 2);
    EXPECT_EQ(nv12.planes[1].components[1], 'V');
    EXPECT_EQ(nv12.planes[2].componentCount, 0);
}

// 640 x 480 frames: sizes, strides, pixel offsets, planes past the count.
TEST(VideoFrame, LayoutPerFormat) {
    // I420 halves chroma both ways, so a chroma plane is 320 x 240 = 76800 bytes and pixel (3, 2)
    // maps to column 1, row 1, offset 321. Y42B halves the width alone: 320 x 480 = 153600 bytes,
    // and the row stays 2, offset 641.
    const FrameCase cases[] = {
        {"GREY", TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc(), 1, {{640, 307200}}, {2 * 640 + 3}},
        {"I420",
         TVideoFormatTraits<'I', '4', '2', '0'>::desc(),
         3,
         {{640, 307200}, {320, 76800}, {320, 76800}},
         {2 * 640 + 3, 1 * 320 + 1, 1 * 320 + 1}},
        {"Y42B",
         TVideoFormatTraits<'Y', '4', '2', 'B'>::desc(),
         3,
         {{640, 307200}, {320, 153600}, {320, 153600}},
         {2 * 640 + 3, 2 * 320 + 1, 2 * 320 + 1}},
        {"BGRP",
         TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(),
         3,
         {{640, 307200}, {640, 307200}, {640, 307200}},
         {2 * 640 + 3, 2 * 640 + 3, 2 * 640 + 3}},
    };
    StampedFrameSource source(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultVideoFrame frame(&source, c.format, 640, 480);
        EXPECT_EQ(frame.GetWidth(), 640u);
        EXPECT_EQ(frame.GetHeight(), 480u);
        // The frame must hold its own copy of the descriptor, so that it does not depend on the
        // lifetime of the one passed in.
        EXPECT_NE(frame.GetFormat(), &c.format);
        EXPECT_EQ(frame.GetFormat()->fourcc, c.format.fourcc);
        for (unsigned char i = 0; i < 3; ++i) {
            if (i < c.planeCount) {
                EXPECT_NE(frame.GetPlane(i), nullptr);
                EXPECT_EQ(frame.GetStride(i), c.planes[i].stride);
                EXPECT_EQ(frame.GetSize(i), c.planes[i].size);
                EXPECT_EQ(frame.GetPixelOffset(3, 2, i), c.offsets[i]);
                // Leaves a different value in each plane, 10, 11 and 12, for GetPixel to find
                // below. This ties the offset calculation to the read path.
                frame.GetPlane(i)[c.offsets[i]] = static_cast<unsigned char>(10 + i);
            } else {
                EXPECT_EQ(frame.GetPlane(i), nullptr);
                EXPECT_EQ(frame.GetStride(i), -1);
                EXPECT_EQ(frame.GetSize(i), -1);
            }
        }
        EXPECT_EQ(boost::any_cast<unsigned char**>(frame.GetRawFrame())[0], frame.GetPlane(0));

        SVideoPixel pixel = frame.GetPixel(3, 2);
        // Each of these formats has one component per plane, which is why the count of pixel
        // entries equals the count of planes. Packed formats differ.
        ASSERT_EQ(pixel.count, c.planeCount);
        EXPECT_EQ(pixel.format, frame.GetFormat());
        for (int i = 0; i < pixel.count; ++i) {
            EXPECT_EQ(pixel.entries[i].component, c.format.planes[i].components[0]);
            EXPECT_EQ(pixel.entries[i].value, 10 + i);
        }
        // A position outside the frame gives a pixel with no entries, whereas Crop throws for a
        // start outside the frame.
        EXPECT_EQ(frame.GetPixel(640, 0).count, 0);
        EXPECT_EQ(frame.GetPixel(0, 480).count, 0);

        // A crop looks into the parent; a clone of the crop is a copy of it.
        std::unique_ptr<IVideoFrame> crop(frame.Crop(3, 2, 100, 50));
        EXPECT_EQ(crop->GetWidth(), 100u);
        EXPECT_EQ(crop->GetHeight(), 50u);
        // The stride stays 640 although the crop is 100 wide, because its rows are still those of
        // the parent. Code that walks a crop must step by GetStride and not by the width.
        EXPECT_EQ(crop->GetStride(0), frame.GetStride(0));
        EXPECT_EQ(crop->GetPlane(0), frame.GetPlane(0) + c.offsets[0]);
        crop->GetPlane(0)[0] = 99;
        EXPECT_EQ(frame.GetPlane(0)[c.offsets[0]], 99);
        std::unique_ptr<IVideoFrame> clone(crop->Clone());
        EXPECT_NE(clone->GetPlane(0), crop->GetPlane(0));
        EXPECT_EQ(clone->GetPixel(0, 0).entries[0].value, 99);
        clone->GetPlane(0)[0] = 1;
        EXPECT_EQ(frame.GetPlane(0)[c.offsets[0]], 99);
        clone.reset();
        // Releasing the clone must not touch the memory that the crop and the frame still share.
        EXPECT_EQ(crop->GetPixel(0, 0).entries[0].value, 99);

        // Crops are clamped to the frame.
        std::unique_ptr<IVideoFrame> edge(frame.Crop(600, 400, 100, 100));
        // From x = 600 there are 640 - 600 = 40 columns left, and from y = 400 there are 480 - 400
        // = 80 rows.
        EXPECT_EQ(edge->GetWidth(), 40u);
        EXPECT_EQ(edge->GetHeight(), 80u);
        // Clamping would leave nothing here: a start at x = 640 has no columns and a requested
        // width of 0 is empty, so both are errors.
        EXPECT_THROW(frame.Crop(640, 0, 10, 10), std::out_of_range);
        EXPECT_THROW(frame.Crop(0, 0, 0, 10), std::out_of_range);
    }
}

// A clone of a crop holds every sample its pixels read: of an odd width or height, the last pixel has a chroma
// column and row of its own, which a copy of width >> shift columns and height >> shift rows left out.
TEST(VideoFrame, ClonesOfCropsOfEverySizeHoldEveryPixel) {
    const struct {
        const char* name;
        SVideoFormatDescriptor format;
    } formats[] = {
        {"I420", TVideoFormatTraits<'I', '4', '2', '0'>::desc()},
        {"NV12", TVideoFormatTraits<'N', 'V', '1', '2'>::desc()},
        {"Y42B", TVideoFormatTraits<'Y', '4', '2', 'B'>::desc()},
        {"BGRP", TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc()},
    };
    // The first four sizes pair even and odd widths and heights. With width 5, pixel 4 reads
    // chroma column 4 >> 1 = 2, so three columns are needed while 5 >> 1 gives two. The others are
    // a single pixel, a single row at an odd y and a single column at the last, odd x.
    const struct {
        unsigned x, y, width, height;
    } crops[] = {{4, 2, 6, 4}, {4, 2, 5, 4},    {4, 2, 6, 3},     {4, 2, 5, 3},
                 {0, 0, 1, 1}, {0, 7, 1280, 1}, {1279, 0, 1, 720}};
    StampedFrameSource source(0);
    int seed = 0;
    for (const auto& f : formats) {
        DefaultVideoFrame frame(&source, f.format, 1280, 720);
        for (const auto& c : crops) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                         std::to_string(c.x) + "," + std::to_string(c.y));
            // Values of each case its own, so a byte left from an earlier clone does not pass for a copy.
            ++seed;
            for (unsigned char i = 0; i < f.format.planeCount; ++i)
                for (std::int32_t at = 0; at < frame.GetSize(i); ++at)
                    frame.GetPlane(i)[at] = static_cast<unsigned char>(seed * 37 + at * 13 + i * 71);
            std::unique_ptr<IVideoFrame> crop(frame.Crop(c.x, c.y, c.width, c.height));
            std::unique_ptr<IVideoFrame> clone(crop->Clone());
            // Mismatches are counted and checked once per crop, so a broken copy gives one failure
            // and not one for each sample.
            int wrong = 0;
            for (unsigned y = 0; y < c.height; ++y)
                for (unsigned x = 0; x < c.width; ++x) {
                    const SVideoPixel want = crop->GetPixel(x, y), got = clone->GetPixel(x, y);
                    ASSERT_EQ(got.count, want.count);
                    for (std::int32_t e = 0; e < want.count; ++e)
                        wrong += got.entries[e].value != want.entries[e].value;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(VideoFrame, PackedPlanesCountBytesPerComponent) {
    StampedFrameSource source(0);
    // Three bytes per pixel give a stride of 10 * 3 = 30 and a size of 30 * 4 = 120. Pixel (2, 1)
    // starts at 1 * 30 + 2 * 3 = 36.
    DefaultVideoFrame frame(&source, TVideoFormatTraits<'B', 'G', 'R', ' '>::desc(), 10, 4);
    EXPECT_EQ(frame.GetStride(0), 30);
    EXPECT_EQ(frame.GetSize(0), 120);
    EXPECT_EQ(frame.GetPixelOffset(2, 1, 0), 36u);
    unsigned char* p = frame.GetPlane(0) + 36;
    p[0] = 1, p[1] = 2, p[2] = 3;
    SVideoPixel pixel = frame.GetPixel(2, 1);
    ASSERT_EQ(pixel.count, 3);
    EXPECT_EQ(pixel.entries[0].component, 'B');
    EXPECT_EQ(pixel.entries[2].component, 'R');
    EXPECT_EQ(pixel.entries[2].value, 3);
}

TEST(VideoFrame, TimeStampKeepsSixtyFourBits) {
    // Too large for 32 bits, so a narrower field anywhere between source, frame, clone and crop
    // would change it.
    const std::int64_t stamp = 1765000000123LL;
    StampedFrameSource source(stamp);
    DefaultVideoFrame frame(&source, TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc(), 4, 4);
    EXPECT_EQ(frame.GetTimeStamp(), stamp);
    std::unique_ptr<IVideoFrame> clone(frame.Clone());
    std::unique_ptr<IVideoFrame> crop(frame.Crop(1, 1, 2, 2));
    EXPECT_EQ(clone->GetTimeStamp(), stamp);
    EXPECT_EQ(crop->GetTimeStamp(), stamp);
}

TEST(VideoFrame, DestroyReleasesOnce) {
    StampedFrameSource source(0);
    DefaultVideoFrame frame(&source, TVideoFormatTraits<'I', '4', '2', '0'>::desc(), 8, 8);
    frame.Destroy();
    EXPECT_EQ(frame.GetPlane(0), nullptr);
    // The frame is a local object, so Destroy may release its buffers but not the object. The
    // second call, and the destructor after it, must find nothing left to free.
    frame.Destroy();
}
