// RTP time stamps become archive time: wrap-arounds, refused jumps, clock 0.
#include <gtest/gtest.h>

#include <vector>

#include "PreciseTimestampGenerator.h"
#include "RecordingLogger.h"

using QRN8::Utility::PreciseTimestampGenerator;

namespace {
const std::uint64_t T = 1633441501000;
const std::uint32_t TOP = 0xFFFFFFFFu;

struct Case {
    const char* name;
    std::uint32_t clock;
    std::vector<std::uint32_t> rtp;
    std::vector<std::uint64_t> expected; // milliseconds after T
    const char* logged;                  // a fragment, or empty
};
} // namespace

TEST(PreciseTimestampGenerator, TurnsRtpSequencesIntoArchiveTime) {
    const std::vector<Case> cases = {
        {"steady", 90000, {1000, 91000, 91000}, {0, 1000, 1000}, ""},
        {"wrap", 90000, {TOP - 2999, 6000, 15000}, {0, 100, 200}, " video RTP time zerro crossing:4294964296 - 6000"},
        {"backward step",
         90000,
         {1000, 182000, 91000, 273000},
         {0, 2011, 2011, 3022},
         " video incorrect RTP time 91000("},
        {"one hour", 90000, {0, 324000000}, {0, 3600000}, ""},
        {"past one hour", 90000, {0, 324000090}, {0, 0}, " when previous RTP time was = 0, reporting "},
        {"hidden backward tick", 90000, {1000, 999, 90999}, {0, 0, 999}, ""},
        // RTP 0 is an ordinary time stamp: its ticks count like any others.
        {"zero reference", 90000, {0, 90000, 180000}, {0, 1000, 2000}, ""},
        {"zero after wrap", 90000, {TOP - 89999, 0, 90000}, {0, 1000, 2000}, "zerro crossing"},
        {"clock 0", 0, {5, 900000, 7}, {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrlanTest::RecordingLogger log(0);
        std::uint64_t sink = 0;
        std::uint32_t counter = 0;
        PreciseTimestampGenerator generator(T, c.clock, &log, "video", &sink, &counter);
        std::vector<std::uint64_t> got;
        for (std::uint32_t rtp : c.rtp) {
            boost::optional<std::uint64_t> stamp = generator(rtp);
            ASSERT_TRUE(stamp);
            got.push_back(*stamp - T);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(sink - T, c.expected.back());
        EXPECT_EQ(counter, c.rtp.size());
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << (log.texts().empty() ? "" : log.texts().front());
        else
            EXPECT_TRUE(log.texts().empty());
    }
}

TEST(PreciseTimestampGenerator, CopiesCarryTheirStateAndLogLevels) {
    OrlanTest::RecordingLogger log(0);
    PreciseTimestampGenerator generator(T, 8000, &log, "audio");
    generator(100);
    generator(8100);
    PreciseTimestampGenerator copy = generator;
    EXPECT_EQ(*copy(16100), T + 2000);
    copy(100);
    const std::vector<OrlanTest::LogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].function, "QRN8::Utility::PreciseTimestampGenerator::operator ()");
}
