// The logger a driver plug-in writes every line to: it passes each line to the
// host's logger and then to the framework's file logger, each when present,
// and takes the host's level (0, everything, without a host logger). It owns
// neither logger; before the plug-in is initialised it has none.
#pragma once

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API ModuleLogger : public ILogger {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    int GetLogLevel() override;
    void Log(int level, const char* text) override;
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override;

    ILogger* host = nullptr;
    ILogger* file = nullptr;
};

} // namespace Utility
} // namespace QRN8
