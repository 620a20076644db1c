// A reconnect clock that only moves when a test advances it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "AsyncConnectionPolicyBase.h"

namespace DriverTest {

class ManualClock : public QRN8::Utility::ReconnectClock {
public:
    void schedule(const boost::posix_time::time_duration& period, std::function<void()> due) override {
        std::lock_guard<std::mutex> guard(lock_);
        due_ = std::move(due);
        dueAt_ = now_ + period;
        changed_.notify_all();
    }
    void cancel() override {
        std::lock_guard<std::mutex> running(running_);
        std::lock_guard<std::mutex> guard(lock_);
        due_ = nullptr;
    }
    // Moves time on; a wait that falls due runs here, on the caller's thread.
    void advance(const boost::posix_time::time_duration& step) {
        std::lock_guard<std::mutex> running(running_);
        std::function<void()> due;
        {
            std::lock_guard<std::mutex> guard(lock_);
            now_ += step;
            if (due_ && now_ >= dueAt_)
                due.swap(due_);
        }
        if (due)
            due();
    }
    // Waits until a wait is pending; false on time-out.
    bool waitScheduled(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [this] { return static_cast<bool>(due_); });
    }

private:
    std::mutex running_, lock_;
    std::condition_variable changed_;
    std::function<void()> due_;
    boost::posix_time::time_duration now_, dueAt_;
};

} // namespace DriverTest
