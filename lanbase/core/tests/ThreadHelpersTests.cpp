/*
 * Checks the thread pool and the setting of thread priorities. A pool task receives its number and
 * a completion to call when it is done, and that call runs the finish callback and writes the last
 * log line. Promises hand results from the workers to the test, and several tests close the pool
 * in an inner scope before they look at what it left. Priorities are set on a fresh thread or in a
 * child process where the call may take effect, so the test's own thread keeps its scheduling.
 */
#include "ThreadHelpers.h"

#include <cerrno>
#include <future>
#include <sched.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "RecordingLogger.h"

namespace {

using QRN8::thread::ThreadPool;

// In the counts, w falls when a worker takes the task and all falls when the task is finished:
// 1/1, then 0/1, then 0/0. The names in function also pin down which part of the pool writes which
// line.
TEST(ThreadPool, LogsScheduledStartedAndFinishedWithTheCounts) {
    OrlanTest::RecordingLogger logger(QRN8::LOG_LEVEL_DEBUG);
    std::promise<long> finished;
    {
        ThreadPool pool(2);
        pool.add(
            &logger, "probe", [&](long result) { finished.set_value(result); },
            [](unsigned int, const ThreadPool::Completion& done) { done(0); });
        EXPECT_EQ(finished.get_future().get(), 0);
    }
    // Read after the pool is gone, so no worker can still be adding lines.
    std::vector<OrlanTest::LogEntry> lines = logger.entries();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, " probe 1(w:1/all:1) scheduled");
    EXPECT_EQ(lines[0].function, "QRN8::thread::ThreadPool::add");
    EXPECT_EQ(lines[1].text, " probe 1(w:0/all:1) is started");
    EXPECT_EQ(lines[1].function, "QRN8::thread::ThreadPool::Job::operator()");
    EXPECT_EQ(lines[2].text, " probe 1(w:0/all:0) is finished 0");
    EXPECT_EQ(lines[2].function, "QRN8::thread::ThreadPool::Finisher::operator()");
    for (const OrlanTest::LogEntry& line : lines)
        EXPECT_EQ(line.level, QRN8::LOG_LEVEL_DEBUG);
}

// Numbers are given out whether or not anything is logged, starting from 1.
TEST(ThreadPool, QuietLoggerGetsNoLinesWhileTaskNumbersStillCount) {
    OrlanTest::RecordingLogger logger(QRN8::LOG_LEVEL_INFO);
    std::vector<unsigned int> numbers;
    {
        ThreadPool pool(1);
        for (int i = 0; i < 3; ++i) {
            std::promise<void> done;
            pool.add(
                &logger, "quiet", [&](long) { done.set_value(); },
                [&](unsigned int n, const ThreadPool::Completion& finish) {
                    numbers.push_back(n);
                    finish(1);
                });
            // Waiting here keeps the promise alive for the callback that refers to it, and lets
            // the tasks run one by one so that numbers is filled in order.
            done.get_future().get();
        }
    }
    EXPECT_EQ(numbers, (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_TRUE(logger.entries().empty());
}

// A task is not finished when its function returns but when its completion is called. Here the
// worker only hands the completion over and is then free.
TEST(ThreadPool, TaskMayFinishLaterFromAnotherThread) {
    OrlanTest::RecordingLogger logger(QRN8::LOG_LEVEL_DEBUG);
    std::promise<ThreadPool::Completion> handed;
    boost::thread::id finishedOn;
    long result = -1;
    ThreadPool pool(2);
    pool.add(
        &logger, "later",
        [&](long r) {
            result = r;
            finishedOn = boost::this_thread::get_id();
        },
        [&](unsigned int, const ThreadPool::Completion& done) { handed.set_value(done); });
    ThreadPool::Completion done = handed.get_future().get();
    // The finish callback runs inside this call, on the calling thread, which is why result can be
    // checked right away without waiting.
    done(42);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(finishedOn, boost::this_thread::get_id());
    EXPECT_EQ(logger.entries().back().text, " later 1(w:0/all:0) is finished 42");
}

// A pool without workers keeps its tasks queued until it is destroyed.
TEST(ThreadPool, TasksNeverStartedAreDroppedWithoutCallbacks) {
    bool taskRan = false, finished = false;
    auto token = std::make_shared<int>(0);
    {
        ThreadPool pool(0);
        pool.add(
            nullptr, "never", [&](long) { finished = true; },
            [&, token](unsigned int, const ThreadPool::Completion&) { taskRan = true; });
        // The second reference belongs to the stored task. Back at 1 after the scope, it proves
        // that the pool released the task and did not merely skip it.
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(taskRan);
    EXPECT_FALSE(finished);
    EXPECT_EQ(token.use_count(), 1);
}

// Work posted straight to the service needs no task and gets no number, yet runs on the pool's
// threads.
TEST(ThreadPool, ServiceRunsPostedHandlersOnTheWorkers) {
    ThreadPool pool(3);
    std::promise<boost::thread::id> ranOn;
    boost::asio::post(pool.getService(), [&] { ranOn.set_value(boost::this_thread::get_id()); });
    EXPECT_NE(ranOn.get_future().get(), boost::this_thread::get_id());
}

// Runs the call on a fresh thread and returns the policy and priority it left.
std::pair<int, int> priorityAfter(QRN8::thread::ThreadPriority priority, std::string* error) {
    // Values that are no policy or priority, so a failed query would show in the comparison.
    std::pair<int, int> result{-1, -1};
    boost::thread worker([&] {
        // The exception has to be caught on this thread; leaving the thread function would end the
        // process. Its code and text go to the caller as a string.
        try {
            QRN8::thread::setThreadPriority(pthread_self(), priority);
        } catch (const boost::system::system_error& e) {
            *error = std::to_string(e.code().value()) + " " + e.what();
        }
        sched_param parameters{};
        ::pthread_getschedparam(pthread_self(), &result.first, &parameters);
        result.second = parameters.sched_priority;
    });
    // Both result and error are written by the worker, so they may be read only after the join.
    worker.join();
    return result;
}

// Idle must succeed for everyone and has the fixed priority 0. TimeCritical means SCHED_FIFO at
// its highest priority, which depends on the rights of the process, so a refusal with EPERM is
// accepted as well.
TEST(SetThreadPriority, MapsIdleAndTimeCriticalToSchedulerPolicies) {
    std::string error;
    EXPECT_EQ(priorityAfter(QRN8::thread::Idle, &error), std::make_pair(SCHED_IDLE, 0));
    EXPECT_EQ(error, "");

    std::pair<int, int> critical = priorityAfter(QRN8::thread::TimeCritical, &error);
    if (error.empty()) {
        EXPECT_EQ(critical, std::make_pair(SCHED_FIFO, sched_get_priority_max(SCHED_FIFO)));
    } else {
        // Without the right to real-time scheduling the system refuses; that is the failure.
        EXPECT_EQ(error.rfind(std::to_string(EPERM) + " Failed to set thread priority", 0), 0u) << error;
    }
}

TEST(SetThreadPriority, RejectsAnUnknownPriority) {
    try {
        // The value 2 stands for a number outside the known priorities. It must be reported as
        // EINVAL and not mapped to some default.
        QRN8::thread::setThreadPriority(pthread_self(), static_cast<QRN8::thread::ThreadPriority>(2));
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::system::error_code(EINVAL, boost::system::system_category()));
        EXPECT_EQ(std::string(e.what()).rfind("Unsupported priority", 0), 0u) << e.what();
    }
}

// The child gives up its group ids before its user ids, since without root it could no longer
// change the groups. Its exit code tells the outcome: 0 for the expected exception, 2 if the ids
// could not be changed, 3 for a wrong code or text, 4 if nothing was thrown.
TEST(SetThreadPriorityDeathTest, RefusalBecomesSystemErrorWithTheSystemsCode) {
    // In this style the child starts the test program anew instead of going on from a plain fork,
    // which would be risky once other tests have used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unprivileged process may not ask for real-time scheduling.
    EXPECT_EXIT(
        {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                _exit(2);
            try {
                QRN8::thread::setThreadPriority(pthread_self(), QRN8::thread::TimeCritical);
            } catch (const boost::system::system_error& e) {
                bool expected = e.code() == boost::system::error_code(EPERM, boost::system::system_category()) &&
                                std::string(e.what()).rfind("Failed to set thread priority", 0) == 0;
                _exit(expected ? 0 : 3);
            }
            _exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
