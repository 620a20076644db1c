// The camera application as a user meets it: ffmpeg's moving squares through
// the fake camera, LumoraHost, CortiqTracker.so, the tracker and its back end,
// and the metadata the camera is sent.
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <set>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "host/tests/HostTestSupport.h"
#include "tests/TrackerModels.h"

namespace {

constexpr int frameCount = 100;
constexpr std::uint64_t firstStamp = 1000000; // µs
constexpr std::uint64_t step = 40000;
constexpr double width = 1280, height = 720;
constexpr int side = 120;

// The squares' paths, as the drawbox expressions below draw them: red runs right
// and leaves the frame, green walks right across the middle.
int redX(int n) {
    return 100 + 20 * n;
}
// The first frame where red is partly outside.
constexpr int redLeaves = 55;
constexpr int redY = 100;
int greenX(int n) {
    return 200 + 8 * n;
}
constexpr int greenY = 450;

struct Box {
    bool present;
    double x, y, w, h;
};

Box square(int x, int y) {
    if (x >= width)
        return {false, 0, 0, 0, 0};
    const double right = std::min<double>(x + side, width);
    return {true, x / width, y / height, (right - x) / width, side / height};
}

struct CameraRun {
    OrlanTest::TempFolder root{"cortiq-e2e"};
    std::string plugin = root.path() + "/mnt/resource/plugin";
    OrlanTest::ScopedEnvironment cameraRoot{"ORLAN_CAMERA_ROOT", root.path()};
    OrlanTest::ScopedEnvironment fakeCamera{"ORLAN_FAKE_CAMERA", root.file("scenario.json")};

    explicit CameraRun(const Json::Value& params, const std::string& visualElements = "") {
        namespace fs = boost::filesystem;
        fs::create_directories(plugin + "/lib/CortiqSDK");
        fs::copy_file(TestPaths::cortiqModule(), plugin + "/lib/CortiqTracker.so");
        for (const char* library : {TestPaths::trackerLibrary(), TestPaths::filterLibrary(), TestPaths::netModelInfo(),
                                    TestPaths::cvTools(), TestPaths::inferenceHub(), TestPaths::vinoAnalyzer()})
            fs::copy_file(library, plugin + "/lib/CortiqSDK/" + fs::path(library).filename().string());
        const std::string models = root.path() + "/mnt/resource/models";
        fs::create_directories(models);
        for (const char* name : {"squares.ann", "squares.txt", "colours.ann", "colours.lbl"})
            fs::copy_file(TrackerTest::models().file(name), models + "/" + name);
        Json::Value entry;
        entry["enabled"] = true;
        entry["driver"] = "CortiqTracker";
        entry["detector"] = "CortiqTracker";
        entry["params"] = params;
        if (!visualElements.empty())
            entry["visualElements"] = HostTest::parseJson(visualElements);
        Json::Value configuration;
        configuration["version"] = 2;
        configuration["CortiqTracker"] = entry;
        root.write("mnt/resource/plugin/VantaDetector.conf", HostTest::jsonText(configuration));
    }

    // Plays the clip paced at 40 ms from a FIFO ffmpeg fills meanwhile.
    OrlanTest::CommandResult play() {
        const std::string fifo = root.file("frames.fifo");
        EXPECT_EQ(0, mkfifo(fifo.c_str(), 0600));
        // overlay counts its frames from 1 here; drawbox evaluates its
        // position once per stream, so it cannot move a box.
        const std::string square = std::to_string(side) + "x" + std::to_string(side);
        const std::string graph = "color=c=black:s=1280x720:r=25,format=gbrp[bg];color=c=0xFF0000:s=" + square +
                                  ":r=25,format=gbrp[r];color=c=0x00FF00:s=" + square +
                                  ":r=25,format=gbrp[g];"
                                  "[bg][r]overlay=x='80+20*n':y=100:eval=frame:format=gbrp[a];"
                                  "[a][g]overlay=x='192+8*n':y=450:eval=frame:format=gbrp";
        OrlanTest::PeerProcess ffmpeg({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", graph, "-frames:v",
                                       std::to_string(frameCount), "-pix_fmt", "gbrp", "-f", "rawvideo", "-y", fifo},
                                      "ffmpeg");
        Json::Value scenario;
        scenario["record"] = root.file("camera.jsonl");
        scenario["frames"]["source"] = fifo;
        scenario["frames"]["planeOrder"] = "GBR";
        scenario["frames"]["firstTimeStamp"] = Json::UInt64(firstStamp);
        scenario["frames"]["step"] = Json::UInt64(step);
        scenario["frames"]["count"] = frameCount;
        scenario["frames"]["paced"] = true;
        scenario["frames"]["ring"] = 2;
        scenario["afterLast"] = "sigterm";
        root.write("scenario.json", HostTest::jsonText(scenario));
        return OrlanTest::runCommand({TestPaths::lumoraHost()});
    }

    struct Line {
        int frame;
        std::map<std::uint32_t, Box> objects;
    };

    // The metadata lines, each checked by jq and with a frame's time stamp.
    std::vector<Line> metadata() {
        std::vector<Line> lines;
        std::string texts;
        for (const auto& record : HostTest::readJsonLines(root.file("camera.jsonl"))) {
            if (record["code"] != "0x05020110")
                continue;
            const std::uint64_t stamp = record["timeStamp"].asUInt64();
            EXPECT_EQ(0u, (stamp - firstStamp) % step) << stamp;
            const int frame = static_cast<int>((stamp - firstStamp) / step);
            EXPECT_LT(frame, frameCount);
            texts += record["text"].asString() + "\n";
            Line line{frame, {}};
            const Json::Value document = HostTest::parseJson(record["text"].asString());
            for (const auto& object : document["CortiqTracker"]["objects"]) {
                const auto& r = object["rect"];
                line.objects[object["id"].asUInt()] = {true, r[0].asDouble(), r[1].asDouble(), r[2].asDouble(),
                                                       r[3].asDouble()};
            }
            lines.push_back(line);
        }
        root.write("metadata.txt", texts);
        auto jq = OrlanTest::runCommand({"jq", "-e", ".CortiqTracker.detectorId", root.file("metadata.txt")});
        EXPECT_EQ(0, jq.status) << "jq (Debian package jq): " << jq.output;
        return lines;
    }

    std::string log() const { return OrlanTest::readFile(plugin + "/plugin.log"); }
};

Json::Value baseParams() {
    return HostTest::parseJson(R"({"ANNModelFile": "squares.ann", "frameRate": 25, "threshold": 50.0,
        "numOfFramesToAppear": 3, "trackRetentionTime": 0.5, "mode": "CPU"})");
}

bool near(const Box& seen, const Box& truth) {
    const double cx = 1.0 / 64, cy = 1.0 / 64;
    return std::fabs(seen.x - truth.x) <= cx && std::fabs(seen.y - truth.y) <= cy &&
           std::fabs(seen.w - truth.w) <= 2 * cx && std::fabs(seen.h - truth.h) <= 2 * cy;
}

// Which square an object's box lies on at that frame: 'r', 'g' or 0.
char squareOf(const Box& seen, int frame) {
    if (near(seen, square(redX(frame), redY)))
        return 'r';
    if (near(seen, square(greenX(frame), greenY)))
        return 'g';
    return 0;
}

} // namespace

TEST(CortiqTrackerOnTheCamera, MetadataBoxesFollowBothSquaresAndTheLeavingOneEnds) {
    CameraRun run(baseParams());
    auto result = run.play();
    ASSERT_EQ(0, result.status) << result.output << run.log();
    auto lines = run.metadata();
    ASSERT_GT(lines.size(), 60u) << run.log();
    std::map<char, std::set<std::uint32_t>> ids;
    std::set<std::uint32_t> unmatched;
    int withBoth = 0;
    for (const auto& line : lines) {
        for (const auto& object : line.objects) {
            const char which = squareOf(object.second, line.frame);
            if (which)
                ids[which].insert(object.first);
            else
                unmatched.insert(object.first);
            // Only a track whose square has left may go on without it, predicted.
            if (!which) {
                EXPECT_GE(line.frame, redLeaves) << "id " << object.first;
            }
        }
        // Both squares wholly in view, well after they appeared.
        if (line.frame >= 8 && redX(line.frame) + side <= width) {
            EXPECT_EQ(2u, line.objects.size()) << "frame " << line.frame;
            ++withBoth;
        }
    }
    EXPECT_GT(withBoth, 40);
    ASSERT_EQ(1u, ids['r'].size());
    ASSERT_EQ(1u, ids['g'].size());
    EXPECT_NE(*ids['r'].begin(), *ids['g'].begin());
    EXPECT_TRUE(unmatched.empty() || unmatched == ids['r']);
    // Once red has left (and its track has run out), its id is gone.
    const std::uint32_t red = *ids['r'].begin();
    for (const auto& line : lines)
        if (line.frame >= 75) {
            EXPECT_EQ(0u, line.objects.count(red)) << "frame " << line.frame;
        }
}

TEST(CortiqTrackerOnTheCamera, WithTheFilterOnlyTheRedSquareIsReported) {
    Json::Value params = baseParams();
    params["filterEnable"] = true;
    params["filterANNModelFile"] = "colours.ann";
    params["filterMode"] = "CPU";
    CameraRun run(params);
    auto result = run.play();
    ASSERT_EQ(0, result.status) << result.output << run.log();
    std::set<std::uint32_t> red;
    int reported = 0;
    for (const auto& line : run.metadata())
        for (const auto& object : line.objects) {
            const char which = squareOf(object.second, line.frame);
            EXPECT_NE('g', which) << "frame " << line.frame;
            if (which == 0) {
                EXPECT_GE(line.frame, redLeaves) << "frame " << line.frame;
            }
            red.insert(object.first);
            ++reported;
        }
    EXPECT_GT(reported, 10) << run.log();
    EXPECT_EQ(1u, red.size());
}

TEST(CortiqTrackerOnTheCamera, AnAreaOverTheLeftHalfEndsTheGreenSquareWhenItCrosses) {
    CameraRun run(baseParams(), R"({"area": [{"type": "polyline", "value": "BC 0.0,0.0 0.5,0.0 0.5,1.0 0.0,1.0"}]})");
    auto result = run.play();
    ASSERT_EQ(0, result.status) << result.output << run.log();
    std::set<std::uint32_t> green;
    int lastGreen = -1;
    for (const auto& line : run.metadata())
        for (const auto& object : line.objects)
            if (squareOf(object.second, line.frame) == 'g') {
                green.insert(object.first);
                lastGreen = std::max(lastGreen, line.frame);
            }
    EXPECT_EQ(1u, green.size()) << run.log();
    // The bottom middle of green crosses x = 0.5 at frame 47.
    EXPECT_GE(lastGreen, 40);
    EXPECT_LE(lastGreen, 47 + 20);
}
