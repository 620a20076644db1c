/*
 * Gives each thread a queue of posted messages and a set of timers behind Windows-style calls.
 * Process-wide tables lead from thread ids to queues and from windows to their owner and
 * procedure; a post looks up its target there, lets go of that lock, then appends under the
 * queue's own lock and wakes the waiter. Retrieval runs on the owning thread and prefers posted
 * messages; timers have no thread of their own and become messages only when their owner looks.
 * Time comes from one switchable clock, and each change to it wakes all queues so that waiters
 * look again.
 */
#include "ThreadMessageQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

const UINT FIRST_REGISTERED_MESSAGE = 0xC000;
// The last id is 0xC000 + 0x4000 - 1 = 0xFFFF.
const std::size_t REGISTERED_MESSAGES = 0x4000;
// Counts posted messages only; timers take no room in the queue.
const std::size_t QUEUE_LIMIT = 10000;

// elapse is the interval after clamping, kept for re-arming; due is the next moment at which the
// timer may yield a message.
struct Timer {
    UINT elapse;
    TimePoint due;
};

// The lock guards posted and timers; threadId is constant and read without it. Queues are held by
// shared_ptr, so one that a poster is still using outlives its thread.
struct Queue {
    explicit Queue(DWORD id) : threadId(id) {}
    const DWORD threadId;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::map<UINT_PTR, Timer> timers;
};

// Names the owner by thread id, so each post looks the queue up afresh.
struct Window {
    WNDPROC procedure;
    DWORD owner;
};

// Process-wide tables. Never destroyed, so threads ending during exit still
// find them. Lock order: this lock before a queue's, never the other way.
struct Tables {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<Queue>> queues;
    std::map<HWND, Window> windows;
    // Registered names in upper case, with their index among all names.
    std::map<std::string, UINT> messageNames;
    // Starts at 1 so that the first handle is 16 and none is null.
    std::uintptr_t nextWindow = 1;
};

Tables& tables() {
    static Tables* instance = new Tables;
    return *instance;
}

// This lock is taken while a queue's lock is held, as retrieval reads the clock in the middle of
// its search. Code holding it must therefore never lock a queue.
struct ClockState {
    std::mutex lock;
    bool manual = false;
    TimePoint manualNow;
};

ClockState& clockState() {
    static ClockState* instance = new ClockState;
    return *instance;
}

// Reads the time and, if asked, the mode under a single lock, so the two belong together.
TimePoint now(bool* manual = nullptr) {
    ClockState& clock = clockState();
    std::lock_guard<std::mutex> guard(clock.lock);
    if (manual)
        *manual = clock.manual;
    return clock.manual ? clock.manualNow : Clock::now();
}

// Keeps the low 32 bits of the milliseconds, so the value wraps after about 49.7 days.
DWORD tickOf(TimePoint point) {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count());
}

std::atomic<DWORD> nextThreadId{1};
// Shared by all threads and started at 1, because SetTimer returns 0 for refusal.
std::atomic<UINT_PTR> nextTimerId{1};

// The calling thread's queue; removed from the tables when the thread ends,
// so later posts to it fail as they do for a thread that is gone.
struct QueueOwner {
    std::shared_ptr<Queue> queue;
    ~QueueOwner() {
        if (!queue)
            return;
        Tables& t = tables();
        std::lock_guard<std::mutex> guard(t.lock);
        t.queues.erase(queue->threadId);
        // erase already returns the following element, which is why the loop header has no
        // increment.
        for (auto it = t.windows.begin(); it != t.windows.end();)
            it = it->second.owner == queue->threadId ? t.windows.erase(it) : std::next(it);
    }
};

thread_local QueueOwner ownQueueHolder;

Queue& ownQueue() {
    // Needs no lock, as the holder is thread-local. Registering in the tables is what lets other
    // threads post here.
    if (!ownQueueHolder.queue) {
        auto queue = std::make_shared<Queue>(GetCurrentThreadId());
        Tables& t = tables();
        std::lock_guard<std::mutex> guard(t.lock);
        t.queues[queue->threadId] = queue;
        ownQueueHolder.queue = queue;
    }
    return *ownQueueHolder.queue;
}

// Hands out a shared_ptr so that the queue stays alive if its thread ends right after the lock is
// released.
std::shared_ptr<Queue> queueOf(DWORD threadId) {
    Tables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.queues.find(threadId);
    return it == t.queues.end() ? nullptr : it->second;
}

bool ownsWindow(HWND window, DWORD threadId) {
    Tables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.windows.find(window);
    return it != t.windows.end() && it->second.owner == threadId;
}

// Only 0, 0 means no filter. A range of 0x0400 to 0x04FF admits WM_USER, holds back WM_TIMER and
// still lets WM_QUIT through.
bool admits(UINT message, UINT filterMin, UINT filterMax) {
    if (message == WM_QUIT || (filterMin == 0 && filterMax == 0))
        return true;
    return message >= filterMin && message <= filterMax;
}

// Timer messages carry no window, so a retrieval for one particular window never sees them.
bool timersAdmitted(HWND window, UINT filterMin, UINT filterMax) {
    return window == nullptr && admits(WM_TIMER, filterMin, filterMax);
}

// One message for the filter, under the queue's lock: posted messages first,
// then a timer that is due (the one due longest).
bool take(Queue& queue, HWND window, UINT filterMin, UINT filterMax, bool remove, MSG& out) {
    // Takes the oldest match; messages that do not match stay in place and in order.
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        // WM_QUIT ignores the window as well, since one posted to the thread has a null hwnd.
        bool forWindow = window == nullptr || it->hwnd == window || it->message == WM_QUIT;
        if (forWindow && admits(it->message, filterMin, filterMax)) {
            out = *it;
            if (remove)
                queue.posted.erase(it);
            return true;
        }
    }
    if (!timersAdmitted(window, filterMin, filterMax) || queue.timers.empty())
        return false;
    TimePoint current = now();
    auto due = queue.timers.end();
    // With the time at 120 and timers due at 100 and 80, the one due at 80 wins. On a tie the
    // strict comparison keeps the lower id.
    for (auto it = queue.timers.begin(); it != queue.timers.end(); ++it)
        if (it->second.due <= current && (due == queue.timers.end() || it->second.due < due->second.due))
            due = it;
    if (due == queue.timers.end())
        return false;
    out = MSG{nullptr, WM_TIMER, due->first, 0, tickOf(current)};
    // Counts from now, not from the missed due time, so late retrieval yields one message and no
    // burst: a 100 ms timer due at 1000 and taken at 1350 is next due at 1450. A mere peek leaves
    // it due.
    if (remove)
        due->second.due = current + std::chrono::milliseconds(due->second.elapse);
    return true;
}

BOOL post(Queue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{window, message, wParam, lParam, tickOf(now())};
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        if (queue.posted.size() >= QUEUE_LIMIT)
            return 0;
        queue.posted.push_back(msg);
    }
    // No wake-up is lost, because a waiter holds the lock from its search until it starts waiting.
    queue.wake.notify_all();
    return 1;
}

void wakeAll() {
    // Copies the list first, so the tables' lock is released before any queue is locked.
    std::vector<std::shared_ptr<Queue>> queues;
    {
        Tables& t = tables();
        std::lock_guard<std::mutex> guard(t.lock);
        for (auto& entry : t.queues)
            queues.push_back(entry.second);
    }
    for (auto& queue : queues) {
        // Taking the lock orders the wake-up after a waiter's last look at the clock.
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->wake.notify_all();
    }
}

std::string upperCase(const char* name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

DWORD GetCurrentThreadId() {
    thread_local DWORD id = nextThreadId.fetch_add(1);
    return id;
}

UINT RegisterWindowMessageA(const char* name) {
    if (name == nullptr || *name == '\0')
        return 0;
    Tables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    std::string key = upperCase(name);
    auto known = t.messageNames.find(key);
    if (known != t.messageNames.end())
        return known->second;
    if (t.messageNames.size() >= REGISTERED_MESSAGES)
        return 0;
    // Names are never removed, so the count gives the next unused id: the third name gets 0xC002.
    UINT id = FIRST_REGISTERED_MESSAGE + static_cast<UINT>(t.messageNames.size());
    t.messageNames.emplace(key, id);
    return id;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    // Runs before the arguments are checked, so even a refused call gives the thread its queue and
    // makes it reachable for posts.
    Queue& queue = ownQueue();
    if (msg == nullptr || (window != nullptr && !ownsWindow(window, queue.threadId)))
        return 0;
    std::lock_guard<std::mutex> guard(queue.lock);
    return take(queue, window, filterMin, filterMax, (remove & PM_REMOVE) != 0, *msg) ? 1 : 0;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    Queue& queue = ownQueue();
    if (msg == nullptr || (window != nullptr && !ownsWindow(window, queue.threadId)))
        return -1;
    std::unique_lock<std::mutex> lock(queue.lock);
    // Searches again after every wake-up, so a spurious one or a message outside the filter just
    // leads back to waiting.
    while (!take(queue, window, filterMin, filterMax, true, *msg)) {
        bool manual = false;
        // Read under the queue's lock. A clock change after this point needs that lock to notify,
        // so it cannot slip in before the wait begins.
        now(&manual);
        bool timers = timersAdmitted(window, filterMin, filterMax) && !queue.timers.empty();
        if (manual || !timers) {
            // A post, a new clock or a step of the manual clock wakes us.
            queue.wake.wait(lock);
            continue;
        }
        TimePoint next = TimePoint::max();
        // Only the owning thread sets or kills its timers, so the earliest due time cannot change
        // during the wait.
        for (auto& timer : queue.timers)
            next = std::min(next, timer.second.due);
        queue.wake.wait_until(lock, next);
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> queue = queueOf(threadId);
    return queue ? post(*queue, nullptr, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr)
        return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
    DWORD owner;
    {
        Tables& t = tables();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.windows.find(window);
        if (it == t.windows.end())
            return 0;
        // Copied out because queueOf takes the same non-recursive lock; calling it inside this
        // block would deadlock.
        owner = it->second.owner;
    }
    std::shared_ptr<Queue> queue = queueOf(owner);
    return queue ? post(*queue, window, message, wParam, lParam) : 0;
}

BOOL TranslateMessage(const MSG*) {
    return 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;
    WNDPROC procedure = nullptr;
    {
        Tables& t = tables();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.windows.find(msg->hwnd);
        if (it == t.windows.end())
            return 0;
        procedure = it->second.procedure;
    }
    // Called with no lock held, so the procedure may itself post messages or create and destroy
    // windows.
    return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    if (window != nullptr || procedure != nullptr)
        return 0;
    // An elapse of 1 becomes 10.
    elapse = std::min(std::max(elapse, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM);
    Queue& queue = ownQueue();
    TimePoint due = now() + std::chrono::milliseconds(elapse);
    std::lock_guard<std::mutex> guard(queue.lock);
    // An id of 0, or one this thread has no timer for, leads to a new id, so callers must keep the
    // returned value and not the one they passed.
    auto it = id != 0 ? queue.timers.find(id) : queue.timers.end();
    if (it != queue.timers.end()) {
        it->second = Timer{elapse, due};
        return id;
    }
    UINT_PTR fresh = nextTimerId.fetch_add(1);
    queue.timers[fresh] = Timer{elapse, due};
    return fresh;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    // A thread without a queue has no timers, and asking does not create one.
    if (window != nullptr || !ownQueueHolder.queue)
        return 0;
    Queue& queue = *ownQueueHolder.queue;
    std::lock_guard<std::mutex> guard(queue.lock);
    return queue.timers.erase(id) ? 1 : 0;
}

HWND CreateMessageWindow(WNDPROC procedure) {
    // Fetched before the lock below, which ownQueue may need itself. It also ensures that posts to
    // the window find a queue.
    DWORD owner = ownQueue().threadId;
    Tables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    // Handles are tokens, never dereferenced; aligned steps keep them apart from null.
    HWND window = reinterpret_cast<HWND>(t.nextWindow++ * 16);
    t.windows[window] = Window{procedure, owner};
    return window;
}

BOOL DestroyWindow(HWND window) {
    DWORD self = GetCurrentThreadId();
    {
        Tables& t = tables();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.windows.find(window);
        if (it == t.windows.end() || it->second.owner != self)
            return 0;
        // The window goes first, so later posts no longer find it; the messages already queued for
        // it are dropped afterwards, under the queue's lock alone.
        t.windows.erase(it);
    }
    Queue& queue = ownQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.posted.erase(std::remove_if(queue.posted.begin(), queue.posted.end(),
                                      [window](const MSG& msg) { return msg.hwnd == window; }),
                       queue.posted.end());
    return 1;
}

namespace OrlanMsgQueue {

void useManualClock() {
    {
        ClockState& clock = clockState();
        std::lock_guard<std::mutex> guard(clock.lock);
        // Starts from the current steady time, so timers already armed keep their remaining time.
        // A repeated call leaves the manual time where it is.
        if (!clock.manual)
            clock.manualNow = Clock::now();
        clock.manual = true;
    }
    // Must stay outside the block above: it locks queues, and retrieval locks a queue before the
    // clock.
    wakeAll();
}

void advanceManualClock(std::chrono::milliseconds step) {
    {
        ClockState& clock = clockState();
        std::lock_guard<std::mutex> guard(clock.lock);
        // While the steady clock is in use this has no lasting effect, as switching to manual sets
        // the time anew.
        clock.manualNow += step;
    }
    wakeAll();
}

void useSteadyClock() {
    {
        ClockState& clock = clockState();
        std::lock_guard<std::mutex> guard(clock.lock);
        clock.manual = false;
    }
    // Under the manual clock waiters sleep without a deadline, so they must be woken to work one
    // out from their timers.
    wakeAll();
}

} // namespace OrlanMsgQueue
