// What the two TCP servers share about their listening socket: opening it and
// pausing after a failed accept.
#pragma once

#include <chrono>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include "NetTuning.h"

namespace QRN8 {
namespace asio {

// Opens, binds and listens on the IPv4 `port` of every interface; throws
// boost::system::system_error naming the step that failed.
void openListeningAcceptor(boost::asio::ip::tcp::acceptor& acceptor, unsigned short port);

// Counts one more failed accept and calls `retry` once the pause it earns is
// over (not when the timer is cancelled). Returns the pause, for the log.
template <class Retry>
std::chrono::milliseconds retryAcceptLater(boost::asio::steady_timer& timer, unsigned int& failures, Retry retry) {
    const std::chrono::milliseconds delay = tuning::acceptRetryDelay(++failures);
    timer.expires_after(delay);
    timer.async_wait([retry](const boost::system::error_code& waited) {
        if (!waited)
            retry();
    });
    return delay;
}

} // namespace asio
} // namespace QRN8
