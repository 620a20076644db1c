#include "ThreadHelpers.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <sched.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>

#include "LoggerHelper.h"

namespace QRN8 {
namespace thread {

struct ThreadPool::Workers {
    boost::asio::io_context context;
    boost::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    boost::thread_group threads;
};

struct ThreadPool::Counters {
    std::atomic<int> waiting{0};
    std::atomic<int> unfinished{0};
    std::atomic<int> tasks{0};
};

namespace {

// The DEBUG test of every line of the pool.
bool debugEnabled(ILogger* logger) {
    return logger != nullptr && logger->GetLogLevel() == LOG_LEVEL_DEBUG;
}

} // namespace

struct ThreadPool::Finisher {
    std::shared_ptr<Counters> counters;
    ILogger* logger;
    std::string name;
    unsigned int number;
    Completion onFinished;

    void operator()(long result) const {
        if (debugEnabled(logger)) {
            auto all = static_cast<unsigned int>(--counters->unfinished);
            auto waiting = static_cast<unsigned int>(counters->waiting.load());
            QRN8_LOG_DEBUG(logger) << " " << name << " " << number << "(w:" << waiting << "/all:" << all << ")"
                                   << " is finished " << result;
        }
        onFinished(result);
    }
};

struct ThreadPool::Job {
    std::shared_ptr<Counters> counters;
    ILogger* logger;
    std::string name;
    unsigned int number;
    Task task;
    Finisher finisher;

    void operator()() const {
        if (debugEnabled(logger)) {
            auto waiting = static_cast<unsigned int>(--counters->waiting);
            auto all = static_cast<unsigned int>(counters->unfinished.load());
            QRN8_LOG_DEBUG(logger) << " " << name << " " << number << "(w:" << waiting << "/all:" << all << ")"
                                   << " is started";
        }
        Completion done(finisher);
        task(number, done);
    }
};

ThreadPool::ThreadPool(unsigned int count) : workers_(new Workers), counters_(std::make_shared<Counters>()) {
    workers_->work.emplace(workers_->context.get_executor());
    boost::asio::io_context* context = &workers_->context;
    for (unsigned int i = 0; i < count; ++i)
        workers_->threads.create_thread([context] { context->run(); });
}

ThreadPool::~ThreadPool() {
    workers_->context.stop();
    workers_->work.reset();
    workers_->threads.join_all();
    // Workers go first, the context after: queued jobs are dropped uncalled.
    workers_.reset();
}

void ThreadPool::add(ILogger* logger, const std::string& name, const Completion& onFinished, const Task& task) {
    auto number = static_cast<unsigned int>(++counters_->tasks);
    if (debugEnabled(logger)) {
        auto all = static_cast<unsigned int>(++counters_->unfinished);
        auto waiting = static_cast<unsigned int>(++counters_->waiting);
        QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, "QRN8::thread::ThreadPool::add")
            << " " << name << " " << number << "(w:" << waiting << "/all:" << all << ")"
            << " scheduled";
    }
    boost::asio::post(workers_->context, Job{counters_, logger, name, number, task,
                                             Finisher{counters_, logger, name, number, onFinished}});
}

boost::asio::io_context& ThreadPool::getService() {
    return workers_->context;
}

namespace {

struct Scheduling {
    int policy;
    int priority;
};

const std::map<int, Scheduling>& priorityTable() {
    static std::once_flag once;
    static std::map<int, Scheduling> table;
    std::call_once(once, [] {
        table[Idle] = Scheduling{SCHED_IDLE, 0};
        table[TimeCritical] = Scheduling{SCHED_FIFO, ::sched_get_priority_max(SCHED_FIFO)};
    });
    return table;
}

} // namespace

void setThreadPriority(const ThreadHandle& thread, ThreadPriority priority) {
    const std::map<int, Scheduling>& table = priorityTable();
    auto found = table.find(static_cast<int>(priority));
    if (found == table.end())
        throw boost::system::system_error(EINVAL, boost::system::system_category(), "Unsupported priority");
    sched_param parameters{};
    parameters.sched_priority = found->second.priority;
    int error = ::pthread_setschedparam(thread, found->second.policy, &parameters);
    if (error != 0)
        throw boost::system::system_error(error, boost::system::system_category(), "Failed to set thread priority");
}

} // namespace thread
} // namespace QRN8
