#include "ThreadState.h"

#include <dirent.h>

#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace OrlanTest {

namespace {

std::string taskFile(long id, const char* name) {
    return "/proc/self/task/" + std::to_string(id) + "/" + name;
}

} // namespace

long currentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

std::size_t threadCount() {
    std::size_t count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

bool threadEnded(long id) {
    std::ifstream stat(taskFile(id, "stat"));
    return !stat.is_open();
}

bool threadRests(long id) {
    // The first word is the number of the system call the thread is blocked in, or "running".
    std::ifstream syscall(taskFile(id, "syscall"));
    if (!syscall.is_open())
        return true;
    std::string word;
    if (!(syscall >> word) || word == "running")
        return false;
    long number = -1;
    try {
        number = std::stol(word);
    } catch (const std::exception&) {
        return false;
    }
    return number == SYS_futex || number == SYS_epoll_wait || number == SYS_epoll_pwait
#ifdef SYS_epoll_pwait2
           || number == SYS_epoll_pwait2
#endif
        ;
}

} // namespace OrlanTest
