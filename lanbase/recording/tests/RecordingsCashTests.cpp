// The search cache: what goes to the device, what comes from the cache, the
// merging of searched intervals, and a failing search.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "RecordingLogger.h"
#include "RecordingsCash.h"

using QRN8::GDRV::DateTimeRange;
using QRN8::Utility::RecordingsCash;

namespace {

typedef std::vector<std::pair<std::uint64_t, std::uint64_t>> Pairs;

// A device holding fixed fragments; it answers at once and remembers what it was asked.
struct Device {
    Pairs fragments;
    std::vector<Pairs> asked = {};
    long failAfter = -1; // fail with 5 after this many fragments
    RecordingsCash::SearchFunction function() {
        return [this](const std::string&, const DateTimeRange& range,
                      const RecordingsCash::FragmentFunction& onFragment, const RecordingsCash::DoneFunction& onDone) {
            asked.push_back({{range.start, range.end}});
            long given = 0;
            for (const auto& f : fragments) {
                if (!RecordingsCash::isFragmentInRange(DateTimeRange{f.first, f.second}, range))
                    continue;
                if (given == failAfter) {
                    onDone(5);
                    return;
                }
                ++given;
                if (!onFragment(f.first, f.second))
                    break;
            }
            onDone(0);
        };
    }
};

struct Result {
    Pairs reported;
    long code = -1;
    int completions = 0;
};

Result request(RecordingsCash& cache, Device& device, DateTimeRange range, QRN8::ILogger* logger = nullptr,
               std::size_t stopAfter = 1000) {
    Result result;
    cache(
        logger, "rec1", range, device.function(),
        [&](std::uint64_t begin, std::uint64_t end) {
            result.reported.emplace_back(begin, end);
            return result.reported.size() < stopAfter;
        },
        [&](long code) {
            result.code = code;
            ++result.completions;
        });
    return result;
}

} // namespace

TEST(RecordingsCash, AnswersARepeatedRequestFromTheCache) {
    RecordingsCash cache;
    Device device{{{12, 14}, {15, 18}}};
    Result first = request(cache, device, {10, 20});
    Result second = request(cache, device, {10, 20});
    EXPECT_EQ(first.reported, Pairs({{12, 14}, {15, 18}}));
    EXPECT_EQ(second.reported, first.reported);
    EXPECT_EQ(device.asked.size(), 1u);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.completions, 1);
}

TEST(RecordingsCash, SearchesOnlyTheGapsAndMergesTheIntervals) {
    RecordingsCash cache;
    Device device{{{5, 12}, {22, 24}, {28, 33}, {35, 36}}};
    request(cache, device, {20, 30});
    device.asked.clear();
    Result wide = request(cache, device, {10, 40});
    EXPECT_EQ(device.asked, std::vector<Pairs>({{{10, 20}}, {{30, 40}}}));
    // The fragment reaching in from before the range counts; each fragment once.
    EXPECT_EQ(wide.reported, Pairs({{5, 12}, {22, 24}, {28, 33}, {35, 36}}));
    EXPECT_EQ(wide.code, 0);
    EXPECT_NE(cache.toStringShort().find("(10) - "), std::string::npos);
    EXPECT_EQ(cache.toStringShort().find("(20) - "), std::string::npos);
    EXPECT_NE(cache.toStringShort().find("(40)] 4"), std::string::npos) << cache.toStringShort();

    // An empty interval is cached too: nothing more goes to the device.
    device.asked.clear();
    Result inside = request(cache, device, {12, 22});
    EXPECT_TRUE(device.asked.empty());
    EXPECT_TRUE(inside.reported.empty()) << inside.reported.size();
}

TEST(RecordingsCash, FragmentEndingAtTheBeginIsNotReported) {
    RecordingsCash cache;
    Device device{{{5, 10}, {8, 12}}};
    Result result = request(cache, device, {10, 20});
    EXPECT_EQ(result.reported, Pairs({{8, 12}}));
}

TEST(RecordingsCash, FailedSearchKeepsWhatItFound) {
    RecordingsCash cache;
    Device device{{{11, 12}, {13, 14}, {16, 17}}};
    device.failAfter = 2;
    Result failed = request(cache, device, {10, 20});
    EXPECT_EQ(failed.reported, Pairs({{11, 12}, {13, 14}}));
    EXPECT_EQ(failed.code, 5);
    EXPECT_NE(cache.toString().find("(10) - "), std::string::npos);
    EXPECT_NE(cache.toString().find("(14)]:"), std::string::npos) << cache.toString();
    // The rest is asked for again.
    device.failAfter = -1;
    device.asked.clear();
    Result again = request(cache, device, {10, 20});
    EXPECT_EQ(device.asked, std::vector<Pairs>({{{14, 20}}}));
    EXPECT_EQ(again.reported, Pairs({{11, 12}, {13, 14}, {16, 17}}));
}

TEST(RecordingsCash, HostStopsTheRequestAndTrackLogShowsEveryStore) {
    OrlanTest::RecordingLogger log(0);
    RecordingsCash cache(true);
    Device device{{{11, 12}, {13, 14}, {16, 17}}};
    Result stopped = request(cache, device, {10, 20}, &log, 1);
    EXPECT_EQ(stopped.reported.size(), 1u);
    EXPECT_EQ(stopped.code, 12);
    EXPECT_EQ(stopped.completions, 1);
    const std::vector<std::string> errors = log.texts(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("TRACE: Cash updated:\n\t\trec1:\n\t\t\t["), std::string::npos) << errors[0];
    EXPECT_TRUE(log.contains(" Cashed search 1 [") &&
                log.contains("is finished with result=12, 1 recordings reported"));

    // What the stopped search did not reach is asked for again.
    device.asked.clear();
    Result full = request(cache, device, {10, 20});
    EXPECT_EQ(device.asked, std::vector<Pairs>({{{12, 20}}}));
    EXPECT_EQ(full.reported, Pairs({{11, 12}, {13, 14}, {16, 17}}));

    Result reversed = request(cache, device, {20, 10}, &log);
    EXPECT_EQ(reversed.code, 0);
    EXPECT_TRUE(reversed.reported.empty());
}
