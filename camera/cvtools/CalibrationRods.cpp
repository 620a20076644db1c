/*
 * Estimates where the top of an upright rod would appear at a given image point, and from that a
 * distance between two points, using a few rods with known top and base. Rods are held as
 * fractions of the frame, while GetTopPoint and GetDistanceToPoint work in pixels. Calibration
 * fits one horizon per rod and triangulates the rod bases together with the frame corners.
 * GetTopPoint looks up the triangle around a point, carries the rods at its vertices over to that
 * point and averages the results. Calibrate has to follow AddRod, because horizons are looked up
 * by rod index.
 */
#include "CalibrationRods.h"

#include <cmath>
#include <limits>

namespace QrnCvTools {
namespace CalibrationTools {
namespace {

using Math::Geometry;
using Math::ParametricLine;

constexpr float HORIZON_THRESHOLD = 0.02f;
constexpr int RATIO_SAMPLES = 30;

QRN8::PointF operator-(const QRN8::PointF& a, const QRN8::PointF& b) {
    return {a.x - b.x, a.y - b.y};
}

QRN8::PointF operator+(const QRN8::PointF& a, const QRN8::PointF& b) {
    return {a.x + b.x, a.y + b.y};
}

// The first unknown of the solved system is the parameter along a, so the point is read off a, and
// b only supplies the other side of the equation.
QRN8::PointF intersection(const ParametricLine& a, const ParametricLine& b) {
    auto system = a.GetEquals(b);
    return a.GetPoint(static_cast<float>(Math::SolveSLE(system)[0]));
}

} // namespace

CalibrationRods::CalibrationRods(const std::vector<Math::SLine>& segments, const QRN8::Size& frameSize) {
    Clear();
    SetSize(frameSize);
    for (const auto& segment : segments)
        AddRod(segment.first, segment.second);
    Calibrate();
}

CalibrationRods::CalibrationRods(const CalibrationRods& other)
    : zones(other.zones), rods(other.rods), horizons(other.horizons), size(other.size) {}

bool CalibrationRods::Usable() const {
    // With three rods each one has two meeting points with the others, the fewest that fix a
    // horizon line.
    return rods.size() >= 3 && size.width > 0 && size.height > 0;
}

void CalibrationRods::AddRod(const QRN8::PointF& a, const QRN8::PointF& b) {
    // The end with the larger y, lower in the image, goes first whichever way the segment was
    // drawn. On equal y the given order stays.
    rods.push_back(b.y > a.y ? SLevelingRod{b, a} : SLevelingRod{a, b});
    rodsAdded = true;
}

void CalibrationRods::Clear() {
    rods.clear();
    horizons.clear();
    zones.clear();
}

void CalibrationRods::SetSize(const QRN8::Size& frameSize) {
    if (frameSize.width != size.width || frameSize.height != size.height) {
        size = frameSize;
        // The triangulation is made in pixels, so a new size makes it stale. With fewer than three
        // rods SetupZone returns early and leaves the flag set for a later call.
        zoneOutdated = true;
        SetupZone();
    } else if (zoneOutdated) {
        SetupZone();
    }
}

void CalibrationRods::Calibrate() {
    if (rodsAdded) {
        FindHorizontalEquation();
        SetupZone();
    } else if (zoneOutdated) {
        SetupZone();
    }
}

void CalibrationRods::FindHorizontalEquation() {
    if (!Usable())
        return;
    horizons.clear();
    for (std::size_t k = 0; k < rods.size(); ++k) {
        // Tops and bases of two rods of one height meet on the horizon.
        std::vector<QRN8::PointF> meetings;
        for (std::size_t i = 0; i < rods.size(); ++i) {
            if (i == k)
                continue;
            meetings.push_back(
                intersection(ParametricLine(rods[i].top, rods[k].top), ParametricLine(rods[i].base, rods[k].base)));
        }
        // Pushed in rod order, so that horizons[k] belongs to rods[k]; GetTopPoint relies on that
        // pairing.
        horizons.push_back(Math::Ransac2d(meetings, HORIZON_THRESHOLD));
    }
}

void CalibrationRods::SetupZone() {
    if (!Usable()) {
        zoneOutdated = true;
        return;
    }
    const double w = size.width;
    const double h = size.height;
    std::vector<QRN8::PointF> points;
    for (const auto& rod : rods)
        points.push_back({rod.base.x * w, rod.base.y * h});
    // The corners extend the triangles beyond the area between the rods, so points near the frame
    // edge find a zone too.
    points.push_back({0, 0});
    points.push_back({0, h});
    points.push_back({w, 0});
    points.push_back({w, h});
    zones = Geometry::Triangulation(points);
    NormalizeZone();
    zoneOutdated = false;
}

void CalibrationRods::NormalizeZone() {
    for (auto& zone : zones)
        for (auto& point : zone)
            point = {point.x / size.width, point.y / size.height};
}

int CalibrationRods::GetUpperPointPole(const QRN8::PointF& p) {
    if (!Usable())
        return -1;
    // The comparison is exact, without tolerance, and the first rod wins if two share a base.
    for (std::size_t i = 0; i < rods.size(); ++i)
        if (rods[i].base.x == p.x && rods[i].base.y == p.y)
            return static_cast<int>(i);
    return -1;
}

void CalibrationRods::NearestPoles(const QRN8::PointF& p, std::list<int>& poles) {
    poles.clear();
    for (const auto& zone : zones) {
        if (!Geometry::IsInTriangleZone(zone, p))
            continue;
        bool spanned = false;
        for (std::size_t v = 0; v < 3 && v < zone.size(); ++v) {
            // Corners added by SetupZone that lie on the left or top edge are no rods and have no
            // pole to look up.
            if (zone[v].x == 0 || zone[v].y == 0)
                continue;
            spanned = true;
            if (int pole = GetUpperPointPole(zone[v]); pole >= 0)
                poles.push_back(pole);
        }
        if (spanned)
            return;
    }
}

QRN8::PointF CalibrationRods::GetTopPoint(const QRN8::PointF& p) {
    if (!Usable())
        return {-1, -1};
    const QRN8::PointF q{p.x / size.width, p.y / size.height};
    std::list<int> poles;
    NearestPoles(q, poles);
    QRN8::PointF sum{0, 0};
    for (int k : poles) {
        const SLevelingRod& rod = rods[k];
        // Example with base (0.5, 0.8), top (0.5, 0.4), horizon y = 0.2 and q (0.3, 0.5): the line
        // from q through the base meets the horizon at (0.1, 0.2). The line from the rod top to
        // there crosses the vertical through q at (0.3, 0.3), so the rod is 0.2 high at q instead
        // of 0.4.
        const QRN8::PointF vanishing = intersection(horizons[k], ParametricLine(q, rod.base));
        sum = sum + intersection(ParametricLine(rod.top, vanishing), ParametricLine(q, q + (rod.top - rod.base)));
    }
    // Without a pole the mean is not a number.
    const double count = static_cast<double>(poles.size());
    return {sum.x / count * size.width, sum.y / count * size.height};
}

double CalibrationRods::GetDistanceToPoint(QRN8::PointF& first, QRN8::PointF& second, double step, double scale) {
    auto rodHeight = [this](const QRN8::PointF& x) { return Geometry::Distance(x, GetTopPoint(x)); };
    // The walk starts at the end where a rod looks smaller. Both points are references, so the
    // caller sees the swap.
    if (rodHeight(first) > rodHeight(second))
        std::swap(first, second);
    const ParametricLine line(first, second);
    const double length = Geometry::Distance(first - second);

    double ratioSum = 0;
    double previous = rodHeight(line.GetPoint(0));
    for (int i = 1; i < RATIO_SAMPLES; ++i) {
        const double current = rodHeight(line.GetPoint(static_cast<float>(i) / RATIO_SAMPLES));
        // Heights of 1 pixel or less add nothing, but the divisor stays 29, so they pull the mean
        // ratio down.
        if (previous > 1)
            ratioSum += current / previous;
        previous = current;
    }
    const float ratio = static_cast<float>(ratioSum / (RATIO_SAMPLES - 1));

    const float stepF = static_cast<float>(step);
    float u = 0;
    float sum = 0;
    double heightPrevious = rodHeight(first);
    for (;;) {
        const QRN8::PointF g = line.GetPoint(u);
        const double heightCurrent = rodHeight(g);
        const double along = Geometry::Distance(g - first) / length;
        if (u != 0) {
            // The last step overshoots the end and counts only in part: at 1.25 times the length
            // its weight is 0.75.
            const double weight = along > 1 ? 2 - along : 1;
            sum += static_cast<float>(heightCurrent / heightPrevious * weight * stepF * scale);
        }
        // Two equal points give a length of 0 and make along not a number, so the first pass
        // returns 0.
        if (stepF * heightCurrent == 0 || std::isnan(heightCurrent) || std::isnan(along))
            return sum;
        // The step is given in rod heights and turned into a share of the line: step 0.5, height
        // 40, length 200 and ratio 1.05 move u by 0.105.
        const float next = u + static_cast<float>(stepF * heightCurrent / length * ratio);
        // A ratio of 0 (every sampled rod 1 pixel or less) would leave u in place forever.
        if (!(next > u))
            return sum;
        u = next;
        heightPrevious = heightCurrent;
        if (along > 1)
            return sum;
    }
}

} // namespace CalibrationTools
} // namespace QrnCvTools
