// A polled or streamed channel that (re)connects on a timer: AsyncSource's
// life cycle plus one reconnect timer on the channel's I/O context. The
// derived class provides connect(), called by the timer while the channel is
// started, after one connection start is counted; it calls scheduleReconnect
// again for the next (re)connection.
//
// scheduleReconnect runs on the channel's worker, or in prepareStart before
// the worker runs; Stop and Destroy cancel the timer on the worker in the job
// of the derived class's prepareStop, so the worker can run out of work.
#pragma once

#include <boost/asio/deadline_timer.hpp>

#include "AsyncSource.h"

namespace QRN8 {
namespace Utility {

template <class Interface, class Derived, class Parent>
class StreamSource : public AsyncSource<Interface, Derived, Parent> {
public:
    typedef AsyncSource<Interface, Derived, Parent> Base;
    typedef typename Base::Handler Handler;

    StreamSource(Handler* handler, unsigned int channel, Parent* parent, ILogger* logger)
        : Base(handler, channel, parent, logger), reconnectTimer_(this->ioService()) {}

    // An expired or negative-infinity delay fires at once; a pending wait is replaced.
    void scheduleReconnect(const boost::posix_time::time_duration& delay) {
        if (reconnectTimer_.cancel() > 0) {
            QRN8_LOG_ERROR(this->logger()) << " Scheduling reconnect while some reconnect is already in progress.";
        }
        if (delay.is_neg_infinity())
            reconnectTimer_.expires_at(boost::posix_time::neg_infin);
        else
            reconnectTimer_.expires_from_now(delay);
        reconnectTimer_.async_wait([this](const boost::system::error_code& error) {
            if (error == boost::asio::error::operation_aborted || !this->active())
                return;
            this->onConnectionStart();
            this->derived().connect();
        });
    }

    // The stop job's first step, on the worker.
    void internalStop() { reconnectTimer_.cancel(); }

private:
    boost::asio::deadline_timer reconnectTimer_;
};

} // namespace Utility
} // namespace QRN8
