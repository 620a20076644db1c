// The TCP connections this namespace's clients hold to a peer's port: a check that a channel's session really ended
// (its socket closed, not merely forgotten), or that a connect is still held. Reads the calling thread's namespace.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace OrlanTest {

// Sockets to the port (IPv4 and IPv6) in one of the kernel's TCP states, as /proc/net/tcp writes them ("01"
// ESTABLISHED, "02" SYN_SENT, "08" CLOSE_WAIT).
std::size_t socketsTo(unsigned short port, const std::vector<std::string>& states);
// Connecting or connected, or closed by the peer but not yet by this side.
std::size_t openConnectionsTo(unsigned short port);

} // namespace OrlanTest
