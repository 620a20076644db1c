// A peer program (socat, avahi-daemon, minissdpd ...) run by a test in one of
// its namespaces. Its output goes to a file kept for the failure message; the
// destructor ends it (SIGTERM, then SIGKILL) and waits for it.
#pragma once

#include <string>
#include <vector>

namespace DiscoveryTest {

class PeerProcess {
public:
    // argv[0] is looked up in PATH; a missing program throws std::runtime_error
    // naming the Debian package that brings it.
    PeerProcess(const std::vector<std::string>& argv, const std::string& package);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool running();
    std::string output() const;
    void stop();

private:
    int pid_ = -1;
    std::string logPath_;
};

// True when the program is found in PATH.
bool haveProgram(const std::string& name);

// A fresh directory below the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

} // namespace DiscoveryTest
