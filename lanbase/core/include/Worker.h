// One I/O context and the one thread that runs it while started: the life
// cycle every channel with a private event loop shares.
//
// Threading: start and stop come from the owner, which serialises them; post
// and isCurrent may be called from any thread. stop works from any thread,
// the worker's own included, where a handler may end its own channel.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

#include "LanbaseExport.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

class LANBASE_API Worker {
public:
    typedef std::function<void(const std::exception&)> ErrorSink;

    // With an error sink, a handler's std::exception goes to it and the loop goes on;
    // without one it ends the process, as an exception that leaves a thread does.
    explicit Worker(ErrorSink onError = ErrorSink());
    // Stops the worker first.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The context the thread runs; timers and sockets of the owner live on it.
    boost::asio::io_context& context();

    // The stack size of the threads started from now on; 0, the platform default.
    void setStackSize(std::size_t bytes);

    // Restarts the context and runs it on a new thread, which keeps running, idle
    // if need be, until stop. Started already, it does nothing; after a finish it
    // takes the finish back while the loop has not returned (from a handler, from
    // the after-loop step or from another thread), else it joins the thread whose
    // loop ran out and starts a new one. After a stop on the thread itself it waits
    // until that loop has returned, so call it from another thread then. Throws
    // boost::thread_resource_error when the thread cannot be created. afterLoop,
    // when given, runs on the thread once its loop has returned, by a finish or a
    // stop from another thread (not by a stop on the thread itself); the owner may
    // still end the worker there, also while another thread's stop joins.
    void start(std::function<void()> afterLoop = std::function<void()>());
    // Runs the job on the thread after what is queued; not started, it waits for the next start.
    void post(std::function<void()> job);
    // True on the thread, inside a handler or its after-loop step.
    bool isCurrent() const;
    bool running() const;
    // Whether a stop lets the loop run out what is posted and pending first.
    // FromOutside: only when called from another thread. Always: on the thread
    // itself too, for an owner whose last release may come from its own handler
    // (the reaper joins once the loop has run out; the after-loop step is
    // skipped). Never: from another thread too, for an owner whose derived part
    // is gone, so no queued handler may run.
    enum class RunOut { FromOutside, Always, Never };

    // From another thread the loop runs out what is posted and pending (the owner
    // cancels its waits first), then the thread is joined; after a stop on the
    // thread itself it waits until that loop has returned. On the thread itself the
    // loop ends after the running handler, what is queued waits for a next start (or
    // goes with the context), and the reaper joins the thread, keeping the context
    // until the loop has returned. Not running, it does nothing.
    void stop(RunOut runOut = RunOut::FromOutside);
    // The end of an owner that may be released from one of its own handlers:
    // stops as stop does, then runs release (which deletes the owner) once no
    // handler of it can run any more: here, after the join, from another thread;
    // on the reaper once the loop has returned and the thread is joined, on the
    // thread itself. The owner touches nothing of itself after the call. A host
    // that unloads the owner's module first waits for the reaper
    // (drainDeferredWork in Utility.h).
    void retire(std::function<void()> release, RunOut runOut = RunOut::FromOutside);
    // Ends the running handler at its next Boost interruption point (a
    // boost::this_thread sleep, a wait on a Boost condition); the loop goes on
    // with what is queued. With none running, the next handler to reach one ends.
    void interrupt();
    // Lets the loop run out: it returns once nothing is posted or pending, and the
    // thread stays to be joined by stop. From any thread; not running, it does nothing.
    void finish();

    struct Core;

private:
    void endOnItsThread(RunOut runOut, std::function<void()> release);

    std::shared_ptr<Core> core_;
};

} // namespace Utility
} // namespace QRN8
