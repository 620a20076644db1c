// What a thread of this process is doing, as the kernel sees it: for a test
// that must know a loop has run out of work before it goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <map>

#include <sched.h>

namespace OrlanTest {

// The kernel's id of the calling thread.
long currentThreadId();

// The threads of this process now (its tasks, ended ones still to be joined among them).
std::size_t threadCount();

// The thread has ended (its task is gone; it may still wait to be joined).
bool threadEnded(long id);

// The thread rests where an idle event loop sleeps, in a futex or epoll wait,
// or has ended. A thread blocked on a socket or a file does not rest.
bool threadRests(long id);

// While it lives, every thread of this process, and each one they start, runs on one core (the first of the
// creator's set); then each gets the set it had (a thread started meanwhile, the creator's). With the calling thread
// in the idle class (yieldToEveryOtherThread), every thread a call of it wakes runs before it goes on: the call loses
// each race it starts.
class OneCore {
public:
    OneCore();
    ~OneCore();
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t creators_;
    std::map<long, cpu_set_t> before_;
};

// Puts the calling thread in the idle scheduling class for the rest of its life: any other thread ready on its core
// runs first (those it starts stay in the idle class). For a thread of the test's own.
void yieldToEveryOtherThread();

// Runs the call on one core from a thread of its own in the idle class, and returns when it has: the call loses every
// race it starts.
void callLosingEveryRace(const std::function<void()>& call);

} // namespace OrlanTest
