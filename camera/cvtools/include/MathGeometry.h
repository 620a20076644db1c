// Plane geometry on image points: vectors, parametric lines and their
// intersections, small linear systems, an exhaustive line fit, triangles.
#pragma once

#include <vector>

#include "Geometry.h"
#include "QrnCvExport.h"

namespace QrnCvTools {
namespace Math {

class QRNCV_API ParametricLine {
public:
    // Direction (0, 0) through (0, 0).
    ParametricLine() = default;
    // Through a, along b - a.
    ParametricLine(const QRN8::PointF& a, const QRN8::PointF& b);

    float GetX(float y) const;
    float GetY(float x) const;
    QRN8::PointF GetPoint(float t) const;
    QRN8::PointF GetParallelLinePoint(const QRN8::PointF& p) const;
    ParametricLine GetOrthogonal(const QRN8::PointF& p) const;
    ParametricLine GetParallelLine(const QRN8::PointF& p) const;
    // Exact comparison of the two parameters.
    bool IsPointOnLine(const QRN8::PointF& p) const;
    double CosBetweenLines(const ParametricLine& other) const;
    // The augmented system in (t, s) of this line meeting the other.
    std::vector<std::vector<float>> GetEquals(const ParametricLine& other) const;

    float directionX = 0;
    float directionY = 0;
    float originX = 0;
    float originY = 0;
    float step = 1;
};

struct SLine {
    QRN8::PointF first;
    QRN8::PointF second;
};

class QRNCV_API Geometry {
public:
    static double Distance(const QRN8::PointF& a);
    static double Distance(const QRN8::PointF& a, const QRN8::PointF& b);
    static double ScalarProduct(const QRN8::PointF& a, const QRN8::PointF& b);
    static double Projection(const QRN8::PointF& a, const QRN8::PointF& b);
    static double Cos(const QRN8::PointF& a, const QRN8::PointF& b);
    static bool IsPointInRect(const QRN8::RectangleF& rectangle, const QRN8::PointF& p);
    // Points on an edge or a vertex are inside.
    static bool IsInTriangleZone(const std::vector<QRN8::PointF>& triangle, const QRN8::PointF& p);
    // Delaunay triangles of the points (taken at integer coordinates), three
    // points each, in the order of the Voronoi diagram's vertices.
    static std::vector<std::vector<QRN8::PointF>> Triangulation(std::vector<QRN8::PointF>& points);
};

// Solves n rows of n coefficients and a right-hand side. A singular system
// gives non-finite values.
QRNCV_API std::vector<double> SolveSLE(std::vector<std::vector<float>>& system);

// The line through the pair of points that most other points fit within threshold.
QRNCV_API ParametricLine Ransac2d(const std::vector<QRN8::PointF>& points, float threshold);

} // namespace Math
} // namespace QrnCvTools
