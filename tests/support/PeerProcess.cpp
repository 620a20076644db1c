#include "PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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
#include "WaitUntil.h"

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

// The child's standard input is inputFd when it is not -1, else /dev/null;
// an empty environment passes the test's own.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logFile,
            const std::vector<std::string>& environment = {}, int inputFd = -1) {
    const std::string program = findProgram(argv.at(0));
    if (program.empty())
        throw std::runtime_error("cannot find " + argv[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> entries;
    for (const std::string& entry : environment)
        entries.push_back(const_cast<char*>(entry.c_str()));
    entries.push_back(nullptr);
    // A group of its own: apache2 signals its whole process group when it
    // stops, which must not reach the test, and helpers a launcher starts end
    // with the peer.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(),
                                 environment.empty() ? environ : entries.data());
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

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& package, const std::string& logFile)
    : PeerProcess(argv, package, PeerOptions{logFile, {}, false}) {}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& package, const PeerOptions& options) {
    if (argv.empty())
        throw std::invalid_argument("no program");
    // A launcher's "--" ends its own options; other programs may take one too.
    std::string program = argv[0];
    const std::string name = program.substr(program.rfind('/') + 1);
    if (name == "nsenter" || name == "unshare")
        for (std::size_t i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == "--") {
                program = argv[i + 1];
                break;
            }
    // No package: a program of the build tree.
    if (!haveProgram(program))
        throw std::runtime_error(package.empty() ? program + " is missing: build it"
                                                 : program + " is missing: install the Debian package " + package +
                                                       " (scripts/install-deps.sh --test)");
    logPath_ = options.logFile;
    if (logPath_.empty()) {
        logPath_ = makeTempFolder("peer") + "/output.log";
        ownLog_ = true;
    }
    int ends[2] = {-1, -1};
    if (options.input && ::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    try {
        pid_ = spawn(argv, logPath_, options.environment, ends[0]);
    } catch (...) {
        if (options.input) {
            ::close(ends[0]);
            ::close(ends[1]);
        }
        throw;
    }
    if (options.input) {
        ::close(ends[0]);
        input_ = ends[1];
    }
}

PeerProcess::~PeerProcess() {
    closeInput();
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

void PeerProcess::writeInput(const std::string& bytes) {
    if (input_ < 0)
        throw std::logic_error("the peer's standard input is not a pipe of the test");
    // A peer that has stopped reading must fail the write, not end the test
    // with SIGPIPE: the signal is held on this thread and a pending one taken.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == EPIPE) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0)
        throw std::runtime_error(std::string("cannot feed the peer: ") + std::strerror(error));
}

void PeerProcess::closeInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

int PeerProcess::reap() {
    // Whatever is left of the group goes too; the unreaped peer still holds
    // the group's id, so no other process can be hit.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::wait4(pid_, &status, 0, &usage_) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PeerProcess::output() const {
    return readFile(logPath_);
}

bool PeerProcess::waitForOutput(const std::string& fragment, std::chrono::milliseconds limit) {
    const auto written = [&] { return output().find(fragment) != std::string::npos; };
    waitUntil([&] { return written() || !running(); }, limit);
    return written();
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
