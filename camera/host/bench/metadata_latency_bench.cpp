// Frame-to-metadata latency of LumoraHost with the tracker module over a clip of
// moving squares, paced at 25 frames a second by the fake camera: a detector
// whose model takes about 60 ms a frame alone, then beside a fast one, each run
// steady and then after the camera's pop is held for one second. Latency is the
// time from when the paced camera had a frame to when its metadata left, both
// on the steady clock. The reference is the slow model's own time a frame
// through OpenCV DNN directly, on one thread as the engine's workers run it,
// measured alone right before and right after each run: beside the host it took
// a core from the host's two workers and measured the load it added itself. A
// frame never reported counts as the worst latency (and is counted), not left
// out. A run meets the goal when its steady p99 is within a frame period plus
// the model's time and it is back to steady within a second of the stall; a
// detector that reports nothing is named and misses.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <json/json.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "ModelSeal.h"
#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace {

namespace fs = boost::filesystem;

constexpr int kFrames = 300;
// The clip runs on a second past the frames measured: the host ends at the clip's end, and what its engines still
// hold then is never reported, which says nothing about latency.
constexpr int kTailFrames = 25;
constexpr int kStallFrame = 150;
constexpr int kStallMs = 1000;
constexpr int kWarmFrames = 50; // model loading and the first requests
constexpr double kPeriodMs = 40;
constexpr double kTargetModelMs = 60;
constexpr double kRecoveryMs = 1000; // back to steady within this after the stall's end

using Clock = std::chrono::steady_clock;

Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The model's forward pass alone on a 64 x 64 input, median of that many passes, in ms.
double modelMs(const std::string& onnx, int runs) {
    cv::setNumThreads(0);
    const std::string bytes = OrlanTest::readFile(onnx);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    const int dims[] = {1, 3, 64, 64};
    cv::Mat blob(4, dims, CV_32F, cv::Scalar(0));
    std::vector<double> times;
    for (int i = 0; i < runs + 2; ++i) {
        const auto start = Clock::now();
        net.setInput(blob, "data");
        net.forward("detection_out");
        if (i >= 2)
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

constexpr double kNever = std::numeric_limits<double>::infinity(); // the latency of a frame never reported

struct Sample {
    int frame;
    double latencyMs;
    double sentMs; // after the first frame's due time
};

struct Run {
    std::string name;
    std::vector<std::string> detectors;                 // the ids configured
    double referenceBeforeMs = 0, referenceAfterMs = 0; // the slow model alone, before and after the host
    std::map<std::string, std::vector<Sample>> samples; // by detector id
    double stallStartMs = 0, stallEndMs = 0;            // after the first frame's due time
    std::vector<double> dueMs;                          // by frame, after the first frame's due time
};

class Bench {
public:
    Bench() {
        runTool({"/usr/bin/python3", TestPaths::makeModels(), models.path()});
        runTool({TestPaths::modelsealTool(), "keygen", models.file("model.key")});
    }

    // Sealed slow.ann of that many layers; its forward pass in ms.
    double makeSlow(int layers) {
        runTool({"/usr/bin/python3", TestPaths::slowModel(), TestPaths::makeModels(), models.path(),
                 std::to_string(layers)});
        return modelMs(models.file("slow.onnx"), 15);
    }

    void seal() {
        for (const char* name : {"squares", "slow"}) {
            runTool({TestPaths::modelsealTool(), "seal", models.file(std::string(name) + ".ann"),
                     models.file(std::string(name) + ".xml"), models.file(std::string(name) + ".onnx")});
            models.write(std::string(name) + ".txt", "1 1 red\n2 2 green\n");
        }
    }

    Run run(const std::string& name, const std::vector<std::pair<std::string, std::string>>& detectors) {
        OrlanTest::TempFolder root("latency-bench");
        const std::string plugin = root.path() + "/mnt/resource/plugin";
        fs::create_directories(plugin + "/lib/CortiqSDK");
        fs::copy_file(TestPaths::cortiqModule(), plugin + "/lib/CortiqTracker.so");
        for (const char* library : {TestPaths::trackerLibrary(), TestPaths::filterLibrary(), TestPaths::netModelInfo(),
                                    TestPaths::cvTools(), TestPaths::inferenceHub(), TestPaths::vinoAnalyzer()})
            fs::copy_file(library, plugin + "/lib/CortiqSDK/" + fs::path(library).filename().string());
        const std::string modelFolder = root.path() + "/mnt/resource/models";
        fs::create_directories(modelFolder);
        Json::Value configuration;
        configuration["version"] = 2;
        for (const auto& detector : detectors) {
            for (const std::string extension : {".ann", ".txt"})
                fs::copy_file(models.file(detector.second + extension),
                              modelFolder + "/" + detector.second + extension);
            Json::Value entry;
            entry["enabled"] = true;
            entry["driver"] = "CortiqTracker";
            entry["detector"] = "CortiqTracker";
            entry["params"] = parse(R"({"frameRate": 25, "threshold": 50.0, "numOfFramesToAppear": 3,
                "trackRetentionTime": 0.5, "mode": "CPU"})");
            entry["params"]["ANNModelFile"] = detector.second + ".ann";
            configuration[detector.first] = entry;
        }
        root.write("mnt/resource/plugin/VantaDetector.conf", compact(configuration));

        const std::string fifo = root.file("frames.fifo");
        if (mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make " + fifo);
        // Red swings across the upper half, green walks the lower one and comes back.
        const std::string graph = "color=c=black:s=1280x720:r=25,format=gbrp[bg];"
                                  "color=c=0xFF0000:s=120x120:r=25,format=gbrp[r];"
                                  "color=c=0x00FF00:s=120x120:r=25,format=gbrp[g];"
                                  "[bg][r]overlay=x='580+500*sin(n/25)':y='100+60*cos(n/15)':eval=frame:format=gbrp[a];"
                                  "[a][g]overlay=x='100+8*mod(n,130)':y=450:eval=frame:format=gbrp";
        OrlanTest::PeerProcess ffmpeg({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", graph, "-frames:v",
                                       std::to_string(kFrames + kTailFrames), "-pix_fmt", "gbrp", "-f", "rawvideo",
                                       "-y", fifo},
                                      "ffmpeg", root.file("ffmpeg.log"));
        Json::Value scenario;
        scenario["record"] = root.file("camera.jsonl");
        scenario["clock"] = true;
        scenario["frames"]["source"] = fifo;
        scenario["frames"]["planeOrder"] = "GBR";
        scenario["frames"]["firstTimeStamp"] = Json::UInt64(1000000);
        scenario["frames"]["step"] = Json::UInt64(kPeriodMs * 1000);
        scenario["frames"]["count"] = kFrames + kTailFrames;
        scenario["frames"]["paced"] = true;
        scenario["frames"]["ring"] = 4;
        scenario["stall"]["at"] = kStallFrame;
        scenario["stall"]["ms"] = kStallMs;
        scenario["afterLast"] = "sigterm";
        root.write("scenario.json", compact(scenario));

        OrlanTest::ScopedEnvironment cameraRoot("ORLAN_CAMERA_ROOT", root.path());
        OrlanTest::ScopedEnvironment camera("ORLAN_FAKE_CAMERA", root.file("scenario.json"));
        // The reference alone right before the host and right after it, so it neither loads the host nor is loaded
        // by it, yet sees the machine of the run.
        const double referenceBefore = modelMs(models.file("slow.onnx"), 15);
        OrlanTest::PeerProcess host({TestPaths::lumoraHost()}, "", root.file("host.log"));
        const int status = host.wait(std::chrono::seconds(120));
        const double referenceAfter = modelMs(models.file("slow.onnx"), 15);
        if (status != 0)
            throw std::runtime_error(name + ": LumoraHost ended with " + std::to_string(status) + "\n" +
                                     OrlanTest::readFile(plugin + "/plugin.log"));

        Run result;
        result.name = name;
        result.referenceBeforeMs = referenceBefore;
        result.referenceAfterMs = referenceAfter;
        for (const auto& detector : detectors)
            result.detectors.push_back(detector.first);
        std::map<std::uint64_t, int> frameOf;
        std::vector<double> due;
        std::vector<std::pair<std::uint64_t, Json::Value>> messages;
        std::istringstream lines(root.read("camera.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            const Json::Value record = parse(line);
            if (record.isMember("due")) {
                frameOf[record["timeStamp"].asUInt64()] = static_cast<int>(due.size());
                due.push_back(record["due"].asDouble() / 1000.0);
            } else if (record["code"] == "0x05020110") {
                messages.emplace_back(record["timeStamp"].asUInt64(), record);
            }
        }
        if (due.size() != static_cast<std::size_t>(kFrames + kTailFrames))
            throw std::runtime_error(name + ": the camera served " + std::to_string(due.size()) + " frames");
        const double origin = due.front();
        for (double at : due)
            result.dueMs.push_back(at - origin);
        result.stallStartMs = result.dueMs[kStallFrame];
        result.stallEndMs = result.stallStartMs + kStallMs;
        for (const auto& message : messages) {
            const auto found = frameOf.find(message.first);
            if (found == frameOf.end() || found->second >= kFrames)
                continue;
            const double sent = message.second["sent"].asDouble() / 1000.0;
            const Json::Value document = parse(message.second["text"].asString());
            for (const std::string& id : document.getMemberNames())
                result.samples[id].push_back({found->second, sent - due[found->second], sent - origin});
        }
        return result;
    }

private:
    void runTool(const std::vector<std::string>& argv) { OrlanTest::runProgram(argv, models.file("tools.log")); }

    OrlanTest::TempFolder models{"latency-bench-models"};
    OrlanTest::ScopedEnvironment key{QrnCv::MODELSEAL_KEY_VARIABLE, models.file("model.key")};
};

// A latency, or "never" for a frame never reported.
std::string ms(double value) {
    char text[16];
    if (value == kNever)
        std::snprintf(text, sizeof text, "%6s", "never");
    else
        std::snprintf(text, sizeof text, "%6.1f", value);
    return text;
}

// One line per configured detector; false when any misses the goal.
bool report(const Run& run) {
    const double referenceMs = (run.referenceBeforeMs + run.referenceAfterMs) / 2;
    const double goal = kPeriodMs + referenceMs;
    std::printf("%s: reference alone %.1f ms a frame before the host, %.1f after, goal p99 within %.1f ms\n",
                run.name.c_str(), run.referenceBeforeMs, run.referenceAfterMs, goal);
    bool met = true;
    for (const std::string& id : run.detectors) {
        const auto found = run.samples.find(id);
        if (found == run.samples.end() || found->second.empty()) {
            std::printf("%-16s %-4s   0/%d reported  silent: no report at all                goal missed\n",
                        run.name.c_str(), id.c_str(), kFrames);
            met = false;
            continue;
        }
        // Each frame's first report; a frame with none has the worst latency there is.
        std::vector<const Sample*> byFrame(kFrames, nullptr);
        for (const Sample& sample : found->second)
            if (!byFrame[sample.frame] || sample.sentMs < byFrame[sample.frame]->sentMs)
                byFrame[sample.frame] = &sample;
        std::vector<double> steady, afterStall, tail;
        int unreported = 0, steadyUnreported = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const Sample* sample = byFrame[frame];
            const double latency = sample ? sample->latencyMs : kNever;
            const double due = run.dueMs[frame];
            unreported += !sample;
            // Steady: the frames due before the stall; of those reported, what left before it began (the others
            // waited out the stall).
            if (frame >= kWarmFrames && due < run.stallStartMs && (!sample || sample->sentMs < run.stallStartMs)) {
                steady.push_back(latency);
                steadyUnreported += !sample;
            }
            if (due >= run.stallEndMs && due < run.stallEndMs + 1000)
                afterStall.push_back(latency);
            if (frame >= kFrames - 50)
                tail.push_back(latency);
        }
        const double steadyP99 = percentile(steady, 99);

        // Back to steady: from the first frame due after the stall from which on every frame is reported within
        // the steady p99 (plus a frame period of slack).
        double recovered = -1;
        for (int frame = kFrames - 1; frame >= 0 && run.dueMs[frame] >= run.stallEndMs; --frame) {
            const Sample* sample = byFrame[frame];
            if (!sample || sample->latencyMs > steadyP99 + kPeriodMs)
                break;
            recovered = std::max(0.0, run.dueMs[frame] - run.stallEndMs);
        }
        char recovery[32];
        if (recovered < 0)
            std::snprintf(recovery, sizeof recovery, "never");
        else
            std::snprintf(recovery, sizeof recovery, "%.0f ms", recovered);
        const bool steadyMet = !steady.empty() && steadyP99 <= goal;
        const bool recoveryMet = recovered >= 0 && recovered <= kRecoveryMs;
        met = met && steadyMet && recoveryMet;
        std::printf("%-16s %-4s %3d/%d reported (%d unreported while steady)  steady %s / %s  after stall %s / %s  "
                    "last 2 s %s / %s  back to steady %-8s goal %s%s%s\n",
                    run.name.c_str(), id.c_str(), kFrames - unreported, kFrames, steadyUnreported,
                    ms(percentile(steady, 50)).c_str(), ms(steadyP99).c_str(), ms(percentile(afterStall, 50)).c_str(),
                    ms(percentile(afterStall, 99)).c_str(), ms(percentile(tail, 50)).c_str(),
                    ms(percentile(tail, 99)).c_str(), recovery, steadyMet && recoveryMet ? "met" : "missed",
                    steadyMet ? "" : " (steady p99)", recoveryMet ? "" : " (recovery)");
    }
    return met;
}

} // namespace

int main() {
    try {
        Bench bench;
        // The chain's cost grows by the layer: two measurements set the count for about 60 ms.
        const double few = bench.makeSlow(4), more = bench.makeSlow(12);
        const double perLayer = std::max(0.1, (more - few) / 8);
        const int layers = std::max(1, static_cast<int>(4 + (kTargetModelMs - few) / perLayer + 0.5));
        const double modelTime = bench.makeSlow(layers);
        bench.seal();
        std::printf("slow model: %d layers, %.1f ms a frame through OpenCV DNN on one thread before the runs\n", layers,
                    modelTime);
        std::printf("goal: p99 within %.0f ms + the slow model's time alone; back to steady within %.0f ms of a %d ms "
                    "stall; every detector reports\n",
                    kPeriodMs, kRecoveryMs, kStallMs);
        std::printf(
            "latency ms, p50 / p99, a frame never reported the worst: steady (frames from %d on, due and "
            "sent before the stall at frame %d), frames due within 1 s after the stall, frames of the last 2 s\n",
            kWarmFrames, kStallFrame);
        bool met = report(bench.run("one detector", {{"slow", "slow"}}));
        met = report(bench.run("slow beside fast", {{"fast", "squares"}, {"slow", "slow"}})) && met;
        std::printf("verdict: %s\n", met ? "goal met" : "goal missed");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n(the models need python3-onnx and python3-numpy, the clip ffmpeg)\n", error.what());
        return 1;
    }
    return 0;
}
