#include <fcntl.h>

#include "StringUtils.h"
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <boost/thread/mutex.hpp>

#include "LoggerHelper.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace LoggerDetail {

namespace {

const char* levelName(unsigned int level) {
    switch (level) {
    case 0:
        return "DEBUG";
    case 1:
        return "INFO";
    case 2:
        return "WARNING";
    case 3:
        return "ERROR";
    default:
        return "?";
    }
}

using Utility::isSpace;

} // namespace

class OrlanFileLogger final : public ILogger {
public:
    QRN8_QUERY_CONTRACT_FORWARD

    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<IContract>(this, typeName);
    }

    int GetLogLevel() override { return 0; }

    void Log(int level, const char* text) override { write(static_cast<unsigned int>(level), text ? text : ""); }

    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override {
        std::string message = "(file:";
        message += file ? file : "";
        message += ":";
        message += std::to_string(line);
        message += ", func:";
        message += function ? function : "";
        message += ")";
        message += text ? text : "";
        write(static_cast<unsigned int>(level), message.c_str());
    }

    // Returns the logger when a path is known; reads the environment once.
    ILogger* init() {
        boost::mutex::scoped_lock lock(lock_);
        if (!initialised_) {
            initialised_ = true;
            if (const char* value = std::getenv("ORLAN_LOG_PATH"))
                path_ = value;
        }
        return path_.empty() ? nullptr : this;
    }

private:
    void write(unsigned int level, const char* message) {
        boost::mutex::scoped_lock lock(lock_);
        std::string line = "[";
        line += Utility::timestampToString(Utility::timeStamp());
        line += "] ";
        line += levelName(level);
        line += " ";
        line += message;
        line += "\n";
        // Opened per line, so the file may be moved or removed while the program runs.
        int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    boost::mutex lock_;
    bool initialised_ = false;
    std::string path_;
};

ILogger* initFileLogger() {
    // Never destroyed: modules may still log while the process runs its exit handlers.
    static OrlanFileLogger* const instance = new OrlanFileLogger;
    return instance->init();
}

std::string prepareBuffer(const char* begin, const char* end, const char* indent) {
    if (begin == nullptr || end == nullptr)
        return std::string();
    const std::string lead = indent ? indent : "";
    std::string result = lead;
    bool started = false;
    char previous = '\0';
    for (const char* p = begin; p < end; ++p) {
        if (!started && isSpace(*p))
            continue;
        char c = *p == '\t' ? ' ' : (*p == '\r' ? '\n' : *p);
        if (started && c == previous && (c == ' ' || c == '\n'))
            continue;
        if (c == ' ' && (!started || previous == '\n'))
            continue;
        if (started && previous == ' ' && c == '\n') {
            result.back() = '\n';
        } else if (started && previous == '\n') {
            result += lead;
            result += c;
        } else {
            result += c;
        }
        started = true;
        previous = c;
    }
    std::string::size_type last = result.size();
    while (last > 0 && isSpace(result[last - 1]))
        --last;
    result.erase(last);
    return result;
}

std::string prepareBuffer(const std::string& text, const char* indent) {
    if (text.empty())
        return std::string();
    return prepareBuffer(text.data(), text.data() + text.size(), indent);
}

} // namespace LoggerDetail
} // namespace QRN8
