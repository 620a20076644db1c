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

    TrackerResult Process(std::shared_ptr<QrnCv::IVideoFrame>) override {
        Step step = steps.empty() ? Step{0, false} : steps.front();
        if (!steps.empty())
            steps.pop_front();
        if (step.timeStamp < 0)
            throw std::runtime_error("failed");
        Json::Value result;
        if (step.report)
            result["detectorId"] = id;
        return TrackerResult{static_cast<std::uint64_t>(step.timeStamp), id, result};
    }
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

TEST(FrameLoop, SendsOneGroupPerPassOldestFirst) {
    FrameLoop loop(4, R"(, "nullPops": [0])");
    trackers.push_back(std::make_unique<ScriptedTracker>(
        "b", std::deque<ScriptedTracker::Step>{{10, true}, {30, true}, {50, true}, {70, true}}));
    trackers.push_back(std::make_unique<ScriptedTracker>(
        "a", std::deque<ScriptedTracker::Step>{{10, true}, {20, true}, {40, false}, {60, true}}));
    RunTrackers();
    EXPECT_EQ((std::vector<std::string>{R"(10 {"a":{"detectorId":"a"},"b":{"detectorId":"b"}})",
                                        R"(20 {"a":{"detectorId":"a"}})", R"(30 {"b":{"detectorId":"b"}})",
                                        R"(50 {"b":{"detectorId":"b"}})"}),
              loop.sentTexts());
    // The null pop and the end of the frames each back off once.
    EXPECT_EQ(2, loop.backOffs);
    EXPECT_EQ(2u, trackerResults.size());
    EXPECT_EQ("RUNNING", StatusDocument()["stage"].asString());
    EXPECT_EQ("OK", StatusDocument()["detectors"]["a"]["status"].asString());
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

TEST(FrameLoop, DropsTheOldestGroupWhenTheBacklogIsFull) {
    FrameLoop loop(110);
    OpenLog(loop.root.file("plugin.log"));
    std::deque<ScriptedTracker::Step> early, late;
    for (int frame = 0; frame < 110; ++frame) {
        early.push_back({1000 + frame, true});
        late.push_back({100000 + frame, true});
    }
    // Two groups arrive per pass and one leaves, so the late ones pile up.
    trackers.push_back(std::make_unique<ScriptedTracker>("x", early));
    trackers.push_back(std::make_unique<ScriptedTracker>("y", late));
    RunTrackers();
    CloseLog();
    EXPECT_GE(maxWaitingGroups, trackerResults.size());
    EXPECT_EQ(110u, loop.sentTexts().size());
    // Full at the 100th pass: the oldest time stamp then is the one just come.
    std::string log = OrlanTest::readFile(loop.root.file("plugin.log"));
    EXPECT_EQ(0u, log.find(log.substr(0, 20) + "WARNING: Metadata backlog full, dropped time stamp 1099\n"));
    trackers.clear();
    trackerResults.clear();
}

TEST(FrameLoop, WithoutFramesBacksOffAndStillEndsOnSigterm) {
    FrameLoop loop(0, R"(, "nullPops": [0, 1, 2])");
    trackers.push_back(std::make_unique<ScriptedTracker>("t", std::deque<ScriptedTracker::Step>{}));
    RunTrackers();
    EXPECT_EQ(4, loop.backOffs);
    EXPECT_FALSE(StatusDocument().isMember("status"));
    EXPECT_TRUE(loop.sentTexts().empty());
    trackers.clear();
}
