// The TCP connections a peer still holds on its port, from the connection table of the network namespace the
// peer's process runs in: how a test sees that a client's session ended at the server, by a TEARDOWN or a close.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace OrlanTest {

// The sockets of the process's namespace (0: the calling thread's) bound to the local port, listeners and
// connections in TIME_WAIT left out: the connections the peer has accepted and not yet closed.
std::size_t openConnections(pid_t process, unsigned short localPort);

} // namespace OrlanTest
