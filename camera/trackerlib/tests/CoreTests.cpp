#include <deque>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "tests/TrackerModels.h"
#include "trackerlib/SSDTrackerEngine.h"

using namespace CortiqTracker;
using InferenceHub::AnalyzerResult;

namespace {

using Result = AnalyzerResult<QRNCV_SSD_DETECTOR>;

// A detector channel the test drives: scripted results are handed out at once,
// otherwise each request waits for the test to complete it.
class FakeDetector : public DetectorEngine {
public:
    void TakeStats(std::chrono::milliseconds period) override { stats.push_back(period.count()); }
    cv::Size GetInputGeometry() override { return {64, 64}; }
    InferenceHub::AnalyzerFuture<QRNCV_SSD_DETECTOR> AsyncProcessFrame(QrnCv::IVideoFrame* frame) override {
        frames.push_back(frame);
        if (!scripted.empty()) {
            Result result = scripted.front();
            scripted.pop_front();
            return boost::make_ready_future(result);
        }
        requests.emplace_back();
        return requests.back().get_future();
    }
    void complete(std::size_t i, Result result = {QRNCV_OK, {}}) { requests.at(i).set_value(result); }

    std::vector<std::int64_t> stats;
    std::vector<QrnCv::IVideoFrame*> frames;
    std::deque<Result> scripted;
    std::deque<boost::promise<Result>> requests;
};

struct Rig {
    explicit Rig(const std::string& labels = "1 1 red\n2 2 green\n", std::uint32_t rate = 100) {
        boost::filesystem::copy_file(TrackerTest::models().file("squares.ann"), folder.file("squares.ann"));
        folder.write("squares.txt", labels);
        CortiqTrackerParams p;
        p.logger = &logger;
        p.modelPath = folder.file("squares.ann");
        p.processingRate = rate;
        p.threshold = 0.5f;
        p.trackRetentionTime = 0.7f;
        p.numOfFramesToAppear = 1;
        TrackerHooks hooks;
        hooks.clock = [this] { return now; };
        hooks.detectorFactory = [this](qrncvError&, const InferenceHub::EngineCreationParams& record,
                                       const InferenceHub::InferenceChannelParams& channel) {
            EXPECT_EQ(record.weightsPath, folder.file("squares.ann"));
            EXPECT_EQ(record.colorScheme, 16);
            EXPECT_EQ(channel.maxAsyncQueueLength, 10u);
            EXPECT_EQ(channel.statisticsPeriod.count(), 31000);
            auto engine = std::make_unique<FakeDetector>();
            detector = engine.get();
            return engine;
        };
        qrncvError error = QRNCV_OK;
        tracker = std::make_unique<CSSDTracker>(std::move(p), &error, hooks);
        EXPECT_EQ(error, QRNCV_OK);
    }

    std::vector<std::int64_t> stamps(const std::vector<ISSDTracker::FrameTracks>& records) {
        std::vector<std::int64_t> result;
        for (const auto& r : records) {
            EXPECT_EQ(r.error, QRNCV_OK) << r.timestamp;
            result.push_back(r.timestamp);
        }
        return result;
    }

    OrlanTest::TempFolder folder{"tracker-core"};
    OrlanTest::RecordingLogger logger{0};
    std::chrono::steady_clock::time_point now{};
    FakeDetector* detector = nullptr;
    std::unique_ptr<CSSDTracker> tracker;
};

std::vector<float> row(float cls, float left, float top, float right, float bottom) {
    return {0, cls, 0.9f, left, top, right, bottom};
}

} // namespace

TEST(TrackerCore, QueuedFormReturnsEveryStampOnceInOrder) {
    Rig rig;
    EXPECT_TRUE(rig.logger.contains("#CSSD Tracker created successfully"));
    auto frame = TrackerTest::blackFrame(320, 180);
    std::vector<std::int64_t> fed, returned, detected;
    for (std::int64_t t = 1000; t < 1060; t += 4) {
        // One frame without pixels: its time passes, nothing is detected.
        QrnCv::IVideoFrame* f = t == 1028 ? nullptr : frame.get();
        const std::size_t before = rig.detector->frames.size();
        for (auto s : rig.stamps(rig.tracker->ProcessFrame(f, t)))
            returned.push_back(s);
        if (rig.detector->frames.size() > before)
            detected.push_back(t);
        fed.push_back(t);
        // The detector answers late: every request two frames after it started.
        if (rig.detector->requests.size() >= 2 && t % 8 == 0)
            for (std::size_t i = 0; i + 1 < rig.detector->requests.size(); ++i)
                try {
                    rig.detector->complete(i);
                } catch (const boost::promise_already_satisfied&) {
                }
    }
    EXPECT_EQ(detected, (std::vector<std::int64_t>{1000, 1012, 1024, 1036, 1048}))
        << "due at least 10 ms after the last detected frame; the frame without pixels is never due";
    EXPECT_LT(returned.size(), fed.size()) << "some records wait for the detector";
    for (std::size_t i = 0; i < rig.detector->requests.size(); ++i)
        try {
            rig.detector->complete(i);
        } catch (const boost::promise_already_satisfied&) {
        }
    for (auto s : rig.stamps(rig.tracker->ProcessFrame(nullptr, 1100)))
        returned.push_back(s);
    fed.push_back(1100);
    EXPECT_EQ(returned, fed);
}

TEST(TrackerCore, SameStampTwiceIsRefused) {
    Rig rig;
    auto frame = TrackerTest::blackFrame(320, 180);
    EXPECT_TRUE(rig.tracker->ProcessFrame(frame.get(), 1000).empty());
    const auto records = rig.tracker->ProcessFrame(frame.get(), 1000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].error, QRNCV_FAILURE);
    EXPECT_EQ(records[0].timestamp, 1000);
    EXPECT_TRUE(records[0].objects.empty());
    EXPECT_EQ(rig.logger.count("#CSSD Tracker processDelta <= 0"), 1u);
    EXPECT_EQ(rig.detector->frames.size(), 1u);
    rig.detector->complete(0);
    EXPECT_EQ(rig.stamps(rig.tracker->ProcessFrame(nullptr, 1004)), (std::vector<std::int64_t>{1000, 1004}));
}

TEST(TrackerCore, RefusedOrFailedDetectionYieldsNoRecord) {
    Rig rig;
    auto frame = TrackerTest::blackFrame(320, 180);
    rig.detector->scripted = {{QRNCV_OK, {}}, {QRNCV_QUEUE_FULL, {}}, {QRNCV_FAILURE, {}}};
    EXPECT_EQ(rig.stamps(rig.tracker->ProcessFrame(frame.get(), 1000)), (std::vector<std::int64_t>{1000}));
    EXPECT_TRUE(rig.tracker->ProcessFrame(frame.get(), 1010).empty()) << "refused with 29";
    EXPECT_EQ(rig.stamps(rig.tracker->ProcessFrame(frame.get(), 1015)), (std::vector<std::int64_t>{1015}))
        << "due only one interval after the refused frame";
    EXPECT_TRUE(rig.tracker->ProcessFrame(frame.get(), 1020).empty()) << "a failed detection";
    EXPECT_EQ(rig.detector->frames.size(), 3u);
}

TEST(TrackerCore, DetectorExceptionLeavesProcessFrame) {
    Rig rig;
    auto frame = TrackerTest::blackFrame(320, 180);
    rig.tracker->ProcessFrame(frame.get(), 1000);
    rig.detector->requests[0].set_exception(std::runtime_error("engine gone"));
    EXPECT_THROW(rig.tracker->ProcessFrame(nullptr, 1004), std::runtime_error);
    EXPECT_EQ(rig.stamps(rig.tracker->ProcessFrame(nullptr, 1008)), (std::vector<std::int64_t>{1004, 1008}))
        << "only the failed frame is lost";

    // Records before a failed result still come back; the failure is thrown by the next call.
    rig.tracker->ProcessFrame(frame.get(), 1012);
    rig.tracker->ProcessFrame(frame.get(), 1024);
    rig.detector->complete(1);
    rig.detector->requests[2].set_exception(std::runtime_error("engine gone"));
    EXPECT_EQ(rig.stamps(rig.tracker->ProcessFrame(nullptr, 1028)), (std::vector<std::int64_t>{1012}));
    EXPECT_THROW(rig.tracker->ProcessFrame(nullptr, 1032), std::runtime_error);
    EXPECT_EQ(rig.stamps(rig.tracker->ProcessFrame(nullptr, 1036)), (std::vector<std::int64_t>{1028, 1032, 1036}));
}

TEST(TrackerCore, RecordsCarryTheCollectionsObjects) {
    Rig rig("5 2\n6 2\n");
    auto frame = TrackerTest::blackFrame(320, 180);
    for (int i = 0; i < 2; ++i)
        rig.detector->scripted.push_back({QRNCV_OK, {row(2, 0.1f, 0.1f, 0.3f, 0.3f)}});
    rig.tracker->ProcessFrame(frame.get(), 1000);
    const auto records = rig.tracker->ProcessFrame(frame.get(), 1040);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].objects.size(), 1u);
    EXPECT_EQ(+records[0].objects[0].label, 2) << "records keep the detector's class";

    // The blocking form, read through GetObjects, translates it to the label.
    rig.detector->scripted.push_back({QRNCV_OK, {row(2, 0.1f, 0.1f, 0.3f, 0.3f)}});
    qrncvError error = QRNCV_FAILURE;
    rig.tracker->ProcessFrame(frame.get(), 1080, &error);
    EXPECT_EQ(error, QRNCV_OK);
    ASSERT_EQ(rig.tracker->GetObjectsCount(), 1u);
    ntObject object{};
    EXPECT_EQ(rig.tracker->GetObjects(&object, 1, nullptr), 1u);
    EXPECT_EQ(+object.label, 5);
    EXPECT_EQ(+object.state, NT_OBJECT_CONTINUED);
}

TEST(TrackerCore, BlockingFormReportsDetectorErrors) {
    struct Case {
        qrncvError code;
        std::size_t logged;
    };
    for (const Case& c : {Case{QRNCV_FAILURE, 1}, Case{ntQuietDetectorError, 0}}) {
        Rig rig;
        auto frame = TrackerTest::blackFrame(320, 180);
        rig.detector->scripted = {{c.code, {}}, {QRNCV_OK, {}}};
        qrncvError error = QRNCV_OK;
        rig.tracker->ProcessFrame(frame.get(), 1000, &error);
        EXPECT_EQ(error, c.code);
        EXPECT_EQ(rig.logger.count("#CSSD Tracker: Error in AsyncProcessWait"), c.logged) << c.code;
        // Neither time stamp moved: the same stamp is not refused, and the frame is due.
        error = QRNCV_FAILURE;
        rig.tracker->ProcessFrame(frame.get(), 1000, &error);
        EXPECT_EQ(error, QRNCV_OK);
        EXPECT_EQ(rig.detector->frames.size(), 2u);
        // A frame without pixels advances the time; the output is built all the same.
        rig.tracker->ProcessFrame(nullptr, 1004, &error);
        EXPECT_EQ(rig.detector->frames.size(), 2u);
        rig.tracker->ProcessFrame(nullptr, 1004, &error);
        EXPECT_EQ(rig.logger.count("#CSSD Tracker processDelta <= 0"), 1u);
    }
}

TEST(TrackerCore, StatisticsFlushEveryThirtySeconds) {
    Rig rig;
    rig.now += std::chrono::milliseconds(29999);
    rig.tracker->ProcessFrame(nullptr, 1000);
    EXPECT_TRUE(rig.detector->stats.empty());
    rig.now += std::chrono::milliseconds(1);
    rig.tracker->ProcessFrame(nullptr, 1004);
    EXPECT_EQ(rig.detector->stats, (std::vector<std::int64_t>{30000}));
    rig.now += std::chrono::milliseconds(31000);
    qrncvError error = QRNCV_OK;
    rig.tracker->ProcessFrame(nullptr, 1008, &error);
    EXPECT_EQ(rig.detector->stats, (std::vector<std::int64_t>{30000, 31000}));
}

TEST(TrackerCore, GeometryAndLabelMap) {
    Rig rig("0 0 background\n1 1 red\n2 2 green\n");
    ntSize input{0, 0}, filter{9, 9}, reid{9, 9};
    EXPECT_EQ(rig.tracker->GetInputGeometry(&input, &filter, &reid), QRNCV_OK);
    EXPECT_EQ(input, ntSize(64, 64)) << "the model description's size";
    EXPECT_EQ(filter, ntSize(0, 0));
    EXPECT_EQ(reid, ntSize(0, 0));
    EXPECT_EQ(rig.tracker->GetInputGeometry(nullptr, nullptr, nullptr), QRNCV_OK);
    const auto names = rig.tracker->GetLabelMap(nullptr);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(rig.tracker->Labels().labelToClass.size(), 3u);
}

TEST(TrackerCore, ConstructionFailures) {
    OrlanTest::TempFolder folder("tracker-failures");
    boost::filesystem::copy_file(TrackerTest::models().file("squares.ann"), folder.file("nolabels.ann"));
    boost::filesystem::copy_file(TrackerTest::models().file("squares.ann"), folder.file("squares.ann"));
    folder.write("squares.txt", "1 1\n");
    struct Case {
        const char* name;
        std::string path;
        std::function<std::unique_ptr<DetectorEngine>(qrncvError&)> factory;
        qrncvError code;
        std::string text;
    };
    const auto throwing = [](qrncvError set) {
        return [set](qrncvError& error) -> std::unique_ptr<DetectorEngine> {
            error = set;
            throw std::runtime_error("Unable to create analyzer");
        };
    };
    const Case cases[] = {
        {"a dash with blanks, before the label file", " - ", nullptr, static_cast<qrncvError>(7), "Invalid ANN path."},
        {"blank", "  ", nullptr, static_cast<qrncvError>(7), "Invalid ANN path."},
        {"no label file", folder.file("nolabels.ann"), nullptr, static_cast<qrncvError>(25),
         "#TCortiqTracker: cannot open txt file."},
        {"channel failure with its code", folder.file("squares.ann"), throwing(QRNCV_INVALID_COLOR_SCHEME),
         QRNCV_INVALID_COLOR_SCHEME, "#CSSD Tracker: Cannot get SSD engine handle"},
        {"channel failure without a code", folder.file("squares.ann"), throwing(QRNCV_OK), QRNCV_FAILURE,
         "#CSSD Tracker: Cannot get SSD engine handle"},
    };
    for (const auto& c : cases) {
        CortiqTrackerParams p;
        p.modelPath = c.path;
        p.processingRate = 10;
        TrackerHooks hooks;
        if (c.factory)
            hooks.detectorFactory = [&c](qrncvError& error, const InferenceHub::EngineCreationParams&,
                                         const InferenceHub::InferenceChannelParams&) { return c.factory(error); };
        qrncvError error = QRNCV_OK;
        try {
            CSSDTracker tracker(std::move(p), &error, hooks);
            ADD_FAILURE() << c.name << " must fail";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.name;
        }
        EXPECT_EQ(error, c.code) << c.name;
    }
}
