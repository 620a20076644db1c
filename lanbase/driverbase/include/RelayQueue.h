// The relay requests of an I/O channel between Start and Stop. A relay drives doors and sirens: a request made while
// the channel is stopped is refused at once (the caller answers 9), and one not yet sent when the channel stops is
// handed back to be answered 9, so a relay never switches at a later, unrelated Start. Requests offered from host
// threads wait here under the queue's lock until the channel's worker takes them; the driver sends and answers them.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace QRN8 {
namespace Utility {

template <typename Request> class RelayQueue {
public:
    // At Start: requests are taken from now on.
    void open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
    }

    bool isOpen() const {
        std::lock_guard<std::mutex> guard(lock_);
        return open_;
    }

    // False when closed: nothing was queued.
    bool offer(Request request) {
        return offer(std::move(request), [] {});
    }

    // As offer; queued (posting the send job) runs under the lock, so a Stop cannot come between the two.
    template <typename Queued> bool offer(Request request, Queued&& queued) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!open_)
            return false;
        pending_.push_back(std::move(request));
        queued();
        return true;
    }

    // On the worker: every request waiting, oldest first.
    std::vector<Request> takeAll() {
        std::vector<Request> taken;
        std::lock_guard<std::mutex> guard(lock_);
        taken.swap(pending_);
        return taken;
    }

    // On the worker: the oldest request waiting; none when a Stop took them.
    std::optional<Request> takeFirst() {
        std::lock_guard<std::mutex> guard(lock_);
        if (pending_.empty())
            return std::nullopt;
        std::optional<Request> first(std::move(pending_.front()));
        pending_.erase(pending_.begin());
        return first;
    }

    // At Stop: no more requests are taken; those not yet sent come back, to be answered 9.
    std::vector<Request> close() {
        std::vector<Request> refused;
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
        refused.swap(pending_);
        return refused;
    }

private:
    mutable std::mutex lock_;
    bool open_ = false;
    std::vector<Request> pending_;
};

} // namespace Utility
} // namespace QRN8
