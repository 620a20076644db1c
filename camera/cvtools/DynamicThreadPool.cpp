/*
 * Runs posted tasks in queue order on threads that are started on demand and end again after
 * idling too long. Post queues a task and then either starts a worker or wakes one; WorkerFunc
 * takes tasks off the queue under lock_ and runs them without it. A finishing worker moves its own
 * thread handle from running_ to ended_, where another thread can join it. Shutdown refuses new
 * tasks, lets the workers empty the queue, joins them and completes a shared future. The counters,
 * the queue and both handle containers change under lock_, and methods ending in Locked expect the
 * caller to hold it.
 */
#include "DynamicThreadPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iomanip>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <boost/thread/thread.hpp>

namespace QrnCvTools {
namespace {

const char* const SOURCE_UNIT = "QrnCvTools/src/DynamicThreadPool";
// The pool has no special case for this value: it works as a limit because it is too high to be
// reached. Only the log text tells it apart.
constexpr unsigned UNLIMITED = 4294967295u;
constexpr std::int64_t DEFAULT_MAX_IDLE_MS = 15000;

// Level test first; the text is composed only for a line that is written.
#define POOL_LOG(level, function, message)                                                                             \
    do {                                                                                                               \
        if (logger_ && logger_->GetLogLevel() <= (level)) {                                                            \
            std::ostringstream text_;                                                                                  \
            text_ << message;                                                                                          \
            logger_->Log((level), SOURCE_UNIT, __LINE__, (function), text_.str().c_str());                             \
        }                                                                                                              \
    } while (false)

// Gives limits their own stream operator, so that plain unsigned counts still print as numbers.
struct Limit {
    unsigned value;
};

std::ostream& operator<<(std::ostream& out, Limit limit) {
    if (limit.value == UNLIMITED)
        return out << "unlimited";
    return out << limit.value;
}

// Each worker holds a shared_ptr to the pool while it runs, so the pool outlives the last outside
// reference until its workers have ended. Workers kept by minIdleThreads_ do not time out, so such
// a pool needs a call to Shutdown to go away.
class DynamicThreadPoolImpl final : public IDynamicThreadPool,
                                    public std::enable_shared_from_this<DynamicThreadPoolImpl> {
public:
    DynamicThreadPoolImpl(QRN8::ILogger* logger, const std::string& name, unsigned maxThreads, unsigned minIdleThreads,
                          unsigned maxQueueLength)
        : logger_(logger), name_(name), maxThreads_(maxThreads), minIdleThreads_(minIdleThreads),
          maxQueueLength_(maxQueueLength), done_(completion_.get_future().share()) {
        // The setters keep minIdleThreads_ at or below maxThreads_ by adjusting the other value;
        // here a conflicting pair is refused instead.
        if (maxQueueLength == 0 || maxThreads == 0 || maxThreads < minIdleThreads) {
            POOL_LOG(QRN8::LOG_LEVEL_ERROR, "DynamicThreadPoolImpl",
                     "invalid initial configuration: " << maxThreads << " minIdleThreads:" << minIdleThreads
                                                       << " maxQueueLength:" << maxQueueLength);
            throw std::invalid_argument("invalid initial configuration");
        }
        std::lock_guard<std::mutex> guard(lock_);
        LogConfig();
    }

    ~DynamicThreadPoolImpl() override {
        const boost::thread::id self = boost::this_thread::get_id();
        // Workers and the shutdown thread drop their reference as their last act, so the
        // destructor can run on one of them. Calling Shutdown there would make the thread join
        // itself, since a finished worker is already in ended_ and no longer counts as running.
        bool onOwnThread = shutdownThread_.get_id() == self;
        for (auto& thread : ended_)
            onOwnThread = onOwnThread || thread.get_id() == self;
        if (!onOwnThread)
            Shutdown().wait();
        // The last reference died on one of our threads: that one cannot join
        // itself and ends on its own right after.
        for (auto& thread : ended_) {
            if (thread.get_id() == self)
                thread.detach();
            else if (thread.joinable())
                thread.join();
        }
        if (shutdownThread_.get_id() == self)
            shutdownThread_.detach();
        else if (shutdownThread_.joinable())
            shutdownThread_.join();
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "~DynamicThreadPoolImpl", "bye-bye");
    }

    boost::shared_future<void> Shutdown() override {
        std::unique_lock<std::mutex> lock(lock_);
        // Later callers get the same future, which may still be pending while the first call waits
        // for the workers.
        if (shuttingDown_)
            return done_;
        shuttingDown_ = true;
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "Shutdown", "shutting down");
        // From outside the pool the call blocks until all workers are joined, and the returned
        // future is ready. From a worker it returns at once with a pending future; a task that
        // waits on it blocks its own worker and so the shutdown.
        if (IsWorkerThreadLocked()) {
            POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "Shutdown",
                     "shutdown is called from within a worker thread, spawning a dedicated shutdown thread");
            // A worker cannot join itself: a thread of its own waits for them all.
            auto self = shared_from_this();
            // Lets go of the pool when done, as a worker does.
            shutdownThread_ = boost::thread([self]() mutable {
                {
                    std::unique_lock<std::mutex> lock(self->lock_);
                    self->doShutdownLocked(lock);
                }
                self.reset();
            });
            return done_;
        }
        doShutdownLocked(lock);
        return done_;
    }

    void SetMaxThreads(unsigned count) override {
        if (count == 0)
            throw std::invalid_argument("maxThreads should be > 0");
        std::lock_guard<std::mutex> guard(lock_);
        maxThreads_ = count;
        // Keeps the idle minimum within the new limit: with a minimum of 4, a limit of 3 lowers it
        // to 3.
        minIdleThreads_ = std::min(minIdleThreads_, count);
        LogConfig();
        // Idle workers wake up and compare workers_ with the new limit; surplus ones stop right
        // away. Busy ones do so after their current task.
        work_.notify_all();
    }

    unsigned GetMaxThreads() override {
        std::lock_guard<std::mutex> guard(lock_);
        return maxThreads_;
    }

    unsigned GetThreadCount() override {
        std::lock_guard<std::mutex> guard(lock_);
        return workers_;
    }

    bool IsWorkerThread() override {
        std::lock_guard<std::mutex> guard(lock_);
        return IsWorkerThreadLocked();
    }

    void SetMinIdleThreads(unsigned count) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Starts no threads: the minimum only keeps existing idle workers from timing out. New
        // ones come from Post alone.
        minIdleThreads_ = count;
        maxThreads_ = std::max(maxThreads_, count);
        LogConfig();
        work_.notify_all();
    }

    unsigned GetMinIdleThreads() override {
        std::lock_guard<std::mutex> guard(lock_);
        return minIdleThreads_;
    }

    void SetMaxQueueLength(unsigned length) override {
        if (length == 0)
            throw std::invalid_argument("maxQueueLength should be > 0");
        std::lock_guard<std::mutex> guard(lock_);
        // Tasks already queued beyond a smaller limit stay and are run; Post refuses new ones
        // until the queue has shrunk below it.
        maxQueueLength_ = length;
        LogConfig();
    }

    unsigned GetMaxQueueLength() override {
        std::lock_guard<std::mutex> guard(lock_);
        return maxQueueLength_;
    }

    void SetMaxIdleTime(std::int64_t milliseconds) override {
        std::lock_guard<std::mutex> guard(lock_);
        maxIdleTime_ = milliseconds;
        LogConfig();
        // Waiting workers still use the old timeout. Waking them makes each begin a fresh wait
        // with the new one.
        work_.notify_all();
    }

    // Returns false if the task was not taken, either because of shutdown or because the queue is
    // full. True means it is queued, even when no new thread could be started for it.
    bool Post(Task task) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (shuttingDown_) {
            POOL_LOG(QRN8::LOG_LEVEL_WARNING, "Post", "Post() called during or after Shutdown()");
            return false;
        }
        if (queue_.size() >= maxQueueLength_) {
            POOL_LOG(QRN8::LOG_LEVEL_WARNING, "Post", "work queue is full, incoming task discarded");
            return false;
        }
        queue_.push_back(std::move(task));
        queuePeak_ = std::max(queuePeak_, queue_.size());
        bool added = false;
        // A thread is added only when no worker is waiting, so idle ones are reused before the
        // pool grows.
        if (idle_ == 0 && workers_ < maxThreads_)
            added = AddThreadLocked();
        // A new worker looks at the queue before it ever waits, so it needs no wake-up.
        if (!added)
            work_.notify_one();
        return true;
    }

private:
    bool IsWorkerThreadLocked() const {
        const boost::thread::id self = boost::this_thread::get_id();
        // Searches running_ only, so a worker that has moved its handle to ended_ no longer
        // counts.
        return std::any_of(running_.begin(), running_.end(),
                           [&](const auto& worker) { return worker.second.get_id() == self; });
    }

    bool AddThreadLocked() {
        // The number is used up even if the thread cannot be created, so worker numbers may have
        // gaps but are not reused for a retry.
        const unsigned number = nextWorker_++;
        try {
            auto self = shared_from_this();
            // A boost::thread keeps its function until joined or detached, and the pool keeps the thread: the
            // function lets go of the pool when it returns, or the pool would keep itself alive.
            boost::thread thread([self, name = name_, number]() mutable {
                self->WorkerBody(name, number);
                self.reset();
            });
            ++workers_;
            workerPeak_ = std::max(workerPeak_, workers_);
            // The worker looks itself up here by number when it ends. It cannot get that far
            // before the entry exists, because WorkerFunc first needs the lock held by the caller.
            running_.emplace(number, std::move(thread));
        } catch (const boost::thread_resource_error& error) {
            POOL_LOG(QRN8::LOG_LEVEL_WARNING, "AddThreadLocked", "unable to create worker thread: " << error.what());
            return false;
        }
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "AddThreadLocked", "added worker thread");
        LogStatsLocked();
        return true;
    }

    void WorkerBody(const std::string& name, unsigned number) {
        // Names longer than the system allows are refused; that does no harm.
        pthread_setname_np(pthread_self(), (name + std::to_string(number)).c_str());
        POOL_LOG(QRN8::LOG_LEVEL_INFO, "operator()", "worker started");
        WorkerFunc(number);
    }

    void WorkerFunc(unsigned number) {
        const std::string prefix = "/" + std::to_string(number) + " ";
        const auto born = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration busy{};
        unsigned long long executed = 0;
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            // Tested before the queue, so after the limit was lowered a surplus worker leaves its
            // share of the tasks to the remaining ones.
            if (workers_ > maxThreads_) {
                POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "WorkerFunc", prefix << "stopping extra worker");
                // From here to the end of the function the lock stays held, so workers_ and the
                // size of running_ agree again before other threads can look.
                --workers_;
                break;
            }
            if (!shuttingDown_ && queue_.empty()) {
                ++idle_;
                const bool timedOut =
                    work_.wait_for(lock, std::chrono::milliseconds(maxIdleTime_)) == std::cv_status::timeout;
                // idle_ includes this worker. With a minimum of 2 and three idle, the first to
                // time out sees 3 and stops; the next sees 2 and waits again.
                if (timedOut && idle_ > minIdleThreads_) {
                    POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "WorkerFunc", prefix << "stopping idle worker");
                    --idle_;
                    --workers_;
                    break;
                }
                --idle_;
                // Every wake-up goes back to the top, since the cause may be a task, a changed
                // limit, a shutdown or nothing at all.
                continue;
            }
            // The queue has to be empty too: tasks accepted before the shutdown are still run.
            if (shuttingDown_ && queue_.empty()) {
                POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "WorkerFunc", prefix << "stopping worker due to pool shutdown");
                --workers_;
                break;
            }
            Task task = std::move(queue_.front());
            queue_.pop_front();
            // Tasks run unlocked so that other workers can go on and a task may itself call Post
            // or other pool methods, which take this non-recursive mutex.
            lock.unlock();
            const auto started = std::chrono::steady_clock::now();
            try {
                task();
            } catch (const std::exception& error) {
                POOL_LOG(QRN8::LOG_LEVEL_ERROR, "WorkerFunc",
                         prefix << "FATAL: WorkerFunc: task threw an unexpected exception: " << error.what());
                // A task must handle its own exceptions: one that escapes ends the whole process,
                // not just the worker.
                std::terminate();
            } catch (...) {
                POOL_LOG(QRN8::LOG_LEVEL_ERROR, "WorkerFunc",
                         prefix << "FATAL: WorkerFunc: task threw an unexpected unknown exception");
                std::terminate();
            }
            busy += std::chrono::steady_clock::now() - started;
            ++executed;
            // What the task captured goes before the lock is taken again.
            task = nullptr;
            lock.lock();
        }
        // Only time inside tasks counts as busy: 2.5 s of work in a life of 10 s is logged as
        // 25.0%.
        const double busySeconds = std::chrono::duration<double>(busy).count();
        const double lifetime = std::chrono::duration<double>(std::chrono::steady_clock::now() - born).count();
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "WorkerFunc",
                 "stats: "
                     << "tasks executed: " << executed << ", busy: " << std::fixed << std::setprecision(3)
                     << busySeconds << "s"
                     << ", utilisation: " << std::setprecision(1) << (lifetime > 0 ? busySeconds / lifetime * 100 : 0)
                     << "%");
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "WorkerFunc", "worker finished");
        LogStatsLocked();
        auto worker = running_.find(number);
        // A thread cannot join itself, so the handle is left for doShutdownLocked or the
        // destructor.
        ended_.push_back(std::move(worker->second));
        running_.erase(worker);
        endedWorkers_.notify_all();
    }

    void doShutdownLocked(std::unique_lock<std::mutex>& lock) {
        work_.notify_all();
        // The wait releases the lock, which the workers need in order to finish and leave
        // running_.
        endedWorkers_.wait(lock, [this] { return running_.empty(); });
        for (auto& thread : ended_)
            if (thread.joinable())
                thread.join();
        ended_.clear();
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "doShutdownLocked", "shutdown complete");
        // A promise can be set only once; the shuttingDown_ test in Shutdown lets just one caller
        // get here.
        completion_.set_value();
    }

    void LogStatsLocked() {
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "LogStatsLocked",
                 "stats: "
                     << "queue: " << queue_.size() << "/" << maxQueueLength_ << " peak=" << queuePeak_
                     << ", threads: " << workers_ << "/" << maxThreads_ << " peak=" << workerPeak_
                     << ", idle threads: " << idle_ << "/min=" << minIdleThreads_);
    }

    // Reads guarded fields, so the caller must hold lock_ here as well, although the name does not
    // say so.
    void LogConfig() {
        POOL_LOG(QRN8::LOG_LEVEL_DEBUG, "LogConfig",
                 "config: "
                     << " max threads: " << Limit{maxThreads_} << ", min idle threads: " << minIdleThreads_
                     << ", max idle time (ms): " << maxIdleTime_ << ", max queue length: " << Limit{maxQueueLength_});
    }

    // May be null, which silences the pool. It is not owned and is called from several threads, at
    // times with lock_ held, so it must outlive the pool and must not call back into it.
    QRN8::ILogger* logger_;
    std::mutex lock_;
    // Wakes waiting workers for a new task, a changed setting or a shutdown.
    std::condition_variable work_;
    // Signalled by each worker that leaves running_; doShutdownLocked waits on it.
    std::condition_variable endedWorkers_;
    std::string name_;
    unsigned maxThreads_;
    unsigned minIdleThreads_;
    unsigned maxQueueLength_;
    std::int64_t maxIdleTime_ = DEFAULT_MAX_IDLE_MS;
    std::deque<Task> queue_;
    std::size_t queuePeak_ = 0;
    unsigned workers_ = 0;
    unsigned workerPeak_ = 0;
    // Workers currently inside the timed wait; the others are running a task or are between two
    // steps of the loop.
    unsigned idle_ = 0;
    std::atomic<unsigned> nextWorker_{0};
    std::map<unsigned, boost::thread> running_;
    std::vector<boost::thread> ended_;
    boost::thread shutdownThread_;
    bool shuttingDown_ = false;
    boost::promise<void> completion_;
    // Declared after completion_, because the constructor takes it from that promise and members
    // are initialised in order of declaration.
    boost::shared_future<void> done_;
};

} // namespace

std::shared_ptr<IDynamicThreadPool> CreateDynamicThreadPool(QRN8::ILogger* logger, const std::string& name,
                                                            unsigned maxThreads, unsigned minIdleThreads,
                                                            unsigned maxQueueLength) {
    // The pool must be owned by a shared_ptr, since workers are started through shared_from_this.
    // No thread exists until the first Post.
    return std::make_shared<DynamicThreadPoolImpl>(logger, name, maxThreads, minIdleThreads, maxQueueLength);
}

} // namespace QrnCvTools
