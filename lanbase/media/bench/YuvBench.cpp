// The four packed-to-planar conversions at 1080p and 4K, at every CPU level
// this processor runs, beside libyuv and libswscale (point sampling) on the
// same buffers, one thread. Wall times swing with the machine's load, so the
// verdict against swscale comes from instruction counts: each call counted
// alone, once, under callgrind (this program run again with --once); the
// times are shown beside them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The one call callgrind counts (--toggle-collect=*countedCall*).
__attribute__((noinline)) void countedCall(const std::function<void()>& work) {
    work();
    asm volatile("" ::: "memory");
}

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

// --once FORMAT SIZE SIDE [LEVEL]: one call of that side, the one callgrind counts; prints nothing.
int once(char** argv) {
    const std::string format = argv[0], size = argv[1], side = argv[2];
    for (const auto& s : sizes)
        if (size == s.name) {
            Frame f(s.width, s.height, format == "NV12");
            f.prepare();
            Sides sides = sidesFor(format, f);
            const Swscale sws(f, sides.from, sides.to);
            std::function<void()> work = side == "libyuv" ? sides.libyuv : sides.ours;
            if (side == "swscale")
                work = [&sws] { sws(); };
            if (side == "ours")
                cpuLevel = std::atoi(argv[3]);
            // Once before: first-call set-up is no part of the count.
            work();
            countedCall(work);
            return 0;
        }
    return 1;
}

// Instructions of one call, counted alone under callgrind; 0 without valgrind.
unsigned long long instructions(const std::string& self, const std::string& arguments) {
    const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no "
                                "'--toggle-collect=*countedCall*' '" +
                                self + "' --once " + arguments + " 2>&1";
    unsigned long long count = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, "Collected : "))
                count = std::strtoull(at + 12, nullptr, 10);
        ::pclose(pipe);
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--once") == 0)
        return once(argv + 2);
    const int top = cpuLevelFor(readCpuFeatures());
    std::printf("detected CPU level %d; one thread; ms per frame (best of 5 rounds of 20 calls)\n", top);
    std::printf("%-6s %-5s %-5s %9s %9s %9s %8s %8s\n", "format", "size", "level", "ours", "libyuv", "swscale",
                "/libyuv", "/sws");
    for (const auto& s : sizes) {
        for (const char* format : formats) {
            Frame f(s.width, s.height, std::strcmp(format, "NV12") == 0);
            f.prepare();
            Sides sides = sidesFor(format, f);
            const Swscale sws(f, sides.from, sides.to);
            const double reference = msPerFrame(sides.libyuv);
            const double scaled = msPerFrame([&sws] { sws(); });
            for (int level = 0; level <= top; ++level) {
                if (!ownLevel(level))
                    continue;
                cpuLevel = level;
                const double ms = msPerFrame(sides.ours);
                std::printf("%-6s %-5s %-5d %9.3f %9.3f %9.3f %8.2f %8.2f\n", format, s.name, level, ms, reference,
                            scaled, ms / reference, ms / scaled);
            }
        }
    }
    std::fflush(stdout);

    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0 || instructions(self, "NV12 1080p libyuv") == 0) {
        std::printf("no instruction counts: valgrind (package valgrind) did not run\n");
        return 0;
    }
    // Under valgrind the processor is valgrind's: its levels only.
    std::printf("\ninstructions per call (callgrind, each call alone); verdict ours <= swscale\n");
    std::printf("%-6s %-5s %-5s %12s %12s %12s %8s %8s  %s\n", "format", "size", "level", "ours", "libyuv", "swscale",
                "/libyuv", "/sws", "verdict");
    int over = 0, rows = 0;
    for (const auto& s : sizes)
        for (const char* format : formats) {
            const std::string cell = std::string(format) + " " + s.name + " ";
            const unsigned long long reference = instructions(self, cell + "libyuv");
            const unsigned long long scaled = instructions(self, cell + "swscale");
            for (int level = 0; level <= top; ++level) {
                if (!ownLevel(level))
                    continue;
                const unsigned long long ours = instructions(self, cell + "ours " + std::to_string(level));
                if (ours == 0) {
                    std::printf("%-6s %-5s %-5d  not run under valgrind\n", format, s.name, level);
                    continue;
                }
                const double bySws = static_cast<double>(ours) / static_cast<double>(scaled);
                ++rows;
                over += bySws > 1.0;
                std::printf("%-6s %-5s %-5d %12llu %12llu %12llu %8.3f %8.3f  %s\n", format, s.name, level, ours,
                            reference, scaled, static_cast<double>(ours) / static_cast<double>(reference), bySws,
                            bySws <= 1.0 ? "met" : "missed");
                std::fflush(stdout);
            }
        }
    std::printf("rows over swscale by instructions: %d of %d\n", over, rows);
    return 0;
}
