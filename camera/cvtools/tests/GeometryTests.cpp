/*
 * Checks the plane geometry helpers and the CalibrationRods built on such geometry. The helpers
 * are compared with small results worked out by hand, and the triangulation with one that a Python
 * script computes from the same points. The rod cases use a synthetic camera whose horizon and rod
 * heights are known exactly, so estimated tops can be compared with a formula. Rods are given in
 * fractions of the frame, while the top point and distance queries work in pixels.
 */
#include <algorithm>
#include <cmath>
#include <list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationRods.h"
#include "MathGeometry.h"
#include "NetworkNamespace.h"
#include "TempFolder.h"
#include "TestPaths.h"

using namespace QrnCvTools::Math;
using QRN8::PointF;
using QrnCvTools::CalibrationTools::CalibrationRods;

TEST(Geometry, VectorsAndTriangles) {
    EXPECT_DOUBLE_EQ(Geometry::Distance({3, 4}), 5);
    EXPECT_DOUBLE_EQ(Geometry::Distance({4, 6}, {1, 2}), 5);
    EXPECT_DOUBLE_EQ(Geometry::ScalarProduct({1, 2}, {3, 4}), 11);
    // The projection comes back as a length without sign: the product is -6, divided by the length
    // 2 that is -3, and the result is 3.
    EXPECT_DOUBLE_EQ(Geometry::Projection({-3, 4}, {2, 0}), 3);
    EXPECT_NEAR(Geometry::Cos({1, 0}, {1, 1}), std::sqrt(0.5), 1e-12);
    // The rectangle is x, y, width and height, so its far corner is (3, 3), and the border counts
    // as inside.
    EXPECT_TRUE(Geometry::IsPointInRect({1, 1, 2, 2}, {3, 3}));
    EXPECT_FALSE(Geometry::IsPointInRect({1, 1, 2, 2}, {3.01, 2}));

    const std::vector<PointF> triangle{{0, 0}, {4, 0}, {0, 4}};
    EXPECT_TRUE(Geometry::IsInTriangleZone(triangle, {1, 1}));
    // Corners and edges belong to the triangle; (2, 2) lies exactly on the slanted edge.
    EXPECT_TRUE(Geometry::IsInTriangleZone(triangle, {4, 0}));
    EXPECT_TRUE(Geometry::IsInTriangleZone(triangle, {2, 2}));
    EXPECT_FALSE(Geometry::IsInTriangleZone(triangle, {2.01, 2.01}));
    EXPECT_FALSE(Geometry::IsInTriangleZone(triangle, {-0.01, 1}));
}

TEST(Geometry, ParametricLines) {
    // The direction is the difference of the points, (2, 4). At y = 3 the parameter is (3 - 1) / 4
    // = 0.5, which gives x = 1 + 0.5 * 2 = 2.
    const ParametricLine line({1, 1}, {3, 5});
    EXPECT_FLOAT_EQ(line.GetX(3), 2);
    EXPECT_FLOAT_EQ(line.GetY(2), 3);
    EXPECT_DOUBLE_EQ(line.GetPoint(0.5f).x, 2);
    EXPECT_DOUBLE_EQ(line.GetParallelLinePoint({0, 0}).y, 4);
    const ParametricLine orthogonal = line.GetOrthogonal({0, 0});
    // (4, -2) is the direction (2, 4) turned by a right angle: 2 * 4 + 4 * -2 = 0.
    EXPECT_FLOAT_EQ(orthogonal.directionX, 4);
    EXPECT_FLOAT_EQ(orthogonal.directionY, -2);
    EXPECT_NEAR(line.CosBetweenLines(orthogonal), 0, 1e-12);
    EXPECT_FLOAT_EQ(line.GetParallelLine({7, 7}).directionY, 4);
    EXPECT_TRUE(line.IsPointOnLine({2, 3}));
    // The test for a point on the line has no tolerance: the next double above 3 is already off
    // it. Computed points may therefore fail it.
    EXPECT_FALSE(line.IsPointOnLine({2, std::nextafter(3.0, 4.0)}));
    const ParametricLine none;
    EXPECT_FLOAT_EQ(none.step, 1);
    EXPECT_FLOAT_EQ(none.directionX, 0);
}

TEST(Geometry, IntersectionNeedsPivoting) {
    const ParametricLine horizontal({0, 0}, {1, 0});
    const ParametricLine vertical({0.5, -1}, {0.5, 1});
    // The unknowns are the parameters of the two lines, not x and y. The lines meet at (0.5, 0),
    // which is halfway along each, hence 0.5 twice.
    auto system = horizontal.GetEquals(vertical);
    auto solution = SolveSLE(system);
    ASSERT_EQ(solution.size(), 2u);
    EXPECT_DOUBLE_EQ(solution[0], 0.5);
    EXPECT_DOUBLE_EQ(solution[1], 0.5);
    // Written first, the vertical line has a zero in the first pivot place.
    auto reversed = vertical.GetEquals(horizontal);
    auto other = SolveSLE(reversed);
    EXPECT_DOUBLE_EQ(other[0], 0.5);
    EXPECT_DOUBLE_EQ(vertical.GetPoint(static_cast<float>(other[0])).x, 0.5);
    EXPECT_DOUBLE_EQ(vertical.GetPoint(static_cast<float>(other[0])).y, 0);

    // Each row holds the coefficients followed by the right side, so the first reads 2x + y - z =
    // 8.
    std::vector<std::vector<float>> three{{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}};
    auto x = SolveSLE(three);
    EXPECT_NEAR(x[0], 2, 1e-9);
    EXPECT_NEAR(x[1], 3, 1e-9);
    EXPECT_NEAR(x[2], -1, 1e-9);

    auto parallel = horizontal.GetEquals(ParametricLine({0, 1}, {1, 1}));
    auto none = SolveSLE(parallel);
    // Parallel lines raise no error; the solution holds a value that is not finite, and callers
    // have to test for that before using it.
    EXPECT_FALSE(std::isfinite(none[0]) && std::isfinite(none[1]));
}

TEST(Geometry, ExhaustiveLineFit) {
    const std::vector<PointF> points{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 3}};
    // Four points lie on the diagonal, and (0, 3) is about 2.12 away from it, far beyond the
    // tolerance of 0.1.
    const ParametricLine fit = Ransac2d(points, 0.1f);
    // The last pair of the diagonal wins among equal counts.
    EXPECT_FLOAT_EQ(fit.originX, 2);
    EXPECT_FLOAT_EQ(fit.originY, 2);
    EXPECT_FLOAT_EQ(fit.directionX, 1);
    EXPECT_FLOAT_EQ(fit.directionY, 1);
    // One point makes no pair, so the result is a default line with zero origin and direction, not
    // a line through (5, 5).
    const ParametricLine single = Ransac2d({{5, 5}}, 0.1f);
    EXPECT_FLOAT_EQ(single.directionX, 0);
    EXPECT_FLOAT_EQ(single.originX, 0);
}

TEST(Geometry, TriangulationMatchesScipyDelaunay) {
    std::mt19937 random(47);
    std::uniform_int_distribution<int> coordinate(0, 1000);
    std::vector<PointF> points;
    std::set<std::pair<int, int>> seen;
    while (points.size() < 30) {
        const int x = coordinate(random), y = coordinate(random);
        // Points must be distinct, because indexOf finds a corner by its coordinates and would
        // give a duplicate the index of its first copy.
        if (seen.insert({x, y}).second)
            points.push_back({static_cast<double>(x), static_cast<double>(y)});
    }
    auto indexOf = [&](const PointF& p) {
        return std::find_if(points.begin(), points.end(), [&](const PointF& q) { return q.x == p.x && q.y == p.y; }) -
               points.begin();
    };
    std::set<std::vector<long>> ours;
    for (const auto& triangle : Geometry::Triangulation(points)) {
        std::vector<long> corners{indexOf(triangle[0]), indexOf(triangle[1]), indexOf(triangle[2])};
        // Sorted corners make the comparison independent of the winding and the starting corner of
        // a triangle.
        std::sort(corners.begin(), corners.end());
        ours.insert(corners);
    }

    std::ostringstream input;
    for (const auto& p : points)
        input << p.x << " " << p.y << "\n";
    OrlanTest::TempFolder folder("delaunay");
    const std::string in = folder.write("points.txt", input.str());
    // The shell is there for the input redirection. Standard error stays out of the result, since
    // a warning among the index triples would end the parsing below.
    auto result = OrlanTest::runCommand(
        {"sh", "-c", std::string("/usr/bin/python3 '") + TestPaths::delaunayScript() + "' < '" + in + "'"},
        OrlanTest::CommandOutput::StandardOutputOnly);
    ASSERT_EQ(result.status, 0) << "scipy.spatial (Debian package python3-scipy) failed";
    std::set<std::vector<long>> reference;
    std::istringstream lines(result.output);
    // Triples are stored as read, so the script has to print the corners in ascending order,
    // counted from 0 in the order of the input lines.
    for (long a, b, c; lines >> a >> b >> c;)
        reference.insert({a, b, c});
    // Without this check two empty sets would compare equal and the test would pass having
    // compared nothing.
    EXPECT_FALSE(reference.empty());
    EXPECT_EQ(ours, reference);
}

namespace {

// An untilted camera over flat ground: a rod standing at ground depth z shows
// with height proportional to 1/z, all tops on one side of the horizon y = 0.2.
SLine rodAt(double x, double baseY) {
    const double horizon = 0.2;
    // With y growing downwards, a base at 0.8 gives a height of (0.8 - 0.2) * 0.5 = 0.3 and so a
    // top at 0.5.
    const double height = (baseY - horizon) * 0.5;
    return {{x, baseY - height}, {x, baseY}};
}

} // namespace

TEST(CalibrationRods, TwoRodsAreNotUsable) {
    CalibrationRods rods({rodAt(0.3, 0.8), rodAt(0.7, 0.6)}, {640, 480});
    EXPECT_TRUE(rods.ZoneOutdated());
    const PointF top = rods.GetTopPoint({100, 100});
    // While there are too few rods, -1 marks the missing result; a point outside the zones of a
    // usable set gives NaN instead. Callers need to handle both.
    EXPECT_EQ(top.x, -1);
    EXPECT_EQ(top.y, -1);
    EXPECT_EQ(rods.GetUpperPointPole(rods.Rods()[0].base), -1);
}

TEST(CalibrationRods, RodOrderAndSize) {
    CalibrationRods rods({}, {0, 0});
    // The ends may come in either order: the one with the larger y, lower in the image, becomes
    // the base. The same rod added twice is kept twice.
    rods.AddRod({10, 50}, {10, 20});
    rods.AddRod({10, 20}, {10, 50});
    ASSERT_EQ(rods.Rods().size(), 2u);
    for (const auto& rod : rods.Rods()) {
        EXPECT_EQ(rod.base.y, 50);
        EXPECT_EQ(rod.top.y, 20);
    }
}

TEST(CalibrationRods, FlatGroundGivesOneHorizon) {
    CalibrationRods rods({rodAt(0.25, 0.9), rodAt(0.75, 0.7), rodAt(0.5, 0.5), rodAt(0.2, 0.45)}, {640, 480});
    EXPECT_FALSE(rods.ZoneOutdated());
    ASSERT_EQ(rods.Horizons().size(), 4u);
    for (const auto& horizon : rods.Horizons()) {
        // Checking near both sides of the frame shows that the horizon is level as well as at the
        // right height.
        EXPECT_NEAR(horizon.GetY(0.1f), 0.2, 1e-3);
        EXPECT_NEAR(horizon.GetY(0.9f), 0.2, 1e-3);
    }
    EXPECT_FALSE(rods.Zones().empty());

    // Between rods: the height that ground depth gives, in pixels. (Right
    // below a rod the lines of the estimate coincide and give no number.)
    const auto& rod = rods.Rods()[1];
    // For ground (0.55, 0.8) the expected top is 0.8 - 0.6 * 0.5 = 0.5 of the height, or 240
    // pixels, at an unchanged x.
    for (const PointF ground : {PointF{0.55, 0.8}, PointF{0.7, 0.75}, PointF{0.3, 0.6}}) {
        const PointF top = rods.GetTopPoint({ground.x * 640, ground.y * 480});
        EXPECT_NEAR(top.x, ground.x * 640, 1e-3);
        EXPECT_NEAR(top.y, (ground.y - (ground.y - 0.2) * 0.5) * 480, 0.5);
    }

    // Outside every zone there is no pole, and the mean is no number.
    EXPECT_TRUE(std::isnan(rods.GetTopPoint({-10, -10}).x));

    PointF a{300, 380}, b{300, 380};
    EXPECT_EQ(rods.GetDistanceToPoint(a, b, 0.5, 1.7), 0);
    // The nearer point (taller rod) goes second.
    PointF near{333, 421}, far{333, 301};
    const double distance = rods.GetDistanceToPoint(near, far, 0.25, 1.0);
    // The points are passed by reference and swapped in place, so after the call the caller's
    // variables hold them in the other order.
    EXPECT_EQ(near.y, 301);
    EXPECT_EQ(far.y, 421);
    EXPECT_GT(distance, 0);
    EXPECT_TRUE(std::isfinite(distance));

    std::list<int> poles;
    // Unlike GetTopPoint, this takes a position in fractions of the frame. The list receives rod
    // indices, and the rod at that very base, index 1, must be among them.
    rods.NearestPoles({rod.base.x, rod.base.y}, poles);
    EXPECT_NE(std::find(poles.begin(), poles.end(), 1), poles.end());

    CalibrationRods copy(rods);
    // A copy does not count its zones as current, even though the original does; SetSize brings
    // them up to date, here with the same size.
    EXPECT_TRUE(copy.ZoneOutdated());
    copy.SetSize({640, 480});
    EXPECT_FALSE(copy.ZoneOutdated());
    EXPECT_EQ(copy.Zones().size(), rods.Zones().size());
}

TEST(CalibrationRods, FlatRodsEndTheWalk) {
    // Rods of one pixel or less: the perspective ratio is 0 and the walk must
    // still end.
    const double px = 1.0 / 480;
    CalibrationRods rods(
        {{{0.2, 0.5 - 0.5 * px}, {0.2, 0.5}}, {{0.8, 0.6 - 0.5 * px}, {0.8, 0.6}}, {{0.5, 0.9 - 0.6 * px}, {0.5, 0.9}}},
        {640, 480});
    PointF a{320, 300}, b{330, 400};
    const double distance = rods.GetDistanceToPoint(a, b, 1.0, 1.0);
    // Getting here at all shows that the walk ended. With rods this flat the distance has no exact
    // expected value, so the check rules out infinity alone.
    EXPECT_FALSE(std::isinf(distance));
}
