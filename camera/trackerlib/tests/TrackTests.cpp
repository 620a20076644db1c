/*
 * Checks the life of a single track through its public state: velocity and extrapolation, when it
 * becomes visible, when it counts as lost, and how filter answers are voted on and scheduled. Each
 * test builds an object with the track helper, drives it with Update, AddFilterResult or plain
 * field writes, and reads the outcome. Time is always passed in as a number, so the tests never
 * wait and the limits can be hit to the millisecond.
 */
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "trackerlib/TrackedObject.h"

using namespace CortiqTracker;

namespace {

// Every update passes this same descriptor, so only box and time differ between calls.
const std::vector<float> zeros(descriptorLength, 0.0f);

// Members come in the order the cases fill them: {3, true} sets framesToAppear and hideStill and
// leaves the rest at their defaults.
struct Options {
    int framesToAppear = 6;
    bool hideStill = false;
    bool longStillOnly = false;
    float retention = 0.7f;
};

// The constructor already stores the first position at t, so the first Update brings the second
// one.
SObject track(const Box& box, std::int64_t t, Options o = Options()) {
    return SObject(1, box, zeros, 15, t, nullptr, o.framesToAppear, o.hideStill, o.longStillOnly, 0.9f, o.retention);
}

Box shifted(const Box& box, double dx) {
    return {box.x + dx, box.y, box.w, box.h};
}

} // namespace

TEST(TrackedObject, VelocityFromTimeStamps) {
    const Box box{0.4, 0.4, 0.1, 0.1};
    SObject o = track(box, 1000);
    o.Update(shifted(box, 0.01), 1000, zeros, 0.9f);
    EXPECT_EQ(o.velocityX, 0) << "the same time stamp twice gives no velocity";
    o.Update(shifted(box, 0.02), 1100, zeros, 0.9f);
    // The step from 0.01 to 0.02 took 100 ms, and a new sample weighs 0.2 against 0.8 for the old
    // velocity of 0, which gives 0.00002 per ms.
    const double v = 0.2 * (0.01 / 100);
    EXPECT_NEAR(o.velocityX, v, 1e-15);
    o.Update(shifted(box, 0.03), 1100, zeros, 0.9f);
    EXPECT_NEAR(o.velocityX, 0.8 * v, 1e-15) << "an unchanged time stamp adds a zero sample";
    Box p;
    o.GetPosition(p, 1100);
    EXPECT_FALSE(o.predicted);
    EXPECT_NEAR(p.x, 0.43, 1e-12);
    // 100 ms after the last update the box is extrapolated: 0.43 + 100 * 0.000016 = 0.4316.
    o.GetPosition(p, 1200);
    EXPECT_TRUE(o.predicted);
    EXPECT_NEAR(p.x, 0.43 + 100 * 0.8 * v, 1e-12);
}

TEST(TrackedObject, ShowsAfterEnoughPositionsOrEarly) {
    struct Case {
        const char* name;
        Options options;
        std::int64_t spacing;
        int shownAtPosition;
    };
    // Position n arrives at spacing * (n - 1). At 600 ms the third comes at 1200, the first one
    // past 1000. At 100 ms the eleventh lands exactly on 1000, which is not yet enough, so the
    // twelfth at 1100 shows it. At 50 ms the tenth comes at 450, long before the early rule could
    // matter.
    const Case cases[] = {
        {"every 100 ms: at the sixth position", {6}, 100, 6},
        {"every 600 ms: at the third, past one second", {6}, 600, 3},
        {"more than ten frames: only the early rule shows it", {12}, 100, 12},
        {"ten frames are reachable", {10}, 50, 10},
    };
    const Box box{0.4, 0.4, 0.1, 0.1};
    for (const auto& c : cases) {
        SObject o = track(box, 0, c.options);
        int shown = 0;
        for (int position = 2; position <= 20 && !shown; ++position) {
            o.Update(shifted(box, 0.001 * position), c.spacing * (position - 1), zeros, 0.9f);
            if (o.visible)
                shown = position;
        }
        EXPECT_EQ(shown, c.shownAtPosition) << c.name;
    }
}

TEST(TrackedObject, StillObjects) {
    const Box box{0.4, 0.4, 0.1, 0.1};
    Options hide{3, true};
    SObject still = track(box, 0, hide);
    for (int i = 1; i < 30; ++i)
        still.Update(box, 100 * i, zeros, 0.9f);
    EXPECT_FALSE(still.visible) << "a box that stays put stays hidden";
    EXPECT_TRUE(still.stillSoFar);

    SObject moving = track(box, 0, hide);
    int shown = 0;
    // Counting stops at the first visible state; i updates plus the constructor's box make i + 1
    // positions.
    for (int i = 1; i < 10 && !shown; ++i) {
        moving.Update(shifted(box, 0.05 * i), 100 * i, zeros, 0.9f);
        if (moving.visible)
            shown = i + 1;
    }
    EXPECT_EQ(shown, 3) << "moved boxes that fall into separate groups show it";
    moving.Update(shifted(box, 0.45), 1000, zeros, 0.9f);
    moving.Update(shifted(box, 0.45), 1100, zeros, 0.9f);
    EXPECT_TRUE(moving.visible) << "once seen moving it keeps showing";

    Options longStill{3, false, true};
    SObject parked = track(box, 0, longStill);
    std::vector<std::int64_t> shownAt;
    // Updates come every 100 ms, yet the samples that count are those at 0, 2000 and 4000, so
    // three are together at 4000 and not at the third update.
    for (std::int64_t t = 100; t <= 4500; t += 100) {
        parked.Update(box, t, zeros, 0.9f);
        if (parked.visible && shownAt.empty())
            shownAt.push_back(t);
    }
    ASSERT_EQ(shownAt.size(), 1u);
    EXPECT_EQ(shownAt[0], 4000) << "three samples two seconds apart in one group";
    Box p;
    parked.GetPosition(p, 9000);
    EXPECT_FALSE(parked.predicted) << "a long-still track is never extrapolated";
}

TEST(TrackedObject, LostAfterRetentionHalvedNearTheBorder) {
    struct Case {
        const char* name;
        Box box;
        std::int64_t aliveAt;
        std::int64_t lostAt;
    };
    // All tracks start at 1000 with a retention of 0.7 s. The last moment still counts as alive,
    // one millisecond later the state is 2. The bottom case ends at 0.85 + 0.145 = 0.995, as close
    // to its border as the left case with x = 0.005.
    const Case cases[] = {
        {"inside: 700 ms", {0.4, 0.4, 0.1, 0.1}, 1700, 1701},
        {"near the left border: 350 ms", {0.005, 0.4, 0.1, 0.1}, 1350, 1351},
        {"near the bottom border: 350 ms", {0.4, 0.85, 0.1, 0.145}, 1350, 1351},
    };
    for (const auto& c : cases) {
        SObject o = track(c.box, 1000);
        EXPECT_EQ(o.GetState(c.aliveAt), 0) << c.name;
        EXPECT_EQ(o.GetState(c.lostAt), 2) << c.name;
    }
}

TEST(TrackedObject, FilterVoteAndSchedule) {
    struct Answer {
        std::int32_t label;
        float score;
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::int32_t label;
        bool reported;
    };
    // In the first case label 1 has a mean of (0.9 + 0.9 + 0.85) / 3 = 0.883 and label 0 only
    // 0.575, despite its single best score. A label can be chosen without being reported: that
    // also takes three entries and a mean of at least 0.8.
    const Case cases[] = {
        {"five results pick label 1", {{1, 0.9f}, {1, 0.9f}, {0, 0.95f}, {1, 0.85f}, {0, 0.2f}}, 1, true},
        {"two entries are not enough", {{1, 0.9f}, {1, 0.9f}}, 1, false},
        {"a mean below 0.8", {{2, 0.79f}, {2, 0.79f}, {2, 0.79f}}, 2, false},
        {"equal means: the lower label", {{3, 0.9f}, {2, 0.9f}, {3, 0.9f}, {2, 0.9f}, {2, 0.9f}}, 2, true},
        {"scores of 0 choose nothing", {{1, 0.0f}, {1, 0.0f}, {1, 0.0f}}, 0, false},
    };
    const Box box{0.4, 0.4, 0.1, 0.1};
    for (const auto& c : cases) {
        // Two positions are enough here, so the one update below makes the track visible before
        // any answer is added.
        SObject o = track(box, 0, {2});
        o.Update(box, 1100, zeros, 0.9f);
        ASSERT_TRUE(o.visible);
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            o.AddFilterResult(c.answers[i].label, 2000 + 100 * static_cast<std::int64_t>(i), c.answers[i].score);
        EXPECT_EQ(o.filterLabel, c.label) << c.name;
        EXPECT_EQ(o.reported, c.reported) << c.name;
    }

    struct Due {
        int checks;
        std::int64_t notYet;
        std::int64_t due;
    };
    // The wait after the last check grows with the number of answers; each pair brackets the
    // limit, one millisecond short and exactly on it.
    for (const Due& d :
         {Due{0, 499, 500}, Due{2, 499, 500}, Due{3, 999, 1000}, Due{5, 1999, 2000}, Due{10, 2999, 3000}}) {
        SObject o = track(box, 0);
        o.filterChecks = d.checks;
        o.lastFilterTime = 10000;
        EXPECT_FALSE(o.IsFilterCheckDue(10000 + d.notYet)) << d.checks << " answers";
        EXPECT_TRUE(o.IsFilterCheckDue(10000 + d.due)) << d.checks << " answers";
        o.filterPending = true;
        EXPECT_FALSE(o.IsFilterCheckDue(10000 + d.due)) << "pending";
    }
}

// With no position stored, the caller's box must stay as it was and one message must be logged.
TEST(TrackedObject, PositionOfTheEmptyObjectIsLogged) {
    OrlanTest::RecordingLogger logger(0);
    SObject empty;
    empty.logger = &logger;
    Box result{0.1, 0.2, 0.3, 0.4};
    empty.GetPosition(result, 100);
    EXPECT_EQ(result.x, 0.1);
    EXPECT_EQ(logger.count("#SObject: numOfPositions less than 1"), 1u);
}
