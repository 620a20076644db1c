// Periods and limits of the TCP classes. The defaults are the production values;
// tests shorten them so that nothing waits for seconds.
#pragma once

#include <chrono>
#include <cstddef>

namespace QRN8 {
namespace asio {
namespace tuning {

// Pause before a shared TCP client connection tries again (10 s).
std::chrono::milliseconds tcpReconnectDelay();
void setTcpReconnectDelay(std::chrono::milliseconds delay);

// Received bytes a shared TCP client connection keeps while no client takes
// them; reaching it drops the connection (16 MiB).
std::size_t tcpConnectionBufferLimit();
void setTcpConnectionBufferLimit(std::size_t bytes);

// Unconsumed bytes a shared-server session keeps; reaching it ends the session
// (16 MiB).
std::size_t serverSessionBufferLimit();
void setServerSessionBufferLimit(std::size_t bytes);

// Pause after a failed accept: the first, doubled on each further failure up to
// the last; a successful accept starts over (50 ms to 2 s).
std::chrono::milliseconds acceptRetryFirstDelay();
std::chrono::milliseconds acceptRetryLastDelay();
void setAcceptRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last);

// The pause after `failures` consecutive failed accepts (1 or more).
std::chrono::milliseconds acceptRetryDelay(unsigned int failures);

} // namespace tuning
} // namespace asio
} // namespace QRN8
