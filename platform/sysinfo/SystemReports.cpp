#include "SystemReports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace OrlanSysinfo {
namespace {

// Only a regular file is read: a FIFO or a device in its place would block the
// installation or never end.
bool readReport(const char* fileName, std::string& lines) {
    lines.clear();
    const char* folder = std::getenv(DIR_VARIABLE);
    if (folder == nullptr || *folder == '\0')
        return false;
    const std::string path = std::string(folder) + "/" + fileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[4096];
    while (ok) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            lines.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    ::close(fd);
    if (!ok)
        lines.clear();
    return ok;
}

} // namespace

bool osVersionReport(std::string& lines) {
    return readReport(OS_VERSION_FILE, lines);
}

bool installedUpdatesReport(std::string& lines) {
    return readReport(INSTALLED_UPDATES_FILE, lines);
}

} // namespace OrlanSysinfo
