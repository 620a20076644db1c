// The TCP sockets of the calling thread's namespace as its kernel lists them (IPv4 and IPv6): for a test that judges
// a cycle only once a channel's session has ended at the peer, or that counts the connects a peer holds.
#pragma once

#include <cstddef>

namespace OrlanTest {

// The sockets in the state given (the kernel's code: "01" ESTABLISHED, "02" SYN_SENT) whose local port (or, with
// remote true, whose peer's port) is the one given.
std::size_t tcpSockets(const char* state, unsigned short port, bool remote = false);

// The ESTABLISHED connections whose local port is the one given: a server's accepted ones.
inline std::size_t establishedAt(unsigned short port) {
    return tcpSockets("01", port);
}

} // namespace OrlanTest
