// Ready-made loggers for programs without a framework host: a C callback, an
// output stream, a file. Each lets errors through whatever its minimum.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ILogger.h"
#include "QrnCvExport.h"
#include "QrnCvTypes.h"

namespace QrnCv {
namespace Utils {

using LogCallback = void (*)(void* userData, const char* text, qrncvLogSeverity severity);

// Lines reach the callback on the caller's thread. A severity above 3 throws
// std::logic_error "Unknown qrncvLogSeverity".
QRNCV_API std::shared_ptr<QRN8::ILogger> CreateLogCallbackWrapper(LogCallback callback, void* userData,
                                                                  qrncvLogSeverity minimum);
// The stream must outlive the logger; lines of different threads never interleave.
QRNCV_API std::shared_ptr<QRN8::ILogger> CreateStreamLogger(std::ostream& stream, unsigned minimumLevel);
// Appends to the file; throws std::runtime_error "Couldn't open log file: <path>".
QRNCV_API std::shared_ptr<QRN8::ILogger> CreateFileLogger(const std::string& path, unsigned minimumLevel);

} // namespace Utils
} // namespace QrnCv
