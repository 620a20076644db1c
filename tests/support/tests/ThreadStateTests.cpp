#include "ThreadState.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "WaitUntil.h"

namespace {

// A thread that waits on a condition rests, one blocked reading a pipe does not, and an ended one has ended.
TEST(ThreadState, TellsAWaitForWorkFromABlockedReadAndAnEnd) {
    std::mutex lock;
    std::condition_variable wake;
    bool go = false;
    std::atomic<long> waiting{0};
    std::thread waiter([&] {
        waiting = OrlanTest::currentThreadId();
        std::unique_lock<std::mutex> held(lock);
        wake.wait(held, [&] { return go; });
    });

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::atomic<long> reading{0};
    std::thread reader([&] {
        reading = OrlanTest::currentThreadId();
        char byte;
        EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 1);
    });
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return waiting != 0 && reading != 0; }));

    EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::threadRests(waiting); }));
    EXPECT_FALSE(OrlanTest::threadEnded(waiting));
    EXPECT_FALSE(OrlanTest::threadRests(reading));
    EXPECT_FALSE(OrlanTest::threadRests(OrlanTest::currentThreadId()));

    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    reader.join();
    {
        std::lock_guard<std::mutex> held(lock);
        go = true;
    }
    wake.notify_all();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::threadEnded(waiting); }));
    EXPECT_TRUE(OrlanTest::threadRests(waiting));
    waiter.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// A started thread is counted until it is joined. A first thread is started and joined beforehand: a sanitizer may
// start a thread of its own beside the first one. A joined thread stays counted until the kernel reaps it, a moment
// after the join, so the count is read once the first one's task is gone.
TEST(ThreadState, CountsTheThreadsOfTheProcess) {
    pid_t first = 0;
    std::thread([&first] { first = static_cast<pid_t>(::syscall(SYS_gettid)); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(first);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return ::access(task.c_str(), F_OK) != 0; }));
    const std::size_t before = OrlanTest::threadCount();
    EXPECT_GE(before, 1u);
    std::mutex lock;
    std::condition_variable wake;
    bool go = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> held(lock);
        wake.wait(held, [&] { return go; });
    });
    EXPECT_EQ(OrlanTest::threadCount(), before + 1);
    {
        std::lock_guard<std::mutex> held(lock);
        go = true;
    }
    wake.notify_all();
    waiter.join();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::threadCount() == before; }));
}

} // namespace
