/*
 * Samples the polygons once at every hundredth of the frame, so that ContainsPoint needs no
 * geometry. SetDetectionArea replaces the whole area and ContainsPoint rounds its reference point
 * to the nearest sample; both hold areaLock, so a test never sees a half-built grid.
 */
#include "trackerlib/DetectionArea.h"

#include <cmath>

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>

namespace CortiqTracker {

namespace bg = boost::geometry;

void DetectionArea::SetDetectionArea(std::uint32_t polygonCount, const std::int32_t* pointCounts,
                                     const ntAreaPoint* points, bool centre, qrncvError* error) {
    std::lock_guard<std::mutex> lock(areaLock);
    if (error)
        *error = QRNCV_OK;
    areaPolygons.clear();
    useBoxCentre = centre;
    std::size_t next = 0;
    for (std::uint32_t p = 0; p < polygonCount; ++p) {
        const std::int32_t n = pointCounts[p];
        // A skipped entry takes no points from the shared array, so next stays put.
        if (n < 1)
            continue;
        Polygon polygon;
        for (std::int32_t i = 0; i < n; ++i)
            bg::append(polygon.outer(), bg::model::d2::point_xy<double>(points[next + i].x, points[next + i].y));
        // Closed even when the last point already repeats the first.
        bg::append(polygon.outer(), bg::model::d2::point_xy<double>(points[next].x, points[next].y));
        next += static_cast<std::size_t>(n);
        // Either orientation gives the same grid.
        bg::correct(polygon);
        areaPolygons.push_back(std::move(polygon));
    }
    for (int c = 0; c < gridSize; ++c)
        for (int r = 0; r < gridSize; ++r) {
            const bg::model::d2::point_xy<double> point(c / 100.0, r / 100.0);
            bool inside = false;
            // Four points are three corners plus the closing one, and covered_by counts the border
            // as inside. A shorter ring matches nothing, yet it still makes areaPolygons
            // non-empty.
            for (const auto& polygon : areaPolygons)
                if (polygon.outer().size() >= 4 && bg::covered_by(point, polygon)) {
                    inside = true;
                    break;
                }
            areaMask[c][r] = inside;
        }
}

bool DetectionArea::ContainsPoint(double left, double right, double top, double bottom) {
    std::lock_guard<std::mutex> lock(areaLock);
    // No polygons means no restriction.
    if (areaPolygons.empty())
        return true;
    double px = (left + right) / 2;
    double py = useBoxCentre ? (top + bottom) / 2 : bottom;
    // Keeps the index within 0 to 99: 1.0 becomes 0.99 and column 99, while 0.256 gives column 26.
    // The negated test sends NaN to 0.99 too.
    const auto clampGrid = [](double v) { return !(v < 0.99) ? 0.99 : v <= 0 ? 0.0 : v; };
    px = clampGrid(px);
    py = clampGrid(py);
    return areaMask[static_cast<std::size_t>(std::lround(px * 100))][static_cast<std::size_t>(std::lround(py * 100))];
}

} // namespace CortiqTracker
