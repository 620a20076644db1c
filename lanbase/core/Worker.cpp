#include "Worker.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "RunContext.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

namespace {
// The worker whose thread this is; a loop's handlers and its after step see it alike.
thread_local const Worker::Core* currentCore = nullptr;
} // namespace

struct Worker::Core {
    explicit Core(ErrorSink sink) : onError(std::move(sink)) {}

    // Runs the loop until it ends; a handler's exception goes to the sink when there is one.
    void run() {
        for (;;) {
            try {
                runContext(context);
                return;
            } catch (const boost::thread_interrupted&) {
                // Only the interrupted handler is over.
            } catch (const std::exception& e) {
                if (!onError)
                    throw;
                onError(e);
            }
        }
    }

    const ErrorSink onError;
    boost::asio::io_context context;
    // Guards the guard and the thread object; never held while joining, so a
    // handler that stops its own worker is not blocked by an outside stop.
    boost::mutex lock;
    boost::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    boost::thread thread;
    // A loop stopped on its own thread may still be returning when the next start comes; two loops must not run.
    boost::condition_variable ended;
    bool looping = false;
    bool stoppedOnItsThread = false;
    std::size_t stackSize = 0;
};

Worker::Worker(ErrorSink onError) : core_(std::make_shared<Core>(std::move(onError))) {}

Worker::~Worker() {
    stop();
}

boost::asio::io_context& Worker::context() {
    return core_->context;
}

void Worker::setStackSize(std::size_t bytes) {
    boost::mutex::scoped_lock lock(core_->lock);
    core_->stackSize = bytes;
}

void Worker::start(std::function<void()> afterLoop) {
    boost::mutex::scoped_lock lock(core_->lock);
    if (core_->thread.joinable()) {
        // Inside a handler after a finish the loop has not returned yet: it keeps running.
        if (!core_->work && isCurrent())
            core_->work.emplace(core_->context.get_executor());
        return;
    }
    while (core_->looping)
        core_->ended.wait(lock);
    core_->context.restart();
    core_->stoppedOnItsThread = false;
    core_->work.emplace(core_->context.get_executor());
    // The core outlives the thread: it is joined before the core goes, or the reaper holds the core.
    Core* core = core_.get();
    boost::thread::attributes attributes;
    if (core_->stackSize != 0)
        attributes.set_stack_size(core_->stackSize);
    try {
        core_->thread = boost::thread(attributes, [core, afterLoop = std::move(afterLoop)] {
            currentCore = core;
            core->run();
            // Skipped after a stop on the thread: the owner may be gone by now.
            bool stoppedHere;
            {
                boost::mutex::scoped_lock lock(core->lock);
                stoppedHere = core->stoppedOnItsThread;
            }
            // An interrupt meant for a handler must not end the thread before its bookkeeping.
            boost::this_thread::disable_interruption handlersOnly;
            if (afterLoop && !stoppedHere)
                afterLoop();
            boost::mutex::scoped_lock ending(core->lock);
            core->looping = false;
            core->ended.notify_all();
        });
    } catch (...) {
        core_->work.reset();
        throw;
    }
    core_->looping = true;
}

void Worker::post(std::function<void()> job) {
    boost::asio::post(core_->context, std::move(job));
}

bool Worker::isCurrent() const {
    return currentCore == core_.get();
}

bool Worker::running() const {
    boost::mutex::scoped_lock lock(core_->lock);
    return core_->thread.joinable();
}

void Worker::stop(RunOut runOut) {
    boost::mutex::scoped_lock lock(core_->lock);
    core_->work.reset();
    if (!core_->thread.joinable())
        return;
    if (isCurrent()) {
        core_->stoppedOnItsThread = true;
        if (runOut != RunOut::Always)
            core_->context.stop();
        auto thread = std::make_shared<boost::thread>(std::move(core_->thread));
        lock.unlock();
        std::shared_ptr<Core> core = core_;
        reapThread([thread, core] { thread->join(); });
        return;
    }
    if (runOut == RunOut::Never)
        core_->context.stop();
    boost::thread thread = std::move(core_->thread);
    lock.unlock();
    // join is an interruption point: an interrupted caller would throw with the thread in hand.
    boost::this_thread::disable_interruption uninterrupted;
    thread.join();
}

void Worker::interrupt() {
    boost::mutex::scoped_lock lock(core_->lock);
    core_->thread.interrupt();
}

void Worker::finish() {
    boost::mutex::scoped_lock lock(core_->lock);
    core_->work.reset();
}

} // namespace Utility
} // namespace QRN8
