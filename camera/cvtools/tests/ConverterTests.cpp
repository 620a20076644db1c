/*
 * Checks the frame converters against the ffmpeg command line tool, byte for byte, and against
 * values worked out by hand. In the comparing tests a generated picture goes through the
 * converter, and the same picture, written out as raw planes, goes through ffmpeg's scale filter;
 * the two results must then be equal. The remaining tests cover frames that need no work, square
 * padding, errors, the process-wide converter slot, odd sizes of subsampled formats, and two
 * threads on one converter. That slot is state shared by the whole program, so the test that
 * changes it has to put the default back before the concurrency test reads it.
 */
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "TempFolder.h"
#include "VideoConverter.h"

#include <opencv2/core.hpp>

using namespace QrnCv;
using NVideoFormats::TVideoFormatTraits;

namespace {

// The protected default constructor of the base gives an empty frame without planes. That is
// enough for a source argument, from which a new frame takes the time stamp alone.
struct StampSource : DefaultVideoFrame {
    explicit StampSource(std::int64_t stamp) { timeStamp = stamp; }
};

// Smooth gradients with some texture, so that scaling filters show their taps.
void fillPattern(IVideoFrame& frame, unsigned seed) {
    // The shifts round down here, whereas planes are allocated rounded up. On an odd size the last
    // chroma row or column therefore stays unwritten: a 480x641 I420 frame has 321 chroma rows and
    // 320 are filled, so a test may compare chroma down to picture row 639 (chroma row 319) and no
    // further.
    for (unsigned char p = 0; p < frame.GetFormat()->planeCount; ++p) {
        const auto& plane = frame.GetFormat()->planes[p];
        const unsigned rows = frame.GetHeight() >> plane.heightShift;
        const unsigned rowBytes = (frame.GetWidth() >> plane.widthShift) * plane.componentCount;
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < rowBytes; ++x)
                frame.GetPlane(p)[y * frame.GetStride(p) + x] =
                    static_cast<unsigned char>((x * 3 + y * 5 + p * 40 + seed) ^ ((x * y + seed) % 17));
    }
}

// The planes in swscale's order for the ffmpeg pixel format.
std::vector<unsigned char> ffmpegOrder(const std::string& pixFmt) {
    // BGRP keeps blue, green and red in planes 0, 1 and 2, while gbrp wants green, blue, red,
    // hence plane 1 first. The other formats used here have the same plane order on both sides.
    if (pixFmt == "gbrp")
        return {1, 0, 2}; // from "BGRP"
    return {0, 1, 2};
}

// Joins the rows of all planes without any stride padding, which is the layout of ffmpeg's
// rawvideo. The row and column shifts round down, so callers pass frames whose sizes divide evenly
// by the chroma subsampling.
std::string planeBytes(IVideoFrame& frame, const std::string& pixFmt) {
    std::string bytes;
    for (unsigned char p : ffmpegOrder(pixFmt)) {
        // The order lists three planes for every format; grey has one and NV12 two, so the surplus
        // entries are passed over.
        if (p >= frame.GetFormat()->planeCount)
            continue;
        const auto& plane = frame.GetFormat()->planes[p];
        const unsigned rows = frame.GetHeight() >> plane.heightShift;
        const unsigned rowBytes = (frame.GetWidth() >> plane.widthShift) * plane.componentCount;
        for (unsigned y = 0; y < rows; ++y)
            bytes.append(reinterpret_cast<const char*>(frame.GetPlane(p) + y * frame.GetStride(p)), rowBytes);
    }
    return bytes;
}

// ffmpeg's scale filter over the same libswscale, bicubic.
std::string ffmpegScale(const OrlanTest::TempFolder& folder, const std::string& input, const std::string& inFmt,
                        int inW, int inH, const std::string& outFmt, int outW, int outH) {
    // Raw video has no header, so ffmpeg learns the layout from the arguments alone: the pixel
    // format and size before -i describe the input, the pixel format after it the output. The -y
    // flag is needed because the cases of one test share a folder and each writes out.raw again.
    const std::string in = folder.write("in.raw", input);
    const std::string out = folder.file("out.raw");
    auto result =
        OrlanTest::runCommand({"ffmpeg",
                               "-nostdin",
                               "-loglevel",
                               "error",
                               "-y",
                               "-f",
                               "rawvideo",
                               "-pix_fmt",
                               inFmt,
                               "-s",
                               std::to_string(inW) + "x" + std::to_string(inH),
                               "-i",
                               in,
                               "-vf",
                               "scale=" + std::to_string(outW) + ":" + std::to_string(outH) + ":flags=bicubic",
                               "-pix_fmt",
                               outFmt,
                               "-f",
                               "rawvideo",
                               out});
    // This failure is not fatal and the function goes on to read the output, so a broken ffmpeg
    // run is usually followed by a mismatch in the caller. The first message is the one to look
    // at.
    if (result.status != 0)
        ADD_FAILURE() << "ffmpeg (Debian package ffmpeg) failed: " << result.output;
    return OrlanTest::readFile(out);
}

// Serves the failure messages only. It compares the common length, so two strings of different
// sizes can be unequal and still report 0; in that case the sizes are what differs.
int maxDifference(const std::string& a, const std::string& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return worst;
}

} // namespace

TEST(VideoConverter, ConvertMatchesFfmpegScale) {
    struct Case {
        const char* name;
        SVideoFormatDescriptor from;
        const char* fromFmt;
        int w, h;
        SVideoFormatDescriptor to;
        const char* toFmt;
        int outW, outH;
    };
    // Each case changes the size, the format or both, so Convert has real work and returns a new
    // frame that the test owns. Together they cover scaling down and up, planar and interleaved
    // chroma, and planar, packed and grey targets.
    const Case cases[] = {
        {"BGRP down", TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), "gbrp", 640, 360,
         TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), "gbrp", 300, 300},
        {"I420 to BGRP", TVideoFormatTraits<'I', '4', '2', '0'>::desc(), "yuv420p", 320, 240,
         TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), "gbrp", 224, 224},
        {"BGRP to GREY", TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), "gbrp", 320, 240,
         TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc(), "gray", 320, 240},
        {"Y42B up", TVideoFormatTraits<'Y', '4', '2', 'B'>::desc(), "yuv422p", 160, 120,
         TVideoFormatTraits<'Y', '4', '2', 'B'>::desc(), "yuv422p", 320, 240},
        {"NV12 to BGR ", TVideoFormatTraits<'N', 'V', '1', '2'>::desc(), "nv12", 320, 240,
         TVideoFormatTraits<'B', 'G', 'R', ' '>::desc(), "bgr24", 320, 240},
    };
    OrlanTest::TempFolder folder("convert");
    DefaultVideoConverter converter;
    // The stamp travels from here into the input frame and on into the converted one, where 7 is
    // expected. A value other than 0 is needed to tell a copied stamp from a default one.
    StampSource source(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultVideoFrame frame(&source, c.from, c.w, c.h);
        fillPattern(frame, 11);
        std::unique_ptr<IVideoFrame> result(converter.Convert(c.outW, c.outH, c.to, &frame));
        ASSERT_NE(result.get(), &frame);
        EXPECT_EQ(result->GetWidth(), static_cast<unsigned>(c.outW));
        EXPECT_EQ(result->GetFormat()->fourcc, c.to.fourcc);
        EXPECT_EQ(result->GetTimeStamp(), 7);
        // Both the input and the result pass through planeBytes with their ffmpeg format name, so
        // a BGRP picture is reordered the same way on the way in and on the way out.
        const std::string ours = planeBytes(*result, c.toFmt);
        const std::string reference =
            ffmpegScale(folder, planeBytes(frame, c.fromFmt), c.fromFmt, c.w, c.h, c.toFmt, c.outW, c.outH);
        // The same libswscale with the same algorithm: the same bytes.
        EXPECT_TRUE(ours == reference) << "largest difference " << maxDifference(ours, reference);
    }
}

TEST(VideoConverter, NothingToDoGivesTheSameFrame) {
    DefaultVideoConverter converter;
    StampSource source(0);
    DefaultVideoFrame frame(&source, TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), 64, 32);
    EXPECT_EQ(converter.Resize(64, 32, &frame), &frame);
    // Only the code counts.
    SVideoFormatDescriptor other = TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc();
    // The descriptor is now grey in its plane layout but carries the BGRP code. Getting the same
    // frame back shows that the layout is not part of the comparison.
    other.fourcc = frame.GetFormat()->fourcc;
    EXPECT_EQ(converter.ChangeFormat(other, &frame), &frame);
    EXPECT_EQ(converter.Convert(64, 32, *frame.GetFormat(), &frame), &frame);
    // A different code does need work even at an unchanged size: the result is a new frame with a
    // single plane of 64 * 32 = 2048 bytes.
    std::unique_ptr<IVideoFrame> grey(converter.ChangeFormat(TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc(), &frame));
    EXPECT_EQ(grey->GetFormat()->planeCount, 1);
    EXPECT_EQ(grey->GetSize(0), 64 * 32);
}

TEST(VideoConverter, RectangulateReplicatesEdges) {
    DefaultVideoConverter converter;
    StampSource source(5);
    {
        // The missing 640 - 480 = 160 rows are split into 80 above and 80 below. Source row r
        // lands in row r + 80, so row 300 shows source row 220, row 559 shows the last source row
        // 479, and rows 0 to 79 and 560 to 639 repeat the nearest edge.
        DefaultVideoFrame wide(&source, TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc(), 640, 480);
        fillPattern(wide, 3);
        std::unique_ptr<IVideoFrame> square(converter.Rectangulate(&wide));
        ASSERT_EQ(square->GetWidth(), 640u);
        ASSERT_EQ(square->GetHeight(), 640u);
        EXPECT_EQ(square->GetTimeStamp(), 5);
        for (unsigned x : {0u, 17u, 639u}) {
            for (unsigned y : {0u, 79u})
                EXPECT_EQ(square->GetPixel(x, y).entries[0].value, wide.GetPixel(x, 0).entries[0].value);
            EXPECT_EQ(square->GetPixel(x, 80).entries[0].value, wide.GetPixel(x, 0).entries[0].value);
            EXPECT_EQ(square->GetPixel(x, 300).entries[0].value, wide.GetPixel(x, 220).entries[0].value);
            for (unsigned y : {559u, 560u, 639u})
                EXPECT_EQ(square->GetPixel(x, y).entries[0].value, wide.GetPixel(x, 479).entries[0].value);
        }
    }
    {
        // The odd height makes the padding uneven: 641 - 480 = 161 columns, 80 on the left and 81
        // on the right. Source column c lands in column c + 80, so column 81 shows column 1 and
        // column 559 shows column 479. With I420 the chroma planes have to be padded in step with
        // luma, by half as many columns.
        DefaultVideoFrame tall(&source, TVideoFormatTraits<'I', '4', '2', '0'>::desc(), 480, 641);
        fillPattern(tall, 9);
        std::unique_ptr<IVideoFrame> square(converter.Rectangulate(&tall));
        ASSERT_EQ(square->GetWidth(), 641u);
        ASSERT_EQ(square->GetHeight(), 641u);
        // Row 639 is the lowest one compared because its chroma row, 319, is the last that
        // fillPattern writes in this frame.
        for (unsigned y : {0u, 333u, 639u}) {
            for (unsigned x : {0u, 79u, 80u})
                EXPECT_EQ(square->GetPixel(x, y).entries[0].value, tall.GetPixel(0, y).entries[0].value);
            EXPECT_EQ(square->GetPixel(81, y).entries[0].value, tall.GetPixel(1, y).entries[0].value);
            for (unsigned x : {559u, 560u, 640u})
                EXPECT_EQ(square->GetPixel(x, y).entries[0].value, tall.GetPixel(479, y).entries[0].value);
            // Chroma: 40 columns on the left, 40 (the rest) on the right.
            EXPECT_EQ(square->GetPixel(0, y).entries[1].value, tall.GetPixel(0, y).entries[1].value);
            EXPECT_EQ(square->GetPixel(639, y).entries[2].value, tall.GetPixel(479, y).entries[2].value);
        }
    }
}

TEST(VideoConverter, Refusals) {
    DefaultVideoConverter converter;
    StampSource source(0);
    DefaultVideoFrame frame(&source, TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), 64, 32);
    try {
        // An empty target size is what gets this pair refused; the message names the two formats
        // and not the size.
        converter.Convert(0, 0, TVideoFormatTraits<'I', '4', '2', '0'>::desc(), &frame);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Unsupported conversion: BGRP to I420");
    }
    // The converter still works after a refusal.
    std::unique_ptr<IVideoFrame> fine(converter.Resize(32, 16, &frame));
    EXPECT_EQ(fine->GetWidth(), 32u);

    // A plane without memory is refused by the matrix library.
    struct Hollow : DefaultVideoFrame {
        // Fills the inherited members by hand and leaves the plane pointers null, with ownership
        // off so that nothing is freed. The size is 8x4, not square, so that Rectangulate has
        // padding to do and really reads the plane.
        Hollow() {
            format = TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc();
            planeCount = 1;
            width = 8;
            height = 4;
            strides[0] = 8;
            sizes[0] = 32;
        }
    } hollow;
    EXPECT_THROW(converter.Rectangulate(&hollow), cv::Exception);
}

TEST(VideoConverter, HardwareSlotFallsBackToTheDefault) {
    IVideoConverter* fallback = HardwareWrapper::getVideoConverter();
    ASSERT_NE(fallback, nullptr);
    DefaultVideoConverter installed;
    HardwareWrapper::setVideoConverter(&installed);
    EXPECT_EQ(HardwareWrapper::getVideoConverter(), &installed);
    // The slot keeps a bare pointer and takes no ownership. It must be cleared before the local
    // converter goes out of scope, or later users of the slot would call a destroyed object.
    HardwareWrapper::setVideoConverter(nullptr);
    EXPECT_EQ(HardwareWrapper::getVideoConverter(), fallback);
}

TEST(VideoConverter, ConvertYuvMatchesFfmpegScale) {
    struct Case {
        const char* name;
        unsigned scheme;
        const char* fromFmt;
        // Divisors that turn the picture size into the bytes per row and the rows of a chroma
        // plane; 0 means no chroma. NV12 has 1 across because its 160 pairs fill 320 bytes, the
        // full picture width, whereas I420 has 2 for 160 bytes in each of two planes.
        int chromaW, chromaH;
        Utils::IYUV2TargetSchemeConverter* (*create)();
        const char* toFmt;
        int bytesPerPixel;
    };
    const Case cases[] = {
        {"I420 to BGR", Utils::YUV_SCHEME_I420, "yuv420p", 2, 2, Utils::CreateYUV2BGRConverter, "bgr24", 3},
        {"NV12 to RGB", Utils::YUV_SCHEME_NV12, "nv12", 1, 2, Utils::CreateYUV2RGBConverter, "rgb24", 3},
        {"I422 to grey", Utils::YUV_SCHEME_I422, "yuv422p", 2, 1, Utils::CreateYUV2GrayConverter, "gray", 1},
        {"I444 to BGR", Utils::YUV_SCHEME_I444, "yuv444p", 1, 1, Utils::CreateYUV2BGRConverter, "bgr24", 3},
        {"grey to RGB", 7, "gray", 0, 0, Utils::CreateYUV2RGBConverter, "rgb24", 3},
    };
    const int w = 320, h = 240;
    OrlanTest::TempFolder folder("yuv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string y(w * h, 0);
        // The sum may pass 255 and wraps when stored as a byte: the last pixel gives 239 + 119 + 2
        // = 360, kept as 104. The picture thus has sharp jumps as well as slopes.
        for (int i = 0; i < w * h; ++i)
            y[i] = static_cast<char>((i % w) * 3 / 4 + (i / w) / 2 + (i % 7));
        // NV12's chroma plane is one row of U and V pairs per two picture rows.
        const int uvStride = c.chromaW ? w / c.chromaW : 0;
        const int uvRows = c.chromaH ? h / c.chromaH : 0;
        std::string u(uvStride * uvRows, 0), v(uvStride * uvRows, 0);
        for (std::size_t i = 0; i < u.size(); ++i) {
            // U runs from 100 to 149 and V from 160 down to 101, each with its own period, so
            // exchanged chroma planes would change the colours and fail the comparison.
            u[i] = static_cast<char>(100 + (i % 50));
            v[i] = static_cast<char>(160 - (i % 60));
        }
        std::string target(w * h * c.bytesPerPixel, 0);
        std::unique_ptr<Utils::IYUV2TargetSchemeConverter> converter(c.create());
        auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
        // The target stride is exactly one packed row, without padding, so the buffer can be
        // compared directly with ffmpeg's raw output.
        converter->ConvertYuv(w, h, bytes(y), w, bytes(u), bytes(v), uvStride, c.scheme,
                              reinterpret_cast<unsigned char*>(&target[0]), w * c.bytesPerPixel);
        // The cached context serves a second picture of the same kind.
        std::string again(target.size(), 0);
        converter->ConvertYuv(w, h, bytes(y), w, bytes(u), bytes(v), uvStride, c.scheme,
                              reinterpret_cast<unsigned char*>(&again[0]), w * c.bytesPerPixel);
        EXPECT_EQ(again, target);
        std::string input = y;
        // Builds the picture as ffmpeg expects it: luma, then U and V for the planar schemes, the
        // interleaved plane alone for NV12, nothing more for grey. For NV12 a V buffer is still
        // passed to the converter but is absent here, so it must not influence the result.
        if (c.chromaW)
            input += std::string(c.scheme == Utils::YUV_SCHEME_NV12 ? u : u + v);
        const std::string reference = ffmpegScale(folder, input, c.fromFmt, w, h, c.toFmt, w, h);
        EXPECT_TRUE(target == reference) << "largest difference " << maxDifference(target, reference);
    }
}

// Frames of every subsampled format at odd and even sizes, made by Convert (from BGRP and from a 4:4:4 frame of one
// colour) and by Resize (from a 1280 x 720 frame of the format), then read: each plane holds the rows and columns the
// format needs, rounded up, and the last pixel, whose chroma sample is the last of its plane, keeps the colour and
// converts back to it. (The colour comes from 4:4:4: for an odd-width RGB source swscale reads the last chroma
// sample's input past the end of the plane.)
TEST(VideoConverter, SubsampledFramesOfOddSizesHoldTheirLastRowAndColumn) {
    const struct {
        const char* name;
        SVideoFormatDescriptor format;
    } formats[] = {
        {"I420", TVideoFormatTraits<'I', '4', '2', '0'>::desc()},
        {"Y42B", TVideoFormatTraits<'Y', '4', '2', 'B'>::desc()},
        {"NV12", TVideoFormatTraits<'N', 'V', '1', '2'>::desc()},
        {"NV21", TVideoFormatTraits<'N', 'V', '2', '1'>::desc()},
    };
    // No entry equals 1280 x 720, so Resize never hands back the big frame itself. The list mixes
    // odd width, odd height and both, and goes down to one pixel, where a chroma size rounded down
    // would be 0.
    const struct {
        int width, height;
    } sizes[] = {{640, 360}, {641, 361}, {641, 360}, {640, 361}, {1281, 721}, {3, 3}, {1, 1}};
    const SVideoFormatDescriptor& y444 = TVideoFormatTraits<'Y', '4', '4', '4'>::desc();
    const std::map<int, int> colour = {{'Y', 150}, {'U', 60}, {'V', 200}};
    // Sets a whole plane to one byte, using its full size and so including the rounded-up last row
    // and column. On an interleaved chroma plane U and V get the same value, which is why distinct
    // colours are only put into the 4:4:4 frame.
    const auto fill = [](IVideoFrame& frame, const std::function<int(unsigned char)>& value) {
        for (unsigned char p = 0; p < frame.GetFormat()->planeCount; ++p)
            std::memset(frame.GetPlane(p), value(p), static_cast<std::size_t>(frame.GetSize(p)));
    };
    // Allows a difference of 1 for rounding in the conversion. The fatal check on the count leaves
    // this lambda only, and keeps the loop from reading entries of a pixel that lies outside the
    // frame.
    const auto expectColour = [&](IVideoFrame& frame, const char* what) {
        const SVideoPixel last =
            frame.GetPixel(static_cast<unsigned>(frame.GetWidth() - 1), static_cast<unsigned>(frame.GetHeight() - 1));
        ASSERT_EQ(last.count, 3) << what;
        for (int e = 0; e < last.count; ++e)
            EXPECT_LE(std::abs(last.entries[e].value - colour.at(last.entries[e].component)), 1)
                << what << " " << char(last.entries[e].component) << " " << int(last.entries[e].value);
    };
    DefaultVideoConverter converter;
    StampSource source(0);
    for (const auto& f : formats) {
        DefaultVideoFrame big(&source, f.format, 1280, 720);
        fill(big, [](unsigned char) { return 128; });
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
            DefaultVideoFrame bgrp(&source, TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), s.width, s.height);
            fill(bgrp, [](unsigned char p) { return 40 + 80 * p; });
            DefaultVideoFrame full(&source, y444, s.width, s.height);
            fill(full, [&](unsigned char p) { return colour.at(y444.planes[p].components[0]); });
            std::unique_ptr<IVideoFrame> fromRgb(converter.Convert(s.width, s.height, f.format, &bgrp));
            std::unique_ptr<IVideoFrame> fromYuv(converter.Convert(s.width, s.height, f.format, &full));
            std::unique_ptr<IVideoFrame> resized(converter.Resize(s.width, s.height, &big));
            for (IVideoFrame* frame : {fromRgb.get(), fromYuv.get(), resized.get()}) {
                for (unsigned char p = 0; p < f.format.planeCount; ++p) {
                    const auto& plane = f.format.planes[p];
                    // Adding 2^shift - 1 before the shift rounds up. For 641x361 in I420 this
                    // gives 321 columns and 181 rows, 58101 bytes per chroma plane; in NV12 the
                    // stride is 321 * 2 = 642. The last pixel (640, 360) uses chroma sample (320,
                    // 180), which exists only because of the rounding.
                    const int columns = (s.width + (1 << plane.widthShift) - 1) >> plane.widthShift;
                    const int rows = (s.height + (1 << plane.heightShift) - 1) >> plane.heightShift;
                    EXPECT_EQ(frame->GetStride(p), columns * plane.componentCount) << int(p);
                    EXPECT_EQ(frame->GetSize(p), columns * plane.componentCount * rows) << int(p);
                }
                EXPECT_EQ(
                    frame->GetPixel(static_cast<unsigned>(s.width - 1), static_cast<unsigned>(s.height - 1)).count, 3);
            }
            // Colour is checked on the frame made from 4:4:4 alone; the other two are checked for
            // plane sizes and for a readable last pixel.
            expectColour(*fromYuv, "converted");
            std::unique_ptr<IVideoFrame> back(converter.ChangeFormat(y444, fromYuv.get()));
            expectColour(*back, "back");
        }
    }
}

TEST(VideoConverter, ConcurrentConvertOnTheDefaultConverter) {
    IVideoConverter* converter = HardwareWrapper::getVideoConverter();
    StampSource source(0);
    DefaultVideoFrame big(&source, TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), 320, 180);
    DefaultVideoFrame small(&source, TVideoFormatTraits<'I', '4', '2', '0'>::desc(), 160, 120);
    fillPattern(big, 1);
    fillPattern(small, 2);
    // The expected pictures are made before the threads start, when nothing else uses the
    // converter, so they can serve as the reference for the concurrent runs.
    std::unique_ptr<IVideoFrame> bigAlone(converter->Convert(96, 96, *big.GetFormat(), &big));
    std::unique_ptr<IVideoFrame> smallAlone(
        converter->Convert(64, 48, TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), &small));
    // The two threads ask for different sizes and source formats, so the converter's single cached
    // context keeps having to change between them. Conversions that overlapped would show up as
    // differing bytes.
    auto run = [&](IVideoFrame* frame, int w, int h, const std::string& expected, bool* same) {
        for (int i = 0; i < 20; ++i) {
            std::unique_ptr<IVideoFrame> out(
                converter->Convert(w, h, TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), frame));
            *same = *same && planeBytes(*out, "gbrp") == expected;
        }
    };
    bool bigSame = true, smallSame = true;
    // Each thread receives its own copy of the expected bytes and writes only its own flag. The
    // flags are read after both joins, so they need no lock.
    std::thread a(run, &big, 96, 96, planeBytes(*bigAlone, "gbrp"), &bigSame);
    std::thread b(run, &small, 64, 48, planeBytes(*smallAlone, "gbrp"), &smallSame);
    a.join();
    b.join();
    EXPECT_TRUE(bigSame);
    EXPECT_TRUE(smallSame);
}
