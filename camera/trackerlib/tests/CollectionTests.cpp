/*
 * Drives the results collection with hand-made detections instead of a detector. step() passes
 * seven-float rows, a millisecond time and perhaps a frame to ProcessResults, which creates and
 * updates tracks; output() then has BuildOutput decide what is reported and takes the records out.
 * Time moves just by the stamps a test passes, so speeds, retention and waiting periods can be
 * computed by hand. For the neural filter, FilterProbe slips in a FakeFilter whose answers a test
 * queues; the re-identification tests use model files and painted frames.
 */
#include <deque>
#include <fstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ANNFilter.h"
#include "InferenceEngineTesting.h"
#include "RecordingLogger.h"
#include "tests/TrackerModels.h"
#include "trackerlib/ResultsCollector.h"

using namespace CortiqTracker;

namespace {

using Detections = std::vector<std::vector<float>>;

// Builds one detector row: image index, class, confidence, then the corners as fractions of the
// frame. The index of 0 marks a valid row; -1 would end the list.
std::vector<float> det(float cls, float confidence, float left, float top, float right, float bottom) {
    return {0, cls, confidence, left, top, right, bottom};
}

// Turns corner and size into two corners: a at 0.1, 0.1 with size 0.2 becomes 0.1, 0.1, 0.3, 0.3.
// Confidence 0.9 and class 15 pass the default settings.
std::vector<float> det(const Box& b, float cls = 15) {
    return det(cls, 0.9f, static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.x + b.w),
               static_cast<float>(b.y + b.h));
}

// The defaults let a plain det(a) through. Retention is in seconds while the tests' stamps are in
// milliseconds, so 0.7 means 700 of them.
struct Settings {
    std::vector<std::int32_t> labels{15};
    float threshold = 0.5f;
    float retention = 0.7f;
    int framesToAppear = 1;
    bool longStillOnly = false;
    bool filter = false;
    int filterMode = 1;
    int filterGpu = 0;
    bool siamese = false;
    std::string siameseModel;
    QRN8::ILogger* logger = nullptr;
};

// The filter path needs no real file, since FilterProbe's factory opens none. The
// re-identification path must name a real model when siamese is set.
CortiqTrackerParams params(const Settings& s) {
    CortiqTrackerParams p;
    p.logger = s.logger;
    p.processingRate = 100;
    p.threshold = s.threshold;
    p.labels = s.labels;
    p.trackRetentionTime = s.retention;
    p.numOfFramesToAppear = s.framesToAppear;
    p.trackLongStillObjectsOnly = s.longStillOnly;
    p.filterEnabled = s.filter;
    p.filterModelPath = "filter.ann";
    p.filterMode = s.filterMode;
    p.filterGpu = s.filterGpu;
    p.siameseEnabled = s.siamese;
    p.siameseModelPath = s.siameseModel;
    return p;
}

// A scripted neural filter: it records what it is sent and hands out the
// answers a test queues.
class FakeFilter : public IANNFilter {
public:
    struct Submission {
        std::int64_t id;
        unsigned width;
        unsigned height;
    };
    // Notes the size during the call and keeps no pointer, so the region's frame may be released
    // as soon as this returns.
    void AsyncProcessFrame(std::int64_t id, QrnCv::IVideoFrame* frame) override {
        submissions.push_back({id, frame->GetWidth(), frame->GetHeight()});
    }
    std::uint32_t ExtractResults(std::uint32_t, std::int64_t*, float*) override { return 0; }
    // Answers leave in the order they were queued, at most maxCount at a time; the remainder waits
    // for the next call.
    std::uint32_t ExtractResults(std::uint32_t maxCount, std::int64_t* ids, SBestResult* results) override {
        std::uint32_t n = 0;
        for (; n < maxCount && !answers.empty(); ++n) {
            ids[n] = answers.front().first;
            results[n] = answers.front().second;
            answers.pop_front();
        }
        return n;
    }
    std::uint32_t TakeStats(std::uint32_t elapsed) override {
        stats.push_back(elapsed);
        return 0;
    }
    std::uint32_t GetLastError(char* buffer, std::uint32_t size) override {
        // One byte is kept for the terminating zero, so size must be at least 1; a longer text is
        // cut.
        const std::size_t n = std::min<std::size_t>(error.size(), size - 1);
        error.copy(buffer, n);
        buffer[n] = 0;
        return static_cast<std::uint32_t>(n);
    }
    std::pair<std::uint32_t, std::uint32_t> GetInputGeometry() override { return {16, 16}; }

    std::vector<Submission> submissions;
    std::deque<std::pair<std::int64_t, SBestResult>> answers;
    std::vector<std::uint32_t> stats;
    // A text here at construction makes the collection treat the filter as stopped and go on
    // without it.
    std::string error;
};

// Hands a FakeFilter to the collection (which deletes it) and keeps sight of it.
struct FilterProbe {
    FakeFilter* filter = nullptr;
    std::string device;
    std::string error;
    FilterFactory factory() {
        return
            [this](QRN8::ILogger*, const char*, const char* name, const char*, QRN8::Statistics::ISink*, std::int32_t) {
                // Records the device name the collection chose for its filter mode.
                device = name;
                filter = new FakeFilter;
                // The error is copied at this moment, so a test has to set it before it builds the
                // collection.
                filter->error = error;
                return filter;
            };
    }
};

// The order matters: BuildOutput fixes the records, the count sizes the buffer, and GetObjects
// hands them out once. The final resize trims to what was really written.
std::vector<ntObject> output(CResultsCollectorWrapper& c, std::int64_t t) {
    c.BuildOutput(t);
    std::vector<ntObject> objects(c.GetObjectsCount());
    objects.resize(c.GetObjects(objects.data(), static_cast<std::uint32_t>(objects.size())));
    return objects;
}

// The error starts as a failure, so the check passes just when ProcessResults itself writes
// success. A null frame will do as long as neither the filter nor re-identification needs pixels.
void step(CResultsCollectorWrapper& c, const Detections& d, std::int64_t t, QrnCv::IVideoFrame* frame = nullptr) {
    qrncvError error = QRNCV_FAILURE;
    c.ProcessResults(d, frame, t, &error);
    EXPECT_EQ(error, QRNCV_OK);
}

const Box a{0.1, 0.1, 0.2, 0.2};

// A box of a's size to the right of a, overlapping it with the given IoU.
Box withIoU(double iou) {
    // For two boxes of area A with intersection I, IoU = I / (2A - I), hence I = 2A * IoU / (1 +
    // IoU). For 0.6 with A = 0.04 that is 0.03; divided by the height it is an overlap 0.15 wide,
    // so the box starts at x = 0.15.
    const double area = a.w * a.h;
    const double intersection = iou * 2 * area / (1 + iou);
    return {a.x + a.w - intersection / a.h, a.y, a.w, a.h};
}

} // namespace

TEST(ResultsCollection, SelectsDetections) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> labels;
        Detections detections;
        std::size_t tracks;
    };
    const Case cases[] = {
        {"an image index of -1 ends the list", {15}, {{-1, 15, 0.9f, 0.1f, 0.1f, 0.2f, 0.2f}, det(a)}, 0},
        {"no labels drop every detection", {}, {det(a)}, 0},
        {"confidence equal to the threshold is kept", {15}, {det(15, 0.5f, 0.1f, 0.1f, 0.2f, 0.2f)}, 1},
        {"confidence below the threshold is dropped", {15}, {det(15, 0.49f, 0.1f, 0.1f, 0.2f, 0.2f)}, 0},
        {"another class is dropped", {15}, {det(a, 7)}, 0},
        {"three kept detections", {15, 7}, {det(a), det(a, 7), det({0.5, 0.5, 0.1, 0.1})}, 3},
    };
    for (const auto& c : cases) {
        Settings s;
        s.labels = c.labels;
        CResultsCollectorWrapper collection(params(s), 31000);
        step(collection, c.detections, 1000);
        EXPECT_EQ(collection.Tracks().size(), c.tracks) << c.name;
        // One frame to appear is not enough by itself: the detection that creates a track does not
        // count as an update.
        EXPECT_TRUE(output(collection, 1000).empty()) << c.name << ": nothing is reported before an update";
    }
    Settings s;
    s.labels = {15, 7};
    CResultsCollectorWrapper collection(params(s), 31000);
    step(collection, {det(a), det(a, 7), det({0.5, 0.5, 0.1, 0.1})}, 1000);
    std::vector<std::int32_t> keys;
    for (const auto& [key, track] : collection.Tracks()) {
        keys.push_back(key);
        // The key is given at creation and the public id at the first report; until then outputId
        // is -1.
        EXPECT_EQ(track.outputId, -1);
    }
    EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3}));
}

// The overlap needed to continue a track depends on whether the track has been reported. An
// unreported one has its IoU halved before the comparison with 0.05, so it needs 0.1 in effect.
TEST(ResultsCollection, AssociationThresholds) {
    struct Case {
        const char* name;
        bool reported;
        bool longStillOnly;
        double iou;
        bool matched;
    };
    const Case cases[] = {
        {"reported, IoU 0.04 is rejected", true, false, 0.04, false},
        {"reported, IoU 0.08 is taken", true, false, 0.08, true},
        {"not reported, IoU 0.08 is halved to 0.04", false, false, 0.08, false},
        {"not reported, IoU 0.12 is halved to 0.06", false, false, 0.12, true},
        {"long-still mode: 0.5 without halving, 0.6 is taken", false, true, 0.6, true},
        {"long-still mode: 0.4 is rejected", false, true, 0.4, false},
    };
    for (const auto& c : cases) {
        Settings s;
        s.longStillOnly = c.longStillOnly;
        CResultsCollectorWrapper collection(params(s), 31000);
        EXPECT_EQ(collection.MatchThreshold(), c.longStillOnly ? 0.5 : 0.05);
        step(collection, {det(a)}, 1000);
        // Being reported takes a second detection and a built output; without this step the track
        // stays in the halved case.
        if (c.reported) {
            step(collection, {det(a)}, 1040);
            ASSERT_EQ(output(collection, 1040).size(), 1u) << c.name;
        }
        step(collection, {det(withIoU(c.iou))}, 1080);
        // An unmatched detection opens a second track, and the first one keeps the time of its
        // last match: 1040 if it was reported, otherwise 1000.
        EXPECT_EQ(collection.Tracks().size(), c.matched ? 1u : 2u) << c.name;
        EXPECT_EQ(collection.Tracks().at(1).lastUpdateTime, c.matched ? 1080 : (c.reported ? 1040 : 1000)) << c.name;
    }
}

TEST(ResultsCollection, AssignmentPrefersTheLargerOverlap) {
    Settings s;
    CResultsCollectorWrapper collection(params(s), 31000);
    // The two tracks overlap each other. A detection at x = 0.22 has an IoU of 0.25 with the left
    // box and about 0.67 with the right one; both clear 0.05, so the larger has to win.
    const Box left{0.1, 0.1, 0.2, 0.2}, right{0.26, 0.1, 0.2, 0.2}, zero{0.6, 0.6, 0, 0.1};
    step(collection, {det(left), det(right)}, 1000);
    step(collection, {det(left), det(right)}, 1040);
    EXPECT_EQ(output(collection, 1040).size(), 2u);
    // Closer to the right track.
    step(collection, {det({0.22, 0.1, 0.2, 0.2})}, 1080);
    EXPECT_EQ(collection.Tracks().at(1).lastUpdateTime, 1040);
    EXPECT_EQ(collection.Tracks().at(2).lastUpdateTime, 1080);

    // A zero-area track takes nothing; the others keep their rows.
    step(collection, {det(zero), det({0.22, 0.1, 0.2, 0.2})}, 1120);
    ASSERT_EQ(collection.Tracks().size(), 3u);
    step(collection, {det({0.6, 0.6, 0.001, 0.1}), det({0.22, 0.1, 0.2, 0.2})}, 1160);
    EXPECT_EQ(collection.Tracks().size(), 4u) << "the zero-area track is not matched";
    EXPECT_EQ(collection.Tracks().at(2).lastUpdateTime, 1160);
}

TEST(ResultsCollection, ReportsNumbersAndEndsTracks) {
    Settings s;
    s.labels = {15, 7};
    // With two frames to appear, a track shows up at its second detection: the second box at 1040,
    // the first one at 1080.
    s.framesToAppear = 2;
    CResultsCollectorWrapper collection(params(s), 31000);
    const Box first{0.1, 0.1, 0.2, 0.2}, second{0.6, 0.6, 0.2, 0.2};
    step(collection, {det(first), det(second, 7)}, 1000);
    EXPECT_TRUE(output(collection, 1000).empty());
    // Only the second track is updated: it is reported first and gets id 1.
    step(collection, {det(second, 7)}, 1040);
    auto objects = output(collection, 1040);
    ASSERT_EQ(objects.size(), 1u);
    // The unary plus makes a copy. The record is packed, and the check macros would otherwise bind
    // a reference to a field that may be misaligned.
    EXPECT_EQ(+objects[0].id, 1);
    EXPECT_EQ(+objects[0].label, 7);
    EXPECT_EQ(+objects[0].state, NT_OBJECT_FIRST);
    EXPECT_FLOAT_EQ(objects[0].left, 0.6f);
    EXPECT_FLOAT_EQ(objects[0].bottom, 0.8f);
    EXPECT_EQ(+objects[0].predicted, 0);
    std::vector<ntObject> again(1);
    EXPECT_EQ(collection.GetObjects(again.data(), 1), 0u) << "an output is handed out once";

    // Records come in order of creation, so the older track is listed first although its public id
    // is 2. The shift of 0.02 in 80 ms also gives it the speed used for the final box below.
    step(collection, {det({0.12, 0.1, 0.2, 0.2}), det({0.62, 0.6, 0.2, 0.2}, 7)}, 1080);
    objects = output(collection, 1080);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(+objects[0].id, 2) << "ids go by first report, not by creation";
    EXPECT_EQ(+objects[0].state, NT_OBJECT_FIRST);
    EXPECT_EQ(+objects[1].id, 1);
    EXPECT_EQ(+objects[1].state, NT_OBJECT_CONTINUED);
    EXPECT_EQ(collection.GetVector(1, nullptr, nullptr), 0u) << "no re-identification";

    // A new track that expires unreported never shows; the reported ones end once with state 2.
    step(collection, {det({0.4, 0.8, 0.05, 0.05})}, 1100);
    // No detections arrive in between; building the output is enough to expire tracks. The
    // reported ones were last seen 820 ms ago and the new one 800 ms ago, all beyond the 700 ms of
    // retention.
    objects = output(collection, 1900);
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& o : objects) {
        EXPECT_EQ(+o.state, NT_OBJECT_FINAL);
        EXPECT_EQ(+o.predicted, 1);
    }
    // Starts from 0.12 at 1080 and moves on at 0.02 per 80 ms for 820 ms, which gives 0.325.
    EXPECT_NEAR(objects[0].left, 0.12 + 0.02 / 80 * 820, 1e-5) << "the final box is the predicted one";
    EXPECT_TRUE(output(collection, 1940).empty());
    EXPECT_TRUE(collection.Tracks().empty());

    // Capacity: at most count records.
    step(collection, {det(first), det(second, 7)}, 2000);
    step(collection, {det(first), det(second, 7)}, 2040);
    collection.BuildOutput(2040);
    ASSERT_EQ(collection.GetObjectsCount(), 2u);
    std::vector<ntObject> one(1);
    // Two records are ready but the buffer holds one, so one is written.
    EXPECT_EQ(collection.GetObjects(one.data(), 1), 1u);
}

TEST(ResultsCollection, TrackLeavingTheAreaEnds) {
    Settings s;
    CResultsCollectorWrapper collection(params(s), 31000);
    const std::int32_t counts[] = {4};
    const ntAreaPoint square[] = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
    // One polygon of four points covers the left half. The box centre decides: a's lies at 0.2,
    // 0.2 and is inside, while the other box's at 0.75, 0.15 is outside.
    collection.SetDetectionArea(1, counts, square, true, nullptr);
    step(collection, {det(a), det({0.7, 0.1, 0.1, 0.1})}, 1000);
    EXPECT_EQ(collection.Tracks().size(), 1u) << "a detection outside the area is dropped";
    step(collection, {det(a)}, 1040);
    ASSERT_EQ(output(collection, 1040).size(), 1u);
    // The area shrinks below the track: it is reported once more, as final.
    const ntAreaPoint corner[] = {{0.6, 0.6}, {1, 0.6}, {1, 1}, {0.6, 1}};
    // The new area takes effect on existing tracks at the next output, with no new detection
    // needed to end them.
    collection.SetDetectionArea(1, counts, corner, true, nullptr);
    const auto objects = output(collection, 1080);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(+objects[0].state, NT_OBJECT_FINAL);
    EXPECT_TRUE(output(collection, 1120).empty());
}

TEST(ResultsCollection, TrackPredictedOutOfTheFrameEnds) {
    Settings s;
    CResultsCollectorWrapper collection(params(s), 31000);
    step(collection, {det({0.8, 0.4, 0.1, 0.1})}, 1000);
    // Moving 0.05 in 40 ms sets the speed. At 1200, 160 ms later, the box has gone another 0.2,
    // from 0.85 to 1.05. That is well within retention, so it is the frame's edge that ends the
    // track and not its age.
    step(collection, {det({0.85, 0.4, 0.1, 0.1})}, 1040);
    ASSERT_EQ(output(collection, 1040).size(), 1u);
    // Predicted to x = 1.05: clipped to the right edge it has no area left.
    step(collection, {}, 1200);
    const auto objects = output(collection, 1200);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(+objects[0].state, NT_OBJECT_FINAL);
    EXPECT_TRUE(output(collection, 1240).empty());
    EXPECT_TRUE(collection.Tracks().empty());
}

TEST(ResultsCollection, FilterSetUp) {
    struct Case {
        const char* name;
        int mode;
        int gpu;
        std::string error;
        std::string device;
        bool enabled;
    };
    // Mode 4 matches no device, so the factory is not called and the recorded name stays unset.
    // The last row gets as far as building a filter, which then reports an error. Both end the
    // same way: tracking goes on without a filter and one line is logged.
    const Case cases[] = {
        {"GPU with its index", 0, 2, "", "GPU2", true},
        {"CPU takes no index", 1, 5, "", "CPU", true},
        {"IntelGPU", 3, 0, "", "IntelGPU", true},
        {"the filter's own Movidius name", 2, 0, "", "Movidius", true},
        {"a mode without a device", 4, 0, "", "", false},
        {"a filter that stopped at construction", 1, 0, "Specified network file filter.ann does not exist", "CPU",
         false},
    };
    for (const auto& c : cases) {
        OrlanTest::RecordingLogger logger(3);
        FilterProbe probe;
        probe.error = c.error;
        Settings s;
        s.filter = true;
        s.filterMode = c.mode;
        s.filterGpu = c.gpu;
        s.logger = &logger;
        CResultsCollectorWrapper collection(params(s), 31000, probe.factory());
        EXPECT_EQ(probe.device, c.device) << c.name;
        EXPECT_EQ(collection.FilterEnabled(), c.enabled) << c.name;
        EXPECT_EQ(logger.count("#TCortiqTracker: neural filter not available: "), c.enabled ? 0u : 1u) << c.name;
        if (!c.error.empty()) {
            EXPECT_TRUE(logger.contains(c.error)) << c.name;
        }
        // Starts at 9 x 9 so that a size of 0 x 0 proves the call wrote it even without a filter.
        ntSize filterSize{9, 9};
        collection.GetInputGeometry(&filterSize, nullptr);
        EXPECT_EQ(filterSize, c.enabled ? ntSize(16, 16) : ntSize(0, 0)) << c.name;
    }
}

TEST(ResultsCollection, FilterSubmissionsAndVerdicts) {
    FilterProbe probe;
    Settings s;
    s.filter = true;
    CResultsCollectorWrapper collection(params(s), 31000, probe.factory());
    auto frame = TrackerTest::blackFrame(320, 180);
    step(collection, {det(a)}, 960, frame.get());
    EXPECT_TRUE(probe.filter->submissions.empty()) << "one position is not enough";
    step(collection, {det(a)}, 1000, frame.get());
    ASSERT_EQ(probe.filter->submissions.size(), 1u);
    EXPECT_EQ(probe.filter->submissions[0].id, 1);
    // The submitted picture is the track's region cut from the frame: 0.2 of 320 by 0.2 of 180 is
    // 64 x 36. The submission's id is the track's key, which is how an answer finds its way back.
    EXPECT_EQ(probe.filter->submissions[0].width, 64u);
    EXPECT_EQ(probe.filter->submissions[0].height, 36u);
    EXPECT_TRUE(output(collection, 1000).empty()) << "visible, but the filter has not spoken";
    step(collection, {det(a)}, 1040, frame.get());
    EXPECT_EQ(probe.filter->submissions.size(), 1u) << "pending";
    probe.filter->answers.push_back({1, {1, 0.9f}});
    // No track has key 77, as happens when a track ends before its answer comes; such an answer is
    // passed over.
    probe.filter->answers.push_back({77, {1, 0.9f}});
    EXPECT_TRUE(output(collection, 1040).empty());
    // Answers are taken in while the output is built, so this one counts from 1040. The half
    // second until the next submission runs from then: 1500 is too early, 1540 is just enough.
    EXPECT_EQ(collection.Tracks().at(1).filterChecks, 1);
    step(collection, {det(a)}, 1500, frame.get());
    EXPECT_EQ(probe.filter->submissions.size(), 1u) << "0.46 s after the answer";
    step(collection, {det(a)}, 1540, frame.get());
    EXPECT_EQ(probe.filter->submissions.size(), 2u) << "0.5 s after the answer";

    // Three good answers make it reported, with the filter's class.
    for (int i = 0; i < 2; ++i)
        probe.filter->answers.push_back({1, {1, 0.9f}});
    const auto objects = output(collection, 1560);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(+objects[0].filterLabel, 1);

    // 150 answers waiting: 100 in one step, the rest in the next.
    for (int i = 0; i < 150; ++i)
        probe.filter->answers.push_back({1, {1, 0.9f}});
    output(collection, 1580);
    // At most 100 answers are taken per output: the 3 earlier checks become 103, and the remaining
    // 50 make 153 in the next one.
    EXPECT_EQ(collection.Tracks().at(1).filterChecks, 103);
    output(collection, 1600);
    EXPECT_EQ(collection.Tracks().at(1).filterChecks, 153);

    collection.ReportStatistics(30500);
    // The elapsed time reaches the filter unchanged.
    EXPECT_EQ(probe.filter->stats, (std::vector<std::uint32_t>{30500}));
}

TEST(ResultsCollection, RegionUnderOnePixelStopsTheFramesSubmissions) {
    FilterProbe probe;
    Settings s;
    s.filter = true;
    CResultsCollectorWrapper collection(params(s), 31000, probe.factory());
    auto frame = TrackerTest::blackFrame(320, 180);
    // 0.002 of 320 pixels is 0.64, less than one pixel wide. The narrow box is listed first and so
    // gets key 1; its region is refused before a's turn comes.
    const Box narrow{0.5, 0.1, 0.002, 0.2};
    for (std::int64_t t : {960, 1000})
        step(collection, {det(narrow), det(a)}, t, frame.get());
    EXPECT_TRUE(probe.filter->submissions.empty());
    for (std::int64_t t : {1040, 1080})
        step(collection, {det(a)}, t, frame.get());
    // At 1040 the narrow track gets no update, so a's track is submitted at last. At 1080 it is
    // still waiting for its answer, which keeps the count at one.
    ASSERT_EQ(probe.filter->submissions.size(), 1u) << "a later frame without the narrow track";
    EXPECT_EQ(probe.filter->submissions[0].id, 2);
}

TEST(ResultsCollection, ModelNamePattern) {
    const TrackerTest::Models& m = TrackerTest::models();
    OrlanTest::TempFolder folder("reid-names");
    struct Case {
        const char* file;
        const char* failure;
    };
    const char* const pattern =
        "Invalid model file name. Should match pattern <subtype>_<type>_<version>_<vector_size>[__<anything>].ann";
    // The name after a single double underscore is ignored, but a second one breaks the pattern.
    // The last file has the right number of parts and fails later, at the number itself: "stoi" is
    // the text of the exception thrown by the standard library's conversion.
    const Case cases[] = {
        {"reid_2_1_512.ann", ""},        {"reid_2_1_512__night.ann", ""}, {"reid_2_1.ann", pattern},
        {"reid_2_1_512_x.ann", pattern}, {"a_b_c_d__x__y.ann", pattern},  {"reid_2_1_x.ann", "stoi"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file(c.file);
        // The same model is copied under each name, so a difference in result can come from the
        // name alone.
        boost::filesystem::copy_file(m.file("reid_2_1_512.ann"), path);
        Settings s;
        s.siamese = true;
        s.siameseModel = path;
        std::string failure;
        try {
            // A bad name makes the constructor throw, unlike a filter that cannot be used, which
            // is logged and left out.
            CResultsCollectorWrapper collection(params(s), 31000);
            EXPECT_TRUE(collection.SiameseEnabled()) << c.file;
            EXPECT_STREQ(collection.ModelInfo().subtype, "reid") << c.file;
            EXPECT_EQ(collection.ModelInfo().type, 2) << c.file;
            EXPECT_EQ(collection.ModelInfo().version, 1) << c.file;
            EXPECT_EQ(collection.ModelInfo().vectorSize, 512) << c.file;
            ntSize reid{0, 0};
            collection.GetInputGeometry(nullptr, &reid);
            EXPECT_EQ(reid, ntSize(16, 16));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.failure) << c.file;
    }
    CResultsCollectorWrapper geometry(params(Settings()), 31000);
    EXPECT_EQ(geometry.ModelInfo().type, 0) << "no name is read without re-identification";
    EXPECT_EQ(geometry.ModelInfo().subtype[0], 0);
}

TEST(ResultsCollection, CrossingSquaresKeepTheirIdsByAppearance) {
    Settings s;
    s.siamese = true;
    s.siameseModel = TrackerTest::models().file("reid_2_1_512.ann");
    CResultsCollectorWrapper collection(params(s), 31000);
    ASSERT_TRUE(collection.SiameseEnabled());
    for (int i = 0; i < 15; ++i) {
        auto frame = TrackerTest::blackFrame(320, 180);
        // The squares close in by 30 pixels per frame and share the same x, 145, at frame 7. There
        // they overlap by 5 rows, an IoU of about 0.09, enough to pass the 0.05 limit. Position
        // alone could therefore swap them; colour has to settle it.
        const int redX = 40 + 15 * i, greenX = 250 - 15 * i;
        TrackerTest::paint(*frame, greenX, 95, 30, 30, TrackerTest::green);
        TrackerTest::paint(*frame, redX, 70, 30, 30, TrackerTest::red);
        const Box redBox{redX / 320.0, 70 / 180.0, 30 / 320.0, 30 / 180.0};
        const Box greenBox{greenX / 320.0, 95 / 180.0, 30 / 320.0, 30 / 180.0};
        // The detector's order changes from frame to frame.
        const Detections d = i % 2 ? Detections{det(greenBox), det(redBox)} : Detections{det(redBox), det(greenBox)};
        step(collection, d, 1000 + 40 * i, frame.get());
        output(collection, 1000 + 40 * i);
        // A failed match would open a third track, so the count is checked in each frame as well
        // as the positions.
        ASSERT_EQ(collection.Tracks().size(), 2u) << "frame " << i;
        EXPECT_NEAR(collection.Tracks().at(1).lastBox.x, redBox.x, 1e-6) << "frame " << i;
        EXPECT_NEAR(collection.Tracks().at(2).lastBox.x, greenBox.x, 1e-6) << "frame " << i;
    }
    // Filled with -1 so that values left unwritten would show in the comparison with the track's
    // mean vector.
    std::vector<float> vector(512, -1.0f);
    ntModelInfo info{};
    EXPECT_EQ(collection.GetVector(1, vector.data(), &info), 512u);
    EXPECT_EQ(vector, collection.Tracks().at(1).meanVector);
    EXPECT_STREQ(info.subtype, "reid");
    // An unknown id gives length 0, not an error.
    EXPECT_EQ(collection.GetVector(99, vector.data(), &info), 0u);
}

TEST(ResultsCollection, FailedDescriptorGivesZerosAndOneLogLine) {
    OrlanTest::RecordingLogger logger(3);
    Settings s;
    s.siamese = true;
    s.siameseModel = TrackerTest::models().file("reid_2_1_512.ann");
    s.logger = &logger;
    CResultsCollectorWrapper collection(params(s), 31000);
    auto frame = TrackerTest::blackFrame(320, 180);
    TrackerTest::paint(*frame, 10, 10, 40, 40, TrackerTest::red);
    const Detections d = {det({10 / 320.0, 10 / 180.0, 40 / 320.0, 40 / 180.0}), det({0.5, 0.5, 0.1, 0.1}),
                          det({0.8, 0.1, 0.1, 0.1})};
    // Makes one inference start fail. The other two detections still get real descriptors, and the
    // step as a whole must succeed, as step() checks.
    InferenceEngine::Testing::failNextStart();
    step(collection, d, 1000, frame.get());
    // Restored before the second step, so what happens there comes from the stored zero descriptor
    // and not from another failure.
    InferenceEngine::Testing::reset();
    EXPECT_EQ(logger.count("Couldn't process frame by siamese engine. Error: 23"), 1u);
    ASSERT_EQ(collection.Tracks().size(), 3u);
    int zero = 0;
    for (const auto& [key, track] : collection.Tracks())
        zero += std::all_of(track.meanVector.begin(), track.meanVector.end(), [](float v) { return v == 0; });
    EXPECT_EQ(zero, 1);
    // A zero descriptor has no cosine: the track can never be matched by appearance, only replaced.
    step(collection, d, 1040, frame.get());
    // Two detections continue their tracks and the third opens a new one beside the track with the
    // zero vector, which remains until it expires: 3 + 1 = 4.
    EXPECT_EQ(collection.Tracks().size(), 4u);
}
