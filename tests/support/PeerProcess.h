// A peer program (lighttpd, apache2, socat, avahi-daemon, minidlna ...) that a
// test runs: in a process group of its own, its output in a log file, stopped
// and reaped by the destructor. The log stays (and is named on stderr) when the
// test failed.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace OrlanTest {

// How a peer runs beyond its argv.
struct PeerOptions {
    // Its standard output and error together; empty: a file of the peer's own.
    std::string logFile;
    // "NAME=value" entries in place of the test's environment; empty: the test's.
    std::vector<std::string> environment;
    // A pipe to its standard input (writeInput, closeInput) in place of /dev/null.
    bool input = false;
};

class PeerProcess {
public:
    // argv[0] is looked up in PATH, /usr/sbin and /sbin; after the launchers
    // nsenter and unshare the peer is the first word after "--". A missing
    // program throws std::runtime_error naming the Debian package that brings
    // it (none for a program of the build tree). The output goes to logFile,
    // or to a file of the peer's own when it is empty.
    PeerProcess(const std::vector<std::string>& argv, const std::string& package,
                const std::string& logFile = std::string());
    PeerProcess(const std::vector<std::string>& argv, const std::string& package, const PeerOptions& options);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    std::string output() const;
    // Waits, at most limit, for the fragment in the output (a peer's "ready",
    // a log line); false when it is not there by then, or the peer ended
    // without writing it.
    bool waitForOutput(const std::string& fragment, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // SIGTERM to the group, a bounded wait for the exit, then SIGKILL.
    void stop();
    // Waits, at most limit, for the peer to end by itself, clears what is
    // left of its group and reaps it; its exit status, -1 when a signal ended
    // it or it outlived the limit (then it is stopped).
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // With PeerOptions::input: writes all the bytes to its standard input
    // (throws std::runtime_error when the peer no longer reads), and closes it,
    // which the peer reads as the end. The destructor closes it too.
    void writeInput(const std::string& bytes);
    void closeInput();
    // The resources the peer and its reaped children used, once it has ended
    // (wait or stop); its CPU and peak memory for a benchmark.
    const rusage& usage() const { return usage_; }

private:
    // Kills what is left of the group and reaps the peer; its exit status.
    int reap();

    pid_t pid_ = -1;
    std::string logPath_;
    bool ownLog_ = false;
    int input_ = -1;
    rusage usage_{};
};

// True when the program is found in PATH, /usr/sbin or /sbin.
bool haveProgram(const std::string& name);

// Runs a program to its end; throws when it cannot start or fails.
void runProgram(const std::vector<std::string>& argv, const std::string& logFile);

} // namespace OrlanTest
