// How a detector raises events through its host: the factory, the raiser of one
// event and the adjuster of its arguments. Slot order is part of the contract.
#pragma once

#include <cstdint>

#include "ModuleContracts.h"

namespace QRN8 {

// Ends itself on Commit or Cancel; exactly one of them is called.
struct LANBASE_API IEventRaiser : IContract {
    virtual std::uint64_t GetTimeStamp() = 0;
    virtual void Commit() = 0;
    virtual void Cancel() = 0;
};

namespace Analytics {

struct LANBASE_API IEventArgsAdjuster : IVisualSyncAdjuster {
    // Takes the buffer over, whatever the result.
    virtual std::int32_t SetMultimediaBuffer(const char* name, MFF::IMultimediaBuffer* buffer) = 0;
    virtual std::int32_t SetUInt64Value(std::uint64_t value) = 0;
};

struct LANBASE_API IDetectorEventRaiser : IEventRaiser {
    // Owned by the raiser.
    virtual IEventArgsAdjuster* GetEventArgsAdjuster() = 0;
};

enum EEventPhase : std::uint32_t { PHASE_BEGIN = 1, PHASE_END = 2, PHASE_MOMENTARY = 3 };

// A null raiser: the host does not want the event.
struct LANBASE_API IEventFactory : IContract {
    virtual IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* eventName,
                                                              std::uint64_t timeStamp, std::uint32_t phase) = 0;
    virtual IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* eventName,
                                                              std::uint64_t timeStamp) = 0;
};

} // namespace Analytics
} // namespace QRN8
