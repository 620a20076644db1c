// The framework logger contract and its levels.
#pragma once

#include "Contract.h"

namespace QRN8 {

enum LogLevel { LOG_LEVEL_DEBUG = 0, LOG_LEVEL_INFO = 1, LOG_LEVEL_WARNING = 2, LOG_LEVEL_ERROR = 3 };

struct LANBASE_API ILogger : IContract {
    virtual int GetLogLevel() = 0;
    virtual void Log(int level, const char* text) = 0;
    virtual void Log(int level, const char* file, unsigned int line, const char* function, const char* text) = 0;
};

} // namespace QRN8
