// The TCP sockets of a network namespace as the kernel lists them (its socket dump): how a test sees that a client's
// session ended at the server (by a TEARDOWN or a close), or that a connect is still held.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

namespace OrlanTest {

struct TcpSocketEntry {
    unsigned short localPort = 0;
    unsigned short remotePort = 0;
    // The kernel's state number in two hex digits, as /proc/net/tcp writes it ("01" established, "02" SYN sent, "0A" listening).
    std::string state;
};

// Every IPv4 and IPv6 TCP socket of the namespace the process runs in (0: the calling thread's); none when the
// process has ended.
std::vector<TcpSocketEntry> tcpSockets(pid_t process);

// The sockets bound to the local port, listeners and connections in TIME_WAIT left out: the connections the peer
// has accepted and not yet closed.
std::size_t openConnections(pid_t process, unsigned short localPort);

// The calling thread's sockets to a peer's port in one of the given states ("01" ESTABLISHED, "02" SYN_SENT, "08"
// CLOSE_WAIT).
std::size_t socketsTo(unsigned short port, const std::vector<std::string>& states);
// Connecting or connected, or closed by the peer but not yet by this side: a client's session not really ended.
std::size_t openConnectionsTo(unsigned short port);

} // namespace OrlanTest
