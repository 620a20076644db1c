// A thread-safe frames-per-second counter that reports its rate every 300 frames.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ILogger.h"
#include "QrnCvExport.h"

namespace QrnCvTools {

class QRNCV_API IFpsCounter {
public:
    virtual void Reset() = 0;
    virtual void Tick() = 0;
    virtual double GetFps() = 0;
    virtual void Recalculate() = 0;
    virtual ~IFpsCounter() = default;
};

using FpsClock = std::function<std::chrono::steady_clock::time_point()>;

// Without a logger nothing is ever logged.
QRNCV_API std::unique_ptr<IFpsCounter> CreateFpsCounter(const std::string& name, void* owner, QRN8::ILogger* logger);
// The same, reading time from clock.
QRNCV_API std::unique_ptr<IFpsCounter> CreateFpsCounter(const std::string& name, void* owner, QRN8::ILogger* logger,
                                                        FpsClock clock);

} // namespace QrnCvTools
