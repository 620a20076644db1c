// Plain geometry records shared by the analytics contracts and the camera-side
// vision libraries; no framework code behind them.
#pragma once

#include <cstdint>

namespace QRN8 {

// Geometry, normalised to the frame (0 to 1) in the analytics contracts, pixels
// where an operation says so.
struct RectangleF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct PointF {
    double x = 0.0;
    double y = 0.0;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The side from which crossing a polyline counts.
enum ENormalDirection : std::int32_t {
    NORMAL_DIRECTION_NONE = 0,
    NORMAL_DIRECTION_LEFT = 1,
    NORMAL_DIRECTION_RIGHT = 2,
    NORMAL_DIRECTION_BOTH = 3
};

} // namespace QRN8
