/*
 * Copies polylines out of a host's enumerator and hands them back through the same kind of
 * enumerator. Merge reads each polyline's id and is_alive properties and updates a map that is
 * kept from one call to the next; MoveNext and GetCurrent then walk that map in key order. Both
 * cursors start before the first item, so MoveNext has to come before GetCurrent.
 */
#include "trackermodule/GeometryCollection.h"

#include "TargetContracts.h"

namespace QRN8 {
namespace CollectionUtils {

Polyline::Polyline(IPolyline& source) : direction(source.GetNormalDirection()), closed(source.IsClosed()) {
    source.Reset();
    while (source.MoveNext())
        points.push_back(source.GetCurrent());
}

const void* Polyline::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IPolyline, IContract, IPolyline>>(this, typeName);
}

bool Polyline::MoveNext() {
    // The cast keeps the comparison signed: with no points it reads -1 < -1 and stops, where an
    // unsigned size would wrap around. With three points the cursor stops at 2, so GetCurrent
    // keeps returning the last point.
    if (cursor < static_cast<std::int32_t>(points.size()) - 1) {
        ++cursor;
        return true;
    }
    return false;
}

PointF Polyline::GetCurrent() {
    if (cursor < 0)
        return PointF{-1.0, -1.0};
    return points[static_cast<std::size_t>(cursor)];
}

const void* GeometryCollection::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IPolylineEnumerator, IContract, IPolylineEnumerator>>(this, typeName);
}

void GeometryCollection::Reset() {
    current = polylines.end();
    started = false;
}

bool GeometryCollection::MoveNext() {
    if (!started) {
        started = true;
        current = polylines.begin();
    } else if (current != polylines.end()) {
        ++current;
    }
    return current != polylines.end();
}

IPolyline* GeometryCollection::GetCurrent() {
    return current == polylines.end() ? nullptr : &current->second;
}

namespace {

const IPropertiesGetter* properties(IPolyline* polyline) {
    return polyline ? static_cast<const IPropertiesGetter*>(polyline->QueryConstContract("N4QRN817IPropertiesGetterE"))
                    : nullptr;
}

std::string keyOf(const IPropertiesGetter* getter) {
    if (getter) {
        std::uint32_t size = 0;
        // The call without a buffer is expected to fail; it only reports the size needed.
        if (getter->GetValue("id", nullptr, &size) == RESULT_BUFFER_TOO_SMALL) {
            std::string buffer(size, '\0');
            // The key keeps the getter's terminating zero, as the host's ids do.
            if (getter->GetValue("id", &buffer[0], &size) == RESULT_OK)
                return buffer;
        }
    }
    return "INVALID";
}

} // namespace

void GeometryCollection::Merge(IPolylineEnumerator& source) {
    source.Reset();
    while (source.MoveNext()) {
        IPolyline* polyline = source.GetCurrent();
        const IPropertiesGetter* getter = properties(polyline);
        const std::string key = keyOf(getter);
        bool alive = false;
        const bool isAlive = getter && getter->GetValue("is_alive", &alive) == RESULT_OK && alive;
        // A null polyline or one without properties also gets here, under the key INVALID, but it
        // cannot be alive, so the copy below does not touch it.
        polylines.erase(key);
        if (isAlive)
            polylines.emplace(key, Polyline(*polyline));
    }
    // The erase may have removed the element the cursor stood on, so the walk starts over.
    Reset();
}

} // namespace CollectionUtils
} // namespace QRN8
