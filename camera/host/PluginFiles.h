// The host's files: the status document "status.json" and the rotating plug-in
// log "plugin.log", both below the plug-in folder, and the root they lie under.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "ILogger.h"

// A fixed camera path below the root named by ORLAN_CAMERA_ROOT (unset: "/").
std::string CameraPath(const std::string& path);

// The log is rotated once its write position passes this many bytes.
constexpr std::uint64_t logRotationBytes = 1000000;

void SetStage(const std::string& stage);
void SetStatus(const std::string& status);
void SetDetectorStage(const std::string& id, const std::string& stage);
void SetDetectorStatus(const std::string& id, const std::string& status);
// The rename runs only after the whole document was written and closed without
// error, so "status.json" always holds a complete document.
void WriteStatusFile();
void LoadStatusFile();
// The in-memory document.
const Json::Value& StatusDocument();

void OpenLog(const std::string& path);
void CloseLog();

class SimpleLogger : public QRN8::ILogger {
public:
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    int GetLogLevel() override { return 0; }
    void Log(int level, const char* text) override;
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override;
};

extern SimpleLogger g_logger;

QRN8::ILogger* GetLogger();

// Writes through the logger when it admits the level (the camera-side rule).
void LogText(QRN8::ILogger* logger, int level, const std::string& text);
void LogIn(QRN8::ILogger* logger, int level, const char* function, const std::string& text);
