#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/Tracker.h"
#include "host/VideoFrames.h"
#include "host/tests/HostTestSupport.h"

using namespace QRN8;

namespace {

std::shared_ptr<QrnCv::IVideoFrame> frameAt(std::vector<unsigned char>& pixels, std::uint64_t timeStamp) {
    return std::make_shared<BGRPVideoFrame>(pixels.data(), 0, 4, 2, timeStamp);
}

struct TrackerFixture {
    OrlanTest::TempFolder folder{"tracker"};
    std::vector<unsigned char> pixels = std::vector<unsigned char>(24, 9);
    std::unique_ptr<Tracker> tracker;

    explicit TrackerFixture(const std::string& plan) {
        Json::Value script;
        script["detectors"]["det"] = HostTest::parseJson(plan);
        std::string path = HostTest::installDetector(folder.file("lib"), "Det", script);
        tracker = std::make_unique<Tracker>("t", "det", path, Json::Value(), Json::Value());
    }
};

} // namespace

TEST(Tracker, ReportsEveryCommittedEventUnderItsOwnTimeStamp) {
    TrackerFixture fixture(R"({"events": [
        {"targets": [{"id": 12, "state": 1, "rect": [0.125, 0.5, 0.1, 0.3]}]},
        {"targets": []},
        {"name": "HumanBoneTargetList", "targets": [{"id": 3}]},
        {"name": "HumanBoneTargetList", "targets": [{"id": 4, "state": 2, "ints": {"Width": 20, "Height": 60},
            "reals": {"neck_X": 0.25, "neck_Y": 0.5, "nose_X": 0.5}}]}],
        "eventsAt": {"80": [{"timeStamp": 60, "targets": []}]}})");
    Tracker& tracker = *fixture.tracker;
    // All events of the frame come with it, in the order committed; the
    // skeleton without key points was cancelled by the module.
    std::vector<TrackerResult> first = tracker.Process(frameAt(fixture.pixels, 40));
    ASSERT_EQ(3u, first.size());
    for (const auto& result : first) {
        EXPECT_EQ(40u, result.timeStamp);
        EXPECT_EQ("t", result.detectorId);
    }
    EXPECT_EQ(R"({"detectorId":"t","objects":[{"id":12,"rect":[0.125,0.5,0.1,0.3]}]})", WriteMetadata(first[0].result));
    EXPECT_EQ(R"({"detectorId":"t"})", WriteMetadata(first[1].result));
    EXPECT_EQ(R"({"detectorId":"t","objects":[{"height":60,"id":4,"neck":[0.25,0.5],"width":20}]})",
              WriteMetadata(first[2].result));
    // An earlier frame's event that comes late keeps its own time stamp.
    std::vector<TrackerResult> second = tracker.Process(frameAt(fixture.pixels, 80));
    ASSERT_EQ(4u, second.size());
    EXPECT_EQ(80u, second[0].timeStamp);
    EXPECT_EQ(60u, second[3].timeStamp);
    EXPECT_TRUE(tracker.TakeWaiting().empty());

    auto calls = HostTest::readJsonLines(fixture.folder.file("lib/module-calls.jsonl"));
    EXPECT_TRUE(calls[0]["services"].asBool());
    EXPECT_EQ("BGRP", calls[4]["format"].asString());
    EXPECT_EQ(2, calls[4]["bufferType"].asInt());
    EXPECT_EQ(9, calls[4]["firstPixel"].asInt());
}

TEST(Tracker, AnswersItsContractsAndServices) {
    TrackerFixture fixture(R"({})");
    Tracker& tracker = *fixture.tracker;
    void* factory = tracker.QueryContract("N4QRN89IContractE");
    EXPECT_EQ(static_cast<Analytics::ITargetEnumeratorFactory*>(&tracker), factory);
    EXPECT_EQ(factory, tracker.QueryContract("N4QRN83MFF23IMultimediaFrameFactoryE"));
    EXPECT_EQ(static_cast<Analytics::IEventFactory*>(&tracker),
              tracker.QueryContract("N4QRN89Analytics13IEventFactoryE"));
    EXPECT_EQ(nullptr, tracker.QueryContract(typeid(ITracker).name()));
    EXPECT_EQ(nullptr, tracker.QueryContract(typeid(IEventsReceiver).name()));
    EXPECT_EQ(nullptr, tracker.QueryContract(nullptr));
    EXPECT_NE(nullptr, tracker.GetService("N4QRN87ILoggerE"));
    EXPECT_EQ(nullptr, tracker.GetService("N4QRN810Statistics5ISinkE"));
    EXPECT_EQ(nullptr, tracker.BeginOccasionalEventRaising(nullptr, "x", 1, 3));
    EXPECT_EQ(nullptr, tracker.AllocatePlanarFrame("x", 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(tracker.Process(frameAt(fixture.pixels, 40)).empty());

    auto* raiser = tracker.BeginPeriodicalEventRaising(nullptr, "TargetList", 5);
    EXPECT_EQ(5u, raiser->GetTimeStamp());
    EXPECT_EQ(raiser, raiser->QueryContract("N4QRN89Analytics20IDetectorEventRaiserE"));
    raiser->Cancel();
    EXPECT_TRUE(tracker.Process(frameAt(fixture.pixels, 41)).empty());
}

TEST(Tracker, FailsFramesAsDetectorErrors) {
    const struct {
        const char* plan;
        const char* error;
    } cases[] = {
        {R"({"mediaResult": 4})", "Detector error: internal error"},
        {R"({"noMediaReceiver": true})", "Detector error: internal error"},
        {R"({"throw": "boom"})", "Detector error: boom"},
    };
    for (const auto& c : cases) {
        TrackerFixture fixture(c.plan);
        try {
            fixture.tracker->Process(frameAt(fixture.pixels, 40));
            ADD_FAILURE() << c.plan;
        } catch (const std::exception& error) {
            EXPECT_STREQ(c.error, error.what());
        }
    }
}

TEST(Tracker, KeepsABoundedBacklogAndEndsItsDetector) {
    {
        TrackerFixture fixture(R"({"events": [], "threadCommits": 150, "threadEvent": {"targets": []}})");
        // 150 committed during the frame, the 50 oldest dropped: 1051 to 1150 are reported.
        std::vector<TrackerResult> results = fixture.tracker->Process(frameAt(fixture.pixels, 1000));
        ASSERT_EQ(maxPendingEvents, results.size());
        EXPECT_EQ(1051u, results.front().timeStamp);
        EXPECT_EQ(1150u, results.back().timeStamp);
        fixture.tracker.reset();
        auto calls = HostTest::readJsonLines(fixture.folder.file("lib/module-calls.jsonl"));
        EXPECT_EQ("Destroy", calls.back()["call"].asString());
    }
}

TEST(TrackerThreads, ModuleThreadCommitsDuringProcess) {
    TrackerFixture fixture(R"({"events": [{"targets": [{"id": 1, "state": 0, "rect": [0, 0, 1, 1]}]}],
        "threadCommits": 20, "threadEvent": {"targets": [{"id": 2, "state": 0, "rect": [0, 0, 0.5, 0.5]}]}})");
    std::uint64_t last = 0;
    for (int frame = 0; frame < 5; ++frame) {
        std::vector<TrackerResult> results = fixture.tracker->Process(frameAt(fixture.pixels, 1000 * (frame + 1)));
        EXPECT_EQ(21u, results.size());
        for (const auto& result : results) {
            EXPECT_GE(result.timeStamp, last);
            last = result.timeStamp;
            EXPECT_EQ("t", result.result["detectorId"].asString());
        }
    }
}
