// The program-wide record through which the device access host reaches the
// host settings and logs. Free of Qt: the host's threads use it.
#pragma once

#include <atomic>

#include "ILogger.h"

namespace QRN8 {
namespace GDRV {
struct IModuleSettings;
} // namespace GDRV
} // namespace QRN8

class ModuleSettings {
public:
    // Passes every line to the host logger, then to the framework file logger;
    // filters nothing (callers test the level). The loggers are set on the GUI
    // thread while other threads already log, so they are atomics.
    class LoggerHolder : public QRN8::ILogger {
    public:
        QRN8_QUERY_CONTRACT_FORWARD
        const void* QueryConstContract(const char* typeName) const override;
        int GetLogLevel() override;
        void Log(int level, const char* text) override;
        void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override;

        void setHostLogger(QRN8::ILogger* logger) { hostLogger_.store(logger); }
        QRN8::ILogger* hostLogger() const { return hostLogger_.load(); }
        void setFileLogger(QRN8::ILogger* logger) { fileLogger_.store(logger); }
        QRN8::ILogger* fileLogger() const { return fileLogger_.load(); }

    private:
        std::atomic<QRN8::ILogger*> hostLogger_{nullptr};
        std::atomic<QRN8::ILogger*> fileLogger_{nullptr};
    };

    static ModuleSettings& instance();

    void setHostSettings(QRN8::GDRV::IModuleSettings* settings) { hostSettings_.store(settings); }
    QRN8::GDRV::IModuleSettings* hostSettings() const { return hostSettings_.load(); }
    LoggerHolder& loggerHolder() { return loggerHolder_; }

private:
    std::atomic<QRN8::GDRV::IModuleSettings*> hostSettings_{nullptr};
    LoggerHolder loggerHolder_;
};
