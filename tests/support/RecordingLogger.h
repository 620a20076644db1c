// A logger that keeps every line it is given, for tests that check log output.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ILogger.h"

namespace OrlanTest {

struct LogEntry {
    int level;
    std::string file;
    unsigned int line;
    std::string function;
    std::string text;
};

class RecordingLogger : public QRN8::ILogger {
public:
    explicit RecordingLogger(int level = 0) : level_(level) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    int GetLogLevel() override { return level_; }
    void Log(int level, const char* text) override;
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override;

    void setLevel(int level) { level_ = level; }
    std::vector<LogEntry> entries() const;
    // Texts of all lines, optionally only of one level.
    std::vector<std::string> texts(int level = -1) const;
    // True when some line's text contains the fragment.
    bool contains(const std::string& fragment) const;
    // How many lines' texts contain the fragment.
    std::size_t count(const std::string& fragment) const;
    void clear();

private:
    int level_;
    mutable std::mutex lock_;
    std::vector<LogEntry> entries_;
};

} // namespace OrlanTest
