#include "PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "TempFolder.h"

extern char** environ;

namespace OrlanTest {

namespace {

// How long a peer may take to end after SIGTERM before it is killed.
constexpr int STOP_WAIT_MS = 5000;

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
}

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    std::stringstream dirs(searchPath());
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return std::string();
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& logFile) {
    const std::string program = findProgram(argv.at(0));
    if (program.empty())
        throw std::runtime_error("cannot find " + argv[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // A group of its own: apache2 signals its whole process group when it
    // stops, which must not reach the test, and helpers a launcher starts end
    // with the peer.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// True once the child has ended; it stays unreaped, so its process group
// lives on until the caller has cleared it.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits up to timeoutMs for the child to end: its pidfd becomes readable.
bool awaitEnd(pid_t pid, int timeoutMs) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        while (::poll(&entry, 1, timeoutMs) < 0 && errno == EINTR) {
        }
        ::close(fd);
    }
    return hasEnded(pid);
}

} // namespace

bool haveProgram(const std::string& name) {
    return !findProgram(name).empty();
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& package, const std::string& logFile) {
    if (argv.empty())
        throw std::invalid_argument("no program");
    std::string program = argv[0];
    for (std::size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == "--") {
            program = argv[i + 1];
            break;
        }
    if (!haveProgram(program))
        throw std::runtime_error(program + " is missing: install the Debian package " + package +
                                 " (scripts/install-deps.sh --test)");
    logPath_ = logFile;
    if (logPath_.empty()) {
        logPath_ = makeTempFolder("peer") + "/output.log";
        ownLog_ = true;
    }
    pid_ = spawn(argv, logPath_);
}

PeerProcess::~PeerProcess() {
    stop();
    if (!ownLog_)
        return;
    if (::testing::Test::HasFailure()) {
        std::cerr << "peer log kept: " << logPath_ << "\n";
        return;
    }
    std::remove(logPath_.c_str());
    ::rmdir(logPath_.substr(0, logPath_.rfind('/')).c_str());
}

bool PeerProcess::running() {
    return pid_ > 0 && !hasEnded(pid_);
}

void PeerProcess::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    awaitEnd(pid_, STOP_WAIT_MS);
    reap();
}

int PeerProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0)
        return -1;
    if (!awaitEnd(pid_, static_cast<int>(std::min<std::chrono::milliseconds::rep>(limit.count(), INT_MAX)))) {
        stop();
        return -1;
    }
    return reap();
}

int PeerProcess::reap() {
    // Whatever is left of the group goes too; the unreaped peer still holds
    // the group's id, so no other process can be hit.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PeerProcess::output() const {
    return readFile(logPath_);
}

void runProgram(const std::vector<std::string>& argv, const std::string& logFile) {
    const pid_t pid = spawn(argv, logFile);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed; its log: " + readFile(logFile));
}

} // namespace OrlanTest
