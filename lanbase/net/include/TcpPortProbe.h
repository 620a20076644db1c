// One TCP connect to an endpoint, bounded by a deadline, that only tells whether it got
// through. Its socket and timer are made and completed by lanbase's own copy of
// Boost.Asio: a plug-in keeps its copy's per-thread bookkeeping to itself, so socket
// operations it compiled itself cannot complete on a thread that lanbase runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/ip/address.hpp>
#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/system/error_code.hpp>

#include "LanbaseExport.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace asio {

class LANBASE_API TcpPortProbe {
public:
    using Handler = std::function<void(const boost::system::error_code&)>;

    // Starts the connect on the context. The handler gets the outcome once, on the context's thread:
    // success, the connect's error, or timed_out at the deadline; never after cancel. When no socket can be
    // opened the handler runs at once, before the call returns, and the result is null.
    static std::shared_ptr<TcpPortProbe> start(boost::asio::io_context& io, const boost::asio::ip::address& address,
                                               std::uint16_t port, const boost::posix_time::time_duration& deadline,
                                               Handler handler);
    virtual ~TcpPortProbe();
    // Ends the probe without a report; on the context's thread.
    virtual void cancel() = 0;
};

} // namespace asio
} // namespace QRN8
