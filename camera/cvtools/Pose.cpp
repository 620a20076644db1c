/*
 * Answers questions about a body pose held as indexed keypoints: its bounding box, the middle of a
 * leg level, its height and which parts are present. A negative coordinate marks a keypoint as
 * missing, and kMissing carries the same convention into the results, so callers must test a
 * returned point before using it. GetLeftRightPoints maps a level to its two keypoints, and the
 * middle-point and height methods build on it. Indexes up to 13 are used without a bounds check,
 * so keypoints needs at least 14 entries.
 */
#include "Pose.h"

#include <cmath>
#include <limits>
#include <optional>

namespace QrnCvTools {
namespace {

// Zero counts as present, so a point on the frame's top or left edge is kept.
bool present(const QRN8::PointF& p) {
    return p.x >= 0 && p.y >= 0;
}

const QRN8::PointF kMissing{-1, -1};

// Needs both sides: with one missing, averaging in its negative marker would shift the result, so
// no point is given.
std::optional<QRN8::PointF> midpoint(const std::pair<QRN8::PointF, QRN8::PointF>& pair) {
    if (!present(pair.first) || !present(pair.second))
        return std::nullopt;
    return QRN8::PointF{(pair.first.x + pair.second.x) / 2, (pair.first.y + pair.second.y) / 2};
}

float distance(const QRN8::PointF& a, const QRN8::PointF& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

} // namespace

bool Pose::IsValid() const {
    for (const auto& p : keypoints)
        if (present(p))
            return true;
    return false;
}

QRN8::RectangleF Pose::BoundingBox(double frameWidth, double frameHeight, double marginX, double marginY) const {
    double minX = std::numeric_limits<double>::max(), minY = std::numeric_limits<double>::max();
    // Zero is a sufficient start for the maximums because present coordinates are never negative.
    double maxX = 0, maxY = 0;
    for (const auto& p : keypoints) {
        if (!present(p))
            continue;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double dx = marginX * (maxX - minX), dy = marginY * (maxY - minY);
    double left = minX - dx, right = maxX + dx, top = minY - dy, bottom = maxY + dy;
    if (left <= 0)
        left = 0;
    if (right >= frameWidth)
        right = frameWidth;
    if (top <= 0)
        top = 0;
    if (bottom >= frameHeight)
        bottom = frameHeight;
    return {left, top, right - left, bottom - top};
}

std::pair<QRN8::PointF, QRN8::PointF> Pose::GetLeftRightPoints(const BottomPosePointType& type) const {
    switch (type) {
    case Hips:
        return {keypoints[11], keypoints[8]};
    case Knees:
        return {keypoints[12], keypoints[9]};
    case Ankles:
        return {keypoints[13], keypoints[10]};
    default:
        return {kMissing, kMissing};
    }
}

std::pair<bool, bool> Pose::CheckValidLeftRightPoints(const QRN8::PointF& left, const QRN8::PointF& right) const {
    return {present(left), present(right)};
}

// Returns the first level in the list that has both sides, without telling which one it was. Hips
// tries ankles before knees, and Knees has no fallback.
QRN8::PointF Pose::GetMiddlePointByType(BottomPosePointType type) const {
    std::vector<BottomPosePointType> order;
    switch (type) {
    case Hips:
        order = {Hips, Ankles, Knees};
        break;
    case Ankles:
        order = {Ankles, Knees};
        break;
    case Knees:
        order = {Knees};
        break;
    default:
        return kMissing;
    }
    for (auto level : order)
        if (auto m = midpoint(GetLeftRightPoints(level)))
            return *m;
    return kMissing;
}

// Searches from the ankles upwards and reports the level found, so a caller can tell an ankle
// point from a hip point. None accompanies kMissing when no level has both sides.
std::pair<QRN8::PointF, BottomPosePointType> Pose::GetBottomMiddlePointAndType() const {
    for (auto level : {Ankles, Knees, Hips})
        if (auto m = midpoint(GetLeftRightPoints(level)))
            return {*m, level};
    return {kMissing, None};
}

QRN8::PointF Pose::GetBottomMiddlePoint() const {
    return GetBottomMiddlePointAndType().first;
}

// Adds up the segments ankles to knees, knees to hips and hips to keypoint 1, in the units of the
// keypoints. A segment with a missing end adds nothing, so the result can be partial, or 0. With
// ankles, knees, hips and keypoint 1 at y = 400, 300, 200 and 50 on one vertical, the height is
// 100 + 100 + 150 = 350; without the knees only 150 remains.
float Pose::GetHumanHeight() const {
    std::optional<QRN8::PointF> levels[3];
    int i = 0;
    for (auto level : {Ankles, Knees, Hips}) {
        const auto pair = GetLeftRightPoints(level);
        // Unlike the middle-point methods, a level seen on one side only still counts, represented
        // by that side's point.
        if (auto m = midpoint(pair))
            levels[i] = m;
        else if (present(pair.first))
            levels[i] = pair.first;
        else if (present(pair.second))
            levels[i] = pair.second;
        // Advances for a missing level too, so slot 2 always means hips and neighbouring slots
        // stay neighbouring levels.
        ++i;
    }
    float height = 0;
    for (int k = 0; k + 1 < 3; ++k)
        if (levels[k] && levels[k + 1])
            height += distance(*levels[k], *levels[k + 1]);
    if (levels[2] && present(keypoints[1]))
        height += distance(*levels[2], keypoints[1]);
    return height;
}

// Keypoints 1, 8 and 11 are required, while either of 2 and 5 is enough.
bool Pose::HasBody() const {
    return present(keypoints[1]) && present(keypoints[8]) && present(keypoints[11]) &&
           (present(keypoints[2]) || present(keypoints[5]));
}

QRN8::PointF Pose::GetBodyCenter() const {
    if (!HasBody())
        return kMissing;
    const int points[] = {5, 2, 11, 8};
    QRN8::PointF sum{0, 0};
    for (int p : points) {
        sum.x += keypoints[p].x;
        sum.y += keypoints[p].y;
    }
    return {sum.x / 4, sum.y / 4};
}

namespace {

bool allPresent(const std::vector<QRN8::PointF>& points, std::initializer_list<int> indexes) {
    for (int i : indexes)
        if (!present(points[i]))
            return false;
    return true;
}

} // namespace

// Uses the same left and right indexes as GetLeftRightPoints; the two must change together. An
// orientation outside the three cases demands nothing and yields true.
bool Pose::HasLegs(BodyPartOrientation orientation) const {
    switch (orientation) {
    case Left:
        return allPresent(keypoints, {11, 12, 13});
    case Right:
        return allPresent(keypoints, {8, 9, 10});
    case Both:
        return allPresent(keypoints, {8, 9, 10, 11, 12, 13});
    }
    return true;
}

bool Pose::HasHands(BodyPartOrientation orientation) const {
    switch (orientation) {
    case Left:
        return allPresent(keypoints, {5, 6, 7});
    case Right:
        return allPresent(keypoints, {2, 3, 4});
    case Both:
        return allPresent(keypoints, {2, 3, 4, 5, 6, 7});
    }
    return true;
}

} // namespace QrnCvTools
