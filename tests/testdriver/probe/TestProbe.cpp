/*
 * Keeps one list of events and one set of held gates for the whole process, both under a single
 * mutex. Threads of the driver record events and pass gates, while a test reads the events, waits
 * for them and holds or releases gates. One condition variable serves both kinds of waiting, so
 * each waiter checks its own condition again on every wake. A gate must be held before a thread
 * reaches it, as one that is not held lets the thread straight through.
 */
#include "TestProbe.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace TestProbe {

namespace {

struct Store {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
    // Held gates: driver and gate name.
    std::set<std::pair<std::string, std::string>> held;
};

Store& store() {
    static Store instance;
    return instance;
}

// The caller must hold the lock. The mutex is not recursive, so waitFor has to use this and not
// count(), which would lock it again. An empty driver matches all drivers.
std::size_t countLocked(const Store& s, const std::string& driver, const std::string& what) {
    std::size_t n = 0;
    for (const Event& e : s.events)
        n += (driver.empty() || e.driver == driver) && e.what == what;
    return n;
}

} // namespace

void record(const std::string& driver, const std::string& what, const std::string& detail) {
    Store& s = store();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.events.push_back({driver, what, detail});
    }
    s.changed.notify_all();
}

std::vector<Event> events(const std::string& driver) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<Event> result;
    for (const Event& e : s.events)
        if (driver.empty() || e.driver == driver)
            result.push_back(e);
    return result;
}

std::size_t count(const std::string& driver, const std::string& what) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return countLocked(s, driver, what);
}

std::vector<std::string> details(const std::string& driver, const std::string& what) {
    std::vector<std::string> result;
    // events() returns a copy made under the lock, so this loop needs no lock.
    for (const Event& e : events(driver))
        if (e.what == what)
            result.push_back(e.detail);
    return result;
}

// Counts everything since the last clear, not only new events: with two already recorded, n must
// be 3 to wait for the next one.
bool waitFor(const std::string& driver, const std::string& what, std::size_t n, std::chrono::milliseconds limit) {
    Store& s = store();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, limit, [&] { return countLocked(s, driver, what) >= n; });
}

void clear() {
    Store& s = store();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.events.clear();
        // Dropping the held gates also frees the threads waiting at them. Each then adds its
        // "released" event to the list just emptied.
        s.held.clear();
    }
    s.changed.notify_all();
}

void hold(const std::string& driver, const std::string& gate) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.held.insert({driver, gate});
}

void release(const std::string& driver, const std::string& gate) {
    Store& s = store();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Held gates form a set, so one release undoes any number of holds, and releasing a gate
        // that is not held changes nothing.
        s.held.erase({driver, gate});
    }
    s.changed.notify_all();
}

void passGate(const std::string& driver, const std::string& gate, std::chrono::milliseconds limit) {
    Store& s = store();
    std::unique_lock<std::mutex> guard(s.lock);
    const auto key = std::make_pair(driver, gate);
    if (s.held.count(key) == 0)
        return;
    // Recorded before the wait, so a test can wait for "held" and know the thread has reached the
    // gate.
    s.events.push_back({driver, "held", gate});
    s.changed.notify_all();
    // The wait gives up the lock, which lets release() in. After a timeout the caller goes on, but
    // the gate stays held for the next one.
    const bool released = s.changed.wait_for(guard, limit, [&] { return s.held.count(key) == 0; });
    s.events.push_back({driver, released ? "released" : "held.timeout", gate});
    guard.unlock();
    s.changed.notify_all();
}

std::string pointerText(const void* pointer) {
    std::ostringstream out;
    out << pointer;
    return out.str();
}

} // namespace TestProbe
