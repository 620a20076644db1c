#include "host/PluginFiles.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

SimpleLogger g_logger;

namespace {

Json::Value statusDocument(Json::objectValue);

std::mutex logMutex;
std::string logPath;
std::ofstream logStream;

const char* const levelTags[] = {"DEBUG: ", "INFO: ", "WARNING: ", "ERROR: "};

void writeLine(int level, const char* function, const char* text) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (!logStream.is_open())
        return;
    auto position = logStream.tellp();
    if (position != std::streampos(-1) && static_cast<std::uint64_t>(position) > logRotationBytes) {
        logStream.close();
        std::rename(logPath.c_str(), (logPath + ".rotate").c_str());
        logStream.open(logPath, std::ios::out | std::ios::trunc);
    }
    if (level < 0 || level > 3) {
        logStream.flush();
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H-%M-%S", &local);
    logStream << stamp << ' ' << levelTags[level];
    if (function)
        logStream << function << ' ';
    logStream << (text ? text : "") << '\n';
    logStream.flush();
}

} // namespace

std::string CameraPath(const std::string& path) {
    const char* root = std::getenv("ORLAN_CAMERA_ROOT");
    if (!root || !*root)
        return path;
    std::string prefix = root;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix + path;
}

const Json::Value& StatusDocument() {
    return statusDocument;
}

void SetStage(const std::string& stage) {
    statusDocument["stage"] = stage;
    WriteStatusFile();
}

void SetStatus(const std::string& status) {
    statusDocument["status"] = status;
    WriteStatusFile();
}

void SetDetectorStage(const std::string& id, const std::string& stage) {
    statusDocument["detectors"][id]["stage"] = stage;
    WriteStatusFile();
}

void SetDetectorStatus(const std::string& id, const std::string& status) {
    statusDocument["detectors"][id]["status"] = status;
    WriteStatusFile();
}

void WriteStatusFile() {
    std::string path = CameraPath("/mnt/resource/plugin/status.json");
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc);
        if (!out)
            return;
        Json::StreamWriterBuilder builder;
        std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
        writer->write(statusDocument, &out);
        out.close();
        if (out.fail())
            return;
    }
    std::rename(temporary.c_str(), path.c_str());
}

void LoadStatusFile() {
    try {
        std::ifstream in(CameraPath("/mnt/resource/plugin/status.json"));
        if (!in)
            return;
        Json::CharReaderBuilder builder;
        Json::Value document;
        Json::parseFromStream(builder, in, &document, nullptr);
        statusDocument = document.isObject() ? document : Json::Value(Json::objectValue);
    } catch (const std::exception& error) {
        g_logger.Log(QRN8::LOG_LEVEL_ERROR, (std::string("Error reading status.json: ") + error.what()).c_str());
    }
}

void OpenLog(const std::string& path) {
    std::lock_guard<std::mutex> lock(logMutex);
    logPath = path;
    logStream.open(path, std::ios::out | std::ios::app);
}

void CloseLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    logStream.close();
}

const void* SimpleLogger::QueryConstContract(const char* typeName) const {
    if (QRN8::isContractKey<QRN8::IContract>(typeName) || QRN8::isContractKey<QRN8::ILogger>(typeName))
        return this;
    return nullptr;
}

void SimpleLogger::Log(int level, const char* text) {
    writeLine(level, nullptr, text);
}

void SimpleLogger::Log(int level, const char*, unsigned int, const char* function, const char* text) {
    writeLine(level, function ? function : "", text);
}

QRN8::ILogger* GetLogger() {
    return &g_logger;
}

void LogText(QRN8::ILogger* logger, int level, const std::string& text) {
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, text.c_str());
}

void LogIn(QRN8::ILogger* logger, int level, const char* function, const std::string& text) {
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, __FILE__, __LINE__, function, text.c_str());
}
