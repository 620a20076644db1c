// The channel layers over a stream that cannot connect: Start and Stop reach
// the handler, a loss is reported once until a frame went out, settings are
// applied on the stream's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "RTSPReceivers.h"
#include "RecordingLogger.h"

using namespace QRN8;
using namespace QRN8::Utility;

namespace {

// Everything the host hears, waited on with a bound.
struct Events {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, stopped = 0, reported = 0, asked = 0;
    long lastCode = 0, finished = -1, failed = -1;
    std::thread::id applyThread;

    // Notified under the lock: a waiter that returns and ends the test cannot
    // destroy the condition while the notifier still uses it.
    void note(const std::function<void()>& f) {
        std::lock_guard<std::mutex> guard(lock);
        f();
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& p) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), p);
    }
};

template <class Base> struct NoContracts : Base {
    using Base::Base;
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
};

struct Host : NoContracts<GDRV::IVideoSourceHandler> {
    explicit Host(Events& e) : events(e) {}
    void Failed(IContract*, long) override {}
    void Started(IContract*) override {
        events.note([this] { ++events.started; });
    }
    void Stopped(IContract*) override {
        events.note([this] { ++events.stopped; });
    }
    void SignalLost(IContract*, long code) override {
        events.note([this, code] {
            ++events.reported;
            events.lastCode = code;
        });
    }
    void MultimediaFrameReceived(IContract*, MFF::IMultimediaBuffer*) override {}
    Events& events;
};

struct Action : NoContracts<IAsyncActionHandler> {
    explicit Action(Events& e) : events(e) {}
    void Finished(IContract*, long code) override {
        events.note([this, code] { events.finished = code; });
    }
    Events& events;
};

struct Snapshot : NoContracts<GDRV::ISnapshotHandler> {
    explicit Snapshot(Events& e) : events(e) {}
    void Failed(IContract*, long code) override {
        events.note([this, code] { events.failed = code; });
    }
    void SnapshotTaken(IContract*, MFF::IMultimediaBuffer*) override {}
    Events& events;
};

struct TestDevice : LoggerOwner {
    explicit TestDevice(ILogger* logger) : LoggerOwner(logger, "device") {}
    boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo() { return connection; }
    boost::shared_ptr<asio::ConnectionInfo> connection;
};

struct TestChannel : NoContracts<RTSPReceiverVideoSource<TestDevice>> {
    TestChannel(Host* host, TestDevice* device, RTSPStream& s, Events& e)
        : NoContracts<RTSPReceiverVideoSource<TestDevice>>(host, 3, 1, device, nullptr), stream(s), events(e) {}
    RTSPStream& getRtspStream() override { return stream; }
    void applySettings() override {
        events.note([this] { events.applyThread = std::this_thread::get_id(); });
        applyNextBatch([](const ParameterMap&) { return 0L; }, channelContract());
    }
    bool onSignalLost(long code) override {
        events.note([this] { ++events.asked; });
        return RTSPReceiverVideoSource<TestDevice>::onSignalLost(code);
    }
    void frameWentOut() { *frameProcessedFlag() = true; }
    RTSPStream& stream;
    Events& events;
};

} // namespace

TEST(RtspStreamReceivers, LifeCycleLossesAndSettings) {
    // Reports go through the global service; held here, so the end can wait
    // for those still queued.
    boost::shared_ptr<GlobalService> global = GlobalService::instance();
    OrlanTest::RecordingLogger log;
    Events events;
    Host host(events);
    TestDevice device(&log);
    device.connection = boost::make_shared<asio::ConnectionInfo>();
    device.connection->endpoint.port(80);
    RTSPStream stream(3, 1, &log);
    stream.setRestartDelay(boost::posix_time::milliseconds(1));
    stream.setReconnectTimeout(boost::posix_time::milliseconds(5));
    std::thread::id streamThread;
    boost::asio::post(stream.service(), [&] { events.note([&] { streamThread = std::this_thread::get_id(); }); });

    auto* channel = new TestChannel(&host, &device, stream, events);
    std::unique_ptr<TestChannel, void (*)(TestChannel*)> owner(channel, [](TestChannel* c) { c->Destroy(); });
    EXPECT_EQ(channel->GetStreamId(), 1u);
    EXPECT_EQ(channel->getConnectionInfo(3, 1)->endpoint.port(), 554);
    Snapshot snapshot(events);
    channel->MakeSnapshot(&snapshot);
    EXPECT_EQ(events.failed, 8);

    // Never started: Stopped at once.
    channel->Stop();
    EXPECT_EQ(events.stopped, 1);

    // No device to connect to: the stream keeps trying, the host hears of it
    // once, and again only after a frame went out.
    device.connection.reset();
    channel->Start();
    EXPECT_EQ(events.started, 1);
    ASSERT_TRUE(events.waitFor([&] { return events.asked >= 3; }));
    EXPECT_EQ(events.reported, 1);
    EXPECT_EQ(events.lastCode, 256);
    boost::asio::post(stream.service(), [channel] { channel->frameWentOut(); });
    const int before = events.asked;
    ASSERT_TRUE(events.waitFor([&] { return events.asked >= before + 3; }));
    EXPECT_EQ(events.reported, 2);

    // Settings run on the stream's thread; blocked configuration refuses them.
    Action action(events);
    channel->BlockConfiguration(true);
    channel->ApplySettings(&action);
    ASSERT_TRUE(events.waitFor([&] { return events.finished != -1; }));
    EXPECT_EQ(events.finished, ERR_CONFIGURATION_BLOCKED);
    EXPECT_EQ(events.applyThread, streamThread);
    channel->BlockConfiguration(false);
    events.note([&] { events.finished = -1; });
    channel->ApplySettings(&action);
    ASSERT_TRUE(events.waitFor([&] { return events.finished != -1; }));
    EXPECT_EQ(events.finished, 0);

    channel->Stop();
    ASSERT_TRUE(events.waitFor([&] { return events.stopped == 2; }));
    // A restart clears the loss report.
    channel->Start();
    ASSERT_TRUE(events.waitFor([&] { return events.reported == 3; }));
    owner.reset();
    std::promise<void> drained;
    boost::asio::post(GlobalService::get(), [&drained] { drained.set_value(); });
    drained.get_future().wait();
    std::lock_guard<std::mutex> guard(events.lock);
    EXPECT_EQ(events.stopped, 2);
}

// A batch the stream's thread has not taken when the channel goes is answered (9) by Destroy, once: the host frees
// its handler after Destroy, and the queued step finds the channel gone.
namespace {

// A host, a device and a stream for one channel; the global service held, as the channels report through it.
namespace {
struct Rig {
    boost::shared_ptr<GlobalService> global = GlobalService::instance();
    OrlanTest::RecordingLogger log;
    Events events;
    Host host{events};
    TestDevice device{&log};
    RTSPStream stream{3, 1, &log};
};
} // namespace

} // namespace

TEST(RtspStreamReceivers, DestroyAnswersTheBatchesNotYetTaken) {
    Rig rig;
    Events& events = rig.events;
    Host& host = rig.host;
    TestDevice& device = rig.device;
    RTSPStream& stream = rig.stream;
    // The stream's thread is held until the channel is gone.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    boost::asio::post(stream.service(), [released] { released.wait_for(std::chrono::seconds(10)); });

    std::vector<long> codes;
    struct Answers : NoContracts<IAsyncActionHandler> {
        explicit Answers(Events& e, std::vector<long>& c) : events(e), codes(c) {}
        void Finished(IContract*, long code) override {
            events.note([this, code] { codes.push_back(code); });
        }
        Events& events;
        std::vector<long>& codes;
    } answers(events, codes);
    auto* channel = new TestChannel(&host, &device, stream, events);
    channel->ApplySettings(&answers);
    channel->ApplySettings(&answers);
    channel->Destroy();
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(codes, (std::vector<long>{ERR_INVALID_STATE, ERR_INVALID_STATE}));
    }
    release.set_value();
    std::promise<void> ran;
    boost::asio::post(stream.service(), [&ran] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard<std::mutex> guard(events.lock);
    EXPECT_EQ(codes.size(), 2u);
    EXPECT_EQ(events.applyThread, std::thread::id());
}

// The sink a session took is the start's: a second Start keeps its gate open, Stop closes it (the session still
// holding it ends later), the next Start hands out a fresh one, and Destroy closes that.
TEST(RtspStreamReceivers, SinksPassTheGateOfTheirStart) {
    Rig rig;
    auto* channel = new TestChannel(&rig.host, &rig.device, rig.stream, rig.events);
    EXPECT_FALSE(channel->sinkOf<VideoSinkParams>(nullptr).gate->open());
    channel->Start();
    const VideoSinkParams first = channel->sinkOf<VideoSinkParams>(nullptr);
    EXPECT_EQ(first.handler, &rig.host);
    EXPECT_TRUE(first.gate->open());
    channel->Start();
    EXPECT_EQ(channel->sinkOf<VideoSinkParams>(nullptr).gate, first.gate);
    EXPECT_TRUE(first.gate->open());
    channel->Stop();
    EXPECT_FALSE(first.gate->open());
    channel->Start();
    const VideoSinkParams second = channel->sinkOf<VideoSinkParams>(nullptr);
    EXPECT_TRUE(second.gate->open());
    EXPECT_FALSE(first.gate->open());
    channel->Destroy();
    EXPECT_FALSE(second.gate->open());
}

// A host may stop or destroy the channel from inside its reports: from Started (on the host's thread, in Start) and
// from SignalLost (on the stream's thread, while the stream tells its receivers). Nothing touches the channel after
// the report, and the stream goes on with the receivers left.
TEST(RtspStreamReceivers, AHandlerMayEndItsChannelFromItsReports) {
    enum class From { Started, SignalLost };
    enum class Call { Stop, Destroy };
    for (const From from : {From::Started, From::SignalLost})
        for (const Call call : {Call::Stop, Call::Destroy}) {
            SCOPED_TRACE(std::string(from == From::Started ? "Started" : "SignalLost") +
                         (call == Call::Stop ? " Stop" : " Destroy"));
            Rig rig;
            rig.stream.setRestartDelay(boost::posix_time::milliseconds(1));
            rig.stream.setReconnectTimeout(boost::posix_time::milliseconds(5));
            struct EndingHost : Host {
                using Host::Host;
                void Started(IContract* source) override {
                    Host::Started(source);
                    if (from == From::Started)
                        end();
                }
                void SignalLost(IContract* source, long code) override {
                    Host::SignalLost(source, code);
                    if (from == From::SignalLost)
                        end();
                }
                void end() {
                    TestChannel* ending = std::exchange(channel, nullptr);
                    if (!ending)
                        return;
                    if (call == Call::Stop)
                        ending->Stop();
                    else
                        ending->Destroy();
                    events.note([this] { ended = true; });
                }
                From from = From::Started;
                Call call = Call::Stop;
                TestChannel* channel = nullptr;
                bool ended = false;
            } host(rig.events);
            host.from = from;
            host.call = call;
            auto* channel = new TestChannel(&host, &rig.device, rig.stream, rig.events);
            // A second receiver on the stream keeps it telling of its losses.
            TestChannel other(&rig.host, &rig.device, rig.stream, rig.events);
            other.Start();
            host.channel = channel;
            channel->Start();
            ASSERT_TRUE(rig.events.waitFor([&] { return host.ended; }));
            const int asked = rig.events.asked;
            ASSERT_TRUE(rig.events.waitFor([&] { return rig.events.asked >= asked + 2; }));
            if (call == Call::Stop) {
                ASSERT_TRUE(rig.events.waitFor([&] { return rig.events.stopped == 1; }));
                channel->Destroy();
            }
            other.Stop();
            ASSERT_TRUE(rig.events.waitFor([&] { return rig.events.stopped == (call == Call::Stop ? 2 : 1); }));
        }
}
