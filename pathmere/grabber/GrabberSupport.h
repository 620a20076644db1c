// What every Grabber class shares: the one-shot answer signal, the guard that
// keeps host exceptions out of driver code, the diagnostic routine, the bound
// of every wait and the shared owner of driver objects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "AsyncHandlers.h"
#include "Contract.h"
#include "ErrorCodes.h"

namespace QRN8 {
namespace Grabber_3_0 {

// Hands a text to the debugger output.
void diagnostic(const std::string& text);

// How long any wait of the library (a stop, a start, a teardown, a unit
// operation) lasts at most before the caller goes on: 10 seconds unless set.
std::chrono::milliseconds waitLimit();
void setWaitLimit(std::chrono::milliseconds limit);

inline boost::system::error_code errorCode(long code) {
    return Utility::makeErrorCode(code);
}

// A driver object owned by the host: its Destroy runs when the last owner lets go.
template <class T> boost::shared_ptr<T> driverOwner(T* object) {
    return boost::shared_ptr<T>(object, CheckedDestroy<T>());
}

// Runs a reaction to a driver report; whatever the host code throws is written
// to the diagnostic routine and goes no further.
template <class F> void guarded(const char* where, F&& reaction) noexcept {
    try {
        reaction();
    } catch (const std::exception& error) {
        try {
            diagnostic(std::string(where) + ": " + error.what() + "\n");
        } catch (...) {
        }
    } catch (...) {
        try {
            diagnostic(std::string(where) + ": unknown exception\n");
        } catch (...) {
        }
    }
}

// The same for a report that returns a value; fallback when the host code threw.
template <class R, class F> R guardedValue(const char* where, R fallback, F&& reaction) noexcept {
    R result = fallback;
    guarded(where, [&] { result = reaction(); });
    return result;
}

// Hands the settings of a driver object (device, channel or unit) to the driver when the object takes
// settings; the answer reaches handler.
inline void applySettingsOf(IContract* object, IAsyncActionHandler* handler) {
    if (auto* adjuster = queryContract<IAsyncAdjuster>(object))
        adjuster->ApplySettings(handler);
}

// False when the driver object offers no dynamic parameters; otherwise the answer reaches handler.
inline bool acquireDynamicParametersOf(IContract* object, IDynamicParametersHandler* handler) {
    auto* provider = queryContract<IDynamicParametersProvider>(object);
    if (!provider)
        return false;
    provider->AcquireDynamicParameters(handler);
    return true;
}

template <class F> void requireCallback(const F& callback) {
    if (!callback)
        throw std::invalid_argument("empty callback");
}

// An answer signal: each emission reaches exactly the subscribers connected when
// it began and then forgets them; a subscriber that subscribes again from its
// slot hears the next answer.
template <class... Args> class OneShotSignal {
public:
    typedef std::function<void(Args...)> Slot;

    void connect(Slot slot) {
        requireCallback(slot);
        std::lock_guard<std::mutex> lock(mutex_);
        slots_.push_back(std::move(slot));
    }

    void operator()(Args... args) {
        std::vector<Slot> current;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current.swap(slots_);
        }
        for (Slot& slot : current)
            slot(args...);
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return slots_.size();
    }
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
};

// A channel's started (or running) flag, changed only by the driver's reports;
// the waits on it end with the report or after waitLimit(). The mutex is held
// only around the flag, never while a signal is emitted.
class RunningFlag {
public:
    // True when this call changed the flag.
    bool set() {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool changed = !running_;
        running_ = true;
        condition_.notify_all();
        return changed;
    }
    bool clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool changed = running_;
        running_ = false;
        condition_.notify_all();
        return changed;
    }
    bool isSet() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }
    // True when the flag reached the state in time.
    bool waitUntilClear() {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, waitLimit(), [this] { return !running_; });
    }
    bool waitUntilSet() {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, waitLimit(), [this] { return running_; });
    }
    // Ends a pending waitUntilSet without a change (a failed start).
    bool waitUntilSetOr(const bool& ended) {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, waitLimit(), [&] { return running_ || ended; });
    }
    template <class F> void underLock(F&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change();
        condition_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    bool running_ = false;
};

} // namespace Grabber_3_0
} // namespace QRN8
