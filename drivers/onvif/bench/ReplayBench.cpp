// The recording playback under load: the fake device hands out the replay URI of gst-rtsp-server's ONVIF replay
// peer, which serves a 1080p H.264 recording at about 20 Mbit/s; OnvifUtil::RecordingPlayback (a counting handler)
// plays it over RTSP/TCP for the run's seconds, then `ffmpeg -rtsp_transport tcp -i ... -c copy -f null -` reads
// the same URI as long, in the same run. Per side: frames, the RTP packets the peer sent that session, CPU
// (getrusage of this process, of the child for ffmpeg) per 1,000 RTP packets, and the ratio ours / ffmpeg's, all
// over the steady part: each side's run less a short run of its own (its start-up, ffmpeg's probing, teardown).
// Usage: replay_bench [--seconds N (60)]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RecordingRecords.h"
#include "RtspPeers.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "onvif/ModuleSettings.h"
#include "onvif/generic/Device.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

using namespace StreamBench;

namespace {

// Every frame counted and given back at once.
class CountingPlayback : public DriverTest::PlaybackHandler {
public:
    void MultimediaFrameReceived(QRN8::IContract*, const char*, QRN8::MFF::IMultimediaBuffer* buffer) override {
        ++frames;
        buffer->Destroy();
    }
    std::atomic<unsigned long> frames{0};
};

// The n-th "packets" line the peer printed (one per ended media), waiting for it a while.
unsigned long long sentPackets(const GstServer& server, std::size_t index) {
    unsigned long long packets = 0;
    const bool found = OrlanTest::waitUntil(
        [&] {
            std::istringstream lines(server.output());
            std::size_t seen = 0;
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("packets ", 0) == 0 && seen++ == index) {
                    packets = std::stoull(line.substr(8));
                    return true;
                }
            return false;
        },
        std::chrono::seconds(20));
    if (!found)
        fail("the peer printed no packet count: " + server.output());
    return packets;
}

QRN8::GDRV::DeviceInfo deviceType() {
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"Orlan", "FC-G", {"1.0"}, false});
    QRN8::GDRV::VideoSourceRef source;
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    type.properties["generic"] = QRN8::GDRV::PropertyBool();
    return type;
}

ReaderFigures ours(unsigned short fakePort, int seconds) {
    QRN8::GDRV::DriverInfo driver;
    driver.devices.push_back(deviceType());
    DriverTest::DeviceHandler deviceHandler;
    OnvifUtil::Generic::Device device(&deviceHandler, &driver.devices[0], "FC-G", "1.0", &driver,
                                      OnvifUtil::ModuleSettings::instance().logger());
    device.Connect(("127.0.0.1:" + std::to_string(fakePort) + ":admin:secret").c_str());
    if (!deviceHandler.waitFor("Connected"))
        fail("the device did not connect to the fake device");
    std::vector<std::string> ids{"VIDEO001"};
    QRN8::Utility::BasicEnumeratorImpl<QRN8::GDRV::Storage::ITrackIdEnumerator, std::vector<std::string>> tracks(&ids);
    OrlanTest::RecordingFrameFactory factory;
    CountingPlayback handler;
    rusage start{}, end{};
    ::getrusage(RUSAGE_SELF, &start);
    QRN8::GDRV::IRecordingPlayback* playback = device.CreateRecordingPlayback("R1", &factory, &tracks, &handler);
    playback->Play(1.0, nullptr);
    waitFor(std::chrono::seconds(seconds));
    playback->Teardown();
    if (!OrlanTest::waitUntil([&] { return handler.torndown.load(); }, std::chrono::seconds(20)))
        fail("the playback did not report Torndown");
    playback->Destroy();
    ::getrusage(RUSAGE_SELF, &end);
    device.Disconnect();
    ReaderFigures result;
    result.frames = handler.frames;
    result.ms = cpuMs(end) - cpuMs(start);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = secondsOption(argc, argv, 60);
    enterPrivateNetwork(argc, argv, "ONVIF_REPLAY_BENCH_INSIDE");
    // A host at WARNING, as a running host keeps it.
    OrlanTest::RecordingLogger host(QRN8::LOG_LEVEL_WARNING);
    OnvifUtil::ModuleSettings::instance().assign(nullptr, &host, nullptr);

    OrlanTest::TempFolder folder("onvif-replay-bench");
    const std::string file = makeLoopedFile(folder, "recording.mp4", seconds + 10, "20M");
    std::ifstream sized(file, std::ios::binary | std::ios::ate);
    std::printf("1080p H.264 recording, %.1f Mbit/s, %d s per reader, RTSP over TCP, ONVIF replay\n",
                static_cast<double>(sized.tellg()) * 8 / 1e6 / (seconds + 10), seconds);
    std::fflush(stdout);
    GstServer server(
        std::string(), std::string(), false, nullptr, 0,
        {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none", "GST_RTSP_CLOCK_ORIGIN=20211005T134501Z", "GST_RTSP_ONVIF=1"});
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
        R"({"users": [{"name": "admin", "password": "secret"}],
            "services": ["device", "media2", "deviceio", "search", "replay"],
            "videoSources": [{"token": "vs0"}],
            "videoSourceConfigurations": [{"token": "vsc0", "name": "VSC0", "sourceToken": "vs0"}],
            "videoEncoderConfigurations": [{"token": "vec0", "name": "E0"}],
            "profiles": [{"token": "A", "name": "A", "videoSourceConfiguration": "vsc0",
                          "videoEncoderConfiguration": "vec0", "streamUri": "rtsp://127.0.0.1:1/a"}],
            "recordings": [{"token": "R1", "tracks": [{"token": "VIDEO001", "type": "Video"}]}],
            "replayUri": ")" +
        server.url() + R"("})"));

    // The peer's sessions end in this order: ours, ours' start-up run, ffmpeg's, ffmpeg's start-up run.
    ReaderFigures full = ours(fake.port(), seconds);
    full.packets = sentPackets(server, 0);
    ReaderFigures startup = ours(fake.port(), STARTUP_RUN_SECONDS);
    startup.packets = sentPackets(server, 1);
    const ReaderFigures mine = steady(full, startup);
    const auto ffmpegRun = [&](int span, std::size_t session) {
        ReaderFigures result;
        result.ms = cpuMs(readWithFfmpeg(server.url(), "tcp", span, folder.file("ffmpeg.log")));
        result.packets = sentPackets(server, session);
        std::istringstream log(OrlanTest::readFile(folder.file("ffmpeg.log")));
        for (std::string line; std::getline(log, line);) {
            const std::size_t at = line.rfind("frame=");
            if (at != std::string::npos)
                result.frames = std::strtoull(line.c_str() + at + 6, nullptr, 10);
        }
        return result;
    };
    full = ffmpegRun(seconds, 2);
    const ReaderFigures ffmpeg = steady(full, ffmpegRun(STARTUP_RUN_SECONDS, 3));
    std::printf("figures over the steady part: each side's %d s run less its own %d s run (start-up, ffmpeg's "
                "probing and teardown measured alone)\n",
                seconds, STARTUP_RUN_SECONDS);

    std::printf("%-7s %8s %12s %9s %14s\n", "reader", "frames", "RTP packets", "CPU ms", "ms/1000 RTP");
    for (const auto& row : {std::make_pair("ours", mine), std::make_pair("ffmpeg", ffmpeg)})
        std::printf("%-7s %8llu %12llu %9.0f %14.2f\n", row.first, row.second.frames, row.second.packets, row.second.ms,
                    row.second.perThousand());
    const double ratio = ffmpeg.perThousand() > 0 ? mine.perThousand() / ffmpeg.perThousand() : 0;
    std::printf("CPU ratio ours/ffmpeg %.3f (goal <= 1.0: %s)\n", ratio, ratio <= 1.0 ? "met" : "missed");
    OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
    return 0;
}
