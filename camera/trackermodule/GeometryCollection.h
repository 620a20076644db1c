// Polylines a host hands over, copied and kept by their "id" property.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "VisualContracts.h"

namespace QRN8 {
namespace CollectionUtils {

class Polyline : public IPolyline {
public:
    // Copies the source's points; the cursor ends before the first point.
    explicit Polyline(IPolyline& source);

    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    bool MoveNext() override;
    PointF GetCurrent() override;
    void Reset() override { cursor = -1; }
    ENormalDirection GetNormalDirection() override { return direction; }
    bool IsClosed() override { return closed; }

private:
    ENormalDirection direction;
    bool closed;
    std::vector<PointF> points;
    std::int32_t cursor = -1;
};

class GeometryCollection : public IPolylineEnumerator {
public:
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    bool MoveNext() override;
    IPolyline* GetCurrent() override;
    void Reset() override;

    // Alive polylines replace those of the same id; others remove theirs.
    void Merge(IPolylineEnumerator& source);

private:
    std::map<std::string, Polyline> polylines;
    std::map<std::string, Polyline>::iterator current = polylines.end();
    bool started = false;
};

} // namespace CollectionUtils
} // namespace QRN8
