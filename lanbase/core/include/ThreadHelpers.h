// The framework's threading utilities: a pool of workers over one I/O context,
// and thread scheduling priority.
#pragma once

#include <pthread.h>

#include <memory>
#include <string>

#include <boost/function.hpp>

#include "ILogger.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace thread {

// A fixed set of workers that all run one I/O context. Each task gets its number
// and a completion callback; it may call that later, from any thread, exactly
// once. With a logger at DEBUG the pool logs when a task is scheduled, started
// and finished. Destroy the pool from a thread that is not one of its workers;
// tasks still queued then are dropped without their onFinished.
class LANBASE_API ThreadPool {
public:
    typedef boost::function<void(long)> Completion;
    typedef boost::function<void(unsigned int, const Completion&)> Task;

    explicit ThreadPool(unsigned int count);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void add(ILogger* logger, const std::string& name, const Completion& onFinished, const Task& task);

    // Handlers posted here run on the workers like tasks.
    boost::asio::io_context& getService();

    struct Counters;
    struct Job;
    struct Finisher;

private:
    struct Workers;
    std::unique_ptr<Workers> workers_;
    // Shared with every completion callback, so a late one never touches freed memory.
    std::shared_ptr<Counters> counters_;
};

enum ThreadPriority { Idle = 0, TimeCritical = 1 };

// The thread's native handle (pthread_self(), boost::thread::native_handle()).
typedef pthread_t ThreadHandle;

// Idle is SCHED_IDLE, TimeCritical SCHED_FIFO at its highest priority. Throws
// boost::system::system_error: EINVAL "Unsupported priority" for another value,
// the system's code and "Failed to set thread priority" when the system refuses.
LANBASE_API void setThreadPriority(const ThreadHandle& thread, ThreadPriority priority);

} // namespace thread
} // namespace QRN8
