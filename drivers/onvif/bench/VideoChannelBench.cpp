// The ONVIF video channel under load: the fake device hands out the URI of gst-rtsp-server, which serves a 1080p
// H.264 file at about 8 Mbit/s; 1, 4 and 16 channels of one device read it over UDP, then as many ffmpeg readers
// (-rtsp_transport udp -buffer_size 2 MiB -c copy -f null) read the same URI in the same run. Both sides ask for the
// same 2 MiB receive buffer; the sizes the kernel granted each side's sockets are read with ss during the run. Per
// side: datagrams received, datagrams the kernel dropped for a full receive buffer, CPU per 1,000 datagrams
// (getrusage of this process, /proc/PID/stat of the ffmpeg children) over the same steady window, memory per
// channel. The window opens a few seconds after the readers start, past ffmpeg's start-up and stream probing, and
// closes before any reader stops: datagrams and CPU are both counted inside it; dropped datagrams over the whole run.
// Usage: onvif_video_bench [--seconds N (60)]
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PeerProcess.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RtspPeers.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "onvif/ModuleSettings.h"
#include "onvif/VideoSourceBase.h"
#include "onvif/generic/Device.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

using namespace StreamBench;

namespace {

// What the channel asks for its UDP sockets.
const unsigned RECEIVE_BUFFER = 2u << 20;

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Every frame counted and given back at once.
class CountingHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IVideoSourceHandler> {
public:
    void MultimediaFrameReceived(QRN8::IContract*, QRN8::MFF::IMultimediaBuffer* buffer) override {
        ++frames;
        buffer->Destroy();
    }
    std::atomic<unsigned long> frames{0};
};

struct Figures {
    unsigned long long packets = 0, dropped = 0, frames = 0, missed = 0;
    double ms = 0;
    long memoryKiB = 0;  // per channel or per ffmpeg process
    std::string buffers; // the receive buffers granted, seen half-way
    double perThousand() const { return packets ? ms * 1000.0 / packets : 0; }
};

// The steady window opens this long after the readers start: ffmpeg has started and probed the stream by then.
const int WARM_UP_SECONDS = 4;

QRN8::GDRV::PropertyIntRange intRange(int min, int max, int value) {
    QRN8::GDRV::PropertyIntRange r;
    r.range.minimum = min;
    r.range.maximum = max;
    r.range.defaultValue = value;
    return r;
}

Figures ours(const std::string& uri, int channels, int seconds) {
    QRN8::GDRV::DriverInfo driver;
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"ONVIF", "generic", {"auto"}, false});
    QRN8::GDRV::VideoSourceRef source;
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    type.properties["generic"] = QRN8::GDRV::PropertyBool();
    driver.devices.push_back(type);
    QRN8::GDRV::VideoStreamingInfo& main = driver.videoStreamings["main"];
    main.properties["signalLostDetectTimeout"] = intRange(1, 65535, 10);
    main.properties["transportProtocol"] = QRN8::GDRV::PropertyStringAny();

    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(R"({"services": ["device", "media2", "deviceio"],
        "streamUri": ")" + uri + R"(", "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}]})"));
    DriverTest::DeviceHandler deviceHandler;
    OnvifUtil::Generic::Device device(&deviceHandler, &driver.devices[0], "generic", "auto", &driver,
                                      OnvifUtil::ModuleSettings::instance().logger());
    device.Connect(("127.0.0.1:" + std::to_string(fake.port()) + "::").c_str());
    if (!deviceHandler.waitFor("Connected"))
        fail("the device did not connect");

    OrlanTest::RecordingFrameFactory factory;
    std::vector<std::unique_ptr<CountingHandler>> handlers;
    std::vector<OnvifUtil::VideoSourceBase*> made;
    const long before = residentKiB();
    const unsigned long long dropped = udpCounter("RcvbufErrors");
    for (int i = 0; i < channels; ++i) {
        handlers.push_back(std::make_unique<CountingHandler>());
        auto* channel =
            dynamic_cast<OnvifUtil::VideoSourceBase*>(device.CreateVideoSource(handlers.back().get(), 0, 0, &factory));
        if (!channel)
            fail("no channel");
        channel->Start();
        made.push_back(channel);
    }
    waitFor(std::chrono::seconds(WARM_UP_SECONDS));
    rusage start{}, end{};
    ::getrusage(RUSAGE_SELF, &start);
    const unsigned long long datagrams = udpCounter("InDatagrams");
    waitFor(std::chrono::seconds(seconds / 2));
    const std::string buffers = describe(receiveBuffers("pid=" + std::to_string(::getpid()) + ","));
    waitFor(std::chrono::seconds(seconds - seconds / 2));
    ::getrusage(RUSAGE_SELF, &end);
    Figures result;
    result.packets = udpCounter("InDatagrams") - datagrams;
    const long during = residentKiB();
    for (auto* channel : made)
        channel->Stop();
    // The report comes on a service thread: a handler must outlive it.
    for (const auto& h : handlers)
        if (!h->waitFor("Stopped"))
            fail("a channel did not report Stopped");
    for (auto* channel : made)
        channel->Destroy();
    result.dropped = udpCounter("RcvbufErrors") - dropped;
    for (const auto& h : handlers)
        result.frames += h->frames;
    result.ms = cpuMs(end) - cpuMs(start);
    result.memoryKiB = (during - before) / channels;
    result.buffers = buffers;
    device.Disconnect();
    return result;
}

// As many ffmpeg readers at once; a hung one is ended well after its time.
Figures theirs(const std::string& uri, int readers, int seconds, const OrlanTest::TempFolder& folder) {
    const unsigned long long dropped = udpCounter("RcvbufErrors");
    // Past the window's end by a few seconds, so that none stops inside it.
    const std::vector<std::string> reader = ffmpegReader(uri, "udp", WARM_UP_SECONDS + seconds + 3, RECEIVE_BUFFER);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WARM_UP_SECONDS + seconds + 30);
    std::vector<std::unique_ptr<OrlanTest::PeerProcess>> children;
    for (int i = 0; i < readers; ++i) {
        // Each run counts its own readers' messages.
        const std::string log = folder.file("ffmpeg-" + std::to_string(i) + ".log");
        std::remove(log.c_str());
        children.push_back(std::make_unique<OrlanTest::PeerProcess>(reader, "ffmpeg", log));
    }
    const auto cpuOfReaders = [&] {
        double ms = 0;
        for (const auto& child : children)
            ms += processCpuMs(child->pid());
        return ms;
    };
    Figures result;
    waitFor(std::chrono::seconds(WARM_UP_SECONDS));
    const double cpuAtStart = cpuOfReaders();
    const unsigned long long datagrams = udpCounter("InDatagrams");
    waitFor(std::chrono::seconds(seconds / 2));
    result.buffers = describe(receiveBuffers("\"ffmpeg\""));
    waitFor(std::chrono::seconds(seconds - seconds / 2));
    result.ms = cpuOfReaders() - cpuAtStart;
    result.packets = udpCounter("InDatagrams") - datagrams;
    bool failed = false;
    for (const auto& child : children) {
        const auto left =
            std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
        failed = child->wait(std::chrono::duration_cast<std::chrono::milliseconds>(left)) != 0 || failed;
        result.memoryKiB = std::max<long>(result.memoryKiB, child->usage().ru_maxrss);
    }
    if (failed)
        fail("an ffmpeg reader failed; see " + folder.path());
    result.dropped = udpCounter("RcvbufErrors") - dropped;
    for (int i = 0; i < readers; ++i) {
        std::istringstream lines(OrlanTest::readFile(folder.file("ffmpeg-" + std::to_string(i) + ".log")));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("RTP: missed ");
            if (at != std::string::npos)
                result.missed += std::stoull(line.substr(at + 12));
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = secondsOption(argc, argv, 60);
    enterPrivateNetwork(argc, argv, "ONVIF_VIDEO_BENCH_INSIDE");
    // A host at WARNING, as a running host keeps it.
    OrlanTest::RecordingLogger host(QRN8::LOG_LEVEL_WARNING);
    OnvifUtil::ModuleSettings::instance().assign(nullptr, &host, nullptr);

    OrlanTest::TempFolder folder("onvif-video-bench");
    const std::string file = makeLoopedFile(folder, "stream.mp4", seconds + 20, "8M");
    std::ifstream sized(file, std::ios::binary | std::ios::ate);
    std::printf("1080p H.264, %.1f Mbit/s, %d s per run, UDP; SO_RCVBUF %u bytes asked by both sides, %d granted "
                "to a probe socket (the kernel caps a request at net.core.rmem_max, then doubles it)\n"
                "datagrams and CPU over the same steady window of each run: %d s, opening %d s after the readers "
                "start (past ffmpeg's start-up and probing); dropped over the whole run\n",
                static_cast<double>(sized.tellg()) * 8 / 1e6 / (seconds + 20), seconds, RECEIVE_BUFFER,
                grantedReceiveBuffer(RECEIVE_BUFFER), seconds, WARM_UP_SECONDS);
    std::fflush(stdout);
    GstServer server(std::string(), std::string(), false, nullptr, 0, {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none"});

    std::printf("%3s  %-7s %10s %8s %9s %11s %10s\n", "N", "reader", "datagrams", "dropped", "CPU ms", "ms/1000 dg",
                "KiB each");
    bool met = true;
    for (const int n : {1, 4, 16}) {
        const Figures mine = ours(server.url(), n, seconds);
        const Figures ffmpeg = theirs(server.url(), n, seconds, folder);
        std::printf("%3d  %-7s %10llu %8llu %9.0f %11.2f %10ld   frames %llu, SO_RCVBUF granted %s\n", n, "ours",
                    mine.packets, mine.dropped, mine.ms, mine.perThousand(), mine.memoryKiB, mine.frames,
                    mine.buffers.c_str());
        std::printf("%3d  %-7s %10llu %8llu %9.0f %11.2f %10ld   RTP missed %llu, SO_RCVBUF granted %s\n", n, "ffmpeg",
                    ffmpeg.packets, ffmpeg.dropped, ffmpeg.ms, ffmpeg.perThousand(), ffmpeg.memoryKiB, ffmpeg.missed,
                    ffmpeg.buffers.c_str());
        const double ratio = ffmpeg.perThousand() > 0 ? mine.perThousand() / ffmpeg.perThousand() : 0;
        const bool cpu = ratio <= 1.0, loss = mine.dropped <= ffmpeg.dropped;
        met = met && cpu && loss;
        std::printf("%3d  CPU ratio ours/ffmpeg %.3f (goal <= 1.0: %s), dropped %llu vs %llu (goal no more: %s)\n", n,
                    ratio, cpu ? "met" : "missed", mine.dropped, ffmpeg.dropped, loss ? "met" : "missed");
        std::fflush(stdout);
    }
    for (const std::string& line : host.texts())
        std::fprintf(stderr, "  log: %s\n", line.substr(0, 200).c_str());
    OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
    std::printf("goals %s\n", met ? "met" : "missed");
    return 0;
}
