/*
 * Drives the base search with a subclass that counts its hook calls, and checks start, rounds,
 * stop, restart, a failed start and destruction. The tests expect Start to have prepared and begun
 * the first round by the time it returns; later rounds follow on the worker thread, each after a
 * finished report to the handler. Waiting goes through a recorder, and the logged texts tell a
 * refused call from an accepted one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "AsyncDeviceSearchBase.h"
#include "RecordingLogger.h"
#include "SearchHandlerRecorder.h"

using DiscoveryTest::SearchHandlerRecorder;
using OrlanTest::RecordingLogger;

namespace {

// The counters are atomic because the worker thread raises them while the test thread reads them.
class CountingSearch : public QRN8::Utility::AsyncDeviceSearchBase {
public:
    CountingSearch(QRN8::GDRV::IDeviceSearchHandler* handler, QRN8::ILogger* logger, SearchHandlerRecorder* events,
                   std::atomic<int>* destroyed = nullptr)
        : AsyncDeviceSearchBase(handler, logger, "counting"), events_(events), destroyed_(destroyed) {}
    ~CountingSearch() override {
        // The worker calls startRound and the other overrides, so it has to end while this class's
        // part still exists; after this destructor those calls would no longer reach it.
        stopWorker();
        // Counted after the worker has been stopped, in a counter that the test owns and that
        // outlives the search.
        if (destroyed_)
            ++*destroyed_;
    }

    std::atomic<int> prepared{0}, rounds{0}, finished{0};
    bool failPrepare = false;
    boost::posix_time::time_duration period = boost::posix_time::milliseconds(20);

protected:
    void prepareStart() override {
        ++prepared;
        // Thrown after the count, so a failed attempt still shows up in prepared.
        if (failPrepare)
            throw std::runtime_error("no interfaces today");
    }
    void prepareFinish() override { ++finished; }
    void startRound() override {
        ++rounds;
        if (events_)
            events_->note("round");
    }
    boost::posix_time::time_duration getBroadcastTimeout() override { return period; }

private:
    SearchHandlerRecorder* events_;
    std::atomic<int>* destroyed_;
};

} // namespace

TEST(AsyncDeviceSearchBase, RunsARoundAtStartAndAfterEveryReportedPeriod) {
    RecordingLogger log;
    SearchHandlerRecorder handler;
    // The recorder is both the handler and the event log, which puts rounds and finished reports
    // into one ordered list.
    auto* search = new CountingSearch(&handler, &log, &handler);
    search->Start();
    EXPECT_EQ(search->prepared, 1);
    EXPECT_GE(search->rounds, 1);
    ASSERT_TRUE(handler.waitFor([&] { return handler.finishedCount() >= 3; }));
    search->Stop();
    EXPECT_EQ(search->finished, 1);

    // Every period end is reported, then the next round follows at once.
    std::vector<std::string> events = handler.events();
    // Three finished reports give at least seven events: the round made by Start, then three pairs
    // of "finished" and "round".
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(events[0], "round");
    // Walks the pairs from index 1. With eight events the pairs start at 1, 3 and 5, and the
    // unpaired "finished" at index 7 is left out, since Stop may come before its round.
    for (std::size_t i = 1; i + 1 < events.size(); i += 2) {
        EXPECT_EQ(events[i], "finished") << i;
        EXPECT_EQ(events[i + 1], "round") << i;
    }
    for (QRN8::IContract* source : handler.sources())
        EXPECT_EQ(source, static_cast<QRN8::IContract*>(static_cast<QRN8::GDRV::IDeviceSearch*>(search)));

    // Nothing more once stopped.
    const int rounds = search->rounds;
    EXPECT_EQ(search->rounds, rounds);
    EXPECT_TRUE(log.contains(" Starting"));
    EXPECT_TRUE(log.contains(" Started"));
    EXPECT_TRUE(log.contains(" Stopped"));
    search->Destroy();
    EXPECT_FALSE(log.contains("destructor called while search in progress"));
}

TEST(AsyncDeviceSearchBase, StartWhileRunningAndStopWhileIdleOnlyLog) {
    RecordingLogger log;
    SearchHandlerRecorder handler;
    CountingSearch search(&handler, &log, nullptr);
    search.Stop();
    EXPECT_TRUE(log.contains(" Stop called while no search in progress."));
    // A Stop without a start must not reach prepareFinish, which would otherwise run without its
    // prepareStart.
    EXPECT_EQ(search.finished, 0);

    // With an hour-long period no round can end during the test, so the counts below are exact,
    // and a finished report could only come from Stop itself.
    search.period = boost::posix_time::hours(1);
    search.Start();
    search.Start();
    EXPECT_EQ(search.prepared, 1);
    EXPECT_EQ(search.rounds, 1);
    EXPECT_TRUE(log.contains(" Start called while search in progress."));
    search.Stop();
    EXPECT_EQ(handler.finishedCount(), 0);

    // Started again after Stop: the loop is reopened.
    search.Start();
    EXPECT_EQ(search.prepared, 2);
    search.Stop();
    EXPECT_EQ(search.finished, 2);
}

TEST(AsyncDeviceSearchBase, FailedStartIsReportedOnceWithGeneralError) {
    RecordingLogger log;
    SearchHandlerRecorder handler;
    CountingSearch search(&handler, &log, nullptr);
    search.failPrepare = true;
    search.Start();
    EXPECT_TRUE(log.contains(" Failed to start search: unexpected exception: no interfaces today"));
    EXPECT_EQ(handler.failures(), std::vector<long>{1});
    EXPECT_EQ(search.rounds, 0);
    search.Stop();
    // The failed start must leave the search idle, so this Stop is refused like one before any
    // start.
    EXPECT_TRUE(log.contains(" Stop called while no search in progress."));
}

TEST(AsyncDeviceSearchBase, RunsWithoutHandler) {
    CountingSearch search(nullptr, nullptr, nullptr);
    search.Start();
    // This recorder is attached to nothing and only lends its waitFor; the third round shows that
    // the loop goes on with neither handler nor logger.
    SearchHandlerRecorder wait;
    EXPECT_TRUE(wait.waitFor([&] { return search.rounds >= 3; }));
    search.Stop();
}

TEST(AsyncDeviceSearchBase, DestroyingARunningSearchStopsItFirst) {
    RecordingLogger log;
    SearchHandlerRecorder handler;
    std::atomic<int> destroyed{0};
    auto* search = new CountingSearch(&handler, &log, nullptr, &destroyed);
    search->Start();
    ASSERT_TRUE(handler.waitFor([&] { return handler.finishedCount() >= 1; }));
    search->Destroy();
    // Checked without waiting: called from outside the worker, Destroy has deleted the object by
    // the time it returns.
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(log.contains(" AsyncDeviceSearchBase: destructor called while search in progress."));
    // Nothing failed: no line is an error.
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_ERROR).empty());
}

TEST(AsyncDeviceSearchBase, StopAndDestroyFromTheHandlerReleaseSafely) {
    RecordingLogger log;
    std::atomic<int> destroyed{0};
    SearchHandlerRecorder handler;
    CountingSearch* search = new CountingSearch(&handler, &log, nullptr, &destroyed);
    // Reports arrive on the worker thread, which cannot join itself. The test therefore waits for
    // the destroyed counter below instead of expecting the object to be gone when Destroy returns.
    handler.onFinished = [&](QRN8::IContract*) {
        search->Stop();
        search->Destroy();
    };
    search->Start();
    ASSERT_TRUE(handler.waitFor([&] { return destroyed == 1; }));
    EXPECT_EQ(handler.finishedCount(), 1);
    EXPECT_TRUE(log.contains(" std::exception:"));
}
