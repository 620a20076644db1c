// Two connected pseudo-terminals made by socat, for serial-port tests: the code
// under test opens one end as its port, the test talks through the other.
//
//   OrlanTest::SocatPtyPair pair;
//   connection.open(pair.devicePath());
//   int peer = pair.openPeer();   // raw, non-blocking
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace OrlanTest {

class SocatPtyPair {
public:
    // Throws std::runtime_error naming the package when socat cannot be run.
    SocatPtyPair();
    ~SocatPtyPair();
    SocatPtyPair(const SocatPtyPair&) = delete;
    SocatPtyPair& operator=(const SocatPtyPair&) = delete;

    const std::string& devicePath() const { return first_; }
    const std::string& peerPath() const { return second_; }
    // Opens the peer end in raw mode; the fd is closed with the pair.
    int openPeer();

    // Reads from the peer until the byte terminator arrived or the time limit
    // passed; returns what was read.
    std::string readPeer(char terminator, int limitMs = 5000);
    // True when nothing arrives at the peer within the time limit.
    bool peerSilent(int limitMs);
    void writePeer(const std::string& bytes);

private:
    pid_t pid_ = -1;
    int peer_ = -1;
    std::string first_;
    std::string second_;
};

} // namespace OrlanTest
