#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "DynamicThreadPool.h"
#include "Loggers.h"
#include "RecordingLogger.h"
#include "WaitUntil.h"

using QrnCvTools::CreateDynamicThreadPool;

namespace {

// Holds the tasks that wait on it until opened.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(lock_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void awaitWaiting(int count) {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

} // namespace

TEST(DynamicThreadPool, ConfigurationErrors) {
    OrlanTest::RecordingLogger logger;
    try {
        CreateDynamicThreadPool(&logger, "p", 2, 3, 10);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "invalid initial configuration");
    }
    EXPECT_TRUE(logger.contains("invalid initial configuration: 2 minIdleThreads:3 maxQueueLength:10"));
    EXPECT_THROW(CreateDynamicThreadPool(nullptr, "p", 0, 0, 10), std::invalid_argument);
    EXPECT_THROW(CreateDynamicThreadPool(nullptr, "p", 1, 0, 0), std::invalid_argument);

    auto pool = CreateDynamicThreadPool(&logger, "p", 4, 1, 4294967295u);
    EXPECT_EQ(pool->GetThreadCount(), 0u);
    EXPECT_TRUE(logger.contains("config:  max threads: 4, min idle threads: 1, max idle time (ms): 15000, max queue "
                                "length: unlimited"));
    pool->SetMinIdleThreads(8);
    EXPECT_EQ(pool->GetMaxThreads(), 8u);
    pool->SetMaxThreads(2);
    EXPECT_EQ(pool->GetMinIdleThreads(), 2u);
    EXPECT_THROW(pool->SetMaxThreads(0), std::invalid_argument);
    EXPECT_THROW(pool->SetMaxQueueLength(0), std::invalid_argument);
    pool->SetMaxQueueLength(3);
    EXPECT_EQ(pool->GetMaxQueueLength(), 3u);
    EXPECT_FALSE(pool->IsWorkerThread());
}

TEST(DynamicThreadPool, FullQueueRefusesAndShutdownRunsTheRest) {
    OrlanTest::RecordingLogger logger;
    auto pool = CreateDynamicThreadPool(&logger, "q", 1, 0, 1);
    Gate gate;
    int ran = 0;
    bool inWorker = false;
    EXPECT_TRUE(pool->Post([&] {
        inWorker = pool->IsWorkerThread();
        gate.wait();
        ++ran;
    }));
    gate.awaitWaiting(1);
    EXPECT_TRUE(pool->Post([&] { ++ran; }));
    EXPECT_FALSE(pool->Post([&] { ++ran; }));
    EXPECT_TRUE(logger.contains("work queue is full, incoming task discarded"));
    EXPECT_EQ(pool->GetThreadCount(), 1u);
    gate.open();
    auto first = pool->Shutdown();
    auto second = pool->Shutdown();
    first.wait();
    EXPECT_TRUE(second.is_ready());
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(inWorker);
    EXPECT_FALSE(pool->Post([] {}));
    EXPECT_TRUE(logger.contains("Post() called during or after Shutdown()"));
    EXPECT_EQ(pool->GetThreadCount(), 0u);
    EXPECT_TRUE(logger.contains("shutdown complete"));
}

TEST(DynamicThreadPool, BurstThenIdleWorkersShrinkToTheFloor) {
    OrlanTest::RecordingLogger logger;
    auto pool = CreateDynamicThreadPool(&logger, "burst", 4, 1, 16);
    pool->SetMaxIdleTime(100);
    Gate gate;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pool->Post([&] { gate.wait(); }));
    gate.awaitWaiting(4);
    EXPECT_EQ(pool->GetThreadCount(), 4u);
    gate.open();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return pool->GetThreadCount() == 1; }));
    EXPECT_GE(logger.count("stopping idle worker"), 3u);
    // The one left picks up new work.
    bool ran = false;
    ASSERT_TRUE(pool->Post([&] { ran = true; }));
    pool->Shutdown().wait();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(logger.contains("peak=4"));
}

TEST(DynamicThreadPool, ShutdownFromATask) {
    OrlanTest::RecordingLogger logger;
    auto pool = CreateDynamicThreadPool(&logger, "self", 2, 0, 4);
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    boost::shared_future<void> fromTask;
    ASSERT_TRUE(pool->Post([&] {
        auto future = pool->Shutdown();
        std::lock_guard<std::mutex> guard(lock);
        fromTask = future;
        done = true;
        returned.notify_all();
    }));
    {
        std::unique_lock<std::mutex> guard(lock);
        returned.wait(guard, [&] { return done; });
    }
    fromTask.wait();
    EXPECT_EQ(pool->GetThreadCount(), 0u);
    EXPECT_TRUE(logger.contains("spawning a dedicated shutdown thread"));
    pool.reset();
    // The shutdown thread may hold the last reference for a moment.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return logger.contains("bye-bye"); }));
}

TEST(DynamicThreadPool, LastReferenceOnAWorker) {
    OrlanTest::RecordingLogger logger;
    auto pool = CreateDynamicThreadPool(&logger, "last", 1, 0, 4);
    pool->SetMaxIdleTime(10);
    Gate gate;
    ASSERT_TRUE(pool->Post([&] { gate.wait(); }));
    gate.awaitWaiting(1);
    pool.reset();
    gate.open();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return logger.contains("bye-bye"); }));
}

TEST(DynamicThreadPoolDeath, ThrowingTaskEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto logger = QrnCv::Utils::CreateStreamLogger(std::cerr, 3);
            auto pool = CreateDynamicThreadPool(logger.get(), "fatal", 1, 0, 1);
            pool->Post([] { throw std::runtime_error("boom"); });
            pool->Shutdown().wait();
        },
        "/0 FATAL: WorkerFunc: task threw an unexpected exception: boom");
}
