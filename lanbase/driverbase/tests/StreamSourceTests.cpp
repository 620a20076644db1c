// The reconnect timer of a streamed channel: connections come on the worker while started, a pending wait that is
// replaced is logged, and Stop and Destroy end the worker although a wait is pending.
#include "StreamSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/post.hpp>

#include "RecordingLogger.h"
#include "TestHandlers.h"
#include "Utility.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;

struct NoParent {};

class PolledChannel : public QRN8::Utility::StreamSource<QRN8::GDRV::IIODevice, PolledChannel, NoParent> {
public:
    PolledChannel(QRN8::GDRV::IIODeviceHandler* handler, QRN8::ILogger* logger, int period)
        : StreamSource(handler, 0, nullptr, logger), period_(period) {}

    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void SetRelayStatus(QRN8::IAsyncActionHandler*, unsigned int, bool) override {}

    // The first connection at once; a second request before it ran replaces it.
    void prepareStart() {
        scheduleReconnect(boost::posix_time::hours(1));
        scheduleReconnect(boost::posix_time::neg_infin);
    }
    void prepareStop() { stopped = true; }
    // Each connection asks for the next one; a period of 0 waits an hour.
    void connect() {
        onWorker = worker == std::thread::id() || worker == std::this_thread::get_id();
        worker = std::this_thread::get_id();
        ++connects;
        scheduleReconnect(period_ ? boost::posix_time::time_duration(boost::posix_time::milliseconds(period_))
                                  : boost::posix_time::time_duration(boost::posix_time::hours(1)));
    }

    std::atomic<int> connects{0};
    std::atomic<bool> onWorker{true};
    std::atomic<bool> stopped{false};
    std::thread::id worker;

private:
    int period_;
};

} // namespace

TEST(StreamSource, ReconnectsOnTheWorkerUntilStopped) {
    OrlanTest::RecordingLogger log;
    DriverTest::IODeviceHandler handler;
    auto* channel = new PolledChannel(&handler, &log, 5);
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return channel->connects >= 5; }, 10s));
    EXPECT_TRUE(channel->onWorker);
    EXPECT_EQ(log.count(" Scheduling reconnect while some reconnect is already in progress."), 1u);
    channel->Stop();
    EXPECT_TRUE(channel->stopped) << ::testing::PrintToString(log.texts());
    const int seen = channel->connects;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(channel->connects, seen);
    EXPECT_TRUE(handler.waitFor("Stopped", 1, 10s));

    // Started again: a new first connection; Destroy ends the worker with an hour's wait pending.
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return channel->connects > seen; }, 10s));
    channel->Destroy();
    auto* waiting = new PolledChannel(&handler, &log, 0);
    waiting->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return waiting->connects == 1; }, 10s));
    const auto start = std::chrono::steady_clock::now();
    waiting->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Heard while the channel lives: a Destroy drops a Stopped still queued.
    EXPECT_TRUE(handler.waitFor("Stopped", 2, 10s));
    waiting->Destroy();
}

// Stop, then Destroy at once: a Stopped still queued on the process-wide service is dropped, as the host frees its
// handler once the channel is destroyed.
TEST(StreamSource, AStoppedStillQueuedAtDestroyIsDropped) {
    boost::shared_ptr<QRN8::Utility::GlobalService> global = QRN8::Utility::GlobalService::instance();
    OrlanTest::RecordingLogger log;
    DriverTest::IODeviceHandler handler;
    auto* channel = new PolledChannel(&handler, &log, 5);
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return channel->connects >= 1; }, 10s));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    boost::asio::post(QRN8::Utility::GlobalService::get(), [&holding, released] {
        holding = true;
        released.wait();
    });
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return holding.load(); }, 10s));
    channel->Stop();
    channel->Destroy();
    release.set_value();
    std::promise<void> drained;
    boost::asio::post(QRN8::Utility::GlobalService::get(), [&drained] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(handler.count("Stopped"), 0u);
}

// The host may end the channel from inside its Started, which comes before the worker runs: a Stop there reports
// Stopped, a Destroy there ends the channel once the report has returned, and nothing of that start connects.
TEST(StreamSource, EndedFromInsideItsStarted) {
    struct Ending : DriverTest::IODeviceHandler {
        void Started(QRN8::IContract* source) override {
            DriverTest::IODeviceHandler::Started(source);
            if (destroy)
                channel->Destroy();
            else
                channel->Stop();
        }
        PolledChannel* channel = nullptr;
        bool destroy = false;
    };
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "Destroy" : "Stop");
        OrlanTest::RecordingLogger log;
        Ending handler;
        handler.destroy = destroy;
        handler.channel = new PolledChannel(&handler, &log, 5);
        handler.channel->Start();
        if (!destroy) {
            ASSERT_TRUE(handler.waitFor("Stopped", 1, 10s));
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(handler.channel->connects, 0);
            handler.channel->Destroy();
        }
        EXPECT_EQ(handler.count("Started"), 1u);
    }
}
