// A recording media handler that takes frames only: both event raisers answer
// null, so a playback's or source's analytics events are dropped.
#pragma once

#include <cstdint>

#include "StorageContracts.h"

namespace QRN8 {
namespace Utility {

template <class Handler> class LANBASE_API EventlessHandler : public Handler {
public:
    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract*, const char*, const char*, std::uint64_t,
                                                                 unsigned int) override {
        return nullptr;
    }
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract*, const char*, const char*,
                                                                 std::uint64_t) override {
        return nullptr;
    }
};

} // namespace Utility
} // namespace QRN8
