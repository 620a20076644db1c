// A 1080p H.264 stream at about 20 Mbit/s over UDP from gst-rtsp-server, read
// first by RTSPStream (H.264 chain, counting factory), then by ffmpeg; packets
// received and lost by each and the CPU time per 1,000 packets. Both read with
// the same socket receive buffer, ffmpeg's default for RTP over UDP, set on our
// client the way a driver's receiver sets it.
// Usage: rtsp_stream_bench [seconds (60)]
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "PeerProcess.h"
#include "RTSPStream.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "RtpReceptionStats.h"
#include "RtspPeers.h"
#include "StreamBenchSupport.h"
#include "StreamParsersDynamic.h"
#include "TempFolder.h"
#include "Url.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace StreamBench;

namespace {

// The receive buffer both readers ask for: a key frame of this stream arrives
// as a burst of several hundred datagrams faster than a reader drains them, and
// ffmpeg's own default (libavformat's UDP_RX_BUF_SIZE, 384 KiB) overflows there.
// Drivers ask for it with setUDPReceiveBufferSize; ffmpeg with -buffer_size.
const unsigned RECEIVE_BUFFER = 4u << 20;

// Every frame counted and given back at once.
struct CountingHandler : GDRV::IVideoSourceHandler {
    std::atomic<unsigned long> frames{0};
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Failed(IContract*, long) override {}
    void Started(IContract*) override {}
    void Stopped(IContract*) override {}
    void SignalLost(IContract*, long) override {}
    void MultimediaFrameReceived(IContract*, MFF::IMultimediaBuffer* buffer) override {
        ++frames;
        buffer->Destroy();
    }
};

struct VideoReceiver : RTSPReceiver {
    asio::ConnectionInfoPtr connection;
    OrlanTest::RecordingFrameFactory factory;
    CountingHandler handler;
    // Set on the stream's I/O thread, read there.
    RTPFilter* rtp = nullptr;
    std::atomic<int> lost{0};

    boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override { return connection; }
    std::string getStreamPath(unsigned, unsigned) override { return "/test"; }
    void initializeClient(RTSPClient& client) override {
        client.setPreferredTransportProtocol(RTSPClient::UDP);
        client.setUDPReceiveBufferSize(RECEIVE_BUFFER);
    }
    bool initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& chain) override {
        if (track.media != SDP::VIDEO_MEDIA_DESCRIPTION)
            return false;
        VideoSinkParams sink;
        sink.handler = &handler;
        sink.factory = &factory;
        if (!initializeVideoFilter(track, chain, sink, StatisticUpdate(), nullptr))
            return false;
        rtp = chain.findFilter<RTPFilter>();
        return true;
    }
    bool onSignalLost(long) override {
        ++lost;
        return false;
    }
};

struct Figures {
    unsigned long long packets = 0, lost = 0;
    // Datagrams the kernel dropped for a full socket receive buffer.
    unsigned long long overflowed = 0;
    double ms = 0;
    double perThousand() const { return packets ? ms * 1000.0 / packets : 0; }
};

// The steady part's packets and CPU: the full run's less the start-up run's; the losses from the full run.
Figures steady(Figures full, const Figures& startup) {
    full.packets = full.packets > startup.packets ? full.packets - startup.packets : 0;
    full.ms -= startup.ms;
    return full;
}

Figures ours(const std::string& address, int seconds) {
    UrlInfo url;
    if (!parseUrl(address, url))
        fail("bad URL " + address);
    VideoReceiver receiver;
    receiver.connection = genConnectionInfo(url);
    OrlanTest::RecordingLogger logger(LOG_LEVEL_WARNING);
    rusage before{}, after{};
    Figures result;
    {
        RTSPSource source(0, &logger);
        RTSPStream& stream = source.getStream(0);
        stream.setReconnectTimeout(boost::posix_time::seconds(5));
        ::getrusage(RUSAGE_SELF, &before);
        const unsigned long long overflowed = udpCounter("RcvbufErrors");
        stream.regReceiver(&receiver);
        waitFor(std::chrono::seconds(seconds));

        std::mutex lock;
        std::condition_variable changed;
        bool read = false, stopped = false;
        boost::asio::post(stream.service(), [&] {
            std::lock_guard<std::mutex> guard(lock);
            if (RTPReceptionStats* stats = receiver.rtp ? receiver.rtp->getReceptionStats() : nullptr) {
                result.packets = stats->totalPacketsReceived();
                result.lost = stats->totalPacketsLost();
            }
            read = true;
            changed.notify_all();
        });
        stream.unregReceiver(&receiver, [&] {
            std::lock_guard<std::mutex> guard(lock);
            stopped = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return read && stopped; }))
            fail("our stream did not stop");
        ::getrusage(RUSAGE_SELF, &after);
        result.overflowed = udpCounter("RcvbufErrors") - overflowed;
    }
    if (receiver.lost != 0)
        std::cerr << "our session was lost " << receiver.lost << " time(s); " << receiver.handler.frames << " frames"
                  << std::endl;
    for (const std::string& line : logger.texts())
        std::cerr << "  log: " << line.substr(0, 200) << "\n";
    result.ms = cpuMs(after) - cpuMs(before);
    return result;
}

Figures theirs(const std::string& url, int seconds, const OrlanTest::TempFolder& folder) {
    const std::string log = folder.file("ffmpeg-read.log");
    const unsigned long long datagrams = udpCounter("InDatagrams"), overflowed = udpCounter("RcvbufErrors");
    const rusage usage = readWithFfmpeg(url, "udp", seconds, log, RECEIVE_BUFFER);
    Figures result;
    result.packets = udpCounter("InDatagrams") - datagrams;
    result.overflowed = udpCounter("RcvbufErrors") - overflowed;
    std::istringstream lines(OrlanTest::readFile(log));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("RTP: missed ");
        if (at != std::string::npos)
            result.lost += std::stoull(line.substr(at + 12));
    }
    result.ms = cpuMs(usage);
    return result;
}

void print(const char* who, const Figures& f) {
    std::printf("%-28s packets %9llu  lost %7llu (buffer full %6llu)  CPU %9.1f ms  %7.2f ms/1000 packets\n", who,
                f.packets, f.lost, f.overflowed, f.ms, f.perThousand());
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    enterPrivateNetwork(argc, argv, "RTSP_BENCH_INSIDE");

    OrlanTest::TempFolder folder("rtsp-bench");
    // The file outlasts each reader: every session plays it from its start.
    const std::string file = makeLoopedFile(folder, "stream.mp4", seconds + 10);
    std::ifstream sized(file, std::ios::binary | std::ios::ate);
    std::printf("1080p H.264, %.1f Mbit/s, %d s per reader, UDP, receive buffer %u bytes asked each, %d granted\n",
                static_cast<double>(sized.tellg()) * 8 / 1e6 / (seconds + 10), seconds, RECEIVE_BUFFER,
                grantedReceiveBuffer(RECEIVE_BUFFER));
    // Before any fork: a child would print the buffered line again.
    std::fflush(stdout);
    const std::vector<std::string> environment = {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none"};
    GstServer server(std::string(), std::string(), false, nullptr, 0, environment);

    const Figures mine = steady(ours(server.url(), seconds), ours(server.url(), STARTUP_RUN_SECONDS));
    const Figures ffmpeg =
        steady(theirs(server.url(), seconds, folder), theirs(server.url(), STARTUP_RUN_SECONDS, folder));
    std::printf("packets and CPU over the steady part: each side's %d s run less its own %d s run (start-up, "
                "ffmpeg's probing and teardown measured alone); losses from the full run\n",
                seconds, STARTUP_RUN_SECONDS);
    print("RTSPStream (H.264 chain)", mine);
    print("ffmpeg -c copy (datagrams)", ffmpeg);
    const double ratio = ffmpeg.perThousand() > 0 ? mine.perThousand() / ffmpeg.perThousand() : 0;
    std::printf("ratio ours/ffmpeg %.3f  (goal <= 1.0: %s; lost %llu vs %llu, goal none lost: %s)\n", ratio,
                ratio <= 1.0 ? "met" : "missed", mine.lost, ffmpeg.lost, mine.lost == 0 ? "met" : "missed");
    return 0;
}
