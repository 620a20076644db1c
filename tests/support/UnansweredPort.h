// A TCP port whose SYNs go unanswered, like a camera that has just dropped off the network: a listener that never
// accepts, its queue filled by connections of its own, so the kernel drops every further SYN and a connect to the
// port waits until its time-out. Its threads' namespace is the calling thread's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace OrlanTest {

class UnansweredPort {
public:
    // On the IPv4 address and port given (a free port for 0). Throws when the queue cannot be filled.
    explicit UnansweredPort(const std::string& address = "127.0.0.1", unsigned short port = 0);
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    unsigned short port() const { return port_; }
    // The sockets of the calling thread's namespace still sending SYNs to the port: connects held right now.
    std::size_t connecting() const;

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    unsigned short port_ = 0;
};

} // namespace OrlanTest
