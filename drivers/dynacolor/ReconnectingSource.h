// A polled channel's life cycle (the framework's AsyncSource) with the one
// timer that spaces its (re)connections: scheduleReconnect arms it, and when a
// wait ends uncancelled while the channel is started it counts a connection
// start and calls the derived class's connect(). The derived class cancels
// the timer in its prepareStop (cancelReconnect), which runs on the worker.
#pragma once

#include <chrono>

#include <boost/asio/steady_timer.hpp>

#include "AsyncSource.h"
#include "LoggerHelper.h"

namespace Dynacolor {

// Returns once every job queued on the module's global service before the call has run (at most 5 s; at once on
// that service's thread or when none is alive). A Stop's report waits there, and the host frees its handler after
// Destroy.
void drainGlobalService();

template <class Interface, class Derived, class Parent>
class ReconnectingSource : public QRN8::Utility::AsyncSource<Interface, Derived, Parent> {
public:
    typedef QRN8::Utility::AsyncSource<Interface, Derived, Parent> Base;

    ReconnectingSource(typename Base::Handler* handler, unsigned int channel, Parent* parent, QRN8::ILogger* logger)
        : Base(handler, channel, parent, logger), reconnectTimer_(this->ioService()) {}
    ~ReconnectingSource() override { drainGlobalService(); }

    // A zero or negative delay fires at once.
    void scheduleReconnect(std::chrono::steady_clock::duration delay) {
        if (reconnectTimer_.cancel() > 0) {
            QRN8_LOG_ERROR(this->logger()) << " Scheduling reconnect while some reconnect is already in progress.";
        }
        reconnectTimer_.expires_after(delay);
        reconnectTimer_.async_wait([this](const boost::system::error_code& error) {
            if (error || !this->active())
                return;
            this->onConnectionStart();
            this->derived().connect();
        });
    }
    void cancelReconnect() { reconnectTimer_.cancel(); }

private:
    boost::asio::steady_timer reconnectTimer_;
};

} // namespace Dynacolor
