// What a thread of this process is doing, as the kernel sees it: for a test
// that must know a loop has run out of work before it goes on.
#pragma once

#include <cstddef>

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

} // namespace OrlanTest
