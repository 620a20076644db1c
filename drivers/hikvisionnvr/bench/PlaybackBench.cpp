// Recorded video through RecordingPlayback: a 60 s 1080p H.264 program stream at
// 25 fps from the SDK stand-in's playback, cut by the analyser stand-in and
// handed over one frame per 40 ms to a counting handler. Beside it, the
// reference: ffmpeg reading the same file at its rate (-re) as a child. Printed:
// the hand-over jitter against the 40 ms schedule, CPU per 1,000 frames, each
// side by its own frame count (ours includes the stand-ins' parsing), and the
// ratio. The CPU figures are the steady part: each side's full run less a 2 s
// run of its own, which holds its start-up (ffmpeg's probing) alone.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HikvisionNvrCopy.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/ModuleEntry.h"

namespace {

// The start-up runs: 2 s of the recording, 50 frames.
const int STARTUP_SECONDS = 2;
const std::size_t STARTUP_FRAMES = 50;

using Clock = std::chrono::steady_clock;

// The settings object handed to the module at init. It supplies nothing but the logger, and both
// contract queries answer null. The logger pointer is borrowed, so the logger in main is declared
// before the host and outlives it.
class Host : public QRN8::GDRV::IModuleSettings {
public:
    explicit Host(QRN8::ILogger* logger) : logger_(logger) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8::ILogger* GetLogger() override { return logger_; }

private:
    QRN8::ILogger* logger_;
};

// Counts the frames and keeps their arrival times.
class Counter : public DriverTest::PlaybackHandler {
public:
    // The arrival time is taken first, so neither releasing the buffer nor waiting for the lock,
    // which the polling loop in main also takes, shows up as jitter. The handler releases each
    // buffer itself.
    void MultimediaFrameReceived(QRN8::IContract*, const char*, QRN8::MFF::IMultimediaBuffer* buffer) override {
        const Clock::time_point now = Clock::now();
        buffer->Destroy();
        std::lock_guard<std::mutex> guard(lock);
        arrivals.push_back(now);
    }

    // Guards arrivals, which the frame callback appends to while main polls its size and finally
    // copies it.
    std::mutex lock;
    std::vector<Clock::time_point> arrivals;
};

// Nearest-rank percentile on a sorted copy, without interpolation. For 10 values, p = 0.50 gives
// index ceil(5) - 1 = 4, the fifth smallest, and p = 0.99 gives ceil(9.9) - 1 = 9, the largest. p
// has to be above 0. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(p * values.size())) - 1);
    return values[at];
}

} // namespace

int main() {
    OrlanTest::TempFolder folder("nvr-bench");
    const std::string file = folder.file("bench.mpg");
    // 60 s at 25 fps make the 1,500 frames the figures rest on. Without B-frames (-bf 0) the
    // stored order is also the display order, and -g 50 puts a key frame at least every 2 s.
    const auto made = OrlanTest::runCommand(
        {"ffmpeg", "-v", "error", "-nostdin", "-y",      "-f",        "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
         "-t",     "60", "-c:v",  "libx264",  "-preset", "ultrafast", "-bf",   "0",  "-g",
         "50",     "-f", "vob",   file});
    if (made.status != 0) {
        std::fprintf(stderr, "ffmpeg (package ffmpeg) failed: %s\n", made.output.c_str());
        return 1;
    }
    OrlanTest::installHikvisionNvr(folder);
    OrlanTest::NvrWorldFile world(folder, R"({"origin": "2024-05-01T10:59:59.500", "devices": [
      {"serial": "HK0001", "mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.11", "model": "DS-7604NI",
       "activated": true, "user": "admin", "password": "Secret123", "sdkPort": 8000,
       "channels": {"analog": 0, "ip": 4, "start": 33},
       "recordings": {"33": {"files": [{"begin": "2024-05-01T10:00:00", "end": "2024-05-01T12:00:00",
                                         "stream": ")" +
                                              file + R"("}]}}}]})");
    OrlanTest::RecordingLogger log(QRN8::LOG_LEVEL_ERROR);
    Host host(&log);
    if (!HikvisionNvr::ModuleRecord::instance().init(&host, folder.path().c_str())) {
        std::fprintf(stderr, "the module did not start\n");
        return 1;
    }
    DriverTest::DeviceHandler devices;
    auto* device = static_cast<HikvisionNvr::Device*>(
        HikvisionNvr::ModuleRecord::instance().module()->CreateDevice(&devices, "Hikvision", "DS-7604NI", "V4.30.000"));
    device->Connect("192.0.2.11:8000:admin:Secret123");
    // Connect reports through the handler, so the runs start only after its report, or after 10 s
    // at most.
    devices.waitFor("Connected", 1, std::chrono::seconds(10));

    struct Side {
        std::size_t frames = 0;
        double cpu = 0;
    };
    struct Run {
        Side ours, ffmpeg;
        std::vector<Clock::time_point> arrivals;
        bool ok = true;
    };
    const std::string ffmpegLog = folder.file("ffmpeg.log");
    // Ours until the frames stop (or the start-up run's frames), ffmpeg -re beside it, on the same file.
    const auto run = [&](bool full) {
        Run result;
        const std::string span = std::to_string(full ? 60 : STARTUP_SECONDS);
        // Removes the previous run's log, so the frame count parsed below cannot come from it.
        std::remove(ffmpegLog.c_str());
        // Stream copy into the null muxer: ffmpeg reads and demuxes the file but decodes nothing.
        // It is started before our playback, so both sides work under the same machine load.
        OrlanTest::PeerProcess reference(
            {"ffmpeg", "-nostdin", "-re", "-i", file, "-t", span, "-c", "copy", "-f", "null", "-"}, "ffmpeg",
            ffmpegLog);
        // The playback gets pointers to these three locals, so it must be torn down and destroyed
        // before this call returns.
        OrlanTest::RecordingFrameFactory factory;
        Counter counter;
        DriverTest::ActionHandler done;
        // RUSAGE_SELF covers all threads of this process but no child, so ffmpeg's CPU stays out
        // of our figure. Sampling before the playback is created counts its set-up in both runs,
        // and the subtraction below then removes it.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QRN8::GDRV::IRecordingPlayback* playback =
            device->CreateRecordingPlayback("channel0", &factory, nullptr, &counter);
        // In Unix milliseconds this is 2024-05-01 10:00:00 UTC, the same clock time as the begin
        // of the recording in the world file.
        playback->Seek(1714557600000ull, &done);
        playback->Play(1, &done);
        // Until the frames stop: the recording's 1,500 frames, the last held by the H.264 sender.
        std::size_t last = 0;
        Clock::time_point quietSince = Clock::now();
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(90);
        // Ends once the count has stood still for over 2 s after a first frame, or at the 90 s
        // limit. A full run needs about 62 s, so the limit matters only when frames stall or never
        // come. The start-up run polls every 5 ms instead of 200 to stop close to its 50 frames.
        while (Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(full ? 200 : 5));
            std::size_t now = 0;
            {
                std::lock_guard<std::mutex> guard(counter.lock);
                now = counter.arrivals.size();
            }
            if (!full && now >= STARTUP_FRAMES)
                break;
            if (now != last) {
                last = now;
                quietSince = Clock::now();
            } else if (now > 0 && Clock::now() - quietSince > std::chrono::seconds(2)) {
                break;
            }
        }
        // Sampled before the teardown, whose cost belongs to neither run's figure.
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        playback->Teardown();
        OrlanTest::waitUntil([&] { return counter.torndown.load(); }, std::chrono::seconds(10));
        playback->Destroy();
        // Blocks until ffmpeg has exited; its log and its CPU usage are read only after that.
        result.ok = reference.wait() == 0;
        {
            std::lock_guard<std::mutex> guard(counter.lock);
            result.arrivals = counter.arrivals;
        }
        // With no frame at all, the answers to Seek and Play and the logged errors are printed to
        // show why.
        if (result.arrivals.empty()) {
            for (const DriverTest::Report& answer : done.reports())
                std::fprintf(stderr, "answer %ld\n", answer.code);
            for (const std::string& text : log.texts())
                std::fprintf(stderr, "%s\n", text.c_str());
        }
        result.ours = {result.arrivals.size(), StreamBench::cpuSeconds(after) - StreamBench::cpuSeconds(before)};
        // ffmpeg's last progress line: "frame= 1500 ...".
        const std::string text = OrlanTest::readFile(ffmpegLog);
        // ffmpeg repeats its progress, so the last match holds the final total. Adding 6 skips
        // "frame=", and strtoull skips the blanks: "frame= 1500" gives 1500. No match counts as 0
        // frames.
        const std::size_t at = text.rfind("frame=");
        result.ffmpeg = {at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 6, nullptr, 10),
                         StreamBench::cpuSeconds(reference.usage())};
        return result;
    };
    const Run startup = run(false);
    const Run whole = run(true);
    // The device goes before the module that created it is shut down.
    device->Disconnect();
    device->Destroy();
    HikvisionNvr::ModuleRecord::instance().fini();
    // For ffmpeg, 1,500 frames less 50 leave 1,450. The frame counts are unsigned, so a full run
    // that is no longer than the start-up run gives 0 instead of wrapping around.
    const auto steady = [](const Side& full, const Side& first) {
        return Side{full.frames > first.frames ? full.frames - first.frames : 0, full.cpu - first.cpu};
    };
    const Side ours = steady(whole.ours, startup.ours), theirs = steady(whole.ffmpeg, startup.ffmpeg);

    std::vector<double> offsets;
    std::vector<double> steps;
    {
        const std::vector<Clock::time_point>& t = whole.arrivals;
        // Offsets are measured from the first arrival and add up drift, while steps compare
        // neighbours only. If frames came every 41 ms, frame 100 would be 100 ms off the schedule,
        // yet each step would deviate by 1 ms.
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double planned = 40.0 * static_cast<double>(i);
            offsets.push_back(std::fabs(std::chrono::duration<double, std::milli>(t[i] - t.front()).count() - planned));
            if (i > 0)
                steps.push_back(std::fabs(std::chrono::duration<double, std::milli>(t[i] - t[i - 1]).count() - 40.0));
        }
    }
    // 2.9 s of CPU over 1,450 frames give 2.0 s per 1,000. No frames give 0, which also makes the
    // ratio below 0 instead of dividing by it.
    const auto perThousand = [](const Side& side) {
        return side.frames ? side.cpu * 1000.0 / static_cast<double>(side.frames) : 0;
    };
    const double oursPerThousand = perThousand(ours), theirsPerThousand = perThousand(theirs);
    std::printf("frames handed over                   %10zu\n", offsets.size());
    std::printf("jitter vs 40 ms schedule, p50 (ms)   %10.3f\n", percentile(offsets, 0.50));
    std::printf("jitter vs 40 ms schedule, p99 (ms)   %10.3f\n", percentile(offsets, 0.99));
    std::printf("frame-to-frame deviation, p99 (ms)   %10.3f\n", percentile(steps, 0.99));
    std::printf("steady part (full run less a %d s run), frames: ours %zu, ffmpeg %zu\n", STARTUP_SECONDS, ours.frames,
                theirs.frames);
    std::printf("CPU per 1,000 frames, ours (s)       %10.4f\n", oursPerThousand);
    std::printf("CPU per 1,000 frames, ffmpeg -re (s) %10.4f\n", theirsPerThousand);
    std::printf("ratio                                %10.3f\n",
                theirsPerThousand > 0 ? oursPerThousand / theirsPerThousand : 0.0);
    // The exit code follows ffmpeg's exit status in both runs; the measured figures are only
    // printed.
    return whole.ok && startup.ok ? 0 : 1;
}
