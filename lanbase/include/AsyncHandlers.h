// The completion handlers a host hands to a driver, and the host's per-channel
// services. Slot order is part of the contract between modules.
#pragma once

#include <cstdint>

#include "Contract.h"

namespace QRN8 {

// Base of the host's handlers: a request that cannot be served ends here.
struct LANBASE_API IEventHandler : IContract {
    virtual void Failed(IContract* source, long code) = 0;
};

struct LANBASE_API IAsyncActionHandler : IContract {
    virtual void Finished(IContract* source, long code) = 0;
};

struct LANBASE_API IDynamicParametersHandler : IContract {
    virtual void Failed(IContract* source, long code) = 0;
    // text is the parameters document as JSON, length bytes, not necessarily terminated.
    virtual void Finished(IContract* source, const char* text, unsigned int length) = 0;
};

struct LANBASE_API IDynamicParametersProvider : IContract {
    virtual void AcquireDynamicParameters(IDynamicParametersHandler* handler) = 0;
};

struct LANBASE_API IAsyncAdjuster : IContract {
    virtual long SetValue(const char* name, const char* value) = 0;
    virtual long SetValue(const char* name, double value) = 0;
    virtual long SetValue(const char* name, int value) = 0;
    virtual long SetValue(const char* name, bool value) = 0;
    virtual void ApplySettings(IAsyncActionHandler* handler) = 0;
};

// The same setters applied at once, without a batch.
struct LANBASE_API ISyncAdjuster : IContract {
    virtual long SetValue(const char* name, const char* value) = 0;
    virtual long SetValue(const char* name, double value) = 0;
    virtual long SetValue(const char* name, int value) = 0;
    virtual long SetValue(const char* name, bool value) = 0;
};

// Asked of a channel handler by type name; text is JSON, length bytes.
struct LANBASE_API ISettingsChangedHandler : IContract {
    virtual void SettingsChanged(IContract* source, const char* text, unsigned int length) = 0;
};

struct LANBASE_API IDefaultPropertiesSetter : IContract {
    virtual void SetDefaultProperties(IDynamicParametersHandler* handler) = 0;
};

namespace GDRV {

// Failed (slot 3) comes from IEventHandler.
struct LANBASE_API IAsyncDeviceChannelHandler : IEventHandler {
    virtual void Started(IContract* source) = 0;
    virtual void Stopped(IContract* source) = 0;
    virtual void SignalLost(IContract* source, long code) = 0;
};

struct LANBASE_API IChannelStatistic : IContract {
    virtual void ReportStatistic(IContract* sender, const char* text, unsigned int length) = 0;
};

// Two framework time stamps: the start of the range, then its end.
struct DateTimeRange {
    std::uint64_t start;
    std::uint64_t end;
};

} // namespace GDRV
} // namespace QRN8
