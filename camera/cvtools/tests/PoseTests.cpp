/*
 * Checks what a Pose derives from its keypoints: which limbs are present, middle points, height,
 * bounding box and body centre. Poses are built from a few indexed points, and those left out
 * count as missing, which coordinates of -1 mark. Several queries fall back or return a marker
 * when points are missing, and the cases fix those rules.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Pose.h"

using namespace QrnCvTools;

namespace {

Pose with(std::initializer_list<std::pair<int, QRN8::PointF>> points) {
    Pose pose;
    // Sets the listed points and leaves the others at the default of Pose.
    for (const auto& p : points)
        pose.keypoints[p.first] = p.second;
    return pose;
}

} // namespace

TEST(Pose, EmptyPoseHasNothing) {
    Pose pose;
    EXPECT_FALSE(pose.IsValid());
    EXPECT_FALSE(pose.HasBody());
    for (auto side : {Left, Right, Both}) {
        EXPECT_FALSE(pose.HasLegs(side));
        EXPECT_FALSE(pose.HasHands(side));
    }
    // Orientations outside the enumeration check nothing.
    EXPECT_TRUE(pose.HasLegs(static_cast<BodyPartOrientation>(3)));
    EXPECT_EQ(pose.GetBottomMiddlePointAndType().second, None);
    EXPECT_EQ(pose.GetHumanHeight(), 0.0f);
    EXPECT_EQ(pose.GetBodyCenter().x, -1);
}

TEST(Pose, HeightUsesOnePointPerLevel) {
    // Only the left side and the neck: 3-4-5 triangles of length 5 each.
    Pose pose = with({{13, {10, 100}}, {12, {13, 96}}, {11, {16, 92}}, {1, {19, 88}}});
    EXPECT_FLOAT_EQ(pose.GetHumanHeight(), 15.0f);
    // A middle point needs both sides, so a pose with the left side alone has a height but no
    // bottom point.
    EXPECT_EQ(pose.GetBottomMiddlePointAndType().second, None);
    EXPECT_EQ(pose.GetBottomMiddlePoint().x, -1);

    Pose both = with({{13, {10, 100}},
                      {10, {20, 100}},
                      {12, {10, 90}},
                      {9, {20, 90}},
                      {11, {10, 80}},
                      {8, {20, 80}},
                      {1, {15, 70}}});
    // With both sides present the height runs through the middle points, (15, 100), (15, 90), (15,
    // 80) and (15, 70), three steps of 10. Along the left points it would exceed 31.
    EXPECT_FLOAT_EQ(both.GetHumanHeight(), 30.0f);
    auto bottom = both.GetBottomMiddlePointAndType();
    EXPECT_EQ(bottom.second, Ankles);
    EXPECT_EQ(bottom.first.x, 15);
    EXPECT_EQ(bottom.first.y, 100);
    // Hips look at hips first; knees only at knees.
    EXPECT_EQ(both.GetMiddlePointByType(Hips).y, 80);
    Pose kneesOnly = with({{12, {10, 90}}, {9, {20, 90}}});
    // With neither hips nor ankles present, both requests fall back to the knees at y = 90.
    EXPECT_EQ(kneesOnly.GetMiddlePointByType(Hips).y, 90);
    EXPECT_EQ(kneesOnly.GetMiddlePointByType(Ankles).y, 90);
    EXPECT_EQ(kneesOnly.GetMiddlePointByType(None).x, -1);
    EXPECT_EQ(kneesOnly.GetBottomMiddlePointAndType().second, Knees);
}

TEST(Pose, BoxIsWidenedAndClipped) {
    Pose pose = with({{0, {100, 50}}, {4, {300, 450}}, {7, {200, 200}}});
    // The points span 200 by 400. A tenth of the width, 20, goes on each side and gives 80 to 320.
    // A fifth of the height, 80, gives -30 to 530, clipped to 0 to 480.
    auto box = pose.BoundingBox(640, 480, 0.1, 0.2);
    EXPECT_DOUBLE_EQ(box.x, 80);
    EXPECT_DOUBLE_EQ(box.y, 0);
    EXPECT_DOUBLE_EQ(box.width, 240);
    EXPECT_DOUBLE_EQ(box.height, 480);
}

TEST(Pose, BodyCentreAndLimbs) {
    Pose pose = with(
        {{1, {50, 10}}, {2, {40, 20}}, {5, {60, 20}}, {8, {45, 60}}, {11, {55, 60}}, {3, {30, 30}}, {4, {25, 40}}});
    ASSERT_TRUE(pose.HasBody());
    EXPECT_DOUBLE_EQ(pose.GetBodyCenter().x, 50);
    // The centre averages shoulders and hips, (20 + 20 + 60 + 60) / 4 = 40; including the neck at
    // y = 10 would give 34.
    EXPECT_DOUBLE_EQ(pose.GetBodyCenter().y, 40);
    EXPECT_TRUE(pose.HasHands(Right));
    EXPECT_FALSE(pose.HasHands(Left));
    EXPECT_FALSE(pose.HasLegs(Both));
    // A missing left shoulder is averaged in as (-1, -1).
    pose.keypoints[5] = {-1, -1};
    EXPECT_DOUBLE_EQ(pose.GetBodyCenter().x, (40 + 45 + 55 - 1) / 4.0);
    auto points = pose.GetLeftRightPoints(Hips);
    // The left point comes first: index 11 is the left hip and index 8 the right one.
    EXPECT_EQ(points.first.x, 55);
    EXPECT_EQ(points.second.x, 45);
    // Zero is a valid coordinate, whereas a single -1 makes the whole point invalid.
    auto valid = pose.CheckValidLeftRightPoints({0, 0}, {-1, 3});
    EXPECT_TRUE(valid.first);
    EXPECT_FALSE(valid.second);
}
