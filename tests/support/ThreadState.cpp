/*
 * Reads thread states from /proc/self/task and steers scheduling through affinity and the idle
 * class. OneCore records each thread's CPU set before narrowing it and puts the sets back on
 * destruction; callLosingEveryRace combines it with an idle-class thread.
 */
#include "ThreadState.h"

#include <dirent.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace OrlanTest {

namespace {

std::string taskFile(long id, const char* name) {
    return "/proc/self/task/" + std::to_string(id) + "/" + name;
}

// Only a snapshot: threads may start or end during or after the walk, so callers must cope with
// ids already gone.
std::vector<long> taskIds() {
    std::vector<long> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.')
                ids.push_back(std::stol(entry->d_name));
        ::closedir(tasks);
    }
    return ids;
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
    // The kernel reports -1 for a thread blocked outside a system call; that matches none of the
    // numbers below, so it does not count as resting.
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

OneCore::OneCore() {
    if (::sched_getaffinity(0, sizeof creators_, &creators_) != 0)
        throw std::runtime_error("sched_getaffinity failed");
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &creators_))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // A thread started while the tasks are walked inherits its creator's set: walk until none is new.
    for (bool added = true; added;) {
        added = false;
        for (long id : taskIds()) {
            if (before_.count(id))
                continue;
            cpu_set_t set;
            if (::sched_getaffinity(static_cast<pid_t>(id), sizeof set, &set) != 0)
                continue; // ended meanwhile
            // Only a thread actually pinned is recorded and asks for another pass, so one that
            // cannot be pinned does not keep the loop going. If A starts C just before A is
            // pinned, the second pass pins C and a third, finding nothing new, ends the walk.
            if (::sched_setaffinity(static_cast<pid_t>(id), sizeof one, &one) == 0) {
                before_.emplace(id, set);
                added = true;
            }
        }
    }
}

OneCore::~OneCore() {
    for (long id : taskIds()) {
        const auto found = before_.find(id);
        // A thread started after the walk has no entry and inherited the single core, so it gets
        // the creator's set.
        const cpu_set_t& set = found == before_.end() ? creators_ : found->second;
        ::sched_setaffinity(static_cast<pid_t>(id), sizeof set, &set);
    }
}

void yieldToEveryOtherThread() {
    sched_param none{};
    if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0)
        throw std::runtime_error("sched_setscheduler(SCHED_IDLE) failed");
}

void callLosingEveryRace(const std::function<void()>& call) {
    // Declared before the thread so that the thread starts on the one core, and released only
    // after the join. The separate thread keeps the idle class off the caller. An exception
    // leaving call would end the process, as it cannot cross the thread's boundary.
    const OneCore core;
    std::thread([&call] {
        yieldToEveryOtherThread();
        call();
    }).join();
}

} // namespace OrlanTest
