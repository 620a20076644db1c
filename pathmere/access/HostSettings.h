// The host object lent to DeviceHub and, through it, to every driver: where
// the drivers are, the logger they write to and the host's services (the
// target-enumerator factory). Nothing here is copied or reference-counted;
// others hold plain pointers until the hub is finalised.
#pragma once

#include <cstdint>
#include <string>

#include "AnalyticsContracts.h"
#include "DeviceHub.h"
#include "DriverModule.h"
#include "FramelessTargetFactory.h"
#include "GuardedSignal.h"
#include "ILogger.h"

namespace QRN8 {
namespace Grabber_3_0 {

// Every log call becomes one raising of lineSignal with the call's values on
// the calling thread; nothing is filtered, copied or formatted.
class TMLogger : public ILogger {
public:
    // level, source file, line, function, text; the texts are borrowed for the call.
    typedef GuardedSignal<void(unsigned int, const char*, unsigned int, const char*, const char*)> LineSignal;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    // Always 0: every line is offered, debug ones included.
    int GetLogLevel() override { return LOG_LEVEL_DEBUG; }
    // No file, no function, line 4294967295.
    void Log(int level, const char* text) override;
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override;

    LineSignal lineSignal;
};

// Target enumerators for drivers that report analytics targets; every frame
// allocation answers null (connected operations use the Grabber's factory).
class TMFactory : public Analytics::FramelessTargetFactory {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    // A new TargetEnumeratorAdjuster the caller releases with Destroy.
    Analytics::ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t timeStamp) override;
};

class TMDeviceHubSettings : public virtual MMD::IDeviceHubSettings, public PLUGIN::IServiceProvider {
public:
    // The driver folder starts as the folder of the program file.
    TMDeviceHubSettings();
    TMDeviceHubSettings(const TMDeviceHubSettings&) = delete;
    TMDeviceHubSettings& operator=(const TMDeviceHubSettings&) = delete;

    void setDriverPath(const char* folder) { driverPath_ = folder ? folder : ""; }
    // Never null.
    const char* GetDriverPath() override { return driverPath_.c_str(); }
    ILogger* GetLogger() override { return &logger_; }
    TMLogger& logger() { return logger_; }
    // The factory for "struct QRN8::Analytics::ITargetEnumeratorFactory", else null.
    void* GetService(const char* typeName) override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

private:
    std::string driverPath_;
    TMLogger logger_;
    TMFactory factory_;
};

} // namespace Grabber_3_0
} // namespace QRN8
