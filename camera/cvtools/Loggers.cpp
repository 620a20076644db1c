/*
 * Provides loggers that write to a callback, a stream or a file behind one interface. A message
 * with source position is filtered, joined into a single text and passed to the two-argument Log,
 * which filters again and writes it. The file logger opens its file and leaves formatting and
 * locking to a stream logger of its own.
 */
#include "Loggers.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace QrnCv {
namespace Utils {
namespace {

bool passes(int level, unsigned minimum) {
    // Errors pass whatever the minimum is. Other negative levels are refused before the cast,
    // which would turn them into very large numbers.
    return level == QRN8::LOG_LEVEL_ERROR || (level >= 0 && static_cast<unsigned>(level) >= minimum);
}

// Gives for example "a.cpp(12): run : text". Null strings count as empty, since building a
// std::string from null is not allowed.
std::string composeLine(const char* file, unsigned int line, const char* function, const char* text) {
    std::string composed = file ? file : "";
    composed += '(';
    composed += std::to_string(line);
    composed += "): ";
    composed += function ? function : "";
    composed += " : ";
    composed += text ? text : "";
    return composed;
}

// Answers for IContract and ILogger.
class LoggerBase : public QRN8::ILogger {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::answerContracts<QRN8::ContractsAs<QRN8::ILogger, QRN8::IContract, QRN8::ILogger>>(this, typeName);
    }
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override {
        // Tested before the text is composed, so a filtered message costs no string building.
        if (!passes(level, minimum()))
            return;
        Log(level, composeLine(file, line, function, text).c_str());
    }
    using QRN8::ILogger::Log;

protected:
    virtual unsigned minimum() const = 0;
};

class LogCallbackWrapper final : public LoggerBase {
public:
    LogCallbackWrapper(LogCallback callback, void* userData, int minimum)
        : callback_(callback), userData_(userData), minimum_(minimum) {}

    int GetLogLevel() override { return minimum_; }
    using LoggerBase::Log;
    // Takes no lock, so threads that log at the same time enter the callback at the same time.
    void Log(int level, const char* text) override {
        if (!passes(level, minimum()))
            return;
        static const qrncvLogSeverity severities[] = {QRNCV_LOG_DEBUG, QRNCV_LOG_INFO, QRNCV_LOG_WARNING,
                                                      QRNCV_LOG_ERROR};
        // The level is used as an index into the table. One above 3 can pass the filter and has to
        // be stopped here.
        if (level < 0 || level > 3)
            throw std::logic_error("Unknown QRN8 log level");
        callback_(userData_, text, severities[level]);
    }

protected:
    unsigned minimum() const override { return static_cast<unsigned>(minimum_); }

private:
    LogCallback callback_;
    // Handed to the callback unchanged and not owned; it must stay valid as long as the logger is
    // used.
    void* userData_;
    int minimum_;
};

class StreamLogger : public LoggerBase {
public:
    StreamLogger(std::ostream& stream, unsigned minimum) : stream_(stream), minimum_(minimum) {}

    int GetLogLevel() override { return static_cast<int>(minimum_); }
    using LoggerBase::Log;
    void Log(int level, const char* text) override {
        if (!passes(level, minimum_))
            return;
        static const char* const names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
        // The time is taken before the lock, so lines from different threads may appear slightly
        // out of time order.
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        // localtime_r fills a local struct, whereas localtime shares a static one between threads.
        // A failure throws before anything is written.
        if (!localtime_r(&seconds, &local))
            throw std::runtime_error("could not convert calendar time to local time");
        std::lock_guard<std::mutex> guard(lock_);
        // The tm struct counts years from 1900 and months from 0. Widths hold for one field each,
        // so they are repeated, while the fill character stays: 7 ms prints as 007.
        stream_ << '[' << std::this_thread::get_id() << "] " << std::setfill('0') << std::setw(4)
                << local.tm_year + 1900 << '-' << std::setw(2) << local.tm_mon + 1 << '-' << std::setw(2)
                << local.tm_mday << "; " << std::setw(2) << local.tm_hour << ':' << std::setw(2) << local.tm_min << ':'
                << std::setw(2) << local.tm_sec << '.' << std::setw(3) << milliseconds << "; "
                << (level >= 0 && level <= 3 ? names[level] : "") << "; " << (text ? text : "") << '\n';
        // Flushed after each line, so that what was logged is passed on even if the process ends
        // abruptly.
        stream_.flush();
    }

protected:
    unsigned minimum() const override { return minimum_; }

private:
    // Belongs to this logger, not to the stream: two loggers on one stream do not keep their lines
    // apart.
    std::mutex lock_;
    // Only a reference, so the stream must outlive the logger.
    std::ostream& stream_;
    unsigned minimum_;
};

class FileLogger final : public QRN8::ILogger {
public:
    // Opened for appending, so earlier content of the file is kept.
    FileLogger(const std::string& path, unsigned minimum) : file_(path, std::ios::out | std::ios::app) {
        if (!file_.is_open())
            throw std::runtime_error("Couldn't open log file: " + path);
        lines_ = std::make_unique<StreamLogger>(file_, minimum);
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::answerContracts<QRN8::ContractsAs<QRN8::ILogger, QRN8::IContract, QRN8::ILogger>>(this, typeName);
    }
    int GetLogLevel() override { return lines_->GetLogLevel(); }
    void Log(int level, const char* text) override { lines_->Log(level, text); }
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override {
        lines_->Log(level, file, line, function, text);
    }

private:
    // Declared before lines_, which refers to it and is therefore destroyed first.
    std::ofstream file_;
    std::unique_ptr<StreamLogger> lines_;
};

} // namespace

std::shared_ptr<QRN8::ILogger> CreateLogCallbackWrapper(LogCallback callback, void* userData,
                                                        qrncvLogSeverity minimum) {
    static const int levels[] = {QRN8::LOG_LEVEL_ERROR, QRN8::LOG_LEVEL_INFO, QRN8::LOG_LEVEL_WARNING,
                                 QRN8::LOG_LEVEL_DEBUG};
    // The unsigned cast makes a negative value fail this test too, before it is used as an index.
    if (static_cast<std::uint32_t>(minimum) > 3)
        throw std::logic_error("Unknown qrncvLogSeverity");
    return std::make_shared<LogCallbackWrapper>(callback, userData, levels[minimum]);
}

std::shared_ptr<QRN8::ILogger> CreateStreamLogger(std::ostream& stream, unsigned minimumLevel) {
    return std::make_shared<StreamLogger>(stream, minimumLevel);
}

std::shared_ptr<QRN8::ILogger> CreateFileLogger(const std::string& path, unsigned minimumLevel) {
    return std::make_shared<FileLogger>(path, minimumLevel);
}

} // namespace Utils
} // namespace QrnCv
