// The TCP connections a peer holds open, as the kernel of the calling thread's namespace lists them: for a test
// that judges a cycle only once a channel's session has ended at the peer.
#pragma once

#include <cstddef>

namespace OrlanTest {

// The ESTABLISHED connections of the namespace whose local port is the one given (a server's accepted ones), IPv4
// and IPv6.
std::size_t establishedAt(unsigned short port);

} // namespace OrlanTest
