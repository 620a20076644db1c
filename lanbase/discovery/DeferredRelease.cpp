#include "DeferredRelease.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace QRN8 {
namespace Utility {
namespace Discovery {

namespace {

// One joiner thread for the process, started on first use and joined when the
// library goes.
class Joiner {
public:
    ~Joiner() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void add(boost::thread&& worker, std::function<void()> release) {
        std::lock_guard<std::mutex> lock(lock_);
        jobs_.emplace_back(std::move(worker), std::move(release));
        if (!thread_.joinable())
            thread_ = boost::thread([this] { run(); });
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            while (!jobs_.empty()) {
                auto job = std::move(jobs_.front());
                jobs_.pop_front();
                lock.unlock();
                if (job.first.joinable())
                    job.first.join();
                job.second();
                lock.lock();
            }
            if (closing_)
                return;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<boost::thread, std::function<void()>>> jobs_;
    bool closing_ = false;
    boost::thread thread_;
};

Joiner& joiner() {
    static Joiner instance;
    return instance;
}

} // namespace

void releaseAfterJoin(boost::thread&& worker, std::function<void()> release) {
    joiner().add(std::move(worker), std::move(release));
}

} // namespace Discovery
} // namespace Utility
} // namespace QRN8
