// The detection area: polygons in frame fractions, turned into a 100 x 100
// grid when set, so each test while tracking is one look-up. One lock guards
// polygons, flag and grid together.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "SSDTracker.h"

namespace CortiqTracker {

class DetectionArea {
public:
    static constexpr int gridSize = 100;
    using Polygon = boost::geometry::model::polygon<boost::geometry::model::d2::point_xy<double>>;

    void SetDetectionArea(std::uint32_t polygonCount, const std::int32_t* pointCounts, const ntAreaPoint* points,
                          bool useBoxCentre, qrncvError* error);
    // The box's reference point: its centre, or the middle of its bottom edge.
    bool ContainsPoint(double left, double right, double top, double bottom);

private:
    std::mutex areaLock;
    std::vector<Polygon> areaPolygons;
    // Column c stands for x = c / 100, row r for y = r / 100.
    std::array<std::array<bool, gridSize>, gridSize> areaMask{};
    bool useBoxCentre = false;
};

} // namespace CortiqTracker
