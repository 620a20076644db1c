// What the driver's polled and streamed channels (the framework's StreamSource) add to it: the wait for the host's
// queued reports when a channel goes, and the channel timings as the timer takes them.
#pragma once

#include <chrono>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Dynacolor {

// Returns once every job queued on the module's global service before the call has run (at most 5 s; at once on
// that service's thread or when none is alive). A Stop's report waits there, and the host frees its handler after
// Destroy.
void drainGlobalService();

inline boost::posix_time::time_duration reconnectDelay(std::chrono::steady_clock::duration delay) {
    return boost::posix_time::microseconds(std::chrono::duration_cast<std::chrono::microseconds>(delay).count());
}

} // namespace Dynacolor
