// Runs tasks on one thread through that thread's message queue: the thread
// calls prepare and run (or prepareAndRun) and becomes a message loop; other
// threads wait until it is prepared, then post tasks, schedule them after a
// delay (one-shot thread timers) and stop the loop. Every other message is
// translated and dispatched, so the thread may own windows as well.
#pragma once

#include <map>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"
#include "ThreadMessageQueue.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API WinAsyncService {
public:
    explicit WinAsyncService(ILogger* logger = nullptr);
    // Neither stops the loop nor waits for it: the owner ends the serving thread first.
    ~WinAsyncService();
    WinAsyncService(const WinAsyncService&) = delete;
    WinAsyncService& operator=(const WinAsyncService&) = delete;

    // Serving thread: prepare, then run until stop. prepare raises
    // boost::system::system_error when the task message cannot be registered.
    void prepare();
    void run();
    // Both, logging a system error instead of raising it.
    void prepareAndRun();

    // Other threads: block until the serving thread is prepared (or has given up).
    void waitPrepared();
    // Serving thread: its own set-up failed; releases the waiters with the reason.
    void endPrepareByError(const std::string& text);
    const std::string& errorMessage() const;

    // Any thread. Tasks given before prepare or after reset are dropped.
    void post(boost::function<void()> task);
    // The delay starts when the serving thread takes the request.
    void postScheduled(boost::function<void()> task, const boost::posix_time::time_duration& delay);
    // Tasks posted before stop still run; later ones and pending timed tasks do not.
    void stop();
    // Makes a stopped service reusable once run has returned.
    void reset();

private:
    void setTimer(const boost::function<void()>& task, const boost::posix_time::time_duration& delay);
    bool handleTimerTask(const MSG& msg);

    ILogger* logger_;
    DWORD threadId_;
    boost::recursive_mutex serviceLock_;
    std::map<UINT_PTR, boost::function<void()>> timedTasks_;
    bool stopped_;
    UINT messageId_;
    boost::condition_variable prepareCondition_;
    boost::mutex prepareLock_;
    bool prepared_;
    std::string errorMessage_;
    // Tasks handed to the queue and not yet taken, by the ticket their message
    // carries; a ticket is never reused, so a stale message cannot run a newer task.
    std::map<WPARAM, boost::function<void()>> postedTasks_;
    WPARAM lastTicket_;
};

} // namespace Utility
} // namespace QRN8
