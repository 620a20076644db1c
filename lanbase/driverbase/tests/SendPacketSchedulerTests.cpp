// Real-time pacing of a sending path: packets leave in order at base time + offset, one at a time, a packet after
// a gap leaves at once, and cancel drops the queue.
#include "SendPacketScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;
typedef QRN8::Utility::SendPacketScheduler<int> Scheduler;

struct ScheduledSend {
    int packet;
    Scheduler::Clock::time_point at;
};

struct SchedulerRun {
    SchedulerRun() : work(boost::asio::make_work_guard(context)), thread([this] { context.run(); }) {
        // The sink completes its "send" later on the context, as a socket would.
        scheduler = std::make_shared<Scheduler>(context, [this](const int& packet) {
            sent.push_back({packet, Scheduler::Clock::now()});
            boost::asio::post(context, [this] { scheduler->proceed(); });
        });
    }
    ~SchedulerRun() {
        work.reset();
        boost::asio::post(context, [this] { scheduler.reset(); });
        thread.join();
    }
    // Read on the context, where the sink writes.
    std::vector<ScheduledSend> sentSoFar() {
        std::promise<std::vector<ScheduledSend>> copy;
        boost::asio::post(context, [&] { copy.set_value(sent); });
        return copy.get_future().get();
    }

    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::shared_ptr<Scheduler> scheduler;
    std::vector<ScheduledSend> sent;
    std::thread thread;
};

bool waitForSends(SchedulerRun& run, std::size_t count) {
    return OrlanTest::waitUntil([&] { return run.sentSoFar().size() >= count; }, 5s);
}

} // namespace

TEST(SendPacketScheduler, PacesQueuedPacketsAndStartsAtOnceAfterAGap) {
    SchedulerRun run;
    const auto pushed = Scheduler::Clock::now();
    for (int i = 0; i < 4; ++i)
        run.scheduler->push(i, std::chrono::milliseconds(64 * i));
    ASSERT_TRUE(waitForSends(run, 4));
    std::vector<ScheduledSend> sent = run.sentSoFar();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[static_cast<std::size_t>(i)].packet, i);
        // Never before its due time.
        EXPECT_GE(sent[static_cast<std::size_t>(i)].at - pushed, std::chrono::milliseconds(64 * i));
    }
    // The stream paused: the next packet, due long ago, leaves at once and the one after it keeps its spacing.
    std::this_thread::sleep_for(300ms);
    const auto late = Scheduler::Clock::now();
    run.scheduler->push(4, 256ms);
    run.scheduler->push(5, 320ms);
    ASSERT_TRUE(waitForSends(run, 6));
    sent = run.sentSoFar();
    EXPECT_LT(sent[4].at - late, 5s);
    EXPECT_GE(sent[5].at - sent[4].at, 60ms);

    // Cancelled: what is queued never goes out.
    run.scheduler->push(6, 60s);
    run.scheduler->push(7, 120s);
    run.scheduler->cancel();
    EXPECT_EQ(run.scheduler->queued(), 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(run.sentSoFar().size(), 7u);
}
