#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "host/Host.h"
#include "host/PluginFiles.h"
#include "host/Tracker.h"
#include "host/tests/HostTestSupport.h"

namespace {

// A runner that plays one scripted step per frame: a result at a time stamp,
// nothing, or a failure.
class ScriptedTracker : public ITracker {
public:
    struct Step {
        std::int64_t timeStamp; // < 0: throws
        bool report;
    };
    ScriptedTracker(std::string id, std::deque<Step> steps) : id(std::move(id)), steps(std::move(steps)) {}

    std::vector<TrackerResult> Process(std::shared_ptr<QrnCv::IVideoFrame>) override {
        Step step = steps.empty() ? Step{0, false} : steps.front();
        if (!steps.empty())
            steps.pop_front();
        if (step.timeStamp < 0)
            throw std::runtime_error("failed");
        Json::Value result;
        if (step.report)
            result["detectorId"] = id;
        return {TrackerResult{static_cast<std::uint64_t>(step.timeStamp), id, result}};
    }
    std::vector<TrackerResult> TakeWaiting() override { return {}; }
    const std::string& GetDetectorId() override { return id; }

private:
    std::string id;
    std::deque<Step> steps;
};

struct FrameLoop {
    OrlanTest::TempFolder root{"frameloop"};
    OrlanTest::ScopedEnvironment cameraRoot{"ORLAN_CAMERA_ROOT", root.path()};
    OrlanTest::ScopedEnvironment fakeCamera{"ORLAN_FAKE_CAMERA", root.file("scenario.json")};
    int backOffs = 0;

    explicit FrameLoop(int frames, const std::string& extra = "") {
        root.write("mnt/resource/plugin/.keep", "");
        root.write("scenario.json", R"({"record": ")" + root.file("camera.jsonl") +
                                        R"(", "frames": {"source": "/dev/zero", "count": )" + std::to_string(frames) +
                                        R"(}, "afterLast": "sigterm")" + extra + "}");
        Timing().backOff = [this] { ++backOffs; };
        isStoppedFlag.test_and_set();
        std::signal(SIGTERM, SignalHandler);
    }

    std::vector<std::string> sentTexts() const {
        std::vector<std::string> texts;
        for (const auto& line : HostTest::readJsonLines(root.file("camera.jsonl")))
            if (line["code"] == "0x05020110")
                texts.push_back(std::to_string(line["timeStamp"].asUInt64() / 1000) + " " + line["text"].asString());
        return texts;
    }
};

} // namespace

TEST(FrameLoop, SendsEveryWaitingGroupEachPassOldestFirst) {
    FrameLoop loop(4, R"(, "nullPops": [0])");
    trackers.push_back(std::make_unique<ScriptedTracker>(
        "b", std::deque<ScriptedTracker::Step>{{10, true}, {30, true}, {50, true}, {70, true}}));
    trackers.push_back(std::make_unique<ScriptedTracker>(
        "a", std::deque<ScriptedTracker::Step>{{10, true}, {20, true}, {40, false}, {60, true}}));
    RunTrackers();
    EXPECT_EQ((std::vector<std::string>{R"(10 {"a":{"detectorId":"a"},"b":{"detectorId":"b"}})",
                                        R"(20 {"a":{"detectorId":"a"}})", R"(30 {"b":{"detectorId":"b"}})",
                                        R"(50 {"b":{"detectorId":"b"}})", R"(60 {"a":{"detectorId":"a"}})",
                                        R"(70 {"b":{"detectorId":"b"}})"}),
              loop.sentTexts());
    // The null pop and the end of the frames each back off once.
    EXPECT_EQ(2, loop.backOffs);
    EXPECT_TRUE(trackerResults.empty());
    EXPECT_EQ("RUNNING", StatusDocument()["stage"].asString());
    EXPECT_EQ("OK", StatusDocument()["detectors"]["a"]["status"].asString());
    trackers.clear();
    trackerResults.clear();
}

// A detector over an asynchronous engine hands nothing back while stalled and then two results at once: both leave
// in the pass that got them, so the delay ends with the stall.
TEST(FrameLoop, SendsADetectorsWholeBacklogInThePassThatGotIt) {
    FrameLoop loop(4);
    Json::Value script;
    script["detectors"]["det"] = HostTest::parseJson(R"({"eventsAt": {
        "0": [{"targets": []}],
        "80": [{"timeStamp": 40, "targets": []}, {"timeStamp": 80, "targets": []}],
        "120": [{"targets": []}]}})");
    std::string path = HostTest::installDetector(loop.root.file("lib"), "Det", script);
    trackers.push_back(std::make_unique<Tracker>("t", "det", path, Json::Value(), Json::Value()));
    RunTrackers();
    std::vector<std::string> order;
    for (const auto& line : HostTest::readJsonLines(loop.root.file("camera.jsonl"))) {
        if (line["code"] == "0x05020002" && line["pixels"].asBool())
            order.push_back("frame " + std::to_string(line["timeStamp"].asUInt64() / 1000));
        if (line["code"] == "0x05020110")
            order.push_back("sent " + std::to_string(line["timeStamp"].asUInt64() / 1000));
    }
    EXPECT_EQ((std::vector<std::string>{"frame 0", "sent 0", "frame 40", "frame 80", "sent 40", "sent 80", "frame 120",
                                        "sent 120"}),
              order);
    EXPECT_TRUE(trackerResults.empty());
    trackers.clear();
    trackerResults.clear();
}

// A module thread that commits while the host waits for the camera, just before SIGTERM: the host sends it before
// it ends.
TEST(FrameLoop, SendsWhatWaitsAtSigtermBeforeItEnds) {
    FrameLoop loop(1);
    Json::Value script;
    script["detectors"]["det"] = HostTest::parseJson("{}");
    std::string path = HostTest::installDetector(loop.root.file("lib"), "Det", script);
    auto tracker = std::make_unique<Tracker>("t", "det", path, Json::Value(), Json::Value());
    QRN8::Analytics::IEventFactory* events = tracker.get();
    trackers.push_back(std::move(tracker));
    Timing().backOff = [events] {
        for (std::uint64_t timeStamp : {700, 600})
            events->BeginPeriodicalEventRaising(nullptr, "TargetList", timeStamp)->Commit();
    };
    RunTrackers();
    EXPECT_EQ((std::vector<std::string>{R"(600 {"t":{"detectorId":"t"}})", R"(700 {"t":{"detectorId":"t"}})"}),
              loop.sentTexts());
    trackers.clear();
    trackerResults.clear();
}

TEST(FrameLoop, StopRuleReadsTheSteadyClock) {
    // The wall clock, set by NTP after boot or by hand, would change the failure intervals.
    const auto steady =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(Timing().nowSeconds() - steady), 1);
}

TEST(FrameLoop, StopRuleFiresFromTheEleventhQuickFailureOnly) {
    const struct {
        int failures;
        std::int64_t secondsApart;
        bool removed;
    } cases[] = {
        {10, 0, false}, {11, 0, true}, {11, 133, false}, {11, 119, true}, {30, 140, false},
    };
    const HostTiming saved = Timing();
    for (const auto& c : cases) {
        std::int64_t now = 1700000000;
        Timing().nowSeconds = [&now] { return now; };
        trackers.clear();
        trackers.push_back(std::make_unique<ScriptedTracker>("t", std::deque<ScriptedTracker::Step>{}));
        std::runtime_error error("failed");
        for (int i = 0; i < c.failures && !trackers.empty(); ++i) {
            auto position = trackers.begin();
            HandleTrackerException(position, error);
            now += c.secondsApart;
        }
        EXPECT_EQ(c.removed, trackers.empty()) << c.failures << " failures " << c.secondsApart << " s apart";
    }
    Timing() = saved;
    trackers.clear();
}

TEST(FrameLoop, SendsEveryGroupOfAFloodAndDropsNone) {
    FrameLoop loop(110);
    OpenLog(loop.root.file("plugin.log"));
    std::deque<ScriptedTracker::Step> early, late;
    for (int frame = 0; frame < 110; ++frame) {
        early.push_back({1000 + frame, true});
        late.push_back({100000 + frame, true});
    }
    // Two groups arrive per pass and both leave in it, so none piles up.
    trackers.push_back(std::make_unique<ScriptedTracker>("x", early));
    trackers.push_back(std::make_unique<ScriptedTracker>("y", late));
    RunTrackers();
    CloseLog();
    EXPECT_TRUE(trackerResults.empty());
    const std::vector<std::string> sent = loop.sentTexts();
    ASSERT_EQ(220u, sent.size());
    EXPECT_EQ(R"(1000 {"x":{"detectorId":"x"}})", sent[0]);
    EXPECT_EQ(R"(100000 {"y":{"detectorId":"y"}})", sent[1]);
    EXPECT_EQ(R"(100109 {"y":{"detectorId":"y"}})", sent.back());
    EXPECT_EQ(std::string::npos, OrlanTest::readFile(loop.root.file("plugin.log")).find("WARNING"));
    trackers.clear();
    trackerResults.clear();
}

// A camera stream that fails its pops, or delivers records without pixels: the status says which while it does, and
// the next frame puts it back to "OK". Seen at each back-off and at each frame's detector, three frames around two
// pops of the case; the last back-off is the end of the frames, a record without pixels. (One case a process: the
// fake camera reads its scenario once.)
namespace {

struct StatusCase {
    const char* name;
    const char* scenario;
    std::vector<std::string> backOffs, atFrames;
};
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLoopStatus : public ::testing::TestWithParam<StatusCase> {};

const char* const UNAVAILABLE = "ERROR: Camera stream unavailable";
const char* const EMPTY = "ERROR: Camera delivers empty frames";

TEST_P(FrameLoopStatus, SaysWhyTheCameraGivesNoFrame) {
    // A detector that notes the status each frame finds.
    struct StatusReader : ITracker {
        std::vector<std::string> seen;
        std::string id = "t";
        std::vector<TrackerResult> Process(std::shared_ptr<QrnCv::IVideoFrame>) override {
            seen.push_back(StatusDocument()["status"].asString());
            return {};
        }
        std::vector<TrackerResult> TakeWaiting() override { return {}; }
        const std::string& GetDetectorId() override { return id; }
    };
    const StatusCase& c = GetParam();
    FrameLoop loop(3, c.scenario);
    std::vector<std::string> backOffs;
    Timing().backOff = [&backOffs] { backOffs.push_back(StatusDocument()["status"].asString()); };
    auto reader = std::make_unique<StatusReader>();
    const StatusReader& read = *reader;
    trackers.push_back(std::move(reader));
    SetStatus("before");
    RunTrackers();
    EXPECT_EQ(c.backOffs, backOffs);
    EXPECT_EQ(c.atFrames, read.seen);
    trackers.clear();
}

INSTANTIATE_TEST_SUITE_P(
    , FrameLoopStatus,
    ::testing::Values(StatusCase{"FailedPops",
                                 R"(, "failPops": [1, 2])",
                                 {UNAVAILABLE, UNAVAILABLE, EMPTY},
                                 {"before", UNAVAILABLE, "OK"}},
                      StatusCase{"NullPops", R"(, "nullPops": [1, 2])", {EMPTY, EMPTY, EMPTY}, {"before", EMPTY, "OK"}},
                      StatusCase{"FailedThenNullPop",
                                 R"(, "failPops": [1], "nullPops": [2])",
                                 {UNAVAILABLE, EMPTY, EMPTY},
                                 {"before", EMPTY, "OK"}}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

} // namespace

TEST(FrameLoop, WithoutFramesBacksOffAndStillEndsOnSigterm) {
    FrameLoop loop(0, R"(, "nullPops": [0, 1, 2])");
    trackers.push_back(std::make_unique<ScriptedTracker>("t", std::deque<ScriptedTracker::Step>{}));
    RunTrackers();
    EXPECT_EQ(4, loop.backOffs);
    EXPECT_EQ("ERROR: Camera delivers empty frames", StatusDocument()["status"].asString());
    EXPECT_TRUE(loop.sentTexts().empty());
    trackers.clear();
}
