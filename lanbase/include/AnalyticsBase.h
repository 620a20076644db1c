// The two analytics contracts the driver interface builds on: the sender
// identity of detector events and the host's event factory. The events, targets
// and visual elements themselves live with the analytics support.
#pragma once

#include <cstdint>

#include "Contract.h"

namespace QRN8 {
namespace Analytics {

struct IDetectorEventRaiser;

// A detector: no operations beyond Destroy; it is the sender of its events.
struct LANBASE_API IDetector : IDestroyable {};

// Offered by a channel handler (asked by type name). phase: 1 begin, 2 end,
// anything else a momentary event. Null when the event cannot be raised.
struct LANBASE_API IEventFactory : IContract {
    virtual IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* eventName,
                                                              std::uint64_t timeStamp, unsigned int phase) = 0;
    virtual IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* eventName,
                                                              std::uint64_t timeStamp) = 0;
};

} // namespace Analytics
} // namespace QRN8
