#include "Worker.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "Reaper.h"
#include "RunContext.h"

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

    // The thread's whole life. It holds the core itself, so an after-loop step that
    // ends the worker while another thread joins frees nothing the thread still needs.
    static void live(const std::shared_ptr<Core>& core, const std::function<void()>& afterLoop) {
        currentCore = core.get();
        for (;;) {
            core->run();
            bool stoppedHere;
            {
                boost::mutex::scoped_lock lock(core->lock);
                // A start that came while the loop ran out takes back the finish.
                if (core->work) {
                    core->context.restart();
                    continue;
                }
                core->returned = true;
                stoppedHere = core->stoppedOnItsThread;
            }
            {
                // An interrupt meant for a handler must not end the thread before its bookkeeping.
                boost::this_thread::disable_interruption handlersOnly;
                // Skipped after a stop on the thread: the owner may be gone by now.
                if (afterLoop && !stoppedHere)
                    afterLoop();
            }
            boost::mutex::scoped_lock lock(core->lock);
            // Started again from the after-loop step: the same thread runs the next loop.
            if (core->work && !stoppedHere) {
                core->returned = false;
                core->context.restart();
                continue;
            }
            core->looping = false;
            core->ended.notify_all();
            return;
        }
    }

    // Waits until the thread's loop has returned and nothing of it runs any more.
    void waitEnded(boost::mutex::scoped_lock& held) {
        while (looping)
            ended.wait(held);
    }

    const ErrorSink onError;
    boost::asio::io_context context;
    // Guards what follows; never held while joining, so a handler that stops its
    // own worker is not blocked by an outside stop.
    boost::mutex lock;
    boost::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    boost::thread thread;
    // A loop stopped on its own thread may still be returning when the next start or stop comes.
    boost::condition_variable ended;
    bool looping = false;
    // The loop has returned for good: a start must wait for this thread and run a new one.
    bool returned = false;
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
        if (core_->work)
            return;
        // Finished, but the loop has not returned for good (or this is its after-loop step): it goes on.
        if (!core_->returned || isCurrent()) {
            core_->work.emplace(core_->context.get_executor());
            return;
        }
        // A loop that ran out after a finish has returned: its thread ends, and a new one takes over.
        boost::thread finished = std::move(core_->thread);
        lock.unlock();
        {
            boost::this_thread::disable_interruption uninterrupted;
            finished.join();
        }
        lock.lock();
    }
    core_->waitEnded(lock);
    core_->context.restart();
    core_->returned = false;
    core_->stoppedOnItsThread = false;
    core_->work.emplace(core_->context.get_executor());
    boost::thread::attributes attributes;
    if (core_->stackSize != 0)
        attributes.set_stack_size(core_->stackSize);
    try {
        core_->thread = boost::thread(
            attributes, [core = core_, afterLoop = std::move(afterLoop)] { Core::live(core, afterLoop); });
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
    if (isCurrent()) {
        endOnItsThread(runOut, std::function<void()>());
        return;
    }
    boost::mutex::scoped_lock lock(core_->lock);
    core_->work.reset();
    if (!core_->thread.joinable()) {
        // Stopped on its thread before: the reaper joins, but the owner may only go once that loop has returned.
        core_->waitEnded(lock);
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

void Worker::retire(std::function<void()> release, RunOut runOut) {
    if (isCurrent()) {
        endOnItsThread(runOut, std::move(release));
        return;
    }
    stop(runOut);
    if (release)
        release();
}

void Worker::endOnItsThread(RunOut runOut, std::function<void()> release) {
    boost::mutex::scoped_lock lock(core_->lock);
    core_->work.reset();
    std::shared_ptr<boost::thread> thread;
    if (core_->thread.joinable()) {
        core_->stoppedOnItsThread = true;
        if (runOut != RunOut::Always)
            core_->context.stop();
        thread = std::make_shared<boost::thread>(std::move(core_->thread));
    } else if (!release) {
        return;
    }
    lock.unlock();
    // The reaper keeps the context until the loop has returned, and releases the owner only then.
    std::shared_ptr<Core> core = core_;
    reapThread([thread, core, release = std::move(release)] {
        if (thread)
            thread->join();
        {
            boost::mutex::scoped_lock ending(core->lock);
            core->waitEnded(ending);
        }
        if (release)
            release();
    });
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
