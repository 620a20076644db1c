/*
 * Pins down the box and area geometry in frame fractions, where 0 to 1 spans the frame. Clipping
 * and grouping are checked against tables of worked cases. The detection area is checked by
 * hand-made polygons for its special rules, then against OpenCV's point-in-polygon test over a
 * grid of points on random shapes. Areas are mostly set through one helper that flattens the
 * polygons, and asked about single points through another.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "trackerlib/BoxGeometry.h"
#include "trackerlib/DetectionArea.h"

using namespace CortiqTracker;

TEST(BoxGeometry, ClipToFrame) {
    struct Case {
        Box in;
        Box out;
    };
    // Boxes are corner plus size, so moving the corner must shrink the size as well: x = -0.1 with
    // w = 0.3 ends at 0.2, which leaves x = 0 and w = 0.2. On the far side, 0.5 + 0.7 passes 1 and
    // w is cut to 0.5.
    const Case cases[] = {
        {{-0.1, 0.2, 0.3, 0.3}, {0, 0.2, 0.2, 0.3}},
        {{1.2, 0.5, 0.1, 0.1}, {1, 0.5, 0, 0.1}},
        {{0.5, 0.5, 0.7, 0.7}, {0.5, 0.5, 0.5, 0.5}},
        {{0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        // Wholly outside on any side: the corner moves in and nothing of the box is left on that side.
        {{-0.5, -0.6, 0.2, 0.2}, {0, 0, 0, 0}},
        {{-0.3, 0.5, 0.2, 0.1}, {0, 0.5, 0, 0.1}},
        {{0.5, -0.3, 0.1, 0.2}, {0.5, 0, 0.1, 0}},
        {{0.5, 1.1, 0.1, 0.2}, {0.5, 1, 0.1, 0}},
        // Touching the left edge from outside.
        {{-0.2, 0.5, 0.2, 0.1}, {0, 0.5, 0, 0.1}},
        {{0.3, 0.3, 0, 0.2}, {0.3, 0.3, 0, 0.2}},
    };
    for (const auto& c : cases) {
        Box box = c.in;
        ClipToFrame(box);
        EXPECT_NEAR(box.x, c.out.x, 1e-12) << c.in.x << ", " << c.in.y;
        EXPECT_NEAR(box.y, c.out.y, 1e-12) << c.in.x << ", " << c.in.y;
        EXPECT_NEAR(box.w, c.out.w, 1e-12) << c.in.x << ", " << c.in.y;
        EXPECT_NEAR(box.h, c.out.h, 1e-12) << c.in.x << ", " << c.in.y;
    }
}

TEST(BoxGeometry, GroupBoxes) {
    const Box a{0.1, 0.1, 0.2, 0.2};
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::vector<float> labels;
        std::vector<float> scores;
        int minGroupSize;
        float minScoreSum;
        std::vector<std::int32_t> expected;
    };
    // The expected values are indices of the boxes that stand for their groups, in the order
    // taken. With scores 0.2, 0.9, 0.5, box 1 comes first, then box 2, which absorbs the equal box
    // 0, giving {1, 2}. Equal scores are taken from the last index down. The sum 0.2 + 0.3 stays
    // under 0.6, so that group is dropped.
    const Case cases[] = {
        {"three equal boxes group under the last index", {a, a, a}, {1, 1, 1}, {1, 1, 1}, 0, 0, {2}},
        {"the taken box itself does not count", {a, a, a}, {1, 1, 1}, {1, 1, 1}, 3, 0, {}},
        {"two members are enough for size 2", {a, a, a}, {1, 1, 1}, {1, 1, 1}, 2, 0, {2}},
        {"boxes touching along an edge stay apart", {a, {0.3, 0.1, 0.2, 0.2}}, {1, 1}, {1, 1}, 0, 0, {1, 0}},
        {"another label stays apart", {a, a}, {1, 2}, {1, 1}, 0, 0, {1, 0}},
        {"highest score first", {a, {0.6, 0.6, 0.1, 0.1}, a}, {1, 1, 1}, {0.2f, 0.9f, 0.5f}, 0, 0, {1, 2}},
        {"score sum below the minimum", {a, a}, {1, 1}, {0.2f, 0.3f}, 0, 0.6f, {}},
        {"empty", {}, {}, {}, 0, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupBoxes(c.boxes, c.labels, c.scores, c.minGroupSize, 0.85f, c.minScoreSum), c.expected) << c.name;
}

namespace {

// A box shrunk to a point has its centre and its bottom middle in the same place, so the answer
// does not depend on the mode the area was set with.
bool contains(DetectionArea& area, double x, double y) {
    return area.ContainsPoint(x, x, y, y);
}

void setArea(DetectionArea& area, const std::vector<std::vector<ntAreaPoint>>& polygons, bool centre) {
    std::vector<std::int32_t> counts;
    std::vector<ntAreaPoint> points;
    for (const auto& polygon : polygons) {
        counts.push_back(static_cast<std::int32_t>(polygon.size()));
        points.insert(points.end(), polygon.begin(), polygon.end());
    }
    // Starts as a failure, so the check below passes only if the call itself wrote QRNCV_OK.
    qrncvError error = QRNCV_FAILURE;
    area.SetDetectionArea(static_cast<std::uint32_t>(counts.size()), counts.data(), points.data(), centre, &error);
    EXPECT_EQ(error, QRNCV_OK);
}

} // namespace

TEST(DetectionArea, TriangleInBothOrientations) {
    const std::vector<ntAreaPoint> clockwise = {{0, 0}, {1, 0}, {0, 1}};
    const std::vector<ntAreaPoint> counter = {{0, 1}, {1, 0}, {0, 0}};
    struct Case {
        const char* name;
        bool centre;
        double left, right, top, bottom;
        bool inside;
    };
    // Inside the triangle means x + y is at most 1. The box with bottom middle (0.2, 0.95) sums to
    // 1.15 and lies outside, though its centre (0.2, 0.525) would be inside, so that case tells
    // the two modes apart.
    const Case cases[] = {
        {"centre (0.2, 0.2)", true, 0.1, 0.3, 0.1, 0.3, true},
        {"centre (0.8, 0.8)", true, 0.7, 0.9, 0.7, 0.9, false},
        {"bottom middle (0.2, 0.95) lies outside", false, 0.1, 0.3, 0.1, 0.95, false},
        {"bottom middle (0.2, 0.5)", false, 0.1, 0.3, 0.1, 0.5, true},
        {"on the hypotenuse counts as inside", true, 0.5, 0.5, 0.5, 0.5, true},
        {"x beyond the frame is tested at 0.99", true, 1.5, 1.5, 0.0, 0.0, true},
        {"negative x is tested at 0", true, -1.0, -0.5, 0.5, 0.5, true},
    };
    for (const auto* polygon : {&clockwise, &counter}) {
        DetectionArea area;
        EXPECT_TRUE(contains(area, 0.9, 0.9)) << "no polygon: everything passes";
        for (const auto& c : cases) {
            setArea(area, {*polygon}, c.centre);
            EXPECT_EQ(area.ContainsPoint(c.left, c.right, c.top, c.bottom), c.inside) << c.name;
        }
        setArea(area, {}, true);
        EXPECT_TRUE(contains(area, 0.9, 0.9)) << "zero polygons: everything passes again";
    }
}

TEST(DetectionArea, PolygonsOfTwoPointsMatchNothing) {
    DetectionArea area;
    setArea(area, {{{0, 0}, {1, 1}}}, true);
    // The point lies on the segment between the two corners and still does not match. Unlike an
    // area with no polygons, one holding only such a polygon lets neither point pass.
    EXPECT_FALSE(contains(area, 0.5, 0.5));
    EXPECT_FALSE(contains(area, 0, 0));
    // A polygon without points stores nothing; the next one still reads its own points.
    std::vector<std::int32_t> counts = {0, 4};
    std::vector<ntAreaPoint> points = {{0.5, 0.5}, {0.9, 0.5}, {0.9, 0.9}, {0.5, 0.9}};
    area.SetDetectionArea(2, counts.data(), points.data(), true, nullptr);
    EXPECT_TRUE(contains(area, 0.7, 0.7));
    EXPECT_FALSE(contains(area, 0.2, 0.2));
}

TEST(DetectionArea, GridAgreesWithOpenCvOnRandomPolygons) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 30; ++trial) {
        // Star-shaped, hence simple, polygons with corners on a 1/64 lattice: exact in float and double.
        const int corners = 3 + static_cast<int>(random() % 8);
        const double cx = 0.2 + 0.6 * unit(random), cy = 0.2 + 0.6 * unit(random);
        std::vector<double> angles;
        for (int i = 0; i < corners; ++i)
            angles.push_back(unit(random) * 2 * M_PI);
        // Corners taken in order of angle around one centre keep the outline from crossing itself.
        // Odd trials reverse the order, so both orientations are covered.
        std::sort(angles.begin(), angles.end());
        if (trial % 2)
            std::reverse(angles.begin(), angles.end());
        std::vector<ntAreaPoint> polygon;
        std::vector<cv::Point2f> contour;
        for (double angle : angles) {
            const double radius = 0.05 + 0.6 * unit(random);
            const double x = std::round((cx + radius * std::cos(angle)) * 64) / 64;
            const double y = std::round((cy + radius * std::sin(angle)) * 64) / 64;
            polygon.push_back({x, y});
            // OpenCV gets the corners scaled by 100, so the grid points are whole numbers there
            // and c / 100.0 on the other side. A step of 1/64 becomes 1.5625, which a float holds
            // exactly.
            contour.emplace_back(static_cast<float>(x * 100), static_cast<float>(y * 100));
        }
        DetectionArea area;
        setArea(area, {polygon}, true);
        int compared = 0;
        for (int c = 0; c < 100; ++c)
            for (int r = 0; r < 100; ++r) {
                // The signed distance is positive inside and negative outside. Points on an edge
                // are skipped, since rounding could put them on either side; the count below makes
                // sure that over 9000 of the 10000 points were really compared.
                const double distance = cv::pointPolygonTest(contour, cv::Point2f(c, r), true);
                if (std::fabs(distance) <= 1e-7)
                    continue;
                ++compared;
                ASSERT_EQ(contains(area, c / 100.0, r / 100.0), distance > 0)
                    << "trial " << trial << " grid point " << c << ", " << r;
            }
        EXPECT_GT(compared, 9000);
    }
}
