// Where an event source ends, for the tests of the channels that use one. The host may end a channel inside its
// Started, on the source's worker, and the device right after from its own thread: the source must then end inside
// the device's end (which joins its worker) or inside a job (whose thread the reaper joins, which the host waits
// for), never later on its worker once the host has moved on, as it would when a job queued there held the last
// reference: the host may have unloaded the plug-in by then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "onvif/BaseEventSource.h"

namespace SourceEndWatch {

struct Watch {
    // On the host's thread, once the device's end has returned.
    void hostMovedOn() {
        {
            std::lock_guard<std::mutex> guard(lock);
            moved = true;
        }
        changed.notify_all();
    }
    // Called inside a report on the source's worker: holds it until the host has moved on or the source began to
    // end, so that what the report's job and those queued after it hold goes once the host went on.
    void holdWorker() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [this] { return moved || ending; });
    }
    bool endedLate() {
        std::lock_guard<std::mutex> guard(lock);
        return late;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool moved = false;
    bool ending = false;
    bool late = false;
};

// A test source that tells the watch where it ends.
template <class Source> class Watched : public Source {
public:
    template <class... Args>
    explicit Watched(std::shared_ptr<Watch> watch, Args&&... args)
        : Source(std::forward<Args>(args)...), watch_(std::move(watch)) {}
    ~Watched() override {
        {
            std::lock_guard<std::mutex> guard(watch_->lock);
            watch_->ending = true;
            watch_->late = this->onWorker() && watch_->moved;
        }
        watch_->changed.notify_all();
    }

private:
    const std::shared_ptr<Watch> watch_;
};

} // namespace SourceEndWatch
