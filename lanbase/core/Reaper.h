// The process-wide reaper: one thread that joins the threads which lost their
// last owner on themselves, where they cannot be joined, and then releases what
// their owners left to it, and releases the global service where its last
// release could not wait for its thread. Only the Worker and GlobalService::post
// hand it tasks; hosts wait for it through drainDeferredWork (Utility.h).
#pragma once

#include <chrono>
#include <functional>

namespace QRN8 {
namespace Utility {

// The task joins a thread and releases what its run loop still uses; it runs on
// the reaper (at exit at the latest), in the order tasks were handed over.
void reapThread(std::function<void()> task);

// Waits until every task handed over so far has run, or the deadline passes
// (false then). On the reaper itself it does not wait.
bool waitForReaper(std::chrono::steady_clock::time_point deadline);

} // namespace Utility
} // namespace QRN8
