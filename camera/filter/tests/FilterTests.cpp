#include <algorithm>
#include <set>
#include <thread>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "ANNFilter.h"
#include "InferenceEngineTesting.h"
#include "RecordingLogger.h"
#include "WaitUntil.h"
#include "filter/AllowedLabels.h"
#include "tests/TrackerModels.h"

namespace {

struct FilterDeleter {
    void operator()(IANNFilter* filter) const { DestroyANNFilter(filter); }
};
using Filter = std::unique_ptr<IANNFilter, FilterDeleter>;

Filter makeFilter(const std::string& model, const char* device = "CPU", QRN8::ILogger* logger = nullptr) {
    return Filter(CreateANNFilter(logger, model.c_str(), device, "", nullptr, 31000));
}

std::string lastError(IANNFilter& filter) {
    char buffer[256];
    filter.GetLastError(buffer, sizeof(buffer));
    return buffer;
}

// Waits for n answers of the filter, which never waits itself.
std::vector<std::pair<std::int64_t, SBestResult>> answers(IANNFilter& filter, std::size_t n, std::uint32_t max = 100) {
    std::vector<std::pair<std::int64_t, SBestResult>> all;
    OrlanTest::waitUntil([&] {
        std::int64_t ids[200];
        SBestResult results[200];
        const std::uint32_t count = filter.ExtractResults(max, ids, results);
        for (std::uint32_t i = 0; i < count; ++i)
            all.push_back({ids[i], results[i]});
        return all.size() >= n;
    });
    return all;
}

} // namespace

TEST(NeuralFilter, ClassifiesRegionsByTheirColour) {
    const auto& models = TrackerTest::models();
    // A copy without a label file: every class takes part.
    const std::string unlabelled = models.folder() + "/colours-all.ann";
    boost::filesystem::copy_file(models.file("colours.ann"), unlabelled,
                                 boost::filesystem::copy_options::skip_existing);
    auto frame = TrackerTest::blackFrame(64, 32);
    TrackerTest::paint(*frame, 0, 0, 32, 32, TrackerTest::red);
    TrackerTest::paint(*frame, 32, 0, 32, 32, TrackerTest::green);
    std::unique_ptr<QrnCv::IVideoFrame> redRegion(frame->Crop(0, 0, 32, 32));
    std::unique_ptr<QrnCv::IVideoFrame> greenRegion(frame->Crop(32, 0, 32, 32));

    auto all = makeFilter(unlabelled);
    EXPECT_EQ(all->GetInputGeometry(), (std::pair<std::uint32_t, std::uint32_t>(16, 16)));
    all->AsyncProcessFrame(7, redRegion.get());
    all->AsyncProcessFrame(8, greenRegion.get());
    auto got = answers(*all, 2);
    ASSERT_EQ(got.size(), 2u) << lastError(*all);
    // Two workers may finish them in either order.
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(got[0].first, 7);
    EXPECT_EQ(got[0].second.label, 1);
    EXPECT_FLOAT_EQ(got[0].second.score, 1.0f);
    EXPECT_EQ(got[1].first, 8);
    EXPECT_EQ(got[1].second.label, 2);

    // colours.lbl allows red only: green's score is set to 0 before the best class is chosen.
    OrlanTest::RecordingLogger logger(1);
    auto redOnly = makeFilter(models.file("colours.ann"), "CPU", &logger);
    EXPECT_TRUE(logger.contains(": allowed class 1 ( red ) has been registered"));
    redOnly->AsyncProcessFrame(8, greenRegion.get());
    got = answers(*redOnly, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second.label, 1);
    EXPECT_EQ(got[0].second.score, 0.0f);

    // The score form: the best of classes 1 and up.
    redOnly->AsyncProcessFrame(9, redRegion.get());
    std::int64_t id = 0;
    float score = -1;
    OrlanTest::waitUntil([&] { return redOnly->ExtractResults(1, &id, &score) == 1; });
    EXPECT_EQ(id, 9);
    EXPECT_FLOAT_EQ(score, 1.0f);
}

TEST(NeuralFilter, AnswersBeyondTheMaximumWaitForTheNextCall) {
    auto filter = makeFilter(TrackerTest::models().file("colours.ann"));
    auto frame = TrackerTest::blackFrame(16, 16);
    for (std::int64_t id = 1; id <= 3; ++id)
        filter->AsyncProcessFrame(id, frame.get());
    std::int64_t ids[3];
    SBestResult results[3];
    EXPECT_EQ(filter->ExtractResults(0, ids, results), 0u);
    // Answers arrive in any order; each call hands out at most two, each answer once.
    std::multiset<std::int64_t> taken;
    OrlanTest::waitUntil([&] {
        const auto n = filter->ExtractResults(2, ids, results);
        EXPECT_LE(n, 2u);
        for (std::uint32_t i = 0; i < n; ++i) {
            taken.insert(ids[i]);
            EXPECT_EQ(results[i].label, 1) << "all scores 0: the first class";
        }
        return taken.size() >= 3;
    });
    EXPECT_EQ(taken, (std::multiset<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(filter->ExtractResults(2, ids, results), 0u);
}

TEST(NeuralFilter, FailedRequestIsDroppedWithItsCode) {
    auto filter = makeFilter(TrackerTest::models().file("colours.ann"));
    auto frame = TrackerTest::blackFrame(16, 16);
    InferenceEngine::Testing::failNextStart();
    filter->AsyncProcessFrame(1, frame.get());
    InferenceEngine::Testing::reset();
    filter->AsyncProcessFrame(2, frame.get());
    const auto got = answers(*filter, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 2);
    EXPECT_EQ(lastError(*filter), "Error while processing frame: 23");
    filter->AsyncProcessFrame(3, nullptr);
    std::int64_t ids[1];
    SBestResult results[1];
    OrlanTest::waitUntil(
        [&] { return filter->ExtractResults(1, ids, results) == 0 && lastError(*filter).back() == '5'; });
    EXPECT_EQ(lastError(*filter), "Error while processing frame: 5") << "a request without a frame";
    // Dropped with requests pending.
    filter->AsyncProcessFrame(4, frame.get());
    filter.reset();
}

TEST(NeuralFilter, StopsAtConstructionWithAReason) {
    const std::string model = TrackerTest::models().file("colours.ann");
    struct Case {
        const char* name;
        std::string model;
        const char* device;
        std::string error;
    };
    const Case cases[] = {
        {"missing model", "/nonexistent/x.ann", "CPU", "Specified network file /nonexistent/x.ann does not exist"},
        {"GPU alone", model, "GPU", "Invalid device was specified: GPU"},
        {"GPU and two digits", model, "GPU12", "Invalid device was specified: GPU12"},
        {"lower-case cpu", model, "cpu", "Invalid device was specified: cpu"},
    };
    for (const auto& c : cases) {
        auto filter = makeFilter(c.model, c.device);
        EXPECT_EQ(lastError(*filter), c.error) << c.name;
        auto frame = TrackerTest::blackFrame(16, 16);
        filter->AsyncProcessFrame(1, frame.get());
        std::int64_t id;
        SBestResult result;
        EXPECT_EQ(filter->ExtractResults(1, &id, &result), 0u) << c.name;
        EXPECT_EQ(filter->TakeStats(1000), 0u) << c.name;
        EXPECT_EQ(filter->GetInputGeometry(), (std::pair<std::uint32_t, std::uint32_t>(0, 0))) << c.name;
    }
    auto filter = makeFilter("/nonexistent/model-with-a-long-name.ann");
    char small[10];
    EXPECT_EQ(filter->GetLastError(small, sizeof(small)), 9u);
    EXPECT_STREQ(small, "Specified");
    small[0] = 'x';
    EXPECT_EQ(filter->GetLastError(small, 0), 0u);
    EXPECT_EQ(small[0], 'x') << "nothing is written into no room";
    DestroyANNFilter(nullptr);
    FinalizeNeuralFiltersEngine();
}

TEST(NeuralFilter, DeviceNamesReachTheChannel) {
    // GPU followed by one digit is a device of mode 0, which this machine has no back end for.
    EXPECT_THROW(makeFilter(TrackerTest::models().file("colours.ann"), "GPU2"), std::runtime_error);
    for (const char* device : {"Movidius", "IntelGPU", "Hetero", "HDDL", "MULTI", "Balanced"}) {
        auto filter = makeFilter(TrackerTest::models().file("colours.ann"), device);
        EXPECT_EQ(lastError(*filter), "") << device;
    }
}

TEST(NeuralFilter, LabelFiles) {
    OrlanTest::TempFolder folder("labels");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int32_t> labels;
        std::size_t errors;
    };
    const Case cases[] = {
        {"person and car", "1\tperson\n3 car\n", {1, 3}, 0},
        {"comments, blank lines and carriage returns", "# 2 bicycle\n\n   \n3 car\r\n# x\n1 person\n", {1, 3}, 0},
        {"label 0 is skipped silently", "0 background\n2 bike\n", {2}, 0},
        {"one piece is an error line", "4\n2 bike\n", {2}, 1},
        {"two blanks make an empty piece", "5  five\n", {5}, 0},
        {"repeated labels stay", "2 a\n2 b\n1 c\n", {1, 2, 2}, 0},
        {"a label with a tail", "6x six\n", {6}, 0},
    };
    for (const auto& c : cases) {
        folder.write("model.lbl", c.text);
        OrlanTest::RecordingLogger logger(0);
        EXPECT_EQ(CortiqFilter::CollectAllowedLabels(&logger, folder.file("model.ann")), c.labels) << c.name;
        EXPECT_EQ(logger.count(": incorrect label format in line:\n"), c.errors) << c.name;
    }
    EXPECT_TRUE(CortiqFilter::CollectAllowedLabels(nullptr, folder.file("other.ann")).empty()) << "no file";
    folder.write("bad.lbl", "x person\n");
    EXPECT_THROW(CortiqFilter::CollectAllowedLabels(nullptr, folder.file("bad.ann")), std::invalid_argument);
    folder.write("big.lbl", "99999999999 person\n");
    EXPECT_THROW(CortiqFilter::CollectAllowedLabels(nullptr, folder.file("big.ann")), std::out_of_range);

    struct Path {
        const char* model;
        const char* label;
    };
    for (const Path& p : {Path{"/a/b.ann", "/a/b.lbl"}, Path{"/a/b", "/a/b.lbl"}, Path{"/a.d/b", "/a.d/b.lbl"},
                          Path{"/a/b.c.ann", "/a/b.c.lbl"}})
        EXPECT_EQ(CortiqFilter::ReplaceExtension(p.model, ".lbl"), p.label);
}

TEST(NeuralFilter, ThreadsExtractWhileAnswersArrive) {
    auto filter = makeFilter(TrackerTest::models().file("colours.ann"));
    auto frame = TrackerTest::blackFrame(16, 16);
    InferenceEngine::Testing::holdCompletions();
    for (std::int64_t id = 0; id < 40; ++id)
        filter->AsyncProcessFrame(id, frame.get());
    std::thread release([] { InferenceEngine::Testing::releaseCompletions(); });
    const auto got = answers(*filter, 40, 7);
    release.join();
    ASSERT_EQ(got.size(), 40u);
    std::set<std::int64_t> ids;
    for (const auto& answer : got)
        ids.insert(answer.first);
    EXPECT_EQ(ids.size(), 40u) << "each answer once";
}
