// A peer program (lighttpd, apache2, socat, avahi-daemon, minidlna ...) that a
// test runs: in a process group of its own, its output in a log file, stopped
// and reaped by the destructor. The log stays (and is named on stderr) when the
// test failed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace OrlanTest {

class PeerProcess {
public:
    // argv[0] is looked up in PATH, /usr/sbin and /sbin; after a launcher such
    // as nsenter the peer is the first word after "--". A missing program
    // throws std::runtime_error naming the Debian package that brings it. The
    // output goes to logFile, or to a file of the peer's own when it is empty.
    PeerProcess(const std::vector<std::string>& argv, const std::string& package,
                const std::string& logFile = std::string());
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    std::string output() const;
    // SIGTERM to the group, a bounded wait for the exit, then SIGKILL.
    void stop();
    // Waits, at most limit, for the peer to end by itself, clears what is
    // left of its group and reaps it; its exit status, -1 when a signal ended
    // it or it outlived the limit (then it is stopped).
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    // Kills what is left of the group and reaps the peer; its exit status.
    int reap();

    pid_t pid_ = -1;
    std::string logPath_;
    bool ownLog_ = false;
};

// True when the program is found in PATH, /usr/sbin or /sbin.
bool haveProgram(const std::string& name);

// Runs a program to its end; throws when it cannot start or fails.
void runProgram(const std::vector<std::string>& argv, const std::string& logFile);

} // namespace OrlanTest
