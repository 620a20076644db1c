#include "UnansweredPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "TcpConnectionCount.h"

namespace OrlanTest {

namespace {

// With a backlog of 1 the queue holds two connections; the kernel drops the SYNs that find it full.
constexpr int BACKLOG = 1;
constexpr int FILLERS = BACKLOG + 1;
// A connect that a filled queue should hold shows it is held once it waited this long.
constexpr int PROOF_MS = 300;

int connectTo(const sockaddr_in& address, bool blocking) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK) | SOCK_CLOEXEC, 0);
    if (socket < 0)
        throw std::runtime_error("unanswered port: no socket");
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        (blocking || errno != EINPROGRESS)) {
        ::close(socket);
        throw std::runtime_error("unanswered port: a filler could not connect");
    }
    return socket;
}

} // namespace

UnansweredPort::UnansweredPort(const std::string& bindAddress, unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("unanswered port: not an IPv4 address: " + bindAddress);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, BACKLOG) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("unanswered port: cannot listen on " + bindAddress);
    }
    port_ = ntohs(address.sin_port);
    try {
        for (int i = 0; i < FILLERS; ++i)
            fillers_.push_back(connectTo(address, true));
        // The proof: one more connect is held.
        const int probe = connectTo(address, false);
        pollfd ready{probe, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, PROOF_MS);
        ::close(probe);
        if (polled != 0)
            throw std::runtime_error("unanswered port: the filled queue still answers");
    } catch (...) {
        for (int filler : fillers_)
            ::close(filler);
        ::close(listener_);
        throw;
    }
}

UnansweredPort::~UnansweredPort() {
    for (int filler : fillers_)
        ::close(filler);
    ::close(listener_);
}

// The connects held: sockets still sending SYNs to the port.
std::size_t UnansweredPort::connecting() const {
    return tcpSockets("02", port_, true);
}

} // namespace OrlanTest
