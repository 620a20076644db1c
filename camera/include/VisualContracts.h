// Rectangles, polylines and masks a host hands to its detectors as settings.
// Slot order is part of the contract between the host and modules built apart.
#pragma once

#include <cstdint>

#include "Contract.h"
#include "Geometry.h"

namespace QRN8 {

struct LANBASE_API IRectangle : IContract {
    virtual RectangleF GetRectangle() = 0;
};

// Iterates its own points: (-1, -1) before the first MoveNext.
struct LANBASE_API IPolyline : IContract {
    virtual bool MoveNext() = 0;
    virtual PointF GetCurrent() = 0;
    virtual void Reset() = 0;
    virtual ENormalDirection GetNormalDirection() = 0;
    virtual bool IsClosed() = 0;
};

struct LANBASE_API IMask : IContract {
    // Width x height bytes, each 0 or 1; null for an empty mask.
    virtual const std::uint8_t* GetMask() = 0;
    virtual Size GetSize() = 0;
};

// Enumerators stand before the first element; GetCurrent stays the enumerator's.
struct LANBASE_API IRectangleEnumerator : IContract {
    virtual bool MoveNext() = 0;
    virtual IRectangle* GetCurrent() = 0;
    virtual void Reset() = 0;
};

struct LANBASE_API IPolylineEnumerator : IContract {
    virtual bool MoveNext() = 0;
    virtual IPolyline* GetCurrent() = 0;
    virtual void Reset() = 0;
};

} // namespace QRN8
