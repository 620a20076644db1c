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

} // namespace QRN8
