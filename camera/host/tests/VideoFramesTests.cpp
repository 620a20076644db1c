#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CameraHostApi.h"
#include "host/VideoFrames.h"

namespace {

// A 4 x 2 BGRP picture: plane p holds 10 p + pixel index.
std::vector<unsigned char> picture() {
    std::vector<unsigned char> bytes(24);
    for (int i = 0; i < 24; ++i)
        bytes[i] = static_cast<unsigned char>(10 * (i / 8) + i % 8);
    return bytes;
}

} // namespace

TEST(BGRPFrames, LayThreePlanesBackToBackAndRefuseOtherIndices) {
    auto pixels = picture();
    BGRPVideoFrame frame(pixels.data(), 0, 4, 2, 1234);
    EXPECT_EQ(pixels.data() + 8, frame.GetPlane(1));
    EXPECT_EQ(4, frame.GetStride(2));
    EXPECT_EQ(8, frame.GetSize(0));
    for (unsigned char index : {3, 255}) {
        EXPECT_EQ(nullptr, frame.GetPlane(index));
        EXPECT_EQ(-1, frame.GetStride(index));
        EXPECT_EQ(-1, frame.GetSize(index));
    }
    EXPECT_EQ(1234, frame.GetTimeStamp());
    QrnCv::SVideoPixel pixel = frame.GetPixel(1, 1);
    EXPECT_EQ(3, pixel.count);
    EXPECT_EQ('G', pixel.entries[1].component);
    EXPECT_EQ(15, pixel.entries[1].value);
    EXPECT_EQ(static_cast<unsigned char**>(frame.planes), boost::any_cast<unsigned char**>(frame.GetRawFrame()));

    std::unique_ptr<QrnCv::IVideoFrame> whole(frame.Crop(0, 0, 4, 2));
    EXPECT_EQ(frame.GetPlane(2), whole->GetPlane(2));
    std::unique_ptr<QrnCv::IVideoFrame> crop(frame.Crop(1, 1, 2, 1));
    EXPECT_EQ(25, crop->GetPlane(2)[0]);
    EXPECT_EQ(2u, crop->GetWidth());
    std::unique_ptr<QrnCv::IVideoFrame> clone(frame.Clone());
    EXPECT_NE(frame.GetPlane(0), clone->GetPlane(0));
    EXPECT_EQ(27, clone->GetPlane(2)[7]);
    EXPECT_EQ(1234, clone->GetTimeStamp());
    // A clone owns its copies: the sanitizer sees them freed exactly once.
    clone->Destroy();
    EXPECT_EQ(0, ab_cv_fake_live_blocks());
}

// A crop keeps its parent's stride and plane size: its clone copies the crop's rows, never the bytes past the
// parent's last plane (the sanitizer sees any read beyond the picture).
TEST(BGRPFrames, ACloneOfACropCopiesTheCropsRowsOnly) {
    auto pixels = picture();
    BGRPVideoFrame frame(pixels.data(), 0, 4, 2, 1234);
    std::unique_ptr<QrnCv::IVideoFrame> crop(frame.Crop(2, 0, 2, 2));
    std::unique_ptr<QrnCv::IVideoFrame> clone(crop->Clone());
    EXPECT_EQ(2u, clone->GetWidth());
    for (unsigned char plane = 0; plane < 3; ++plane) {
        SCOPED_TRACE(static_cast<int>(plane));
        const unsigned char* copy = clone->GetPlane(plane);
        const int base = 10 * plane;
        EXPECT_EQ((std::vector<int>{base + 2, base + 3, base + 6, base + 7}),
                  (std::vector<int>{copy[0], copy[1], copy[4], copy[5]}));
        EXPECT_EQ(base + 6, clone->GetPixel(0, 1).entries[plane].value);
    }
}

TEST(HardwareResize, CallsTheCameraEveryTimeAndGivesTheBlockBackOnce) {
    auto pixels = picture();
    BGRPVideoFrame frame(pixels.data(), 0, 4, 2, 1234);
    AcceleratedVideoConverter converter;
    std::unique_ptr<QrnCv::IVideoFrame> same(converter.Resize(4, 2, &frame));
    EXPECT_EQ(1, ab_cv_fake_live_blocks());
    EXPECT_NE(frame.GetPlane(0), same->GetPlane(0));
    EXPECT_EQ(13, same->GetPlane(1)[3]);
    // Stamped with the local time of the resize, not the source's.
    EXPECT_GT(same->GetTimeStamp(), 1000000000000);
    same->Destroy();
    EXPECT_EQ(0, ab_cv_fake_live_blocks());
    same.reset();

    // A crop's planes are not back to back: they are packed before the camera sees them.
    std::unique_ptr<QrnCv::IVideoFrame> crop(frame.Crop(2, 0, 2, 2));
    std::unique_ptr<QrnCv::IVideoFrame> scaled(converter.Resize(2, 2, crop.get()));
    EXPECT_EQ((std::vector<unsigned char>{22, 23, 26, 27}),
              std::vector<unsigned char>(scaled->GetPlane(2), scaled->GetPlane(2) + 4));
    scaled.reset();
    EXPECT_EQ(0, ab_cv_fake_live_blocks());

    EXPECT_THROW(converter.Resize(0, 2, &frame), std::runtime_error);
    EXPECT_EQ(&frame, converter.ChangeFormat(*frame.GetFormat(), &frame));
    EXPECT_EQ(&frame, converter.Convert(1, 1, *frame.GetFormat(), &frame));
    EXPECT_EQ(&frame, converter.Rectangulate(&frame));
}
