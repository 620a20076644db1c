// Frame cutting with sending beside libavcodec's parsers, and the transport
// stream road beside libavformat's demuxer, on the same bytes in memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "DynamicStreamFilter.h"
#include "H265Filter.h"
#include "MediaPeers.h"
#include "MediaTestSupport.h"
#include "NetworkNamespace.h"
#include "RecordingFrameFactory.h"
#include "Sdp.h"
#include "StreamParsersDynamic.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "VideoBufferSendingFilter.h"

using namespace QRN8::Utility;
using MediaTest::feed;

namespace {

typedef std::chrono::steady_clock Clock;

// Times one call of work on the steady clock, which wall-clock adjustments do not move. The
// std::function indirection is paid once per measurement, not per chunk.
double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames libavcodec's parser cuts from the same chunks.
std::size_t parse(AVCodecID id, const std::string& data, std::size_t chunk) {
    AVCodecParserContext* parser = av_parser_init(id);
    const AVCodec* codec = avcodec_find_decoder(id);
    // The context is never opened: only the parser runs, so no decoding enters the reference time.
    AVCodecContext* context = avcodec_alloc_context3(codec);
    std::size_t frames = 0;
    for (std::size_t i = 0; i < data.size(); i += chunk) {
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(data.data()) + i;
        int left = static_cast<int>(std::min(chunk, data.size() - i));
        // The parser may stop inside a chunk when it completes a frame, so the rest is handed over
        // again until the chunk is used up. A call that only buffers input leaves outSize at 0 and
        // counts nothing.
        while (left > 0) {
            std::uint8_t* out = nullptr;
            int outSize = 0;
            const int used =
                av_parser_parse2(parser, context, &out, &outSize, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            p += used;
            left -= used;
            if (outSize > 0)
                ++frames;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return frames;
}

// Read cursor over a string it does not own; the string must outlive the demuxing.
struct Memory {
    const std::string* data;
    std::size_t position = 0;
};

// Read callback for libavformat. With 100000 bytes and requests of 65536 it returns 65536, then
// 34464, then AVERROR_EOF; the end has to be that code, since 0 is not an end-of-file result for
// this callback.
int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    Memory* m = static_cast<Memory*>(opaque);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), m->data->size() - m->position);
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, m->data->data() + m->position, n);
    m->position += n;
    return static_cast<int>(n);
}

// Video packets of libavformat's transport-stream demuxer.
std::size_t demux(const std::string& data) {
    Memory memory{&data};
    const int size = 65536;
    // Comes from av_malloc because libavformat may free or replace the buffer during reading.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(size));
    AVIOContext* io = avio_alloc_context(buffer, size, 0, &memory, &readMemory, nullptr, nullptr);
    AVFormatContext* format = avformat_alloc_context();
    // Setting pb before opening makes this caller-owned I/O, which avformat_close_input leaves
    // alone; hence the separate release at the end.
    format->pb = io;
    std::size_t packets = 0;
    // Naming the format skips probing. On failure avformat_open_input frees the context itself, so
    // only the I/O parts remain to release and the result is 0 packets.
    if (avformat_open_input(&format, nullptr, av_find_input_format("mpegts"), nullptr) == 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            // The stream is looked up for each packet, as this demuxer can add streams while it
            // reads.
            if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                ++packets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
    // Freed through io->buffer, not the local pointer, which may be stale by now.
    // avio_context_free does not release the buffer, so this must come first.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return packets;
}

// Prints both sides' throughput in decimal megabytes and their frame counts, which let a reader
// see whether both found the same work. The ratio is our time over theirs: 0.5 s against 1.0 s
// prints 0.50, so below 1 means ours was faster.
void report(const char* name, std::size_t bytes, std::size_t ours, double ourTime, std::size_t theirs,
            double theirTime) {
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-34s ours %8.1f MB/s %9.0f frames/s (%zu)   reference %8.1f MB/s %9.0f frames/s (%zu)   ratio %.2f\n",
                name, mb / ourTime, ours / ourTime, ours, mb / theirTime, theirs / theirTime, theirs,
                ourTime / theirTime);
}

// Runs a command and shows its captured output only when the exit status is not 0.
bool make(const std::vector<std::string>& argv) {
    const OrlanTest::CommandResult made = OrlanTest::runCommand(argv);
    if (made.status == 0)
        return true;
    std::fprintf(stderr, "%s\n", made.output.c_str());
    return false;
}

} // namespace

// Encodes the test clips, then prints one row per comparison: cutting for each codec and chunk
// size, the cost of the gate, and the transport stream road. Encoding and file reading stay
// outside the timed lambdas.
int main() {
    // The repeated programme breaks continuity on purpose; the demuxer need not say so.
    av_log_set_level(AV_LOG_QUIET);
    OrlanTest::TempFolder folder("media-bench");
    // Ten seconds at 25 frames a second make 250 frames, the count to hold the printed ones
    // against.
    const std::vector<std::string> source = {
        "ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", "10"};
    // Takes the first list by value, so source stays unchanged for the next command.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string h264 = folder.path() + "/bench.264", hevc = folder.path() + "/bench.hevc",
                      ts = folder.path() + "/bench.ts";
    // The || chain stops at the first encode that fails, and the bench ends with status 1 before
    // measuring.
    if (!make(with(source, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "50", "-b:v", "8M", "-f",
                            "h264", h264})) ||
        !make(with(source, {"-c:v", "libx265", "-preset", "ultrafast", "-b:v", "8M", "-x265-params", "log-level=error",
                            "-f", "hevc", hevc})) ||
        !make(with(source, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "50", "-b:v", "8M", "-f",
                            "mpegts", ts})))
        return 1;
    const struct {
        const char* name;
        std::string file;
        AVCodecID id;
        bool h265;
    } streams[] = {{"H.264", h264, AV_CODEC_ID_H264, false}, {"H.265", hevc, AV_CODEC_ID_HEVC, true}};
    for (const auto& s : streams) {
        const std::string data = RtpTest::readFile(s.file);
        // At 8 Mbit/s a frame averages 40000 bytes: about 29 chunks of 1400, while one chunk of
        // 65536 can hold more than a whole frame.
        for (std::size_t chunk : {std::size_t(1400), std::size_t(65536)}) {
            // A new factory for each run keeps allocations() to that run, where it serves as our
            // frame count. Declared before the chain, it is destroyed after it.
            OrlanTest::RecordingFrameFactory factory;
            VideoSinkParams sink;
            sink.factory = &factory;
            DynamicStreamFilter chain;
            VideoBufferSendingFilter* sender;
            if (s.h265) {
                chain.pushFilter<H265Filter>();
                sender = chain.pushFilter<VideoBufferSendingFilter>();
            } else {
                // H264Filter is itself a VideoBufferSendingFilter, so one filter cuts and sends;
                // H.265 needs a separate sender behind its filter.
                sender = chain.pushFilter<H264Filter>();
            }
            sender->setSinkParams(sink);
            sender->codec(s.h265 ? "H265" : "H264");
            const double ours = seconds([&] { feed(chain, data, chunk); });
            std::size_t frames = 0;
            const double theirs = seconds([&] { frames = parse(s.id, data, chunk); });
            const std::string name = std::string(s.name) + " cutting, " + std::to_string(chunk) + "-byte chunks";
            report(name.c_str(), data.size(), factory.allocations(), ours, frames, theirs);
        }
    }
    // The H.264 road into a channel's sink, handler and processed flag, without and with the gate its Stop closes.
    {
        const std::string data = RtpTest::readFile(h264);
        // Each side's best of four runs, taken in turns, so neither has the warm caches to itself.
        double times[2] = {1e9, 1e9};
        std::size_t counts[2] = {0, 0};
        // Even rounds run without the gate and odd ones with it, four each; index 1 holds the
        // gated results.
        for (int round = 0; round < 8; ++round) {
            const int gated = round % 2;
            OrlanTest::RecordingFrameFactory factory;
            DriverTest::VideoFrameHandler handler;
            bool processed = false;
            VideoSinkParams sink;
            sink.factory = &factory;
            sink.handler = &handler;
            sink.frameProcessedFlag = &processed;
            if (gated)
                sink.gate = std::make_shared<SinkGate>();
            DynamicStreamFilter chain;
            VideoBufferSendingFilter* sender = chain.pushFilter<H264Filter>();
            sender->setSinkParams(sink);
            sender->codec("H264");
            times[gated] = std::min(times[gated], seconds([&] { feed(chain, data, 1400); }));
            counts[gated] = factory.allocations();
        }
        // The gated run fills the "ours" columns and the plain one the reference, so a ratio of
        // 1.02 means the gate costs 2 %.
        report("H.264 to a handler, gate / none", data.size(), counts[1], times[1], counts[0], times[0]);
    }
    // About 200 MB of transport stream: the same programme over and over.
    const std::string once = RtpTest::readFile(ts);
    std::string big;
    // Whole copies are appended, so the size may pass 200 MB by less than one copy.
    while (big.size() < 200u * 1000 * 1000)
        big += once;
    OrlanTest::RecordingFrameFactory factory;
    VideoSinkParams sink;
    sink.factory = &factory;
    SDP::MediaTrack track;
    track.media = "video";
    track.transport = "udp";
    DynamicStreamFilter chain;
    initializeVideoFilter(track, chain, sink, StatisticUpdate(), nullptr);
    // 1316 is seven 188-byte transport packets, so each full chunk is 65800 bytes, or 350 whole
    // packets.
    const double ours = seconds([&] { feed(chain, big, 1316 * 50); });
    std::size_t packets = 0;
    const double theirs = seconds([&] { packets = demux(big); });
    report("TS parser, framing and sender", big.size(), factory.allocations(), ours, packets, theirs);
    return 0;
}
