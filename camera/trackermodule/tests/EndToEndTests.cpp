// The camera application as a user meets it: ffmpeg's moving squares through
// the fake camera, LumoraHost, CortiqTracker.so, the tracker and its back end,
// and the metadata the camera is sent.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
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

    // Plays the clip paced at 40 ms from a FIFO ffmpeg fills meanwhile: the red
    // and the green square at the overlay positions given.
    OrlanTest::CommandResult play(const std::string& red = "x='80+20*n':y=100",
                                  const std::string& green = "x='192+8*n':y=450", int frames = frameCount) {
        const std::string fifo = root.file("frames.fifo");
        EXPECT_EQ(0, mkfifo(fifo.c_str(), 0600));
        // overlay counts its frames from 1 here; drawbox evaluates its
        // position once per stream, so it cannot move a box.
        const std::string square = std::to_string(side) + "x" + std::to_string(side);
        const std::string graph = "color=c=black:s=1280x720:r=25,format=gbrp[bg];color=c=0xFF0000:s=" + square +
                                  ":r=25,format=gbrp[r];color=c=0x00FF00:s=" + square +
                                  ":r=25,format=gbrp[g];"
                                  "[bg][r]overlay=" +
                                  red + ":eval=frame:format=gbrp[a];[a][g]overlay=" + green + ":eval=frame:format=gbrp";
        OrlanTest::PeerProcess ffmpeg({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", graph, "-frames:v",
                                       std::to_string(frames), "-pix_fmt", "gbrp", "-f", "rawvideo", "-y", fifo},
                                      "ffmpeg");
        Json::Value scenario;
        scenario["record"] = root.file("camera.jsonl");
        scenario["frames"]["source"] = fifo;
        scenario["frames"]["planeOrder"] = "GBR";
        scenario["frames"]["firstTimeStamp"] = Json::UInt64(firstStamp);
        scenario["frames"]["step"] = Json::UInt64(step);
        scenario["frames"]["count"] = frames;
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

// A square that leaves the frame ends its track at the edge, whichever edge it is and however fast it goes: a box
// wholly outside clips to no area. Each clip sends red out by one edge and green by another; the frame numbers
// count from 0 as the metadata's time stamps do.
TEST(CortiqTrackerOnTheCamera, ASquareLeavingByAnyEdgeEndsItsTrackThere) {
    struct Exit {
        const char* edge;
        int x0, y0, dx, dy; // position at frame 0 and per frame, pixels
    };
    // Slow: 4 pixels a frame, gone after 40 frames; fast: 24, gone after 25. Red runs along the top or bottom
    // band, green down the left or right column, so they never meet.
    // The last sliver the model sees is up to a cell of its 64 x 64 input wide; a slow track coasts on its
    // prediction until that has left too.
    const struct {
        const char* speed;
        Exit red, green;
        int gone;  // first frame with the square wholly outside
        int coast; // frames a track may still be reported after that
    } cases[] = {
        {"slow", {"left", 40, 40, -4, 0}, {"top", 1100, 40, 0, -4}, 40, 15},
        {"slow", {"right", 1120, 560, 4, 0}, {"bottom", 40, 560, 0, 4}, 40, 15},
        {"fast", {"left", 480, 40, -24, 0}, {"top", 1100, 480, 0, -24}, 25, 3},
        {"fast", {"right", 680, 560, 24, 0}, {"bottom", 40, 120, 0, 24}, 25, 3},
    };
    // A long retention shows a lingering track well: 25 frames at the border.
    Json::Value params = baseParams();
    params["trackRetentionTime"] = 2.0;
    std::map<std::string, int> after; // frames from the square's going to its track's last report
    for (const auto& c : cases) {
        const int frames = c.gone + 30;
        // overlay's n counts from 1 here (see play).
        auto position = [](const Exit& e) {
            return "x='" + std::to_string(e.x0 - e.dx) + "+(" + std::to_string(e.dx) + ")*n':y='" +
                   std::to_string(e.y0 - e.dy) + "+(" + std::to_string(e.dy) + ")*n'";
        };
        CameraRun run(params);
        auto result = run.play(position(c.red), position(c.green), frames);
        ASSERT_EQ(0, result.status) << result.output << run.log();
        const auto lines = run.metadata();
        for (const Exit* exit : {&c.red, &c.green}) {
            const std::string name = std::string(c.speed) + " exit at the " + exit->edge;
            // The visible part of the square at frame n.
            auto truth = [exit](int n) {
                const double x = exit->x0 + exit->dx * n, y = exit->y0 + exit->dy * n;
                const double left = std::max(0.0, x), top = std::max(0.0, y);
                const double right = std::min(width, x + side), bottom = std::min(height, y + side);
                return Box{right > left && bottom > top, left / width, top / height, (right - left) / width,
                           (bottom - top) / height};
            };
            std::set<std::uint32_t> ids;
            for (const auto& line : lines)
                for (const auto& object : line.objects) {
                    const Box visible = truth(line.frame);
                    if (visible.present && visible.w > 0.05 && visible.h > 0.05 && near(object.second, visible))
                        ids.insert(object.first);
                }
            ASSERT_EQ(1u, ids.size()) << name << "\n" << run.log();
            const std::uint32_t id = *ids.begin();
            int last = -1;
            for (const auto& line : lines)
                if (line.objects.count(id))
                    last = std::max(last, line.frame);
            // Its last report comes as its prediction leaves the frame, not after the retention time.
            EXPECT_LE(last, c.gone + c.coast) << name;
            after[name] = last - c.gone;
        }
    }
    // A left or top exit ends as its mirror image does.
    for (const char* speed : {"slow ", "fast "})
        for (const auto& mirror : {std::make_pair("left", "right"), std::make_pair("top", "bottom")}) {
            const std::string a = speed + std::string("exit at the ") + mirror.first;
            const std::string b = speed + std::string("exit at the ") + mirror.second;
            EXPECT_LE(std::abs(after[a] - after[b]), 2) << a << " " << after[a] << ", " << b << " " << after[b];
        }
}
