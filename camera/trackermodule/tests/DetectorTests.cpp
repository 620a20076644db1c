// The detector over the host's own target lists, polylines and frames, with a
// scripted engine where the test sets the records.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "FrameContainers.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "host/EventCollectors.h"
#include "host/Tracker.h"
#include "host/VideoFrames.h"
#include "host/VisualPrimitives.h"
#include "host/tests/HostTestSupport.h"
#include "trackermodule/CortiqTracker.h"
#include "trackermodule/framework/tests/RecordingEvents.h"
#include "trackermodule/tests/HostObjects.h"
#include <cstring>

using namespace QRN8;
using Detector = CortiqTracker::CortiqTracker;
using DetectorTest::EngineScript;

namespace {

struct Fixture {
    OrlanTest::TempFolder folder{"cortiq-detector"};
    OrlanTest::RecordingLogger logger;
    FrameworkTest::RecordingEventFactory events;
    DetectorTest::TargetFactory targets;
    EngineScript engine;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(3 * 8 * 4, 7);
    std::unique_ptr<Detector> detector;

    Fixture() {
        DetectorTest::script() = &engine;
        detector = std::make_unique<Detector>(&logger, folder.path(), &events, &targets);
        detector->engineFactory = &DetectorTest::createScripted;
        model = folder.write("model.ann", "not a real network");
    }
    ~Fixture() {
        detector.reset();
        DetectorTest::script() = nullptr;
    }

    std::int32_t feed(std::uint64_t t, std::int32_t width = 8) {
        Framework::MultimediaContainer container(std::make_shared<BGRPVideoFrame>(pixels.data(), 0, width, 4, t),
                                                 "BGRP", 2);
        return detector->OnMediaBuffer(&container);
    }
    std::string model;
};

ntObject object(std::int32_t id, std::int32_t state, float left = 0.1f, float top = 0.2f) {
    ntObject o{};
    o.id = id;
    o.label = 1;
    o.left = left;
    o.top = top;
    o.right = left + 0.2f;
    o.bottom = top + 0.2f;
    o.state = state;
    return o;
}

ISSDTracker::FrameTracks record(std::int64_t t, std::vector<ntObject> objects) {
    ISSDTracker::FrameTracks tracks(t);
    tracks.objects = std::move(objects);
    return tracks;
}

struct Seen {
    std::uint32_t id;
    Analytics::ETargetState state;
    RectangleF rectangle;
    double centerY;
};

std::vector<Seen> targetsOf(const FrameworkTest::RaisedEvent& event) {
    std::vector<Seen> seen;
    event.list->Reset();
    while (event.list->MoveNext()) {
        Analytics::ITarget* target = event.list->GetCurrent();
        Seen s{target->GetId(), Analytics::NORMAL, {}, 0};
        target->GetState(&s.state);
        target->GetGeometry(&s.rectangle);
        target->GetValue("CenterY", &s.centerY);
        seen.push_back(s);
    }
    return seen;
}

} // namespace

TEST(CortiqTrackerParameters, StoreByNameAndSetterType) {
    using Check = std::function<bool(const Detector::Settings&)>;
    const struct {
        const char* name;
        std::function<std::int32_t(Detector&)> set;
        std::int32_t result;
        Check stored;
    } cases[] = {
        {"frameRate 25", [](Detector& d) { return d.SetValue("frameRate", std::int32_t(25)); }, 0,
         [](const Detector::Settings& s) { return s.samplingInterval == 40.0; }},
        {"frameRate 0", [](Detector& d) { return d.SetValue("frameRate", std::int32_t(0)); }, 0,
         [](const Detector::Settings& s) { return std::isinf(s.samplingInterval); }},
        {"numOfFramesToAppear", [](Detector& d) { return d.SetValue("numOfFramesToAppear", std::int32_t(3)); }, 0,
         [](const Detector::Settings& s) { return s.numOfFramesToAppear == 3; }},
        {"threshold 50.0", [](Detector& d) { return d.SetValue("threshold", 50.0); }, 0,
         [](const Detector::Settings& s) { return s.threshold == 0.5; }},
        {"threshold 0.05", [](Detector& d) { return d.SetValue("threshold", 0.05); }, 0,
         [](const Detector::Settings& s) { return s.threshold == 0.05 / 100.0; }},
        {"threshold 100", [](Detector& d) { return d.SetValue("threshold", 100.0); }, 0,
         [](const Detector::Settings& s) { return s.threshold == 1.0; }},
        {"threshold -1", [](Detector& d) { return d.SetValue("threshold", -1.0); }, 6,
         [](const Detector::Settings& s) { return s.threshold == 0.3; }},
        {"threshold 0.04", [](Detector& d) { return d.SetValue("threshold", 0.04); }, 6,
         [](const Detector::Settings& s) { return s.threshold == 0.3; }},
        {"threshold 101", [](Detector& d) { return d.SetValue("threshold", 101.0); }, 6,
         [](const Detector::Settings& s) { return s.threshold == 0.3; }},
        {"threshold 1e38", [](Detector& d) { return d.SetValue("threshold", 1e38); }, 6,
         [](const Detector::Settings& s) { return s.threshold == 0.3; }},
        {"threshold NaN", [](Detector& d) { return d.SetValue("threshold", std::numeric_limits<double>::quiet_NaN()); },
         6, [](const Detector::Settings& s) { return s.threshold == 0.3; }},
        {"threshold as int32", [](Detector& d) { return d.SetValue("threshold", std::int32_t(50)); }, 5,
         [](const Detector::Settings& s) { return s.threshold == 0.3; }},
        {"trackRetentionTime", [](Detector& d) { return d.SetValue("trackRetentionTime", 0.5); }, 0,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 0.5; }},
        {"trackRetentionTime 0", [](Detector& d) { return d.SetValue("trackRetentionTime", 0.0); }, 0,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 0.0; }},
        {"trackRetentionTime 3600", [](Detector& d) { return d.SetValue("trackRetentionTime", 3600.0); }, 0,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 3600.0; }},
        {"trackRetentionTime -1", [](Detector& d) { return d.SetValue("trackRetentionTime", -1.0); }, 6,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 0.7; }},
        {"trackRetentionTime -0.001", [](Detector& d) { return d.SetValue("trackRetentionTime", -0.001); }, 6,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 0.7; }},
        {"trackRetentionTime 3600.5", [](Detector& d) { return d.SetValue("trackRetentionTime", 3600.5); }, 6,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 0.7; }},
        {"trackRetentionTime NaN",
         [](Detector& d) { return d.SetValue("trackRetentionTime", std::numeric_limits<double>::quiet_NaN()); }, 6,
         [](const Detector::Settings& s) { return s.trackRetentionTime == 0.7; }},
        {"filterEnable", [](Detector& d) { return d.SetValue("filterEnable", true); }, 0,
         [](const Detector::Settings& s) { return s.filterEnable; }},
        {"hideStillObjects as double", [](Detector& d) { return d.SetValue("hideStillObjects", 1.0); }, 5,
         [](const Detector::Settings& s) { return !s.hideStillObjects; }},
        {"ANNModelFile", [](Detector& d) { return d.SetValue("ANNModelFile", "/m/a.ann"); }, 0,
         [](const Detector::Settings& s) { return s.ANNModelFile == "/m/a.ann"; }},
        {"unknown text", [](Detector& d) { return d.SetValue("colour", "red"); }, 5,
         [](const Detector::Settings&) { return true; }},
        {"CameraPosition Ceiling", [](Detector& d) { return d.SetValue("CameraPosition", "Ceiling"); }, 0,
         [](const Detector::Settings& s) { return s.cameraPosition == 1; }},
        {"CameraPosition ceiling", [](Detector& d) { return d.SetValue("CameraPosition", "ceiling"); }, 0,
         [](const Detector::Settings& s) { return s.cameraPosition == 0; }},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(c.result, c.set(*f.detector)) << c.name;
        EXPECT_TRUE(c.stored(f.detector->CurrentSettings())) << c.name;
    }
}

// Through the host's configuration with the shipped module: a retention or threshold outside its range, or a value
// too large for its type, is refused at load with a text that names it, instead of a detector that reports nothing
// (or every box) while its status says OK.
TEST(CortiqTrackerParameters, OutOfRangeValuesRefuseTheDetectorByName) {
    const struct {
        const char* params;
        const char* error;
    } cases[] = {
        {R"({"trackRetentionTime": -1.0})", "Error during detector v2 adjusting. Reason: Internal error during "
                                            "detector v2 adjusting, code: 6 (parameter \"trackRetentionTime\")"},
        {R"({"trackRetentionTime": 7200.0})", "Error during detector v2 adjusting. Reason: Internal error during "
                                              "detector v2 adjusting, code: 6 (parameter \"trackRetentionTime\")"},
        {R"({"trackRetentionTime": 2.0})", ""},
        {R"({"threshold": -1.0})", "Error during detector v2 adjusting. Reason: Internal error during "
                                   "detector v2 adjusting, code: 6 (parameter \"threshold\")"},
        {R"({"threshold": 101.0})", "Error during detector v2 adjusting. Reason: Internal error during "
                                    "detector v2 adjusting, code: 6 (parameter \"threshold\")"},
        {R"({"threshold": 1e39})", "Error during detector v2 adjusting. Reason: Value out of range for its type "
                                   "(parameter \"threshold\")"},
        {R"({"numOfFramesToAppear": 4294967296})", "Error during detector v2 adjusting. Reason: Value out of range "
                                                   "for its type (parameter \"numOfFramesToAppear\")"},
        {R"({"threshold": 30.0})", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        try {
            Tracker host("t", "CortiqTracker", TestPaths::cortiqModule(), HostTest::parseJson(c.params), Json::Value());
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(c.error, error) << c.params;
    }
}

TEST(CortiqTrackerParameters, ReadDeviceTextsAndRefuseOthersWithoutARestart) {
    const struct {
        const char* text;
        std::int32_t result, mode, gpu;
    } cases[] = {{"CPU", 0, 1, 2},      {"GPU1", 0, 0, 1},      {"GPU", 10, 1, 2}, {"GPUx", 10, 1, 2},
                 {"Movidius", 0, 2, 2}, {"IntelGPU", 0, 3, 2},  {"HDDL", 0, 5, 2}, {"HuaweiNPU", 0, 8, 2},
                 {"cpu", 10, 1, 2},     {"IntelHDDL", 10, 1, 2}};
    for (const char* parameter : {"mode", "filterMode"}) {
        for (const auto& c : cases) {
            Fixture f;
            f.detector->SetValue("ANNModelFile", f.model.c_str());
            f.detector->SetValue(parameter, "GPU2");
            f.detector->SetValue(parameter, "CPU");
            f.feed(1000);
            ASSERT_FALSE(f.detector->ParamsChanged());
            EXPECT_EQ(c.result, f.detector->SetValue(parameter, c.text)) << parameter << " " << c.text;
            auto s = f.detector->CurrentSettings();
            const bool isMode = std::string(parameter) == "mode";
            EXPECT_EQ(c.mode, isMode ? s.mode : s.filterMode) << parameter << " " << c.text;
            EXPECT_EQ(c.gpu, isMode ? s.gpu : s.filterGpu) << parameter << " " << c.text;
            EXPECT_EQ(c.result == 0, f.detector->ParamsChanged()) << parameter << " " << c.text;
        }
    }
}

TEST(CortiqTrackerArea, MergesPolylinesByIdAndFlattensThem) {
    using VisualPrimitives::Polyline;
    using VisualPrimitives::PolylineEnumerator;
    const auto polyline = [](const char* id, bool alive, std::vector<PointF> points) {
        VisualPrimitives::PropertyMap properties{{"is_alive", alive}};
        if (id)
            properties["id"] = std::string(id);
        return std::make_shared<Polyline>(properties, NORMAL_DIRECTION_BOTH, true, points);
    };
    Fixture f;
    f.detector->SetValue("ANNModelFile", f.model.c_str());
    EXPECT_EQ(10, f.detector->SetPolylineArray(nullptr, nullptr));
    PolylineEnumerator first;
    first.add(polyline("A", true, {{0, 0}, {1, 0}, {1, 1}}));
    first.add(polyline("B", true, {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}));
    ASSERT_EQ(0, f.detector->SetPolylineArray("area", &first));
    EXPECT_EQ((std::vector<std::uint32_t>{3, 4}), f.detector->AreaSizes());
    // Stored before the engine runs; the first start applies it (and the
    // first frame again, as its size differs from none).
    f.feed(1000);
    ASSERT_EQ(2u, f.engine.areas.size());
    EXPECT_EQ((std::vector<std::int32_t>{3, 4}), f.engine.areas[0]);

    PolylineEnumerator second;
    second.add(polyline("B", true, {{0.2, 0.2}, {0.4, 0.2}}));
    f.detector->SetPolylineArray("area", &second);
    EXPECT_EQ((std::vector<std::uint32_t>{3, 2}), f.detector->AreaSizes());
    EXPECT_DOUBLE_EQ(0.2, f.detector->AreaPoints()[6]);
    EXPECT_EQ(3u, f.engine.areas.size()) << "a running engine gets the area at once";

    PolylineEnumerator third;
    third.add(polyline("A", false, {}));
    third.add(polyline(nullptr, true, {{0.1, 0.1}})); // no id: filed as "INVALID"
    f.detector->SetPolylineArray("area", &third);
    EXPECT_EQ((std::vector<std::uint32_t>{2, 1}), f.detector->AreaSizes()) << "ids in byte order: B, INVALID";
    PolylineEnumerator fourth;
    fourth.add(nullptr); // counts as not alive: removes "INVALID"
    f.detector->SetPolylineArray("area", &fourth);
    EXPECT_EQ((std::vector<std::uint32_t>{2}), f.detector->AreaSizes());
    EXPECT_FALSE(f.detector->ParamsChanged());
}

TEST(CortiqTrackerFrames, GiveTheEnginePixelsOnlyAtTheSamplingInterval) {
    Fixture f;
    f.detector->SetValue("ANNModelFile", f.model.c_str());
    f.detector->SetValue("frameRate", std::int32_t(10));
    for (std::uint64_t t : {1000, 1040, 1080, 1120, 1200})
        EXPECT_EQ(0, f.feed(t));
    std::vector<bool> pixels;
    for (const auto& fed : f.engine.fed)
        pixels.push_back(fed.pixels);
    EXPECT_EQ((std::vector<bool>{true, false, false, true, false}), pixels);
    EXPECT_EQ(1u, f.engine.created.size()) << "one start for the first frame";
    EXPECT_EQ(1u, f.logger.count("(Re)starting tracker. The reason is: the tracker's parameters were changed"));
    // A frame of another size re-applies the area before it reaches the engine.
    EXPECT_EQ(2u, f.engine.areas.size());
    f.feed(1240, 16);
    EXPECT_EQ(3u, f.engine.areas.size());
}

TEST(CortiqTrackerFrames, KeepTheFramesTheEngineHasUntilTheirRecordIsBack) {
    for (bool filter : {false, true}) {
        Fixture f;
        f.detector->SetValue("ANNModelFile", f.model.c_str());
        f.detector->SetValue("filterEnable", filter);
        f.detector->SetValue("filterANNModelFile", f.model.c_str());
        f.engine.replies = {{}, {}, {record(1000, {}), record(1040, {})}};
        f.feed(1000);
        f.feed(1040);
        EXPECT_EQ(2u, f.detector->HeldFrames());
        f.feed(1080);
        EXPECT_EQ(1u, f.detector->HeldFrames()) << "1080 is still in the engine";
        // With the filter the engine reads a copy: the camera reuses its buffers.
        const unsigned char* plane = f.engine.fed.back().frame->GetPlane(0);
        EXPECT_EQ(filter, plane != f.pixels.data()) << filter;
    }
}

TEST(CortiqTrackerReporting, ReportsStatesAndClosesOpenTargetsOnARestart) {
    Fixture f;
    f.detector->SetValue("ANNModelFile", f.model.c_str());
    f.engine.replies = {{record(1000, {object(4, 0), object(9, 2)})},
                        {record(1040, {object(4, 1, 0.3f)}), {1041, ntQuietDetectorError}},
                        {record(1080, {object(4, 2), object(5, 7)})},
                        {record(1120, {object(6, 0), object(7, 0, 0.2f, 0.4f)})},
                        {{1160, static_cast<qrncvError>(23)}}};
    for (std::uint64_t t : {1000, 1040, 1080, 1120, 1160})
        EXPECT_EQ(0, f.feed(t));
    EXPECT_TRUE(f.logger.contains("Tracker couldn't process frame with timestamp: 1160. Got error: 23"));
    EXPECT_EQ(1u, f.logger.count("Tracker couldn't process frame"));
    EXPECT_TRUE(f.logger.contains("Object with unknown state"));
    auto events = f.events.events();
    ASSERT_EQ(4u, events.size());
    const auto states = [&](std::size_t i) {
        std::vector<std::pair<std::uint32_t, int>> out;
        for (const auto& s : targetsOf(events[i]))
            out.emplace_back(s.id, s.state);
        return out;
    };
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, int>>{{4, 1}, {9, 2}}), states(0));
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, int>>{{4, 0}}), states(1));
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, int>>{{4, 2}}), states(2));
    EXPECT_EQ(1040u, events[1].timestamp);
    auto moved = targetsOf(events[1])[0];
    EXPECT_FLOAT_EQ(0.3f, static_cast<float>(moved.rectangle.x));
    EXPECT_NEAR(0.2, moved.rectangle.width, 1e-6);
    // A box (0.2, 0.4, 0.2, 0.2): its bottom middle without ceiling position.
    EXPECT_NEAR(0.6, targetsOf(events[3])[1].centerY, 1e-6);

    // A restart closes ids 6 and 7 at the stamp of the frame that triggers it,
    // with their first boxes, before the new engine's first result.
    f.detector->SetValue("CameraPosition", "Ceiling");
    f.engine.replies = {{record(1200, {object(7, 0, 0.2f, 0.4f)})}};
    f.feed(1200);
    events = f.events.events();
    ASSERT_EQ(6u, events.size());
    EXPECT_EQ(1200u, events[4].timestamp);
    auto closed = targetsOf(events[4]);
    ASSERT_EQ(2u, closed.size());
    EXPECT_EQ(6u, closed[0].id);
    EXPECT_EQ(Analytics::DISAPPEARED, closed[1].state);
    EXPECT_NEAR(0.5, targetsOf(events[5])[0].centerY, 1e-6) << "box centre with the ceiling position";
    EXPECT_EQ(1, f.engine.destroyed);

    // The end of the detector reports the open id once as disappeared.
    f.detector.reset();
    events = f.events.events();
    ASSERT_EQ(7u, events.size());
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, int>>{{7, 2}}), states(6));
    EXPECT_EQ(2, f.engine.destroyed);
}

TEST(CortiqTrackerReporting, FailsAFrameWhenNoListCanBeHad) {
    Fixture f;
    f.detector->SetValue("ANNModelFile", f.model.c_str());
    f.targets.refuse = true;
    EXPECT_EQ(1, f.feed(1000));
    EXPECT_TRUE(f.logger.contains("Can't allocate ITargetEnumeratorAdjuster"));
    f.targets.refuse = false;
    f.events.refuse = true;
    EXPECT_EQ(1, f.feed(1040)) << "a refused event";
}

TEST(CortiqTrackerStart, LogsWhatItStartsWith) {
    const auto header = [](std::uint32_t word, std::uint32_t count, std::vector<std::int32_t> labels) {
        std::string bytes(12 + 4 * labels.size(), '\0');
        const float version = 2.0f;
        std::memcpy(&bytes[0], &version, 4);
        std::memcpy(&bytes[4], &word, 4);
        std::memcpy(&bytes[8], &count, 4);
        if (!labels.empty())
            std::memcpy(&bytes[12], labels.data(), 4 * labels.size());
        return bytes;
    };
    const struct {
        const char* name;
        std::string modelBytes;
        const char* lbl; // null: no ".lbl" file
        std::vector<std::int32_t> labels;
        bool warned;
    } cases[] = {
        {"header labels", header(9, 2, {5, 7}), nullptr, {5, 7}, false},
        {"lbl wins", header(9, 2, {5, 7}), "3 4\n8 x 9", {3, 4, 8}, false},
        {"empty lbl", "plain", "", {}, false},
        {"old header", header(8, 2, {5, 7}), nullptr, {}, true},
        {"crafted count", header(9, 1000000, {5}), nullptr, {}, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        const std::string model = f.folder.write("net.ann", c.modelBytes);
        if (c.lbl)
            f.folder.write("net.lbl", c.lbl);
        f.detector->SetValue("ANNModelFile", model.c_str());
        EXPECT_EQ(0, f.feed(1000)) << c.name;
        ASSERT_EQ(1u, f.engine.created.size()) << c.name;
        const CortiqTrackerParams& p = f.engine.created[0];
        EXPECT_EQ(c.labels, p.labels) << c.name;
        EXPECT_EQ(c.warned, f.logger.contains("File with required labels was not found")) << c.name;
        for (std::int32_t label : c.labels)
            EXPECT_TRUE(f.logger.contains("Using label: " + std::to_string(label))) << c.name;
        EXPECT_EQ(f.folder.path() + "/CortiqSDK", p.sdkPath);
        EXPECT_EQ(100u, p.processingRate);
        EXPECT_FLOAT_EQ(0.3f, p.threshold);
    }
}

TEST(CortiqTrackerStart, WithoutAModelAnswersFourUntilOneIsSet) {
    Fixture f;
    f.detector->SetValue("ANNModelFile", "/no/such \"x&y\".ann");
    EXPECT_EQ(4, f.feed(1000));
    EXPECT_EQ(4, f.feed(1040));
    EXPECT_EQ(1u, f.logger.count("File is not correct or doesn't exist: \"/no/such &\"x&&y&\".ann\""));
    EXPECT_EQ(1u, f.logger.count("Failed to (re)start tracker engine"));
    EXPECT_TRUE(f.engine.created.empty());

    // The filter model is missing: the engine starts without the filter, also later.
    f.detector->SetValue("ANNModelFile", f.model.c_str());
    f.detector->SetValue("filterEnable", true);
    f.detector->SetValue("filterANNModelFile", "/no/filter.ann");
    EXPECT_EQ(0, f.feed(1080));
    EXPECT_TRUE(f.logger.contains("Cortiqfilter file is not correct or doesn't exist: \"/no/filter.ann\""));
    f.detector->SetValue("threshold", 40.0);
    f.feed(1120);
    ASSERT_EQ(2u, f.engine.created.size());
    EXPECT_FALSE(f.engine.created[0].filterEnabled);
    EXPECT_FALSE(f.engine.created[1].filterEnabled);
    EXPECT_EQ(1u, f.logger.count("Cortiqfilter file is not correct"));
}

TEST(CortiqTrackerStart, KeepsTheOldEngineWhenCreationThrowsAndRetriesEveryFrame) {
    Fixture f;
    f.detector->SetValue("ANNModelFile", f.model.c_str());
    EXPECT_EQ(0, f.feed(1000));
    f.detector->SetValue("threshold", 40.0);
    f.engine.throwOnCreate = true;
    EXPECT_THROW(f.feed(1040), std::runtime_error);
    EXPECT_THROW(f.feed(1080), std::runtime_error);
    EXPECT_TRUE(f.detector->ParamsChanged());
    EXPECT_EQ(0, f.engine.destroyed);
    // A creation error ends the engine.
    f.engine.throwOnCreate = false;
    f.engine.createError = static_cast<qrncvError>(25);
    EXPECT_EQ(4, f.feed(1120));
    EXPECT_TRUE(f.logger.contains("Engine returned an error: 25"));
    EXPECT_EQ(1, f.engine.destroyed);
}

// Through the host's own detector object: its raisers collect the targets into
// the metadata of the time stamp.
TEST(CortiqTrackerReporting, ReachesTheHostsMetadataThroughItsTracker) {
    OrlanTest::TempFolder folder{"cortiq-host"};
    Json::Value script;
    script["detectors"]["det"] = Json::objectValue;
    const std::string path = HostTest::installDetector(folder.file("lib"), "Det", script);
    Tracker host("t", "det", path, Json::Value(), Json::Value());
    EngineScript engine;
    DetectorTest::script() = &engine;
    struct Unset {
        ~Unset() { DetectorTest::script() = nullptr; }
    } unset; // after the detector has ended its engine
    OrlanTest::RecordingLogger logger;
    Detector detector(&logger, folder.path(), &host, &host);
    detector.engineFactory = &DetectorTest::createScripted;
    detector.SetValue("ANNModelFile", folder.write("m.ann", "x").c_str());
    engine.replies = {{record(1000, {object(4, 0, 0.125f, 0.25f)})}};
    std::vector<unsigned char> pixels(3 * 8 * 4, 0);
    Framework::MultimediaContainer container(std::make_shared<BGRPVideoFrame>(pixels.data(), 0, 8, 4, 1000), "BGRP", 2);
    EXPECT_EQ(0, detector.OnMediaBuffer(&container));
    std::vector<TrackerResult> results = host.Process(std::make_shared<BGRPVideoFrame>(pixels.data(), 0, 8, 4, 1040));
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(1000u, results[0].timeStamp);
    EXPECT_EQ(R"({"detectorId":"t","objects":[{"id":4,"rect":[0.125,0.25,0.2,0.2]}]})",
              WriteMetadata(results[0].result));
}
