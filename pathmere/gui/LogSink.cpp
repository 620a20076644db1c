#include "LogSink.h"

#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* levelName(unsigned int level) {
    static const char* const names[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
    return level < 4 ? names[level] : nullptr;
}

std::mutex& logFileLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

void writeLogLine(const QString& dataPath, unsigned int level, const char* file, unsigned int line,
                  const char* function, const char* text) {
    std::string path = dataPath.toStdString() + "/Logs/larkspan.log";
    std::string entry;
    if (const char* name = levelName(level))
        entry.append(name).append(": ");
    entry.append("\t").append(file ? file : "").append(":").append(std::to_string(line));
    entry.append("\t").append(function ? function : "").append(":").append(text ? text : "");
    entry.append("\n");

    // One write on an appending file, so lines of several threads and
    // processes never interleave; the lock keeps this process's order.
    std::lock_guard<std::mutex> guard(logFileLock());
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = write(fd, entry.data(), entry.size());
    (void)written;
    close(fd);
}
