#include "HandlerHolder.h"

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional.hpp>

#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "TestHandlers.h"
#include "Utility.h"

namespace {

using namespace QRN8;
using DriverTest::ChannelHandler;

struct Source : DriverTest::ContractOf<IContract> {};

class VideoHandler : public DriverTest::ChannelHandlerOf<GDRV::IVideoSourceHandler> {
public:
    void MultimediaFrameReceived(IContract*, MFF::IMultimediaBuffer*) override {}
};

class HandlerHolderTest : public ::testing::Test {
protected:
    boost::shared_ptr<Utility::GlobalService> global = Utility::GlobalService::instance();
    boost::asio::io_context service;
    OrlanTest::RecordingLogger log;
    Source source;
    ChannelHandler handler;
    Utility::ReportGuard reports;

    // Runs what was posted to the channel's service on this thread.
    void drain() {
        service.restart();
        service.run();
    }
    // As a host's finalize does: the process-wide service runs out the reports posted to it, so the test's reference
    // is the last one and joins its thread, never a job's on that thread (the reaper's join may come after the exit).
    void TearDown() override { EXPECT_TRUE(Utility::drainDeferredWork(std::chrono::seconds(20))); }
};

TEST_F(HandlerHolderTest, StartedFollowsTheStartWorkAndStoppedComesFromTheGlobalService) {
    Utility::HandlerHolder holder(&source, &handler, &log, service, reports.pass());
    std::vector<std::string> order;
    EXPECT_TRUE(holder.start([&] { order.push_back("start work"); }));
    EXPECT_TRUE(holder.stop([&] { order.push_back("stop work"); }));
    EXPECT_TRUE(handler.reports().empty());
    drain();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(order, (std::vector<std::string>{"start work", "stop work"}));
    auto reports = handler.reports();
    ASSERT_EQ(handler.names(), (std::vector<std::string>{"Started", "Stopped"}));
    EXPECT_EQ(reports[0].source, &source);
    EXPECT_EQ(reports[0].thread, std::this_thread::get_id());
    EXPECT_NE(reports[1].thread, std::this_thread::get_id());
    EXPECT_TRUE(log.contains(" Wait process stopped"));
}

TEST_F(HandlerHolderTest, StoppedWaitsForTheLastCopy) {
    Utility::HandlerHolder holder(&source, &handler, &log, service, reports.pass());
    holder.start({});
    drain();
    boost::optional<Utility::HandlerHolder> pending(holder);
    holder.stop({});
    drain();
    EXPECT_TRUE(log.contains(" Wait process stopped"));
    EXPECT_FALSE(handler.waitFor("Stopped", 1, std::chrono::milliseconds(50)));
    pending.reset();
    EXPECT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(handler.count("Stopped"), 1u);
}

TEST_F(HandlerHolderTest, SecondStartAndStopWithoutStartAnswerAtOnce) {
    Utility::HandlerHolder holder(&source, &handler, &log, service, reports.pass());
    EXPECT_FALSE(holder.stop({}));
    EXPECT_EQ(handler.names(), std::vector<std::string>{"Stopped"});
    EXPECT_EQ(handler.reports()[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(log.contains(" Not started"));

    handler.clear();
    bool ranTwice = false;
    holder.start({});
    EXPECT_FALSE(holder.start([&] { ranTwice = true; }));
    EXPECT_EQ(handler.names(), std::vector<std::string>{"Started"});
    EXPECT_EQ(log.texts(LOG_LEVEL_ERROR).size(), 1u);
    drain();
    EXPECT_FALSE(ranTwice);
    EXPECT_EQ(handler.count("Started"), 2u);
    holder.stop({});
    drain();
    EXPECT_TRUE(handler.waitFor("Stopped"));
}

TEST_F(HandlerHolderTest, TypedGetOnlyWhileStarted) {
    VideoHandler video;
    {
        Utility::HandlerHolderVideoSource holder(&source, &video, &log, service, reports.pass());
        EXPECT_EQ(holder.get(), nullptr);
        holder.start({});
        EXPECT_EQ(holder.get(), &video);
        Utility::HandlerHolderVideoSource copy(holder);
        EXPECT_EQ(copy.get(), &video);
        holder.stop({});
        drain();
        EXPECT_EQ(holder.get(), nullptr);
        EXPECT_EQ(copy.get(), &video);
    }
    // The handler must outlive the report the last copy sent.
    EXPECT_TRUE(video.waitFor("Stopped"));
}

TEST_F(HandlerHolderTest, FailedAndSignalLostReportOnTheCallingThread) {
    Utility::HandlerHolder holder(&source, &handler, &log, service, reports.pass());
    holder.failed(4, "");
    holder.signalLost(256, "lost it");
    ASSERT_EQ(handler.names(), (std::vector<std::string>{"Failed", "SignalLost"}));
    EXPECT_EQ(handler.reports()[0].code, 4);
    EXPECT_EQ(handler.reports()[1].code, 256);
    EXPECT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.contains(" lost it"));

    Utility::HandlerHolder silent(&source, nullptr, nullptr, service, reports.pass());
    silent.failed(1, "x");
    silent.start({});
    silent.stop({});
    drain();
}

// The channel is destroyed with its start and stop still queued and a copy in an operation: once its guard is
// closed nothing reaches the handler, and the queued jobs touch nothing of the holder that went.
TEST_F(HandlerHolderTest, NothingReachesTheHandlerOnceTheGuardIsClosed) {
    boost::optional<Utility::HandlerHolder> copy;
    {
        auto holder = std::make_unique<Utility::HandlerHolder>(&source, &handler, &log, service, reports.pass());
        holder->start({});
        copy.emplace(*holder);
        holder->stop({});
        reports.close();
        holder->failed(4, "");
        holder->signalLost(256, "");
        EXPECT_FALSE(holder->stop({}));
    }
    drain();
    copy.reset();
    // Whatever was posted to the global service has run behind this.
    ChannelHandler marker;
    Utility::reportStopped(&marker, &source, false);
    ASSERT_TRUE(marker.waitFor("Stopped"));
    EXPECT_TRUE(handler.reports().empty()) << ::testing::PrintToString(handler.names());
}

// A host may destroy the channel from inside any report it gets at once: the holder and guard go inside the call
// that reported, which then touches neither (ASan: no use after free; boost: no locked mutex destroyed).
TEST_F(HandlerHolderTest, TheChannelMayBeDestroyedFromInsideAReportItGetsAtOnce) {
    struct Channel {
        Utility::ReportGuard reports;
        std::unique_ptr<Utility::HandlerHolder> holder;
    };
    class Destroying : public ChannelHandler {
    public:
        std::unique_ptr<Channel> channel;
        std::string on;
        void Started(IContract* s) override { report("Started", s, 0); }
        void Stopped(IContract* s) override { report("Stopped", s, 0); }
        void Failed(IContract* s, long code) override { report("Failed", s, code); }
        void SignalLost(IContract* s, long code) override { report("SignalLost", s, code); }

    private:
        void report(const std::string& what, IContract* s, long code) {
            add(what, s, code);
            if (what == on)
                channel.reset();
        }
    };
    const std::vector<std::pair<std::string, std::function<void(Utility::HandlerHolder&)>>> cases = {
        {"Started", [](Utility::HandlerHolder& h) { h.start({}); }},
        {"Stopped", [](Utility::HandlerHolder& h) { h.stop({}); }},
        {"Failed", [](Utility::HandlerHolder& h) { h.failed(4, ""); }},
        {"SignalLost", [](Utility::HandlerHolder& h) { h.signalLost(256, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Destroying host;
        host.channel = std::make_unique<Channel>();
        host.channel->holder =
            std::make_unique<Utility::HandlerHolder>(&source, &host, &log, service, host.channel->reports.pass());
        Utility::HandlerHolder& holder = *host.channel->holder;
        if (c.first == "Started") {
            holder.start({});
            drain();
            host.clear();
        }
        host.on = c.first;
        c.second(holder);
        EXPECT_FALSE(host.channel);
        EXPECT_EQ(host.names(), std::vector<std::string>{c.first});
        drain();
    }
}

TEST(ReportStopped, UsesTheGlobalServiceEvenWhenNoneIsAlive) {
    ChannelHandler handler;
    Source source;
    Utility::reportStopped(nullptr, &source, false);
    Utility::reportStopped(&handler, &source, false);
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_NE(handler.reports()[0].thread, std::this_thread::get_id());
}

// A host may end the process once it heard Stopped. A service released on its own thread after that would hand
// the thread to a reaper that static destruction has already destroyed, so the job lets go before it reports.
TEST(ReportStopped, HoldsNoServiceOnceHeard) {
    class Probe : public ChannelHandler {
    public:
        void Stopped(IContract* source) override {
            long held = 1;
            try {
                Utility::GlobalService::get();
            } catch (const std::runtime_error&) {
                held = 0;
            }
            add("Stopped", source, held);
        }
    };
    Probe handler;
    Source source;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    {
        boost::shared_ptr<Utility::GlobalService> service = Utility::GlobalService::instance();
        // Holds the service's thread until the report's job is the service's only holder.
        boost::asio::post(Utility::GlobalService::get(), [opened] { opened.wait(); });
        Utility::reportStopped(&handler, &source, false);
    }
    open.set_value();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(handler.reports()[0].code, 0);
}

} // namespace
