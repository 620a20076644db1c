// Targets, target lists and the multimedia buffers they travel as, seen by the
// camera host and its detector modules. Slot order is part of the contract
// between the host and modules built apart. Including Lanbase's analytics
// family as well fails to compile: the two name the same slots differently.
#pragma once

#include <cstdint>

#include "Contract.h"
#include "Geometry.h"

namespace QRN8 {

// Result codes across the host/module boundary.
enum : std::int32_t {
    RESULT_OK = 0,
    RESULT_FAILURE = 1,
    RESULT_INTERNAL_ERROR = 4,
    RESULT_NO_SUCH_PROPERTY = 5,
    RESULT_OUT_OF_RANGE = 6,
    RESULT_WRONG_TYPE = 7,
    RESULT_NOT_SET = 9,
    RESULT_INVALID_PARAMETERS = 10,
    RESULT_BUFFER_TOO_SMALL = 11
};

struct LANBASE_API IPropertiesGetter : IContract {
    // *size is the buffer's size on entry and the size needed on return.
    virtual std::int32_t GetValue(const char* name, char* buffer, std::uint32_t* size) const = 0;
    virtual std::int32_t GetValue(const char* name, std::int32_t* value) const = 0;
    virtual std::int32_t GetValue(const char* name, bool* value) const = 0;
    virtual std::int32_t GetValue(const char* name, double* value) const = 0;
};

struct LANBASE_API ISyncAdjuster : IContract {
    virtual std::int32_t SetValue(const char* name, bool value) = 0;
    virtual std::int32_t SetValue(const char* name, std::int32_t value) = 0;
    virtual std::int32_t SetValue(const char* name, double value) = 0;
    virtual std::int32_t SetValue(const char* name, const char* value) = 0;
};

namespace MFF {

struct LANBASE_API IMultimediaBuffer : IContract {
    virtual std::uint64_t GetTimestamp() = 0;
    virtual const char* GetFormatName() = 0;
    virtual std::int32_t GetBufferType() = 0;
    virtual void Destroy() = 0;
};

// Every allocator returns a new buffer owned by the caller, or null.
struct LANBASE_API IMultimediaFrameFactory : IContract {
    virtual IMultimediaBuffer* AllocateCompressedFrame(const char* formatName, unsigned int size,
                                                       std::uint64_t timeStamp, bool keyFrame) = 0;
    virtual IMultimediaBuffer* AllocateCompositeFrame(const char* formatName, unsigned int size,
                                                      unsigned int firstValue, std::uint64_t timeStamp,
                                                      unsigned int secondValue, unsigned int thirdValue) = 0;
    virtual IMultimediaBuffer* AllocatePlanarFrame(const char* formatName, unsigned int planeSize0,
                                                   unsigned int planeSize1, unsigned int planeSize2,
                                                   unsigned int pitch0, unsigned int pitch1, unsigned int pitch2,
                                                   std::uint64_t timeStamp, unsigned int width,
                                                   unsigned int height) = 0;
    virtual IMultimediaBuffer* AllocateAudioCompressedFrame(const char* formatName, unsigned int size,
                                                            std::uint64_t timeStamp) = 0;
    virtual IMultimediaBuffer* AllocateAudioPcmFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                                     unsigned int sampleRate, unsigned int bitsPerSample,
                                                     unsigned int channels) = 0;
    virtual IMultimediaBuffer* AllocateAudioG7xxFrame(const char* formatName, unsigned int size,
                                                      std::uint64_t timeStamp, unsigned int bitRate,
                                                      std::int32_t encoding) = 0;
};

} // namespace MFF

namespace Analytics {

enum ETargetState : std::int32_t { NORMAL = 0, APPEARED = 1, DISAPPEARED = 2, REVOKED = 3 };

struct LANBASE_API ITarget : IPropertiesGetter {
    virtual std::uint32_t GetId() = 0;
    virtual std::int32_t GetState(ETargetState* state) = 0;
    virtual std::int32_t GetGeometry(RectangleF* rectangle) = 0;
};

// The ISyncAdjuster part is a second sub-object with its own key.
struct LANBASE_API ITargetAdjuster : ITarget, ISyncAdjuster {
    virtual std::int32_t SetState(ETargetState state) = 0;
    virtual std::int32_t SetRectangle(const RectangleF* rectangle) = 0;
};

struct LANBASE_API ITargetEnumerator : MFF::IMultimediaBuffer {
    virtual bool MoveNext() = 0;
    virtual ITarget* GetCurrent() = 0;
    virtual void Reset() = 0;
};

struct LANBASE_API ITargetEnumeratorAdjuster : ITargetEnumerator {
    // Owned by the list.
    virtual ITargetAdjuster* AddTarget(std::uint32_t id) = 0;
};

struct LANBASE_API ITargetEnumeratorFactory : MFF::IMultimediaFrameFactory {
    // A new empty list owned by the caller.
    virtual ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t timeStamp) = 0;
};

} // namespace Analytics
} // namespace QRN8
