// The back channel's pacing against a sender paced per packet: seconds of µ-law (60 by default, the first argument)
// pushed at once into the plug-in's back channel over UDP towards gst-rtsp-server's ONVIF server (the fake device's
// Media2 world in front), and beside it a child process that sends as many 172-byte RTP datagrams to a UDP port on
// lo, each at its own absolute 20 ms deadline (clock_nanosleep): the best pacing a sender of its own gets on this
// machine. (`ffmpeg -re` was the reference once; it reads and sends in bursts of several packets, so its spacing
// said nothing about pacing.) tshark on lo time-stamps both streams' 160-byte packets. Prints the mean and p99
// deviation from the 20 ms spacing, the last packet's drift from real time and the CPU each side used (getrusage).
// The goal is absolute, p99 deviation within 1 ms and drift under 20 ms; the paced sender shows what the machine
// allows beside it (a ratio against a sender that is itself within 0.1 ms read "missed" at 0.07 ms of our own).
//
// The host side is the driver-base test handlers over the plug-in loaded from the driver folder. Runs itself again
// inside a private network namespace (unshare --net) when started outside one.
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DriverInterfaces.h"
#include "MultimediaFrames.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "RtspPeers.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using StreamBench::fail;

// The plug-in's objects go back through Destroy.
struct Destroyer {
    template <class T> void operator()(T* object) const { object->Destroy(); }
};

using OrlanTest::readFile;

// The goal: each packet within 1 ms of its 20 ms slot (p99), and the stream's end within 20 ms of real time.
constexpr double kGoalP99Ms = 1.0;
constexpr double kGoalDriftMs = 20.0;

// The same host pieces as the audio road tests (drivers/onvif/tests/AudioRoadTests.cpp).
class AudioHost : public DriverTest::ContractOf<GDRV::IModuleSettings> {
public:
    ILogger* GetLogger() override { return &log; }
    OrlanTest::RecordingLogger log;
};

class PushedAudio : public MFF::IAudioBuffer {
public:
    explicit PushedAudio(std::string bytes) : bytes_(std::move(bytes)) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    std::uint64_t GetTimeStamp() override { return 0; }
    const char* GetName() override { return "G.711"; }
    MFF::BufferTypes GetBufferType() override { return MFF::BufferTypes(); }
    void Destroy() override { delete this; }
    unsigned char* GetData() override { return reinterpret_cast<unsigned char*>(&bytes_[0]); }
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes_.size()); }

private:
    std::string bytes_;
};

std::string world(const std::string& streamUri) {
    return R"({"services": ["device", "media2", "deviceio"], "streamUri": ")" + streamUri + R"(",
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "audioOutputs": ["ao0"], "audioOutputConfigurations": [{"token": "aoc0", "outputToken": "ao0"}],
        "audioDecoderConfigurations": [
            {"token": "adc-g711", "options": [{"encoding": "G711", "bitrates": [64], "sampleRates": [8]}]}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}]})";
}

std::size_t backChannelPackets(const GstServer& server) {
    std::istringstream printed(server.output());
    std::size_t count = 0;
    for (std::string line; std::getline(printed, line);)
        count += line.compare(0, 12, "backchannel ") == 0;
    return count;
}

// A UDP socket on lo that the reference's packets land on (they are counted from the capture, not here).
int udpSink(unsigned short& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        fail("no UDP socket on lo");
    port = ntohs(address.sin_port);
    return fd;
}

// A child that sends count 172-byte datagrams to the port on lo, one per 20 ms deadline from now. Only system calls
// after the fork: the parent has threads.
pid_t pacedSender(unsigned short port, std::size_t count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    char packet[172] = {char(0x80), 0};
    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child != 0)
        return child;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (std::size_t i = 0; i < count && fd >= 0; ++i) {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        packet[2] = char(i >> 8);
        packet[3] = char(i);
        if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != sizeof packet)
            _exit(1);
        next.tv_nsec += 20000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
    }
    _exit(fd >= 0 ? 0 : 1);
}

struct Stream {
    std::vector<double> times; // capture times, seconds
};

struct Figures {
    double meanDeviationMs = 0, p99DeviationMs = 0, driftMs = 0;
    std::size_t packets = 0;
};

Figures figuresOf(const Stream& s) {
    Figures f;
    f.packets = s.times.size();
    if (s.times.size() < 2)
        return f;
    std::vector<double> deviations;
    for (std::size_t i = 1; i < s.times.size(); ++i)
        deviations.push_back(std::fabs((s.times[i] - s.times[i - 1]) * 1000.0 - 20.0));
    double sum = 0;
    for (double d : deviations)
        sum += d;
    f.meanDeviationMs = sum / deviations.size();
    std::sort(deviations.begin(), deviations.end());
    f.p99DeviationMs = deviations[std::min(deviations.size() - 1, deviations.size() * 99 / 100)];
    // Where the last packet is against where real time puts it: the first packet plus 20 ms per packet.
    f.driftMs = ((s.times.back() - s.times.front()) - 0.02 * (s.times.size() - 1)) * 1000.0;
    return f;
}

int run(int seconds) {
    OrlanTest::TempFolder folder("onvif-backchannel-bench");
    const std::string input = folder.file("in.ul");
    OrlanTest::runProgram({"sox", "-n", "-r", "8000", "-c", "1", "-e", "mu-law", "-t", "raw", input, "synth",
                           std::to_string(seconds), "sine", "440"},
                          folder.file("sox.log"));
    const std::string sound = readFile(input);
    const std::size_t expected = sound.size() / 160;
    if (sound.size() != std::size_t(seconds) * 8000)
        fail("sox made no input");

    unsigned short sinkPort = 0;
    const int sink = udpSink(sinkPort);
    const std::string capture = folder.file("lo.pcap");
    OrlanTest::PeerProcess tshark({"tshark", "-i", "lo", "-f", "udp", "-w", capture, "-q"}, "tshark",
                                  folder.file("tshark.log"));
    if (!tshark.waitForOutput("Capturing on", std::chrono::seconds(20)))
        fail("tshark did not start: " + tshark.output());

    void* handle = dlopen(ONVIF_PLUGIN_FOLDER "/Orlan.OnvifWrapper.ipd", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail(dlerror());
    auto init = reinterpret_cast<GDRV::InitModuleFunction>(dlsym(handle, "initModule"));
    auto get = reinterpret_cast<GDRV::GetModuleFunction>(dlsym(handle, "getModule"));
    auto fini = reinterpret_cast<GDRV::FiniModuleFunction>(dlsym(handle, "finiModule"));
    AudioHost host;
    if (!init(&host, ONVIF_PLUGIN_FOLDER "/"))
        fail("initModule failed");

    double ourCpu = 0, referenceCpu = 0;
    {
        GstServer rtsp(std::string(), std::string(), false, nullptr, 0,
                       {"GST_RTSP_BACKCHANNEL=" + folder.file("received.ul")});
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world(rtsp.url())));
        DriverTest::DeviceHandler events;
        std::unique_ptr<GDRV::IDevice, Destroyer> device(get()->CreateDevice(&events, "ONVIF", "generic", nullptr));
        if (!device)
            fail("no device");
        device->Connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        if (!events.waitFor("Connected"))
            fail("the plug-in did not connect");
        DriverTest::AudioDestinationHandler calls;
        std::unique_ptr<GDRV::IAudioDestination, Destroyer> speaker(device->CreateAudioDestination(&calls, 0));
        if (!speaker)
            fail("no back channel");
        auto* adjuster = queryContract<IAsyncAdjuster>(speaker.get());
        if (!adjuster)
            fail("the back channel takes no settings");
        adjuster->SetValue("codec", "g711");
        adjuster->SetValue("transportProtocol", "udp");
        DriverTest::ActionHandler applied;
        adjuster->ApplySettings(&applied);
        if (!applied.waitFor("Finished"))
            fail("the back channel's settings were not applied");
        // As in the road tests: gst-rtsp-server 1.22 now and then drops a back channel at its start; such a call
        // is hung up and made again.
        bool heard = false;
        double cpuAtCall = 0;
        pid_t reference = -1;
        for (int attempt = 1; attempt <= 3 && !heard; ++attempt) {
            cpuAtCall = StreamBench::cpuSeconds(RUSAGE_SELF);
            speaker->Call();
            if (!calls.waitFor("CallStarted", attempt))
                fail("the call did not start: " + rtsp.output());
            for (std::size_t at = 0; at < sound.size(); at += 400)
                speaker->PushAudioFrame(new PushedAudio(sound.substr(at, 400)));
            heard = OrlanTest::waitUntil([&] { return backChannelPackets(rtsp) > 0; }, std::chrono::seconds(3));
            if (!heard) {
                speaker->HangUp();
                calls.waitFor("CallEnded", attempt);
            }
        }
        if (!heard)
            fail("the server heard nothing: " + rtsp.output());
        reference = pacedSender(sinkPort, expected);
        // Looked at once a second: reading the server's output is the bench's own CPU, counted with ours.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 20);
        while (backChannelPackets(rtsp) < expected && std::chrono::steady_clock::now() < until)
            StreamBench::waitFor(std::chrono::seconds(1));
        ourCpu = StreamBench::cpuSeconds(RUSAGE_SELF) - cpuAtCall;
        int status = 0;
        rusage usage{};
        if (wait4(reference, &status, 0, &usage) != reference || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the paced sender failed");
        referenceCpu = StreamBench::cpuSeconds(usage);
        if (backChannelPackets(rtsp) < expected)
            fail("the server heard " + std::to_string(backChannelPackets(rtsp)) + " of " + std::to_string(expected) +
                 " packets");
        speaker->HangUp();
        calls.waitFor("CallEnded", calls.count("CallStarted"));
        speaker.reset();
        device.reset();
    }
    fini();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tshark.stop();
    close(sink);

    // 160-byte RTP payloads: UDP length 180. The reference's go to the sink; ours are the other stream with most
    // packets.
    const std::string fields = folder.file("fields.txt");
    OrlanTest::runProgram({"bash", "-c",
                           "tshark -r '" + capture +
                               "' -Y 'udp.length == 180' -T fields -e frame.time_epoch -e udp.srcport -e "
                               "udp.dstport > '" +
                               fields + "'"},
                          folder.file("tshark-read.log"));
    std::map<std::pair<int, int>, Stream> streams;
    std::istringstream lines(readFile(fields));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        double time = 0;
        int from = 0, to = 0;
        if (words >> time >> from >> to)
            streams[{from, to}].times.push_back(time);
    }
    Stream referenceStream, ourStream;
    for (const auto& s : streams) {
        if (s.first.second == sinkPort)
            referenceStream = s.second;
        else if (s.second.times.size() > ourStream.times.size())
            ourStream = s.second;
    }
    const Figures ours = figuresOf(ourStream), theirs = figuresOf(referenceStream);
    std::printf("back channel, %d s of u-law, 20 ms packets of 160 bytes over UDP on lo (tshark times)\n", seconds);
    std::printf("%-28s %10s %10s\n", "", "ours", "paced ref");
    std::printf("%-28s %10zu %10zu\n", "packets", ours.packets, theirs.packets);
    std::printf("%-28s %10.3f %10.3f\n", "mean deviation, ms", ours.meanDeviationMs, theirs.meanDeviationMs);
    std::printf("%-28s %10.3f %10.3f\n", "p99 deviation, ms", ours.p99DeviationMs, theirs.p99DeviationMs);
    std::printf("%-28s %10.3f %10.3f\n", "last packet drift, ms", ours.driftMs, theirs.driftMs);
    std::printf("%-28s %10.3f %10.3f\n", "CPU, s", ourCpu, referenceCpu);
    std::printf("goal: p99 deviation <= %.1f ms (%s), |drift| < %.0f ms (%s)\n", kGoalP99Ms,
                ours.p99DeviationMs <= kGoalP99Ms ? "met" : "missed", kGoalDriftMs,
                std::fabs(ours.driftMs) < kGoalDriftMs ? "met" : "missed");
    std::printf("(our CPU is the whole bench process from the call on: plug-in, host handlers and fake device; the "
                "reference only sends, so the CPU has no ratio)\n");
    return ours.packets == expected && theirs.packets == expected ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds <= 0)
        fail("usage: onvif_backchannel_bench [seconds]");
    StreamBench::enterPrivateNetwork(argc, argv, "ORLAN_BENCH_NETNS");
    return run(seconds);
}
