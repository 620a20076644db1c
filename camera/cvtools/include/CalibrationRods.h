// Calibration of a camera over a ground plane from levelling rods: vertical
// rods of one real height marked in the image by base and top.
#pragma once

#include <list>
#include <vector>

#include "Geometry.h"
#include "MathGeometry.h"
#include "QrnCvExport.h"

namespace QrnCvTools {
namespace CalibrationTools {

// Rods and zones are normalised to the frame (0 to 1, y down); the operations
// on image points take and give pixels. Usable with three rods and a size.
class QRNCV_API CalibrationRods {
public:
    struct SLevelingRod {
        QRN8::PointF base;
        QRN8::PointF top;
    };

    CalibrationRods(const std::vector<Math::SLine>& rods, const QRN8::Size& size);
    CalibrationRods(const CalibrationRods& other);

    // The base is the point with the larger y (a when equal).
    void AddRod(const QRN8::PointF& a, const QRN8::PointF& b);
    void Clear();
    void SetSize(const QRN8::Size& size);
    void Calibrate();
    // Where the top of a rod standing at p appears; (-1, -1) when not usable.
    QRN8::PointF GetTopPoint(const QRN8::PointF& p);
    // The distance of two ground points in scale units per rod height, walked in
    // steps of step rod heights. Exchanges the points when the first has the taller rod.
    double GetDistanceToPoint(QRN8::PointF& first, QRN8::PointF& second, double step, double scale);
    void NearestPoles(const QRN8::PointF& p, std::list<int>& poles);
    int GetUpperPointPole(const QRN8::PointF& p);
    void SetupZone();
    void NormalizeZone();
    void FindHorizontalEquation();

    const std::vector<std::vector<QRN8::PointF>>& Zones() const { return zones; }
    const std::vector<SLevelingRod>& Rods() const { return rods; }
    const std::vector<Math::ParametricLine>& Horizons() const { return horizons; }
    bool ZoneOutdated() const { return zoneOutdated; }

private:
    bool Usable() const;

    bool zoneOutdated = true;
    bool rodsAdded = false;
    std::vector<std::vector<QRN8::PointF>> zones;
    std::vector<SLevelingRod> rods;
    std::vector<Math::ParametricLine> horizons;
    QRN8::Size size;
};

} // namespace CalibrationTools
} // namespace QrnCvTools
