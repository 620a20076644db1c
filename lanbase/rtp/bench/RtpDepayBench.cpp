// Header filter and depacketizer (and splitter for H.264) against GStreamer's
// depayloaders on the same captured 1080p packets, from memory.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../tests/SplitterLink.h"
#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "H264OverRtpFilter.h"
#include "H264Splitter.h"
#include "H265OverRtpFilter.h"
#include "MediaPeers.h"
#include "MjpegFilterRtp.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RtpFilter.h"
#include "TempFolder.h"

namespace {

// Encodes one synthetic clip with ffmpeg as H.264, H.265 and MJPEG, packetizes each result into a
// framed file with gst-launch-1.0 and loads the packets into memory. The same packets then go
// through ours() and gstreamer(), and main prints rates, their ratio and allocations. The global
// operator new counts into a shared counter, which ours() reads before and after one extra pass.
// Encoding and packetizing finish before a stream's timing starts, so they stay out of the
// figures.
std::atomic<std::size_t> allocations{0};

} // namespace

// Replaces the allocator for the whole program, so allocations by filters and standard containers
// count too; the default array form ends up here as well. Direct malloc calls do not count.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken here for running out of memory.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace QRN8::Utility;
using RtpTest::Bytes;

namespace {

struct Sink {
    std::size_t bytes = 0;
    // Takes the whole input and leaves an empty range at its end; only the size is read, so no
    // payload copy enters the timing.
    ByteRange process(ByteRange& input) {
        bytes += input.size();
        input = ByteRange(input.end(), input.end());
        return input;
    }
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

// H.264 ends in the splitter rather than in Sink, so its time includes the splitter's work.
class SplitterSink : public RtpTest::SplitterLink {
public:
    std::size_t units = 0;

protected:
    int CallBack(unsigned char*, unsigned int, bool) override {
        ++units;
        return 0;
    }
};

enum Codec { H264, H265, JPEG };

struct Result {
    double seconds;
    std::size_t allocationsPerPass;
};

// Passes over the packets; the first pass warms the buffers up, the last one
// counts allocations.
Result ours(Codec codec, const std::vector<Bytes>& packets, int passes) {
    DynamicStreamFilter chain;
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    rtp->passFurtherOnMarker(false);
    if (codec == H264) {
        chain.pushFilter<H264OverRTPFilter>();
        chain.pushFilter<SplitterSink>();
    } else if (codec == H265) {
        chain.pushFilter<H265OverRTPFilter>();
        chain.pushFilter<Sink>();
    } else {
        chain.pushFilter<MJPEGFilterRTP>();
        chain.pushFilter<Sink>();
    }
    auto pass = [&]() {
        for (const Bytes& d : packets) {
            // A fresh range per packet, because filters may change the range they are given, as
            // Sink does, while the packet must serve again in the next pass.
            ByteRange r(d.data(), d.data() + d.size());
            chain.filter(r);
        }
    };
    pass();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i)
        pass();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t before = allocations.load();
    // With passes at 10 the packets go through 12 times: one untimed, ten timed and this one
    // counted.
    pass();
    return {seconds, allocations.load() - before};
}

// The clock runs from the first push until end of stream reaches the bus, because pushing alone
// only queues the buffers.
double gstreamer(Codec codec, const std::vector<Bytes>& packets, int passes) {
    const char* depay = codec == H264 ? "rtph264depay" : codec == H265 ? "rtph265depay" : "rtpjpegdepay";
    const char* name = codec == H264 ? "H264" : codec == H265 ? "H265" : "JPEG";
    // With sync=false fakesink does not wait for timestamps, which would measure playback speed
    // instead of throughput.
    std::string description = std::string("appsrc name=src ! ") + depay + " ! fakesink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // Bare RTP packets do not name their codec, so the caps must. JPEG has the static payload
    // number 26; 96 is from the dynamic range.
    GstCaps* caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "clock-rate", G_TYPE_INT,
                                        90000, "encoding-name", G_TYPE_STRING, name, "payload", G_TYPE_INT,
                                        codec == JPEG ? 26 : 96, nullptr);
    // A max-bytes of 0 lifts the queue limit, since the loop below pushes everything without
    // waiting.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", static_cast<guint64>(0), nullptr);
    gst_caps_unref(caps);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i)
        for (const Bytes& d : packets) {
            // Wraps the packet's memory without copying. The null notify leaves ownership with
            // packets, which must stay alive and unchanged until the pipeline has stopped.
            GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char*>(d.data()),
                                                            d.size(), 0, d.size(), nullptr, nullptr);
            // The push takes over the buffer's reference, so no unref follows.
            gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
        }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    GstBus* bus = gst_element_get_bus(pipeline);
    // There is no timeout, so errors must end the wait too; a failed pipeline might never post end
    // of stream.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline must reach the NULL state before its last reference goes. src has a reference
    // of its own from gst_bin_get_by_name.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    OrlanTest::TempFolder folder("rtp-bench");
    auto path = [&](const std::string& n) { return folder.path() + "/" + n; };
    const std::vector<std::string> source{
        "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-frames:v", "250"};
    // The encode options go between the common input and the output file. MJPEG keeps to the
    // default Huffman tables because RTP's JPEG payload does not carry any.
    struct Stream {
        Codec codec;
        const char* name;
        std::vector<std::string> encode;
        const char* file;
        const char* pay;
    } streams[] = {
        {H264,
         "H.264",
         {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "50"},
         "s.h264",
         "h264parse ! rtph264pay mtu=1400"},
        {H265,
         "H.265",
         {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-x265-params", "log-level=error"},
         "s.hevc",
         "h265parse ! rtph265pay mtu=1400"},
        {JPEG,
         "MJPEG",
         {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default", "-q:v", "4"},
         "s.mjpeg",
         "jpegparse ! rtpjpegpay mtu=1400"}};
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> logs;
    for (const Stream& s : streams) {
        std::vector<std::string> argv2 = source;
        argv2.insert(argv2.end(), s.encode.begin(), s.encode.end());
        argv2.push_back(path(s.file));
        commands.push_back(argv2);
        logs.push_back(path(std::string(s.file) + ".log"));
    }
    // All encoders start before the first wait, so they run side by side.
    std::vector<std::unique_ptr<OrlanTest::PeerProcess>> encoders;
    for (std::size_t i = 0; i < commands.size(); ++i)
        encoders.push_back(std::make_unique<OrlanTest::PeerProcess>(commands[i], "ffmpeg", logs[i]));
    for (std::unique_ptr<OrlanTest::PeerProcess>& encoder : encoders)
        if (encoder->wait(std::chrono::minutes(10)) != 0) {
            std::fprintf(stderr, "encoding failed\n");
            return 1;
        }
    std::printf("%-6s %10s %10s %14s %14s %8s %12s\n", "codec", "packets", "MB", "ours pkt/s", "gst pkt/s", "ratio",
                "allocs/pass");
    for (const Stream& s : streams) {
        std::string rtp = path(std::string(s.file) + ".rtp");
        // rtpstreampay writes a length before each packet; without it the file would lose the
        // packet boundaries.
        std::string pipeline = std::string("filesrc location=") + path(s.file) + " ! " + s.pay +
                               " ! rtpstreampay ! filesink location=" + rtp;
        std::vector<std::string> gst{"gst-launch-1.0", "-q"};
        std::size_t from = 0;
        // Cuts the description into separate arguments and drops empty ones. After the last word
        // from becomes size + 1, which ends the loop.
        while (from < pipeline.size()) {
            std::size_t to = pipeline.find(' ', from);
            if (to == std::string::npos)
                to = pipeline.size();
            if (to > from)
                gst.push_back(pipeline.substr(from, to - from));
            from = to + 1;
        }
        const OrlanTest::CommandResult packetized = OrlanTest::runCommand(gst);
        if (packetized.status != 0) {
            std::fprintf(stderr, "packetizing failed: %s\n", packetized.output.c_str());
            return 1;
        }
        std::vector<Bytes> packets = RtpTest::readFramed(rtp);
        std::size_t bytes = 0;
        for (const Bytes& p : packets)
            bytes += p.size();
        const int passes = 10;
        Result mine = ours(s.codec, packets, passes);
        double theirs = gstreamer(s.codec, packets, passes);
        // Covers the timed passes only: 20000 packets make 200000, which in 0.1 s prints as
        // 2000000 pkt/s. The ratio is GStreamer's time over ours, so above 1 ours is faster.
        double n = static_cast<double>(packets.size()) * passes;
        std::printf("%-6s %10zu %10.1f %14.0f %14.0f %8.2f %12zu\n", s.name, packets.size(), bytes / 1e6,
                    n / mine.seconds, n / theirs, theirs / mine.seconds, mine.allocationsPerPass);
        std::printf("%-6s ours %.0f MB/s, GStreamer %.0f MB/s\n", s.name, bytes * passes / 1e6 / mine.seconds,
                    bytes * passes / 1e6 / theirs);
    }
    return 0;
}
