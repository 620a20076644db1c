/*
 * Runs tasks on one thread through its Windows message loop. A post files the task in a map under
 * a ticket and sends only the ticket to the thread; run looks it up, removes it and calls it.
 * Delayed tasks travel the same way, then wait in a second map for their timer message. The loop
 * thread calls prepare before run, and others can use waitPrepared to learn when posts will be
 * accepted. serviceLock_ guards the thread id, stop flag and posted tasks; prepareLock_ guards the
 * ready flag.
 */
#include "WinAsyncService.h"

#include <functional>

#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

const char* const TASK_MESSAGE_NAME = "TelvornAsyncServiceMessage";

} // namespace

WinAsyncService::WinAsyncService(ILogger* logger)
    : logger_(logger), threadId_(0), stopped_(false), messageId_(0), prepared_(false), lastTicket_(0) {}

WinAsyncService::~WinAsyncService() = default;

void WinAsyncService::prepare() {
    // Makes the system create this thread's queue, so that posts from now on are kept.
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    // Registering the same name again yields the same id, so a repeated prepare changes nothing
    // here.
    UINT messageId = RegisterWindowMessageA(TASK_MESSAGE_NAME);
    {
        boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
        threadId_ = GetCurrentThreadId();
        messageId_ = messageId;
    }
    {
        boost::lock_guard<boost::mutex> guard(prepareLock_);
        prepared_ = true;
    }
    prepareCondition_.notify_all();
    // Thrown only after the notify, so threads in waitPrepared are not left blocked.
    if (messageId == 0)
        throw boost::system::system_error(makeErrorCode(ERR_INTERNAL), "Could not create window message id");
}

void WinAsyncService::run() {
    {
        boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
        // Covers a stop that came before the loop began.
        if (stopped_)
            return;
    }
    MSG msg;
    // WM_QUIT, sent by stop, makes GetMessageA return 0 and ends the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) != 0) {
        if (msg.message == messageId_ && msg.wParam != 0) {
            boost::function<void()> task;
            {
                boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
                auto posted = postedTasks_.find(msg.wParam);
                if (posted == postedTasks_.end())
                    continue;
                // Taken out under the lock but called without it, so other threads can post or
                // stop while a long task runs.
                task.swap(posted->second);
                postedTasks_.erase(posted);
            }
            // The task is a local, so it is released even when it throws.
            if (task.empty())
                throw std::bad_function_call();
            task();
            continue;
        }
        if (!handleTimerTask(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void WinAsyncService::prepareAndRun() {
    try {
        prepare();
        run();
    } catch (const boost::system::system_error& error) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, "QRN8::Utility::WinAsyncService::prepareAndRun")
            << " Critical error: could not start win async service. Error" << error.what();
    }
}

void WinAsyncService::waitPrepared() {
    boost::unique_lock<boost::mutex> lock(prepareLock_);
    while (!prepared_)
        prepareCondition_.wait(lock);
}

// Releases waiters just as a successful prepare does; errorMessage is what tells them apart. The
// text is stored before the flag, under the same lock.
void WinAsyncService::endPrepareByError(const std::string& text) {
    {
        boost::lock_guard<boost::mutex> guard(prepareLock_);
        errorMessage_ = text;
        prepared_ = true;
    }
    prepareCondition_.notify_all();
}

const std::string& WinAsyncService::errorMessage() const {
    return errorMessage_;
}

void WinAsyncService::post(boost::function<void()> task) {
    boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
    // Before prepare, or after reset, there is no thread to send to and the task is dropped.
    if (threadId_ == 0)
        return;
    // Counting starts at 1, because run ignores messages whose wParam is 0.
    WPARAM ticket = ++lastTicket_;
    postedTasks_[ticket].swap(task);
    // The task is filed before its message is sent, and the lock keeps the loop from looking too
    // early. If sending fails, no message will ever claim the entry, so it is removed.
    if (!PostThreadMessageA(threadId_, messageId_, ticket, 0))
        postedTasks_.erase(ticket);
}

void WinAsyncService::postScheduled(boost::function<void()> task, const boost::posix_time::time_duration& delay) {
    boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
    if (threadId_ == 0)
        return;
    // A timer without a window belongs to the thread that sets it, so it must be armed on the loop
    // thread. The delay therefore counts from when the loop takes this task. The nested lock in
    // post works because the mutex is recursive.
    post([this, task, delay] { setTimer(task, delay); });
}

void WinAsyncService::stop() {
    boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
    // Set even without a thread id, so a later run returns at once.
    stopped_ = true;
    if (threadId_ != 0)
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
}

void WinAsyncService::reset() {
    // Called when no other thread uses the service; the locks cost nothing then.
    boost::lock_guard<boost::recursive_mutex> guard(serviceLock_);
    stopped_ = false;
    {
        boost::lock_guard<boost::mutex> prepareGuard(prepareLock_);
        prepared_ = false;
    }
    // Their timers stay armed; later timer messages carry ids nobody knows.
    timedTasks_.clear();
    // Copies whose messages the loop never took.
    postedTasks_.clear();
    threadId_ = 0;
}

void WinAsyncService::setTimer(const boost::function<void()>& task, const boost::posix_time::time_duration& delay) {
    long long milliseconds = static_cast<long long>(delay.total_microseconds()) / 1000;
    // With no window the system picks the id, which becomes the map key. Fractions are cut: 2500
    // microseconds wait 2 ms.
    UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), nullptr);
    timedTasks_[id] = task;
}

bool WinAsyncService::handleTimerTask(const MSG& msg) {
    if (msg.message != WM_TIMER)
        return false;
    auto timed = timedTasks_.find(msg.wParam);
    // False hands the message back to run for normal dispatch.
    if (timed == timedTasks_.end() || timed->second.empty())
        return false;
    // One shot: the system timer would fire again.
    KillTimer(nullptr, msg.wParam);
    boost::function<void()> task;
    task.swap(timed->second);
    // Erased before the call, so the task can schedule another one even if the system reuses this
    // id.
    timedTasks_.erase(timed);
    task();
    return true;
}

} // namespace Utility
} // namespace QRN8
