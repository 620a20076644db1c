// The TCP connections this namespace's clients hold open to a peer's port: a check that a channel's session really
// ended (its socket closed, not merely forgotten). Reads the calling thread's namespace.
#pragma once

#include <cstddef>

namespace OrlanTest {

// Client sockets to the port on loopback or any address, connecting or connected, or closed by the peer but not yet
// by this side (IPv4 and IPv6).
std::size_t openConnectionsTo(unsigned short port);

} // namespace OrlanTest
