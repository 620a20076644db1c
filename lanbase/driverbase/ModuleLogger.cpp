#include "ModuleLogger.h"

#include "Contract.h"

namespace QRN8 {
namespace Utility {

const void* ModuleLogger::QueryConstContract(const char* typeName) const {
    return isContractKey<IContract>(typeName) ? static_cast<const IContract*>(this) : nullptr;
}

// The host's level governs the file logger too: callers test it before they compose a line.
int ModuleLogger::GetLogLevel() {
    return host ? host->GetLogLevel() : 0;
}

void ModuleLogger::Log(int level, const char* text) {
    if (host)
        host->Log(level, text);
    if (file)
        file->Log(level, text);
}

void ModuleLogger::Log(int level, const char* source, unsigned int line, const char* function, const char* text) {
    if (host)
        host->Log(level, source, line, function, text);
    if (file)
        file->Log(level, source, line, function, text);
}

} // namespace Utility
} // namespace QRN8
