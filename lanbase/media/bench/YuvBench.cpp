// The four packed-to-planar conversions at 1080p and 4K, at every CPU level
// this processor runs, beside libyuv and libswscale (point sampling) on the
// same buffers, one thread.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <libyuv.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "PackedToPlanar.h"

using namespace QRN8::Utility;

namespace {

typedef std::chrono::steady_clock Clock;

// Milliseconds per call, the best of several rounds.
double msPerFrame(const std::function<void()>& work) {
    work();
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const int calls = 20;
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls);
    }
    return best;
}

struct Frame {
    int width, height;
    std::vector<unsigned char> source;
    std::vector<unsigned char> y, u, v;
    bool is420;
    Frame(int w, int h, bool nv12) : width(w), height(h), is420(nv12) {
        source.resize(nv12 ? std::size_t(w) * h * 3 / 2 : std::size_t(w) * h * 2);
        std::mt19937 random(1);
        for (auto& b : source)
            b = static_cast<unsigned char>(random());
        const std::size_t chroma = std::size_t(w / 2) * (nv12 ? h / 2 : h);
        y.resize(std::size_t(w) * h);
        u.resize(chroma);
        v.resize(chroma);
    }
    unsigned char* planes[3];
    int pitches[3];
    void prepare() {
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        pitches[0] = width;
        pitches[1] = pitches[2] = width / 2;
    }
};

double swscale(Frame& f, AVPixelFormat from, AVPixelFormat to) {
    SwsContext* context =
        sws_getContext(f.width, f.height, from, f.width, f.height, to, SWS_POINT, nullptr, nullptr, nullptr);
    const std::uint8_t* src[4] = {f.source.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {f.width * 2, 0, 0, 0};
    if (from == AV_PIX_FMT_NV12) {
        src[1] = f.source.data() + std::size_t(f.width) * f.height;
        srcStride[0] = srcStride[1] = f.width;
    }
    std::uint8_t* dst[4] = {f.planes[0], f.planes[1], f.planes[2], nullptr};
    const int dstStride[4] = {f.pitches[0], f.pitches[1], f.pitches[2], 0};
    const double ms = msPerFrame([&] { sws_scale(context, src, srcStride, 0, f.height, dst, dstStride); });
    sws_freeContext(context);
    return ms;
}

} // namespace

int main() {
    const int top = cpuLevelFor(readCpuFeatures());
    std::printf("detected CPU level %d; one thread; ms per frame\n", top);
    std::printf("%-6s %-5s %-5s %9s %9s %9s %8s %8s\n", "format", "size", "level", "ours", "libyuv", "swscale",
                "/libyuv", "/sws");
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}};
    for (const auto& s : sizes) {
        for (const char* format : {"YUY2", "UYVY", "YVYU", "NV12"}) {
            const std::string name = format;
            Frame f(s.width, s.height, name == "NV12");
            f.prepare();
            const int w = s.width, h = s.height;
            const unsigned char* src = f.source.data();
            std::function<void()> ours;
            std::function<void()> libyuvCall;
            AVPixelFormat from = AV_PIX_FMT_YUYV422, to = AV_PIX_FMT_YUV422P;
            if (name == "YUY2") {
                ours = [&] { convertYUY2ToPlanar422(src, 2 * w, f.planes, f.pitches, w, h); };
                libyuvCall = [&] {
                    libyuv::YUY2ToI422(src, 2 * w, f.planes[0], w, f.planes[1], w / 2, f.planes[2], w / 2, w, h);
                };
            } else if (name == "UYVY") {
                ours = [&] { convertUYVYToPlanar422(src, 2 * w, f.planes, f.pitches, w, h); };
                libyuvCall = [&] {
                    libyuv::UYVYToI422(src, 2 * w, f.planes[0], w, f.planes[1], w / 2, f.planes[2], w / 2, w, h);
                };
                from = AV_PIX_FMT_UYVY422;
            } else if (name == "YVYU") {
                ours = [&] { convertYVYUToPlanar422(src, 2 * w, f.planes, f.pitches, w, h); };
                // libyuv has no YVYU to I422: the same kernel with the chroma planes crossed.
                libyuvCall = [&] {
                    libyuv::YUY2ToI422(src, 2 * w, f.planes[0], w, f.planes[2], w / 2, f.planes[1], w / 2, w, h);
                };
                from = AV_PIX_FMT_YVYU422;
            } else {
                ours = [&] { convertNV12ToPlanar420(src, w, src + std::size_t(w) * h, w, f.planes, f.pitches, w, h); };
                libyuvCall = [&] {
                    libyuv::NV12ToI420(src, w, src + std::size_t(w) * h, w, f.planes[0], w, f.planes[1], w / 2,
                                       f.planes[2], w / 2, w, h);
                };
                from = AV_PIX_FMT_NV12;
                to = AV_PIX_FMT_YUV420P;
            }
            const double reference = msPerFrame(libyuvCall);
            const double sws = swscale(f, from, to);
            for (int level = 0; level <= top; ++level) {
                if (level == 1 || level == 3)
                    continue; // the same builds as levels 0 and 2
                cpuLevel = level;
                const double ms = msPerFrame(ours);
                std::printf("%-6s %-5s %-5d %9.3f %9.3f %9.3f %8.2f %8.2f\n", format, s.name, level, ms, reference, sws,
                            ms / reference, ms / sws);
            }
        }
    }
    return 0;
}
