// The four packed-to-planar conversions at 1080p and 4K, at every CPU level
// this processor runs, beside libyuv and libswscale (point sampling) on the
// same buffers, one thread. Wall times swing with the machine's load, so each
// row's two sides are timed in alternating rounds (ours, then the reference,
// then the other way round), and the verdict against swscale comes from the
// median of the rounds' ratios: "met" up to 1.03, "missed" over. The 3 % is
// the spread between whole runs of a copy-bound row on a shared machine, where
// both sides move the same bytes at the same speed; the quartiles show each
// row's spread within its run.
// Instruction counts are no judge here: callgrind counts a large memcpy's
// rep movsb as a handful of instructions.
#include <algorithm>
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

const int ROUNDS = 41;
const int CALLS = 10;

double msPerCall(const std::function<void()>& work) {
    const auto start = Clock::now();
    for (int i = 0; i < CALLS; ++i)
        work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / CALLS;
}

// One side against a reference over alternating rounds: the best time of each
// and the quartiles of the rounds' ratios.
struct Paired {
    double ours = 1e9, reference = 1e9;
    double low = 0, median = 0, high = 0;
    const char* verdict() const { return median <= 1.03 ? "met" : "missed"; }
};

Paired paired(const std::function<void()>& ours, const std::function<void()>& reference) {
    ours();
    reference();
    Paired p;
    std::vector<double> ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = msPerCall(ours);
            b = msPerCall(reference);
        } else {
            b = msPerCall(reference);
            a = msPerCall(ours);
        }
        p.ours = std::min(p.ours, a);
        p.reference = std::min(p.reference, b);
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    p.low = ratios[ROUNDS / 4];
    p.median = ratios[ROUNDS / 2];
    p.high = ratios[ROUNDS - 1 - ROUNDS / 4];
    return p;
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

// swscale's call on the frame; the context lives as long as the object.
class Swscale {
public:
    Swscale(Frame& f, AVPixelFormat from, AVPixelFormat to)
        : context_(
              sws_getContext(f.width, f.height, from, f.width, f.height, to, SWS_POINT, nullptr, nullptr, nullptr)),
          height_(f.height) {
        src_[0] = f.source.data();
        srcStride_[0] = f.width * 2;
        if (from == AV_PIX_FMT_NV12) {
            src_[1] = f.source.data() + std::size_t(f.width) * f.height;
            srcStride_[0] = srcStride_[1] = f.width;
        }
        for (int i = 0; i < 3; ++i) {
            dst_[i] = f.planes[i];
            dstStride_[i] = f.pitches[i];
        }
    }
    ~Swscale() { sws_freeContext(context_); }
    Swscale(const Swscale&) = delete;
    Swscale& operator=(const Swscale&) = delete;
    void operator()() const { sws_scale(context_, src_, srcStride_, 0, height_, dst_, dstStride_); }

private:
    SwsContext* context_;
    int height_;
    const std::uint8_t* src_[4] = {};
    int srcStride_[4] = {};
    std::uint8_t* dst_[4] = {};
    int dstStride_[4] = {};
};

const struct {
    const char* name;
    int width, height;
} sizes[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}};
const char* const formats[] = {"YUY2", "UYVY", "YVYU", "NV12"};

// The levels with builds of their own (1 and 3 share those of 0 and 2).
bool ownLevel(int level) {
    return level != 1 && level != 3;
}

// A conversion's three sides on one frame.
struct Sides {
    std::function<void()> ours, libyuv;
    AVPixelFormat from = AV_PIX_FMT_YUYV422, to = AV_PIX_FMT_YUV422P;
};

Sides sidesFor(const std::string& name, Frame& f) {
    Sides sides;
    const int w = f.width, h = f.height;
    const unsigned char* src = f.source.data();
    if (name == "YUY2") {
        sides.ours = [&f, src, w, h] { convertYUY2ToPlanar422(src, 2 * w, f.planes, f.pitches, w, h); };
        sides.libyuv = [&f, src, w, h] {
            libyuv::YUY2ToI422(src, 2 * w, f.planes[0], w, f.planes[1], w / 2, f.planes[2], w / 2, w, h);
        };
    } else if (name == "UYVY") {
        sides.ours = [&f, src, w, h] { convertUYVYToPlanar422(src, 2 * w, f.planes, f.pitches, w, h); };
        sides.libyuv = [&f, src, w, h] {
            libyuv::UYVYToI422(src, 2 * w, f.planes[0], w, f.planes[1], w / 2, f.planes[2], w / 2, w, h);
        };
        sides.from = AV_PIX_FMT_UYVY422;
    } else if (name == "YVYU") {
        sides.ours = [&f, src, w, h] { convertYVYUToPlanar422(src, 2 * w, f.planes, f.pitches, w, h); };
        // libyuv has no YVYU to I422: the same kernel with the chroma planes crossed.
        sides.libyuv = [&f, src, w, h] {
            libyuv::YUY2ToI422(src, 2 * w, f.planes[0], w, f.planes[2], w / 2, f.planes[1], w / 2, w, h);
        };
        sides.from = AV_PIX_FMT_YVYU422;
    } else {
        sides.ours = [&f, src, w, h] {
            convertNV12ToPlanar420(src, w, src + std::size_t(w) * h, w, f.planes, f.pitches, w, h);
        };
        sides.libyuv = [&f, src, w, h] {
            libyuv::NV12ToI420(src, w, src + std::size_t(w) * h, w, f.planes[0], w, f.planes[1], w / 2, f.planes[2],
                               w / 2, w, h);
        };
        sides.from = AV_PIX_FMT_NV12;
        sides.to = AV_PIX_FMT_YUV420P;
    }
    return sides;
}

} // namespace

int main() {
    const int top = cpuLevelFor(readCpuFeatures());
    std::printf("detected CPU level %d; one thread; ms per frame, the best of %d alternating rounds of %d calls; "
                "/libyuv and /sws: the median of the rounds' ratios [lower, upper quartile]\n",
                top, ROUNDS, CALLS);
    std::printf("%-6s %-5s %-5s %8s %8s %8s %23s %23s  %s\n", "format", "size", "level", "ours", "libyuv", "swscale",
                "/libyuv", "/sws", "goal /sws <= 1.03");
    int behind = 0, rows = 0;
    for (const auto& s : sizes) {
        for (const char* format : formats) {
            Frame f(s.width, s.height, std::strcmp(format, "NV12") == 0);
            f.prepare();
            Sides sides = sidesFor(format, f);
            const Swscale sws(f, sides.from, sides.to);
            const std::function<void()> scaled = [&sws] { sws(); };
            for (int level = 0; level <= top; ++level) {
                if (!ownLevel(level))
                    continue;
                cpuLevel = level;
                const Paired yuv = paired(sides.ours, sides.libyuv);
                const Paired bySws = paired(sides.ours, scaled);
                ++rows;
                behind += std::strcmp(bySws.verdict(), "missed") == 0;
                std::printf("%-6s %-5s %-5d %8.3f %8.3f %8.3f %7.3f [%6.3f, %6.3f] %7.3f [%6.3f, %6.3f]  %s\n", format,
                            s.name, level, std::min(yuv.ours, bySws.ours), yuv.reference, bySws.reference, yuv.median,
                            yuv.low, yuv.high, bySws.median, bySws.low, bySws.high, bySws.verdict());
                std::fflush(stdout);
            }
        }
    }
    std::printf("rows missed against swscale (median over 1.03): %d of %d\n", behind, rows);
    return 0;
}
