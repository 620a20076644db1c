/*
 * Provides 2D line, vector and triangle helpers plus a small linear solver. ParametricLine keeps
 * an origin and a direction, and its methods work through the parameter t in origin + t *
 * direction. GetEquals and SolveSLE form a pair: the first writes the crossing of two lines as an
 * augmented matrix, the second solves it for the two parameters. Ransac2d fits a line to points
 * with the same cosine and distance helpers. Divisors are not checked here, so callers must supply
 * non-zero directions and vectors.
 */
#include "MathGeometry.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <boost/polygon/voronoi.hpp>

namespace QrnCvTools {
namespace Math {
namespace {

QRN8::PointF operator-(const QRN8::PointF& a, const QRN8::PointF& b) {
    return {a.x - b.x, a.y - b.y};
}

} // namespace

// The parameter t is 0 at a and 1 at b, so the direction keeps the length of the segment and is
// not normalised. Coordinates are narrowed to float.
ParametricLine::ParametricLine(const QRN8::PointF& a, const QRN8::PointF& b)
    : directionX(static_cast<float>(b.x - a.x)), directionY(static_cast<float>(b.y - a.y)),
      originX(static_cast<float>(a.x)), originY(static_cast<float>(a.y)) {}

// Solves t from y, then applies it to x, so directionY must not be zero. For the line from (0, 0)
// to (4, 2), y = 1 gives t = 0.5 and x = 2.
float ParametricLine::GetX(float y) const {
    return originX + (y - originY) / directionY * directionX;
}

float ParametricLine::GetY(float x) const {
    return originY + (x - originX) / directionX * directionY;
}

QRN8::PointF ParametricLine::GetPoint(float t) const {
    return {originX + t * directionX, originY + t * directionY};
}

QRN8::PointF ParametricLine::GetParallelLinePoint(const QRN8::PointF& p) const {
    return {p.x + step * directionX, p.y + step * directionY};
}

// Turning (dx, dy) into (dy, -dx) makes the scalar product of the two directions zero and keeps
// the length: (4, 2) becomes (2, -4). The new line has t = 0 at p.
ParametricLine ParametricLine::GetOrthogonal(const QRN8::PointF& p) const {
    ParametricLine line;
    line.directionX = directionY;
    line.directionY = -directionX;
    line.originX = static_cast<float>(p.x);
    line.originY = static_cast<float>(p.y);
    return line;
}

ParametricLine ParametricLine::GetParallelLine(const QRN8::PointF& p) const {
    ParametricLine line = *this;
    line.originX = static_cast<float>(p.x);
    line.originY = static_cast<float>(p.y);
    return line;
}

// Solves t from x and again from y and demands exact equality, with no tolerance; both direction
// components must be non-zero. Ransac2d combines this with a distance threshold.
bool ParametricLine::IsPointOnLine(const QRN8::PointF& p) const {
    return (p.x - originX) / directionX == (p.y - originY) / directionY;
}

// Both differences are the negated directions, so the signs cancel. The result is signed: lines
// running in opposite directions give -1, not 1.
double ParametricLine::CosBetweenLines(const ParametricLine& other) const {
    return Geometry::Cos(GetPoint(0) - GetPoint(1), other.GetPoint(0) - other.GetPoint(1));
}

// Each row reads: direction * t - other.direction * s = other.origin - origin. For (0,0)-(2,2) and
// (0,2)-(2,0) the rows are {2, -2, 0} and {2, 2, 2}; SolveSLE returns t = s = 0.5, and
// GetPoint(0.5) on either line is the crossing (1, 1).
std::vector<std::vector<float>> ParametricLine::GetEquals(const ParametricLine& other) const {
    return {{directionX, -other.directionX, other.originX - originX},
            {directionY, -other.directionY, other.originY - originY}};
}

double Geometry::Distance(const QRN8::PointF& a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

double Geometry::Distance(const QRN8::PointF& a, const QRN8::PointF& b) {
    return Distance(a - b);
}

double Geometry::ScalarProduct(const QRN8::PointF& a, const QRN8::PointF& b) {
    return a.x * b.x + a.y * b.y;
}

// Length of the shadow of a on b, without its sign: a = (3, 4) on b = (2, 0) gives |6 / 2| = 3.
double Geometry::Projection(const QRN8::PointF& a, const QRN8::PointF& b) {
    return std::fabs(ScalarProduct(a, b) / Distance(b));
}

double Geometry::Cos(const QRN8::PointF& a, const QRN8::PointF& b) {
    return ScalarProduct(a, b) / (Distance(a) * Distance(b));
}

bool Geometry::IsPointInRect(const QRN8::RectangleF& r, const QRN8::PointF& p) {
    return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

// A point is inside when it lies on the same side of the three edges, so either winding order
// works. Zero counts as neither sign, which keeps points on an edge inside. For (0,0), (4,0),
// (0,4), the point (1, 1) gives 4, 8, 4 and is inside; (5, 5) gives 20 and -24 and is outside.
bool Geometry::IsInTriangleZone(const std::vector<QRN8::PointF>& triangle, const QRN8::PointF& p) {
    auto side = [](const QRN8::PointF& p, const QRN8::PointF& u, const QRN8::PointF& v) {
        return static_cast<float>((p.x - v.x) * (u.y - v.y) - (u.x - v.x) * (p.y - v.y));
    };
    const float d1 = side(p, triangle[0], triangle[1]);
    const float d2 = side(p, triangle[1], triangle[2]);
    const float d3 = side(p, triangle[2], triangle[0]);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// Builds triangles as the dual of a Voronoi diagram: the sites whose cells meet at a Voronoi
// vertex are joined. Fewer than three points, or points all on one line, have no such vertex and
// give an empty result.
std::vector<std::vector<QRN8::PointF>> Geometry::Triangulation(std::vector<QRN8::PointF>& points) {
    using Point = boost::polygon::point_data<int>;
    std::vector<Point> sites;
    sites.reserve(points.size());
    // The diagram is built on coordinates truncated to int, but source_index refers back to the
    // input order, so the triangles carry the original, untruncated points.
    for (const auto& p : points)
        sites.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
    boost::polygon::voronoi_diagram<double> diagram;
    boost::polygon::construct_voronoi(sites.begin(), sites.end(), &diagram);

    std::vector<std::vector<QRN8::PointF>> triangles;
    for (const auto& vertex : diagram.vertices()) {
        std::vector<QRN8::PointF> around;
        const auto* edge = vertex.incident_edge();
        // rot_next walks the edges around this vertex, and each edge contributes the site of its
        // cell, until the walk is back at its start.
        do {
            around.push_back(points[edge->cell()->source_index()]);
            edge = edge->rot_next();
        } while (edge != vertex.incident_edge());
        for (std::size_t i = 0; i + 3 <= around.size(); i += 3)
            triangles.push_back({around[i], around[i + 1], around[i + 2]});
    }
    return triangles;
}

// Expects n rows of n coefficients plus the right-hand side and leaves the input unchanged,
// working on a double copy. Missing trailing entries count as zero. The matrix must be
// non-singular; parallel lines from GetEquals, for example, can end in a zero pivot and infinite
// or NaN results.
std::vector<double> SolveSLE(std::vector<std::vector<float>>& system) {
    const std::size_t n = system.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= n && j < system[i].size(); ++j)
            a[i][j] = system[i][j];
    // LU with partial pivoting, the right-hand side carried along the row swaps:
    // forward substitution with the unit lower factor happens in the elimination.
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k]))
                pivot = i;
        std::swap(a[k], a[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double factor = a[i][k] / a[k][k];
            // The factor takes the place of the eliminated entry; back substitution reads only the
            // upper triangle, so it never meets it.
            a[i][k] = factor;
            for (std::size_t j = k + 1; j <= n; ++j)
                a[i][j] -= factor * a[k][j];
        }
    }
    std::vector<double> x(n);
    // The decrement inside the condition lets the unsigned index run from n - 1 down to 0 without
    // wrapping, and skips the loop for n = 0.
    for (std::size_t i = n; i-- > 0;) {
        double sum = a[i][n];
        for (std::size_t j = i + 1; j < n; ++j)
            sum -= a[i][j] * x[j];
        x[i] = sum / a[i][i];
    }
    return x;
}

// Tries every pair of points instead of random samples, so the result is repeatable but the cost
// grows with the cube of the point count. With fewer than two points the default-constructed line
// is returned.
ParametricLine Ransac2d(const std::vector<QRN8::PointF>& points, float threshold) {
    ParametricLine best;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const ParametricLine line(points[i], points[j]);
            std::size_t count = 0;
            for (std::size_t l = 0; l < points.size(); ++l) {
                if (l == i || l == j)
                    continue;
                // Distance to the line is the sine of the angle at points[i] times the distance
                // from it. With points[i] = (0, 0), points[j] = (4, 0) and points[l] = (3, 4), c
                // is 0.6 and the distance 0.8 * 5 = 4.
                const double c = Geometry::Cos(points[l] - points[i], points[j] - points[i]);
                const double distance = std::sqrt(1 - c * c) * Geometry::Distance(points[i], points[l]);
                if (distance <= threshold || line.IsPointOnLine(points[l]))
                    ++count;
            }
            // With >= the first pair is accepted even without supporters, and of equal pairs the
            // last one wins.
            if (count >= bestCount) {
                bestCount = count;
                best = line;
            }
        }
    }
    return best;
}

} // namespace Math
} // namespace QrnCvTools
