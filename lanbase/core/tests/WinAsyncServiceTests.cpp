#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "RecordingLogger.h"
#include "ThreadMessageQueue.h"
#include "WinAsyncService.h"

using OrlanTest::RecordingLogger;
using QRN8::Utility::WinAsyncService;
namespace pt = boost::posix_time;

namespace {

const auto WAIT = std::chrono::seconds(20);

// Thread timers move only when a test advances this clock.
struct ManualClock {
    ManualClock() { OrlanMsgQueue::useManualClock(); }
    ~ManualClock() { OrlanMsgQueue::useSteadyClock(); }
    void advance(int ms) { OrlanMsgQueue::advanceManualClock(std::chrono::milliseconds(ms)); }
};

// The serving thread; keeps what its body threw. Stops the service before
// joining, so a failed expectation cannot leave the loop running.
class ServingThread {
public:
    explicit ServingThread(WinAsyncService& service)
        : ServingThread(service, [&service] { service.prepareAndRun(); }) {}
    ServingThread(WinAsyncService& service, std::function<void()> body) : service_(service) {
        thread_ = std::thread([this, body] {
            try {
                body();
            } catch (...) {
                error = std::current_exception();
            }
        });
    }
    ~ServingThread() {
        if (thread_.joinable()) {
            service_.stop();
            thread_.join();
        }
    }
    void join() { thread_.join(); }
    std::exception_ptr error;

private:
    WinAsyncService& service_;
    std::thread thread_;
};

// Waits until the serving thread has handled everything posted before.
bool drain(WinAsyncService& service) {
    auto done = std::make_shared<std::promise<void>>();
    service.post([done] { done->set_value(); });
    return done->get_future().wait_for(WAIT) == std::future_status::ready;
}

// Something a task can set once, and a test can wait for.
struct Signal {
    std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = promise->get_future().share();
    std::function<void()> setter() {
        auto p = promise;
        return [p] { p->set_value(); };
    }
    bool wait() const { return future.wait_for(WAIT) == std::future_status::ready; }
};

// Keeps the serving thread in a task until open(), so that what is posted or
// falls due meanwhile waits.
class Gate {
public:
    explicit Gate(WinAsyncService& service) {
        std::shared_future<void> opened = gate_.get_future().share();
        service.post([opened] { opened.wait(); });
    }
    void open() { gate_.set_value(); }

private:
    std::promise<void> gate_;
};

// A timed task that counts its runs; its first run sets ran.
struct CountedTask {
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    Signal ran;

    CountedTask(WinAsyncService& service, pt::time_duration delay) {
        auto count = runs;
        auto set = ran.setter();
        service.postScheduled(
            [count, set] {
                if (++*count == 1)
                    set();
            },
            delay);
    }
};

// The task has not run one millisecond before ms more have passed, and runs
// when they have.
::testing::AssertionResult runsAfter(ManualClock& clock, WinAsyncService& service, const CountedTask& task, int ms) {
    clock.advance(ms - 1);
    if (!drain(service))
        return ::testing::AssertionFailure() << "the serving thread is stuck";
    if (*task.runs != 0)
        return ::testing::AssertionFailure() << "ran " << ms - 1 << " ms on";
    clock.advance(1);
    if (!task.ran.wait())
        return ::testing::AssertionFailure() << "did not run " << ms << " ms on";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(WinAsyncService, TaskPostedBeforePrepareIsDroppedAndLaterOnesRun) {
    WinAsyncService service;
    auto early = std::make_shared<int>(0);
    service.post([early] { ++*early; });
    EXPECT_EQ(early.use_count(), 1); // not kept anywhere
    ServingThread serving(service);
    service.waitPrepared();
    std::thread::id where;
    Signal ran;
    auto set = ran.setter();
    service.post([&where, set] {
        where = std::this_thread::get_id();
        set();
    });
    ASSERT_TRUE(ran.wait());
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_EQ(*early, 0);
    EXPECT_TRUE(service.errorMessage().empty());
}

TEST(WinAsyncService, TasksRunInPostingOrderAndANestedPostAfterTheCurrentTask) {
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    std::vector<std::string> order; // touched only by the serving thread until done
    Signal done;
    auto set = done.setter();
    // Hold the loop until all three are queued, so the nested post comes after them.
    Gate queued(service);
    service.post([&] { order.push_back("1"); });
    service.post([&] {
        service.post([&, set] {
            order.push_back("nested");
            set();
        });
        order.push_back("2");
    });
    service.post([&] { order.push_back("3"); });
    queued.open();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "nested"}));
}

TEST(WinAsyncService, ScheduledTaskRunsOnceNoEarlierThanItsTruncatedDelay) {
    ManualClock clock;
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    CountedTask task(service, pt::microseconds(250900)); // 250 ms after truncation
    ASSERT_TRUE(drain(service));
    ASSERT_TRUE(runsAfter(clock, service, task, 250));
    clock.advance(1000);
    ASSERT_TRUE(drain(service));
    clock.advance(1000);
    ASSERT_TRUE(drain(service));
    EXPECT_EQ(*task.runs, 1);
}

TEST(WinAsyncService, DelayCountsFromWhenTheServingThreadTakesTheRequest) {
    ManualClock clock;
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    Gate gate(service);
    CountedTask task(service, pt::milliseconds(100));
    clock.advance(500); // while the serving thread is busy
    gate.open();
    ASSERT_TRUE(drain(service));
    ASSERT_TRUE(runsAfter(clock, service, task, 100));
}

TEST(WinAsyncService, ShortDelayIsStretchedToTheTimerResolution) {
    ManualClock clock;
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    CountedTask task(service, pt::microseconds(1900));
    ASSERT_TRUE(drain(service));
    ASSERT_TRUE(runsAfter(clock, service, task, 10));
}

TEST(WinAsyncService, PostedTasksGoBeforeADueTimedTask) {
    ManualClock clock;
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    std::vector<std::string> order; // touched only by the serving thread until done
    Signal done;
    auto set = done.setter();
    service.postScheduled(
        [&order, set] {
            order.push_back("timed");
            set();
        },
        pt::milliseconds(50));
    ASSERT_TRUE(drain(service));
    Gate gate(service);
    for (const char* name : {"a", "b", "c"})
        service.post([&order, name] { order.push_back(name); });
    clock.advance(50); // due while the posted tasks wait
    gate.open();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "timed"}));
}

TEST(WinAsyncService, StopLetsEarlierTasksRunAndDropsLaterAndTimedOnes) {
    ManualClock clock;
    WinAsyncService service;
    auto timed = std::make_shared<int>(0);
    auto before = std::make_shared<int>(0);
    auto after = std::make_shared<int>(0);
    {
        ServingThread serving(service);
        service.waitPrepared();
        std::promise<void> gate, entered;
        std::shared_future<void> opened = gate.get_future().share();
        service.postScheduled([timed] { ++*timed; }, pt::milliseconds(10));
        service.post([opened, &entered] {
            entered.set_value();
            opened.wait();
        });
        // A stop before the loop runs would end it at once: stop only once it runs.
        entered.get_future().wait();
        service.post([before] { ++*before; });
        service.stop();
        service.post([after] { ++*after; });
        clock.advance(10);
        gate.set_value();
        serving.join();
        ASSERT_FALSE(serving.error);
    }
    EXPECT_EQ(*before, 1);
    EXPECT_EQ(*after, 0);
    EXPECT_EQ(*timed, 0);
    // The copies the loop never took are released by reset.
    service.reset();
    EXPECT_EQ(after.use_count(), 1);
    EXPECT_EQ(timed.use_count(), 1);
}

TEST(WinAsyncService, StopBeforeRunEndsRunAtOnceAndLaterTasksNeverRun) {
    WinAsyncService service;
    std::promise<void> stopped, ran, release;
    std::shared_future<void> stoppedNow = stopped.get_future().share();
    std::shared_future<void> releaseNow = release.get_future().share();
    ServingThread serving(service, [&] {
        service.prepare();
        stoppedNow.wait();
        service.run();
        ran.set_value();
        releaseNow.wait(); // the thread and its queue stay
    });
    service.waitPrepared();
    service.stop();
    stopped.set_value();
    ASSERT_EQ(ran.get_future().wait_for(WAIT), std::future_status::ready);
    auto task = std::make_shared<int>(0);
    service.post([task] { ++*task; });
    EXPECT_EQ(task.use_count(), 2); // posted, kept until the loop takes it
    release.set_value();
    serving.join();
    EXPECT_EQ(*task, 0);
    service.reset();
    EXPECT_EQ(task.use_count(), 1);
}

TEST(WinAsyncService, ForeignTaskMessagesAreIgnored) {
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    std::promise<DWORD> id;
    service.post([&id] { id.set_value(GetCurrentThreadId()); });
    DWORD thread = id.get_future().get();
    UINT message = RegisterWindowMessageA("TelvornAsyncServiceMessage");
    ASSERT_NE(PostThreadMessageA(thread, message, 0x12345678, 0), 0);
    ASSERT_NE(PostThreadMessageA(thread, message, 0, 0), 0);
    ASSERT_NE(PostThreadMessageA(thread, WM_TIMER, 987654, 0), 0);
    ASSERT_TRUE(drain(service));
    EXPECT_FALSE(serving.error);
}

namespace {
std::promise<std::pair<UINT, std::thread::id>>* windowMessage = nullptr;
LRESULT recordWindowMessage(HWND, UINT message, WPARAM, LPARAM) {
    windowMessage->set_value({message, std::this_thread::get_id()});
    return 0;
}
} // namespace

TEST(WinAsyncService, WindowOfTheServingThreadGetsItsMessages) {
    WinAsyncService service;
    ServingThread serving(service);
    service.waitPrepared();
    std::promise<std::pair<HWND, std::thread::id>> created;
    service.post([&created] {
        created.set_value({CreateMessageWindow(recordWindowMessage), std::this_thread::get_id()});
    });
    auto window = created.get_future().get();
    std::promise<std::pair<UINT, std::thread::id>> received;
    windowMessage = &received;
    ASSERT_NE(PostMessageA(window.first, WM_USER + 5, 1, 2), 0);
    auto future = received.get_future();
    ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
    auto got = future.get();
    EXPECT_EQ(got.first, WM_USER + 5);
    EXPECT_EQ(got.second, window.second);
    service.stop();
    serving.join();
    windowMessage = nullptr;
}

TEST(WinAsyncService, TaskExceptionEndsRunAfterTheTaskIsReleased) {
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<int>&, WinAsyncService&)> post;
        bool (*matches)(std::exception_ptr);
    };
    const Case cases[] = {
        {"runtime_error",
         [](const std::shared_ptr<int>& token, WinAsyncService& s) {
             s.post([token] { throw std::runtime_error("task failed"); });
         },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const std::runtime_error& error) {
                 return std::string(error.what()) == "task failed";
             } catch (...) {
             }
             return false;
         }},
        {"empty task", [](const std::shared_ptr<int>&, WinAsyncService& s) { s.post(boost::function<void()>()); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const std::bad_function_call&) {
                 return true;
             } catch (...) {
             }
             return false;
         }},
    };
    for (const Case& c : cases) {
        WinAsyncService service;
        auto token = std::make_shared<int>(0);
        auto released = std::make_shared<long>(-1);
        ServingThread serving(service, [&service, token, released] {
            try {
                service.prepareAndRun();
            } catch (...) {
                *released = token.use_count(); // this copy and the test's
                throw;
            }
        });
        service.waitPrepared();
        // The failing task runs only once the test thread dropped the copies
        // that posting it made.
        Gate go(service);
        c.post(token, service);
        go.open();
        serving.join();
        EXPECT_TRUE(serving.error && c.matches(serving.error)) << c.name;
        EXPECT_EQ(*released, 2) << c.name;
    }
}

TEST(WinAsyncService, SystemErrorOfATaskIsLoggedByPrepareAndRun) {
    RecordingLogger logger;
    WinAsyncService service(&logger);
    ServingThread serving(service);
    service.waitPrepared();
    boost::system::system_error error(QRN8::Utility::makeErrorCode(QRN8::ERR_GENERAL), "socket gone");
    service.post([error] { throw error; });
    serving.join();
    EXPECT_FALSE(serving.error);
    ASSERT_EQ(logger.entries().size(), 1u);
    auto entry = logger.entries()[0];
    EXPECT_EQ(entry.level, QRN8::LOG_LEVEL_ERROR);
    EXPECT_EQ(entry.function, "QRN8::Utility::WinAsyncService::prepareAndRun");
    EXPECT_EQ(entry.text, std::string(" Critical error: could not start win async service. Error") + error.what());
}

TEST(WinAsyncService, EndPrepareByErrorReleasesWaitersWithTheReason) {
    WinAsyncService service;
    std::thread waiter([&] { service.waitPrepared(); });
    std::thread failing([&] { service.endPrepareByError("no message queue"); });
    failing.join();
    waiter.join();
    service.waitPrepared();
    EXPECT_EQ(service.errorMessage(), "no message queue");
    // Not prepared by the serving thread: posts go nowhere.
    auto task = std::make_shared<int>(0);
    service.post([task] { ++*task; });
    EXPECT_EQ(task.use_count(), 1);
}

TEST(WinAsyncService, FailedRegistrationReleasesWaitersAndIsLogged) {
    // In a child process: the message table stays full for the rest of its life.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i <= 0x4000 && RegisterWindowMessageA(("taken" + std::to_string(i)).c_str()) != 0; ++i) {
            }
            bool ok = true;
            WinAsyncService direct;
            try {
                direct.prepare();
                ok = false;
            } catch (const boost::system::system_error& error) {
                ok = ok && error.code() == QRN8::Utility::makeErrorCode(QRN8::ERR_INTERNAL) &&
                     std::string(error.what()).rfind("Could not create window message id", 0) == 0;
            }
            RecordingLogger logger;
            WinAsyncService service(&logger);
            std::thread serving([&] { service.prepareAndRun(); });
            service.waitPrepared();
            serving.join();
            auto entries = logger.entries();
            ok = ok && service.errorMessage().empty() && entries.size() == 1 &&
                 entries[0].level == QRN8::LOG_LEVEL_ERROR &&
                 entries[0].function == "QRN8::Utility::WinAsyncService::prepareAndRun" &&
                 entries[0].text.rfind(" Critical error: could not start win async service. ErrorCould not create "
                                       "window message id",
                                       0) == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WinAsyncService, ResetMakesTheServiceReusableOnTheSameThread) {
    ManualClock clock;
    WinAsyncService service;
    std::promise<void> firstEnded, again;
    std::shared_future<void> serveAgain = again.get_future().share();
    ServingThread serving(service, [&] {
        service.prepareAndRun();
        firstEnded.set_value();
        serveAgain.wait();
        service.prepareAndRun();
    });
    service.waitPrepared();
    auto timed = std::make_shared<int>(0);
    service.postScheduled([timed] { ++*timed; }, pt::milliseconds(30));
    ASSERT_TRUE(drain(service));
    service.stop();
    ASSERT_EQ(firstEnded.get_future().wait_for(WAIT), std::future_status::ready);

    service.reset();
    auto dropped = std::make_shared<int>(0);
    service.post([dropped] { ++*dropped; });
    EXPECT_EQ(dropped.use_count(), 1);
    again.set_value();
    service.waitPrepared();
    // The old timer still fires; its message has an id the service forgot.
    clock.advance(30);
    ASSERT_TRUE(drain(service));
    clock.advance(30);
    ASSERT_TRUE(drain(service));
    EXPECT_EQ(*timed, 0);
    EXPECT_EQ(timed.use_count(), 1);
    EXPECT_EQ(*dropped, 0);
}
