#include "access/ModuleSettings.h"

ModuleSettings& ModuleSettings::instance() {
    static ModuleSettings settings;
    return settings;
}

const void* ModuleSettings::LoggerHolder::QueryConstContract(const char* typeName) const {
    return QRN8::isContractKey<QRN8::IContract>(typeName) ? static_cast<const QRN8::IContract*>(this) : nullptr;
}

int ModuleSettings::LoggerHolder::GetLogLevel() {
    QRN8::ILogger* host = hostLogger_.load();
    return host ? host->GetLogLevel() : 0;
}

void ModuleSettings::LoggerHolder::Log(int level, const char* text) {
    if (QRN8::ILogger* host = hostLogger_.load())
        host->Log(level, text);
    if (QRN8::ILogger* file = fileLogger_.load())
        file->Log(level, text);
}

void ModuleSettings::LoggerHolder::Log(int level, const char* file, unsigned int line, const char* function,
                                       const char* text) {
    if (QRN8::ILogger* host = hostLogger_.load())
        host->Log(level, file, line, function, text);
    if (QRN8::ILogger* fileLogger = fileLogger_.load())
        fileLogger->Log(level, file, line, function, text);
}
