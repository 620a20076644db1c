#include "ReportGuard.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include "TestHandlers.h"
#include "Utility.h"
#include "WaitUntil.h"

// A namespace of its own: the names reach no other source of a unity batch.
namespace report_guard_tests {

using namespace QRN8;
using namespace std::chrono_literals;

struct Source : DriverTest::ContractOf<IContract> {};

// Runs every job queued on the process-wide service so far.
void drainGlobal() {
    std::promise<void> done;
    boost::asio::post(Utility::GlobalService::get(), [&done] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
}

// A Stopped still queued when the channel goes is dropped; one posted while it lives arrives.
TEST(ReportGuard, PostedReportsArriveOnlyWhileTheChannelLives) {
    boost::shared_ptr<Utility::GlobalService> global = Utility::GlobalService::instance();
    Source source;
    DriverTest::ChannelHandler kept, freed;
    Utility::ReportGuard live;
    live.postStopped(&kept, &source);
    {
        std::promise<void> release;
        std::atomic<bool> holding{false};
        boost::asio::post(Utility::GlobalService::get(), [&] {
            holding = true;
            release.get_future().wait();
        });
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return holding.load(); }, 20s));
        auto gone = std::make_unique<Utility::ReportGuard>();
        gone->postStopped(&freed, &source);
        gone.reset();
        release.set_value();
    }
    drainGlobal();
    EXPECT_EQ(kept.count("Stopped"), 1u);
    EXPECT_EQ(freed.count("Stopped"), 0u);
    EXPECT_TRUE(live.deliver([] {}));
    live.close();
    EXPECT_FALSE(live.open());
    EXPECT_FALSE(live.deliver([] { ADD_FAILURE() << "delivered after close"; }));
}

// Closing waits for a report in progress on another thread; a report may close the guard from within.
TEST(ReportGuard, CloseWaitsForAReportInProgress) {
    Utility::ReportGuard guard;
    std::promise<void> entered;
    std::atomic<bool> ended{false};
    std::thread reporter([&, pass = guard.pass()] {
        pass.deliver([&] {
            entered.set_value();
            std::this_thread::sleep_for(100ms);
            ended = true;
        });
    });
    entered.get_future().wait();
    guard.close();
    EXPECT_TRUE(ended.load());
    reporter.join();

    Utility::ReportGuard inner;
    EXPECT_TRUE(inner.deliver([&] { inner.close(); }));
    EXPECT_FALSE(inner.open());
}

} // namespace report_guard_tests
