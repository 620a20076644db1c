#include "Worker.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>
#include <pthread.h>

#include "ThreadState.h"
#include "WaitUntil.h"

namespace {

using QRN8::Utility::Worker;

// Set once the last copy of it goes, i.e. when the job holding it ran or was dropped with the context.
struct Release {
    std::promise<void> gone;
    std::shared_ptr<int> token{new int(0), [this](int* p) {
                                   delete p;
                                   gone.set_value();
                               }};
};

struct Observed {
    std::unique_ptr<Worker> worker = std::make_unique<Worker>();
    std::atomic<int> ran{0};
    std::atomic<bool> currentInHandler{false};
    Release dropped;
};

struct StopCase {
    const char* name;
    // Starts nothing; gets a started worker with nothing posted yet and ends it.
    std::function<void(Observed&)> end;
    int expectedRuns;
    // The join went to the reaper: the context with what it still queues goes only then.
    bool onItsThread;
};

void postCounted(Observed& o, int count) {
    for (int i = 0; i < count; ++i)
        o.worker->post([&o] { ++o.ran; });
}

// Ends the worker inside one of its handlers, with one job queued behind it;
// waits for that job too when the end lets the loop run out.
void endInHandler(Observed& o, std::function<void(Observed&)> end, bool behindRuns) {
    std::promise<void> queued;
    std::promise<void> done;
    auto behind = std::make_shared<std::promise<void>>();
    auto behindDone = behind->get_future();
    o.worker->post([&o, &done, end, queuedFirst = queued.get_future().share()] {
        queuedFirst.wait();
        o.currentInHandler = o.worker->isCurrent();
        ++o.ran;
        end(o);
        done.set_value();
    });
    o.worker->post([&o, behind, token = o.dropped.token] {
        ++o.ran;
        behind->set_value();
    });
    o.dropped.token.reset();
    queued.set_value();
    done.get_future().wait();
    if (behindRuns)
        behindDone.wait();
}

void stopIt(Observed& o) {
    o.worker->stop();
}

void destroyIt(Observed& o) {
    o.worker.reset();
}

void runOutAndDestroyIt(Observed& o) {
    o.worker->stop(Worker::RunOut::Always);
    o.worker.reset();
}

// The kernel's id of the worker's thread.
long threadOf(Worker& worker) {
    std::promise<long> id;
    worker.post([&id] { id.set_value(OrlanTest::currentThreadId()); });
    return id.get_future().get();
}

// A thread about to call a stop, as another thread sees it: blocked inside the stop or back from it.
struct Stopper {
    const long thread = OrlanTest::currentThreadId();
    std::atomic<bool> calling{false};
    std::atomic<bool> returned{false};
    bool waitsOrReturned() const {
        return OrlanTest::waitUntil([this] { return returned || (calling && OrlanTest::threadRests(thread)); });
    }
};

const StopCase STOP_CASES[] = {
    {"FromOutside",
     [](Observed& o) {
         postCounted(o, 1);
         o.worker->stop();
     },
     1, false},
    {"Twice",
     [](Observed& o) {
         postCounted(o, 1);
         o.worker->stop();
         o.worker->stop();
     },
     1, false},
    {"ByTheDestructor",
     [](Observed& o) {
         postCounted(o, 1);
         o.worker.reset();
     },
     1, false},
    {"WithWorkStillPosted",
     [](Observed& o) {
         // A chain that posts its next link keeps the loop busy past the stop's call.
         std::function<void(int)> link = [&o, &link](int left) {
             ++o.ran;
             if (left > 0)
                 o.worker->post([&link, left] { link(left - 1); });
         };
         o.worker->post([&link] { link(99); });
         postCounted(o, 400);
         o.worker->stop();
     },
     500, false},
    {"AfterAnInterruptOfTheRunningHandler",
     [](Observed& o) {
         std::promise<void> entered;
         o.worker->post([&o, &entered] {
             entered.set_value();
             boost::this_thread::sleep_for(boost::chrono::hours(1));
             ++o.ran;
         });
         postCounted(o, 1);
         entered.get_future().wait();
         o.worker->interrupt();
         o.worker->stop();
     },
     1, false},
    {"FromAHandler", [](Observed& o) { endInHandler(o, stopIt, false); }, 1, true},
    {"ByTheDestructorInAHandler", [](Observed& o) { endInHandler(o, destroyIt, false); }, 1, true},
    {"FromAHandlerRunningOut",
     [](Observed& o) {
         endInHandler(
             o, [](Observed& w) { w.worker->stop(Worker::RunOut::Always); }, true);
     },
     2, true},
    {"ByTheDestructorInAHandlerAfterRunningOut", [](Observed& o) { endInHandler(o, runOutAndDestroyIt, true); }, 2,
     true},
    {"FromOutsideNotRunningOut",
     [](Observed& o) {
         // A wait nobody cancels would keep an ordinary stop from outside joining for an hour.
         boost::asio::steady_timer wait(o.worker->context(), std::chrono::hours(1));
         wait.async_wait([&o](const boost::system::error_code&) { ++o.ran; });
         o.worker->stop(Worker::RunOut::Never);
     },
     0, false},
    {"AfterAFinishAndAStartFromOutside",
     [](Observed& o) {
         const long thread = threadOf(*o.worker);
         o.worker->finish();
         ASSERT_TRUE(OrlanTest::waitUntil([thread] { return OrlanTest::threadEnded(thread); }));
         // The loop has returned: the start runs a new one, which takes the job.
         o.worker->start();
         postCounted(o, 1);
         o.worker->stop();
     },
     1, false},
    {"FromOutsideAfterOneInAHandler",
     [](Observed& o) {
         // The handler that stopped goes on until this thread's stop waits or returns, and counts only then.
         auto stopper = std::make_shared<Stopper>();
         std::promise<void> stoppedInside;
         o.worker->post([&o, &stoppedInside, stopper, token = o.dropped.token] {
             o.currentInHandler = o.worker->isCurrent();
             o.worker->stop();
             stoppedInside.set_value();
             stopper->waitsOrReturned();
             ++o.ran;
         });
         o.dropped.token.reset();
         stoppedInside.get_future().wait();
         stopper->calling = true;
         o.worker->stop();
         const int ranBeforeTheStopReturned = o.ran.load();
         stopper->returned = true;
         EXPECT_EQ(ranBeforeTheStopReturned, 1) << "the stop returned while the stopped loop still ran";
     },
     1, true},
    {"FromOutsideWhileTheAfterLoopStepDestroysIt",
     [](Observed& o) {
         // The step ends the worker while this thread joins it: the thread's last steps must not need it.
         auto stopper = std::make_shared<Stopper>();
         o.worker->stop();
         Worker* worker = o.worker.release();
         worker->start([worker, stopper] {
             stopper->waitsOrReturned();
             delete worker;
         });
         worker->post([&o] { ++o.ran; });
         stopper->calling = true;
         worker->stop();
         stopper->returned = true;
     },
     1, false},
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class WorkerStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(WorkerStop, EndsTheLoopOnce) {
    const StopCase& c = GetParam();
    Observed o;
    auto gone = o.dropped.gone.get_future();
    o.worker->start();
    ASSERT_TRUE(o.worker->running());
    EXPECT_FALSE(o.worker->isCurrent());
    c.end(o);
    EXPECT_EQ(o.ran.load(), c.expectedRuns);
    if (o.worker) {
        EXPECT_FALSE(o.worker->running());
        o.worker->stop();
        o.worker.reset();
    }
    if (c.onItsThread) {
        EXPECT_TRUE(o.currentInHandler.load());
        // The job queued behind never runs; it goes with the context once the reaper has joined the thread.
        gone.wait();
    }
    EXPECT_EQ(o.ran.load(), c.expectedRuns);
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerStop, ::testing::ValuesIn(STOP_CASES),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(WorkerThreads, StartsAgainAfterAStopAndRunsWhatWasPostedMeanwhile) {
    Worker worker;
    worker.stop();
    std::atomic<int> ran{0};
    worker.post([&ran] { ++ran; });
    worker.start();
    worker.start();
    worker.stop();
    EXPECT_EQ(ran.load(), 1);
    worker.post([&ran] { ++ran; });
    std::promise<void> stopped;
    worker.start();
    worker.post([&worker, &stopped] {
        worker.stop();
        stopped.set_value();
    });
    stopped.get_future().wait();
    // From outside, after a stop on the thread: the next loop waits for the old one to return.
    worker.post([&ran] { ++ran; });
    worker.start();
    worker.stop();
    EXPECT_EQ(ran.load(), 3);
}

// A handler may finish the loop and start it again, as a channel stopped and started from its own callback does:
// the loop keeps running and takes what is posted after that handler.
TEST(WorkerThreads, AStartInAHandlerAfterAFinishKeepsTheLoopRunning) {
    Worker worker;
    worker.start();
    std::promise<long> restarted;
    worker.post([&worker, &restarted] {
        worker.finish();
        worker.start();
        restarted.set_value(OrlanTest::currentThreadId());
    });
    const long thread = restarted.get_future().get();
    // Once the thread rests, a loop that ran out has returned.
    ASSERT_TRUE(OrlanTest::waitUntil([thread] { return OrlanTest::threadRests(thread); }));
    std::promise<void> ran;
    worker.post([&ran] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    worker.stop();
}

// An owner destroyed in its own handler is deleted later: only once that handler has returned and its thread is
// joined. From another thread the release follows what was posted, before retire returns.
TEST(WorkerThreads, RetireReleasesTheOwnerOnlyOnceNoHandlerOfItCanRun) {
    struct Owner {
        Worker worker;
        std::atomic<bool> handlerReturned{false};
    };
    auto* owner = new Owner;
    std::promise<bool> released;
    // The handler goes on once the post has returned: the context may go right after it.
    std::promise<void> posted;
    owner->worker.start();
    owner->worker.post([owner, &released, postReturned = posted.get_future().share()] {
        postReturned.wait();
        const long thread = OrlanTest::currentThreadId();
        owner->worker.retire([owner, &released, thread] {
            const bool nothingRuns = owner->handlerReturned && OrlanTest::threadEnded(thread);
            delete owner;
            released.set_value(nothingRuns);
        });
        owner->handlerReturned = true;
    });
    posted.set_value();
    EXPECT_TRUE(released.get_future().get());

    Worker outside;
    outside.start();
    std::atomic<int> ran{0};
    outside.post([&ran] { ++ran; });
    int ranBeforeRelease = -1;
    outside.retire([&] { ranBeforeRelease = ran.load(); });
    EXPECT_EQ(ranBeforeRelease, 1);
    EXPECT_FALSE(outside.running());
}

// The stack the running thread was given, 0 when it cannot be read.
std::size_t ownStackSize() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(WorkerThreads, StartsItsThreadsWithTheStackSizeSet) {
    // Above any platform default; the C library may hand out a larger stack it keeps from an ended thread.
    const std::size_t wanted = 48 * 1024 * 1024 + 3 * 4096;
    Worker worker;
    worker.setStackSize(wanted);
    for (int round = 0; round < 2; ++round) {
        std::promise<std::size_t> size;
        worker.start();
        worker.post([&size] { size.set_value(ownStackSize()); });
        EXPECT_GE(size.get_future().get(), wanted) << "round " << round;
        worker.stop();
    }
}

TEST(WorkerThreads, AnErrorSinkKeepsTheLoopGoingPastAThrowingHandler) {
    std::vector<std::string> errors;
    std::atomic<int> ran{0};
    {
        Worker worker([&errors](const std::exception& e) { errors.push_back(e.what()); });
        worker.start();
        worker.post([] { throw std::runtime_error("first"); });
        worker.post([&ran] { ++ran; });
        worker.post([] { throw std::runtime_error("second"); });
        worker.stop();
    }
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"first", "second"}));
}

// The owner's thread may be a Boost thread somebody interrupted: its stop still joins, and the interrupt stays
// for the owner's next interruption point.
TEST(WorkerThreads, AStopFromAnInterruptedThreadJoinsAndLeavesTheInterruptPending) {
    Worker worker;
    worker.start();
    std::atomic<int> ran{0};
    worker.post([&ran] { ++ran; });
    std::promise<void> interrupted;
    std::atomic<bool> joined{false};
    std::atomic<bool> stillPending{false};
    boost::thread owner([&, requested = interrupted.get_future()]() mutable {
        requested.wait();
        worker.stop();
        joined = !worker.running();
        stillPending = boost::this_thread::interruption_requested();
    });
    owner.interrupt();
    interrupted.set_value();
    owner.join();
    EXPECT_TRUE(joined.load());
    EXPECT_TRUE(stillPending.load());
    EXPECT_EQ(ran.load(), 1);
}

struct AfterLoopCase {
    const char* name;
    // Ends the loop of a started worker with one job posted.
    std::function<void(Worker&)> end;
    bool afterStepRuns;
};

void PrintTo(const AfterLoopCase& c, std::ostream* out) {
    *out << c.name;
}

const AfterLoopCase AFTER_LOOP_CASES[] = {
    {"WhenTheLoopRunsOut", [](Worker& w) { w.finish(); }, true},
    {"AfterAStopFromOutside", [](Worker& w) { w.stop(); }, true},
    // The handler that stops may be ending its owner: nothing of it runs after.
    {"NotAfterAStopOnItsThread",
     [](Worker& w) {
         std::promise<void> stopped;
         w.post([&w, &stopped] {
             w.stop();
             stopped.set_value();
         });
         stopped.get_future().wait();
     },
     false},
};

class WorkerAfterLoop : public ::testing::TestWithParam<AfterLoopCase> {};

TEST_P(WorkerAfterLoop, RunsOnTheThreadAfterWhatWasPosted) {
    const AfterLoopCase& c = GetParam();
    std::atomic<int> ran{0};
    std::atomic<int> ranBeforeAfterStep{-1};
    std::atomic<bool> onItsThread{false};
    std::promise<void> afterStep;
    auto afterStepDone = afterStep.get_future();
    {
        Worker worker;
        worker.start([&] {
            onItsThread = worker.isCurrent();
            ranBeforeAfterStep = ran.load();
            afterStep.set_value();
        });
        worker.post([&ran] { ++ran; });
        c.end(worker);
        if (c.afterStepRuns)
            afterStepDone.wait();
        worker.stop();
    }
    EXPECT_EQ(ran.load(), 1);
    if (c.afterStepRuns) {
        EXPECT_TRUE(onItsThread.load());
        EXPECT_EQ(ranBeforeAfterStep.load(), 1);
    } else {
        EXPECT_EQ(ranBeforeAfterStep.load(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerAfterLoop, ::testing::ValuesIn(AFTER_LOOP_CASES),
                         [](const ::testing::TestParamInfo<AfterLoopCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WorkerThreads, TheAfterLoopStepMayDestroyTheWorker) {
    auto worker = std::make_unique<Worker>();
    std::promise<bool> destroyed;
    worker->start([&worker, &destroyed] {
        const bool current = worker->isCurrent();
        worker.reset();
        destroyed.set_value(current);
    });
    worker->finish();
    EXPECT_TRUE(destroyed.get_future().get());
    EXPECT_EQ(worker, nullptr);
}

} // namespace
