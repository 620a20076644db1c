// A 1080p H.264 recording at about 20 Mbit/s over RTSP/TCP from gst-rtsp-server
// in archive mode, read first by RecordingPlaybackRTSP (precise time stamps, a
// counting host handler), then by ffmpeg (-c copy to null); frames received and
// the CPU time per 1,000 RTP packets of each.
// Usage: recording_playback_bench [seconds (60)]
#include <sys/resource.h>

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
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "EventlessHandler.h"
#include "PeerProcess.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RecordingPlaybackRTSP.h"
#include "RtpFilter.h"
#include "RtpReceptionStats.h"
#include "RtspPeers.h"
#include "SearchResults.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TimeStamp.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace StreamBench;

namespace {

const std::uint64_t ORIGIN = timeStamp(1633441501, 0);

// Every frame counted and given back at once; Torndown awaited.
struct CountingHost : Utility::EventlessHandler<GDRV::IRecordingPlaybackHandler> {
    std::atomic<unsigned long> frames{0};
    std::mutex lock;
    std::condition_variable changed;
    bool torndown = false;
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void MultimediaFrameReceived(IContract*, const char*, MFF::IMultimediaBuffer* buffer) override {
        ++frames;
        buffer->Destroy();
    }
    void EndOfStream(long) override {}
    void Torndown() override {
        std::lock_guard<std::mutex> guard(lock);
        torndown = true;
        changed.notify_all();
    }
};

// Plays the server's URL over TCP and keeps the video track's RTP filter for its counts.
class BenchPlayback : public RecordingPlaybackRTSP {
public:
    BenchPlayback(LoggerOwner* parent, boost::asio::io_context& io, GDRV::Storage::ITrackIdEnumerator& tracks,
                  MFF::IMultimediaFrameFactory* factory, GDRV::IRecordingPlaybackHandler* host, std::string url)
        : RecordingPlaybackRTSP("bench", parent, io, factory, tracks, host), url_(std::move(url)) {}
    // Read on the playback's context.
    RTPFilter* rtp = nullptr;

protected:
    void requestRTSPParams(const ParamsAnswer& answer) override {
        RTSPParams params;
        params.url = url_;
        params.transport = RTSPClient::TCP;
        params.timeToPlay = seekTime() != 0 ? seekTime() : ORIGIN;
        answer(0, params);
    }
    void rtspClientAddTrack(const SDP::MediaTrack& track, RTSPClient::TrackInitializer&& initializer) override {
        rtp = initializer.filter().findFilter<RTPFilter>();
        RecordingPlaybackRTSP::rtspClientAddTrack(track, std::move(initializer));
    }

private:
    std::string url_;
};

ReaderFigures ours(const std::string& url, int seconds) {
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    std::thread worker([&] { io.run(); });
    OrlanTest::RecordingLogger log(LOG_LEVEL_WARNING);
    LoggerOwner owner(&log, "bench");
    std::vector<std::string> ids = {"video"};
    BasicEnumeratorImpl<GDRV::Storage::ITrackIdEnumerator, std::vector<std::string>> tracks(&ids);
    OrlanTest::RecordingFrameFactory factory;
    CountingHost host;
    ReaderFigures result;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    auto* playback = new BenchPlayback(&owner, io, tracks, &factory, &host, url);
    playback->Play(1.0, nullptr);
    waitFor(std::chrono::seconds(seconds));
    std::mutex lock;
    std::condition_variable changed;
    bool read = false;
    boost::asio::post(io, [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (RTPReceptionStats* stats = playback->rtp ? playback->rtp->getReceptionStats() : nullptr)
            result.packets = stats->totalPacketsReceived();
        read = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return read; }))
            fail("our playback did not answer");
    }
    result.frames = host.frames;
    playback->Teardown();
    {
        std::unique_lock<std::mutex> guard(host.lock);
        if (!host.changed.wait_for(guard, std::chrono::seconds(30), [&] { return host.torndown; }))
            fail("our playback did not tear down");
    }
    playback->Destroy();
    ::getrusage(RUSAGE_SELF, &after);
    work.reset();
    worker.join();
    for (const std::string& line : log.texts())
        std::cerr << "  log: " << line.substr(0, 200) << "\n";
    result.ms = cpuMs(after) - cpuMs(before);
    return result;
}

ReaderFigures theirs(const std::string& url, int seconds, const OrlanTest::TempFolder& folder) {
    const std::string log = folder.file("ffmpeg-read.log");
    const rusage usage = readWithFfmpeg(url, "tcp", seconds, log);
    ReaderFigures result;
    // The last progress line: "frame= 1500 ...".
    const std::string text = OrlanTest::readFile(log);
    const std::size_t at = text.rfind("frame=");
    if (at != std::string::npos)
        result.frames = std::stoull(text.substr(at + 6));
    result.ms = cpuMs(usage);
    return result;
}

void print(const char* who, const ReaderFigures& f) {
    std::printf("%-34s frames %7llu  packets %9llu  CPU %9.1f ms  %7.2f ms/1000 packets\n", who, f.frames, f.packets,
                f.ms, f.perThousand());
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    enterPrivateNetwork(argc, argv, "RECORDING_BENCH_INSIDE");

    OrlanTest::TempFolder folder("recording-bench");
    const std::string file = makeLoopedFile(folder, "recording.mp4", seconds + 10);
    std::ifstream sized(file, std::ios::binary | std::ios::ate);
    std::printf("1080p H.264 recording, %.1f Mbit/s, %d s per reader, RTSP over TCP\n",
                static_cast<double>(sized.tellg()) * 8 / 1e6 / (seconds + 10), seconds);
    const std::vector<std::string> environment = {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none",
                                                  "GST_RTSP_CLOCK_ORIGIN=20211005T134501Z"};
    GstServer server(std::string(), std::string(), false, nullptr, 0, environment);

    const ReaderFigures mine = steady(ours(server.url(), seconds), ours(server.url(), STARTUP_RUN_SECONDS));
    ReaderFigures ffmpeg =
        steady(theirs(server.url(), seconds, folder), theirs(server.url(), STARTUP_RUN_SECONDS, folder));
    std::printf("figures over the steady part: each side's %d s run less its own %d s run (start-up, ffmpeg's "
                "probing and teardown measured alone)\n",
                seconds, STARTUP_RUN_SECONDS);
    // ffmpeg reports frames, not packets: the same stream gives the same packets per frame.
    ffmpeg.packets = mine.frames ? mine.packets * ffmpeg.frames / mine.frames : 0;
    print("RecordingPlaybackRTSP (precise ts)", mine);
    print("ffmpeg -c copy (packets by frames)", ffmpeg);
    const double ratio = ffmpeg.perThousand() > 0 ? mine.perThousand() / ffmpeg.perThousand() : 0;
    std::printf("ratio ours/ffmpeg %.3f  (goal <= 1.0: %s)\n", ratio, ratio <= 1.0 ? "met" : "missed");
    return 0;
}
