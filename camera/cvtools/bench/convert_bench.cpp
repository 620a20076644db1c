// Frames per second of the software converter beside bare swscale (a context
// made once, same formats and flags) and of the YUV converter beside OpenCV.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libswscale/swscale.h>
}

#include "VideoConverter.h"

using namespace QrnCv;

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int NET = 300;
constexpr int FRAMES = 60;
constexpr int ROUNDS = 25;

struct StampSource : DefaultVideoFrame {
    StampSource() { timeStamp = 1; }
};

double roundFps(const std::function<void()>& once) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < FRAMES; ++i)
        once();
    return FRAMES / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Alternating rounds of each (ours first, then theirs first): the best
// frames per second of each side, and the quartiles of the rounds' ratios
// (their rate over ours, our time over theirs), which a shared machine's load
// moves far less than either rate.
struct Figures {
    double ours = 0, theirs = 0;
    double low = 0, median = 0, high = 0;
};

Figures framesPerSecond(const std::function<void()>& ours, const std::function<void()>& theirs) {
    ours();
    theirs();
    Figures f;
    std::vector<double> ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = roundFps(ours);
            b = roundFps(theirs);
        } else {
            b = roundFps(theirs);
            a = roundFps(ours);
        }
        f.ours = std::max(f.ours, a);
        f.theirs = std::max(f.theirs, b);
        ratios.push_back(b / a);
    }
    std::sort(ratios.begin(), ratios.end());
    f.low = ratios[ROUNDS / 4];
    f.median = ratios[ROUNDS / 2];
    f.high = ratios[ROUNDS - 1 - ROUNDS / 4];
    return f;
}

void fill(unsigned char* data, std::size_t size, unsigned seed) {
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>((i * 7 + seed) ^ (i >> 9));
}

void report(const char* what, const char* reference, const Figures& f) {
    std::printf("%-40s %10.1f fps\n%-40s %10.1f fps\nratio (reference / ours), median of %d rounds %6.3f  "
                "[quartiles %.3f, %.3f]\n",
                what, f.ours, reference, f.theirs, ROUNDS, f.median, f.low, f.high);
}

} // namespace

int main() {
    StampSource source;
    const SVideoFormatDescriptor bgrp = NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc();
    DefaultVideoFrame frame(&source, bgrp, WIDTH, HEIGHT);
    for (unsigned char p = 0; p < 3; ++p)
        fill(frame.GetPlane(p), frame.GetSize(p), p);

    DefaultVideoConverter converter;
    SwsContext* context = sws_getContext(WIDTH, HEIGHT, AV_PIX_FMT_GBRP, NET, NET, AV_PIX_FMT_GBRP, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr);
    std::vector<unsigned char> out(3 * NET * NET + 256);
    const std::uint8_t* sourcePlanes[4] = {frame.GetPlane(1), frame.GetPlane(0), frame.GetPlane(2)};
    const int sourceStrides[4] = {WIDTH, WIDTH, WIDTH};
    std::uint8_t* targetPlanes[4] = {out.data(), out.data() + NET * NET, out.data() + 2 * NET * NET};
    const int targetStrides[4] = {NET, NET, NET};
    const Figures scaled = framesPerSecond(
        [&] { std::unique_ptr<IVideoFrame>(converter.Convert(NET, NET, bgrp, &frame)); },
        [&] { sws_scale(context, sourcePlanes, sourceStrides, 0, HEIGHT, targetPlanes, targetStrides); });
    sws_freeContext(context);
    report("Convert BGRP 1280x720 -> 300x300", "sws_scale, context made once", scaled);

    std::vector<unsigned char> i420(WIDTH * HEIGHT * 3 / 2 + 256);
    fill(i420.data(), i420.size(), 5);
    std::vector<unsigned char> bgr(WIDTH * HEIGHT * 3 + 256);
    std::unique_ptr<Utils::IYUV2TargetSchemeConverter> yuv(Utils::CreateYUV2BGRConverter());
    const unsigned char* y = i420.data();
    const unsigned char* u = y + WIDTH * HEIGHT;
    const unsigned char* v = u + WIDTH * HEIGHT / 4;
    // ConvertYuv runs on the caller's thread: OpenCV gets one thread too, or
    // the row would set one core against all of them.
    cv::setNumThreads(1);
    const cv::Mat yuvMat(HEIGHT * 3 / 2, WIDTH, CV_8UC1, i420.data());
    cv::Mat bgrMat(HEIGHT, WIDTH, CV_8UC3, bgr.data());
    const Figures yuvFigures =
        framesPerSecond([&] { yuv->ConvertYuv(WIDTH, HEIGHT, y, WIDTH, u, v, WIDTH / 2, 0, bgr.data(), WIDTH * 3); },
                        [&] { cv::cvtColor(yuvMat, bgrMat, cv::COLOR_YUV2BGR_I420); });
    report("ConvertYuv I420 -> BGR24 1280x720", "cv::cvtColor(COLOR_YUV2BGR_I420), 1 thread", yuvFigures);
    return 0;
}
