// The analytics contracts a host implements for its drivers: event raisers and
// their argument adjusters, targets and target lists, and the visual elements
// (rectangles, polylines, masks) passed as event arguments or settings. Slot
// order is part of the contract between modules.
#pragma once

#include <cstdint>

#include "AnalyticsBase.h"
#include "AsyncHandlers.h"
#include "Geometry.h"
#include "MultimediaFrames.h"

namespace QRN8 {

// Typed properties of an element; 0 when read, else a framework result code.
// The text getter negotiates the size: *size is the buffer's size on entry.
struct LANBASE_API IPropertiesGetter : IContract {
    virtual long GetValue(const char* name, char* buffer, unsigned int* size) const = 0;
    virtual long GetValue(const char* name, int* value) const = 0;
    virtual long GetValue(const char* name, bool* value) const = 0;
    virtual long GetValue(const char* name, double* value) const = 0;
};

struct LANBASE_API IRectangle : IContract {
    virtual RectangleF GetRectangle() const = 0;
};

// Enumerators start before the first element; what GetCurrent gives belongs to
// the enumerator.
struct LANBASE_API IRectangleEnumerator : IContract {
    virtual bool MoveNext() = 0;
    virtual IRectangle* GetCurrent() = 0;
    virtual void Reset() = 0;
};

struct LANBASE_API IPolyline : IContract {
    virtual bool MoveNext() = 0;
    virtual PointF GetCurrent() = 0;
    virtual void Reset() = 0;
    virtual ENormalDirection GetNormalDirection() = 0;
    virtual bool IsClosed() = 0;
};

struct LANBASE_API IPolylineEnumerator : IContract {
    virtual bool MoveNext() = 0;
    virtual IPolyline* GetCurrent() = 0;
    virtual void Reset() = 0;
};

struct LANBASE_API IMask : IContract {
    virtual const unsigned char* GetMask() const = 0;
    virtual Size GetSize() const = 0;
};

// A grid of analysis values, width by height row after row, sent like a frame.
struct LANBASE_API IFloatMatrix : MFF::IMultimediaBuffer {
    virtual const float* GetData() const = 0;
    virtual unsigned int GetWidth() const = 0;
    virtual unsigned int GetHeight() const = 0;
};

// One event being raised; Commit or Cancel ends it, after which the pointer is
// not used again.
struct LANBASE_API IEventRaiser : IContract {
    virtual std::uint64_t GetTimestamp() = 0;
    virtual void Commit() = 0;
    virtual void Cancel() = 0;
};

namespace Analytics {

struct IEventArgsAdjuster;
struct ITargetEnumerator;

struct LANBASE_API IDetectorEventRaiser : IEventRaiser {
    virtual IEventArgsAdjuster* GetEventArgsAdjuster() = 0;
};

// Each setter returns 0 when it took the argument.
struct LANBASE_API IVisualSyncAdjuster : ISyncAdjuster {
    virtual long SetRectangleArray(const char* name, IRectangleEnumerator* rectangles) = 0;
    virtual long SetMask(const char* name, IMask* mask) = 0;
    virtual long SetPolylineArray(const char* name, IPolylineEnumerator* polylines) = 0;
};

// A detector's adjuster with the geometry setters; 5 for a setting it lacks.
struct LANBASE_API IVisualAsyncAdjuster : IAsyncAdjuster {
    virtual long SetRectangleArray(const char* name, IRectangleEnumerator* rectangles) = 0;
    virtual long SetMask(const char* name, IMask* mask) = 0;
    virtual long SetPolylineArray(const char* name, IPolylineEnumerator* polylines) = 0;
};

struct LANBASE_API IEventArgsAdjuster : IVisualSyncAdjuster {
    // The buffer passes to the host.
    virtual long SetMultimediaBuffer(const char* name, MFF::IMultimediaBuffer* buffer) = 0;
    // The list stays the caller's.
    virtual long SetTargetList(const char* name, ITargetEnumerator* targets) = 0;
};

enum EGender : std::int32_t { GENDER_UNKNOWN = 0, GENDER_MALE = 1, GENDER_FEMALE = 2 };

enum ETemperatureUnit : std::int32_t { TEMPERATURE_CELSIUS = 0, TEMPERATURE_FAHRENHEIT = 1, TEMPERATURE_KELVIN = 2 };

enum ETargetState : std::int32_t {
    TARGET_STATE_NORMAL = 0,
    TARGET_STATE_APPEARED = 1,
    TARGET_STATE_DISAPPEARED = 2,
    TARGET_STATE_REVOKED = 3,
};

// Results 0 read, 1 not available.
struct LANBASE_API ITarget : IPropertiesGetter {
    virtual unsigned int GetId() const = 0;
    virtual long GetState(ETargetState* state) const = 0;
    virtual long GetRectangle(RectangleF* rectangle) const = 0;
};

// Filled by the driver right after AddTarget; the ISyncAdjuster part sets the
// target's named properties.
struct LANBASE_API ITargetAdjuster : ITarget, ISyncAdjuster {
    // One lookup for both parts; declared here so calls are not ambiguous.
    void* QueryContract(const char* typeName) override = 0;
    const void* QueryConstContract(const char* typeName) const override = 0;

    virtual long SetState(ETargetState state) = 0;
    virtual long SetRectangle(const RectangleF& rectangle) = 0;
};

// A target list bound to one time stamp, travelling as a media buffer.
struct LANBASE_API ITargetEnumerator : MFF::IMultimediaBuffer {
    virtual bool MoveNext() = 0;
    virtual ITarget* GetCurrent() = 0;
    virtual void Reset() = 0;
};

struct LANBASE_API ITargetEnumeratorAdjuster : ITargetEnumerator {
    // The new target, valid as long as the list.
    virtual ITargetAdjuster* AddTarget(unsigned int id) = 0;
};

// A host service; the list it makes is the caller's, released with Destroy.
struct LANBASE_API ITargetEnumeratorFactory : MFF::IMultimediaFrameFactory {
    virtual ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t timeStamp) = 0;
};

} // namespace Analytics
} // namespace QRN8
