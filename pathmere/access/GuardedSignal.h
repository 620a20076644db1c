// A Boost.Signals2 signal whose emissions run under a shared lock that
// connecting and disconnecting take exclusively: a connection or a
// disconnection never overlaps an emission on another thread, so once a
// disconnection returns, no call of that slot is running and none will start.
// A slot must not connect to, disconnect from or raise its own signal (the
// lock is not recursive).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include <boost/signals2/signal.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

namespace QRN8 {
namespace Grabber_3_0 {

template <class Signature> class GuardedSignal;

template <class... Args> class GuardedSignal<void(Args...)> {
    struct State {
        // Writer-preferring: a waiting disconnection is not starved by emissions.
        boost::shared_mutex lock;
        boost::signals2::signal<void(Args...)> signal;
    };

public:
    // Disconnecting after the signal has gone does nothing.
    class Connection {
    public:
        Connection() = default;

        void disconnect() {
            if (std::shared_ptr<State> state = state_.lock()) {
                boost::unique_lock<boost::shared_mutex> guard(state->lock);
                connection_.disconnect();
            }
        }
        bool connected() const { return connection_.connected(); }

    private:
        friend class GuardedSignal;
        Connection(std::weak_ptr<State> state, boost::signals2::connection connection)
            : state_(std::move(state)), connection_(std::move(connection)) {}

        std::weak_ptr<State> state_;
        boost::signals2::connection connection_;
    };

    GuardedSignal() = default;
    GuardedSignal(const GuardedSignal&) = delete;
    GuardedSignal& operator=(const GuardedSignal&) = delete;

    // Appends the slot at the end of the list.
    template <class Slot> Connection connect(Slot&& slot) {
        boost::unique_lock<boost::shared_mutex> guard(state_->lock);
        return Connection(state_, state_->signal.connect(std::forward<Slot>(slot)));
    }

    void disconnect_all_slots() {
        boost::unique_lock<boost::shared_mutex> guard(state_->lock);
        state_->signal.disconnect_all_slots();
    }

    // Calls every slot synchronously, in connection order, on this thread.
    void operator()(Args... args) {
        boost::shared_lock<boost::shared_mutex> guard(state_->lock);
        state_->signal(args...);
    }

    std::size_t num_slots() const {
        boost::shared_lock<boost::shared_mutex> guard(state_->lock);
        return state_->signal.num_slots();
    }
    bool empty() const { return num_slots() == 0; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Grabber_3_0
} // namespace QRN8
