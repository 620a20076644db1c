// Shared streams against a scripted server: the receivers' calls in order,
// teardown and stop handlers, signal loss and reconnection; sources and the
// source collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ClientHarness.h"
#include "ErrorCodes.h"
#include "PeerConnections.h"
#include "RTSPStream.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "ScriptedServer.h"
#include "Url.h"
#include "WaitUntil.h"

using namespace QRN8;
using namespace QRN8::Utility;
using OrlanTest::ScriptedServer;

namespace {

// What the receivers were asked, in order, and the payloads their tracks got.
struct StreamEvents {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<std::chrono::steady_clock::time_point> initializations;
    int payloads = 0;
    int stops = 0;

    void add(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
        if (line.find(":client") != std::string::npos)
            initializations.push_back(std::chrono::steady_clock::now());
        changed.notify_all();
    }
    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), predicate);
    }
    std::size_t count(const std::string& line) {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

struct StreamCounter {
    StreamEvents* events = nullptr;
    DynamicStreamFilter::Range process(DynamicStreamFilter::Range& input) {
        std::lock_guard<std::mutex> guard(events->lock);
        ++events->payloads;
        events->changed.notify_all();
        input = DynamicStreamFilter::Range(input.end(), input.end());
        return input;
    }
    void consume(DynamicStreamFilter::Range) {}
    void handleInfo(const boost::any&) {}
};

struct TestReceiver : RTSPReceiver {
    StreamEvents* events = nullptr;
    std::string name;
    asio::ConnectionInfoPtr connection;
    std::atomic<bool> haste{false};

    boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override {
        events->add(name + ":connection");
        return connection;
    }
    std::string getStreamPath(unsigned, unsigned) override {
        events->add(name + ":path");
        return "/live";
    }
    void initializeClient(RTSPClient& client) override {
        events->add(name + ":client");
        client.setPreferredTransportProtocol(RTSPClient::TCP);
    }
    bool initializeTrack(const SDP::MediaTrack&, DynamicStreamFilter& chain) override {
        events->add(name + ":track");
        RTPFilter* rtp = chain.pushFilter<RTPFilter>();
        rtp->passFurtherOnMarker(false);
        chain.pushFilter<StreamCounter>()->events = events;
        return true;
    }
    bool onSignalLost(long code) override {
        events->add(name + ":lost:" + std::to_string(code));
        return haste;
    }
};

asio::ConnectionInfoPtr device(unsigned short port) {
    UrlInfo url;
    parseUrl("rtsp://127.0.0.1:" + std::to_string(port), url);
    return genConnectionInfo(url);
}

// A whole session up to PLAY, with interleaved frames after the PLAY reply.
std::vector<ScriptedServer::Reply> session(int frames, ScriptedServer::Reply::After afterPlay) {
    std::string media;
    for (int sequence = 1; sequence <= frames; ++sequence)
        media += rtpFrame(0, static_cast<std::uint16_t>(sequence), 0x0A0B0C0D);
    return {
        {reply(1, "Public: DESCRIBE, SETUP, OPTIONS, PLAY, TEARDOWN\r\n"), ScriptedServer::Reply::KeepOpen},
        {reply(2, "Content-Type: application/sdp\r\n", SDP_ONE_VIDEO), ScriptedServer::Reply::KeepOpen},
        {reply(3, "Session: s1;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
         ScriptedServer::Reply::KeepOpen},
        {reply(4, "Session: s1\r\n") + media, afterPlay},
    };
}

// An I/O thread for streams on the caller's context.
struct Loop {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread{[this] { context.run(); }};
    ~Loop() {
        work.reset();
        thread.join();
    }
};

} // namespace

TEST(SharedStream, FirstReceiverStartsTheSessionLastOneTearsItDown) {
    std::vector<ScriptedServer::Reply> replies = session(20, ScriptedServer::Reply::KeepOpen);
    replies.push_back({reply(5), ScriptedServer::Reply::Close});
    ScriptedServer server(replies);
    StreamEvents events;
    TestReceiver receiver;
    receiver.events = &events;
    receiver.name = "r";
    receiver.connection = device(server.port());
    OrlanTest::RecordingLogger logger(0);
    Loop loop;
    {
        RTSPStream stream(3, 1, loop.context, &logger);
        stream.regReceiver(&receiver);
        ASSERT_TRUE(events.waitFor([&] { return events.payloads >= 20; }));
        {
            std::lock_guard<std::mutex> guard(events.lock);
            std::vector<std::string> first(events.lines.begin(), events.lines.begin() + 4);
            EXPECT_EQ((std::vector<std::string>{"r:client", "r:connection", "r:path", "r:track"}), first);
        }
        stream.unregReceiver(&receiver, [&] {
            std::lock_guard<std::mutex> guard(events.lock);
            ++events.stops;
            events.changed.notify_all();
        });
        ASSERT_TRUE(events.waitFor([&] { return events.stops > 0; }));
        EXPECT_TRUE(server.waitForRequests(5, std::chrono::seconds(10)));
        EXPECT_EQ(0u, server.requests().back().find("TEARDOWN rtsp://127.0.0.1:"));
        EXPECT_TRUE(logger.contains("Stop reported for 1 clients"));
        // Unregistering again changes nothing and never calls its handler.
        stream.unregReceiver(&receiver, [&] { ADD_FAILURE() << "stop handler of a receiver not registered"; });
    }
    EXPECT_EQ(1, events.stops);
    // A teardown of the stream's own is no lost signal.
    std::lock_guard<std::mutex> guard(events.lock);
    for (const std::string& line : events.lines)
        EXPECT_EQ(std::string::npos, line.find(":lost:")) << line;
}

// Without connection data every receiver is told 256, lower addresses first;
// the stream retries after the reconnect time-out, and a receiver that
// always hurries gets retries no closer than the spacing.
TEST(SharedStream, NoConnectionDataIsALostSignalForEveryReceiver) {
    StreamEvents events;
    TestReceiver receivers[2];
    receivers[0].name = "low";
    receivers[1].name = "high";
    for (TestReceiver& receiver : receivers)
        receiver.events = &events;
    OrlanTest::RecordingLogger logger(0);
    Loop loop;
    RTSPStream stream(7, 0, loop.context, &logger);
    stream.setReconnectTimeout(boost::posix_time::milliseconds(50));
    stream.setRestartDelay(boost::posix_time::milliseconds(10));
    stream.setImmediateReconnectSpacing(boost::posix_time::milliseconds(300));
    stream.regReceiver(&receivers[1]);
    stream.regReceiver(&receivers[1]);
    stream.regReceiver(&receivers[0]);
    ASSERT_TRUE(events.waitFor([&] { return events.count("high:lost:256") >= 3; }));
    EXPECT_TRUE(logger.contains("No receivers could init stream for channel 7, try to reconnect"));
    {
        std::lock_guard<std::mutex> guard(events.lock);
        std::vector<std::string> round(events.lines.begin(), events.lines.begin() + 6);
        EXPECT_EQ((std::vector<std::string>{"low:client", "high:client", "low:connection", "high:connection",
                                            "low:lost:256", "high:lost:256"}),
                  round);
        EXPECT_EQ(events.count("low:lost:256"), events.count("high:lost:256"));
    }
    receivers[1].haste = true;
    std::size_t before;
    {
        std::lock_guard<std::mutex> guard(events.lock);
        before = events.initializations.size();
    }
    ASSERT_TRUE(events.waitFor([&] { return events.initializations.size() >= before + 8; }));
    std::lock_guard<std::mutex> guard(events.lock);
    // Two initialisations per round (one per receiver); rounds after the
    // first hurried one keep the 300 ms spacing. An initialisation comes a
    // connect after its round starts, and connects vary on a loaded machine:
    // a bound well above the 10 ms restart delay, below the spacing.
    for (std::size_t i = before + 4; i + 2 < events.initializations.size(); i += 2)
        EXPECT_GE(events.initializations[i + 2] - events.initializations[i], std::chrono::milliseconds(200));
}

// The server drops the session: every receiver hears of it with the same
// code; one asks for haste, so the stream reconnects at once and frames
// flow again.
TEST(SharedStream, ReconnectsWhenTheSessionIsLost) {
    std::vector<ScriptedServer::Reply> replies = session(10, ScriptedServer::Reply::Close);
    for (const ScriptedServer::Reply& again : session(10, ScriptedServer::Reply::KeepOpen))
        replies.push_back(again);
    replies.push_back({reply(5), ScriptedServer::Reply::Close});
    ScriptedServer server(replies);
    StreamEvents events;
    TestReceiver receivers[2];
    receivers[0].name = "a";
    receivers[1].name = "b";
    for (TestReceiver& receiver : receivers) {
        receiver.events = &events;
        receiver.connection = device(server.port());
    }
    receivers[0].haste = true;
    OrlanTest::RecordingLogger logger(0);
    Loop loop;
    RTSPStream stream(1, 0, loop.context, &logger);
    stream.setReconnectTimeout(boost::posix_time::seconds(30));
    stream.regReceiver(&receivers[0]);
    stream.regReceiver(&receivers[1]);
    ASSERT_TRUE(events.waitFor([&] { return events.payloads >= 20; }));
    std::lock_guard<std::mutex> guard(events.lock);
    std::string lostA, lostB;
    for (const std::string& line : events.lines) {
        if (lostA.empty() && line.compare(0, 7, "a:lost:") == 0)
            lostA = line.substr(2);
        if (lostB.empty() && line.compare(0, 7, "b:lost:") == 0)
            lostB = line.substr(2);
    }
    EXPECT_FALSE(lostA.empty());
    EXPECT_EQ(lostA, lostB);
    EXPECT_NE("lost:0", lostA);
    // Only the receiver that gave the device is asked for the path.
    EXPECT_EQ(0u, events.count("b:path"));
    EXPECT_TRUE(logger.contains("Reconnect immediatelly"));
}

TEST(RTSPSource, OneStreamPerIndexMadeOnce) {
    OrlanTest::RecordingLogger logger(0);
    Loop loop;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
    RTSPSource source(5, [&](std::uint32_t sourceIndex, std::uint32_t streamIndex) {
        made.emplace_back(sourceIndex, streamIndex);
        return boost::make_shared<RTSPStream>(sourceIndex, streamIndex, loop.context, &logger);
    });
    RTSPStream& first = source.getStream(0);
    EXPECT_EQ(&first, &source.getStream(0));
    EXPECT_NE(&first, &source.getStream(1));
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 0}, {5, 1}}), made);

    RTSPSource empty(1, RTSPSource::Factory());
    EXPECT_THROW(empty.getStream(0), boost::bad_function_call);
}

TEST(RTSPSourceCollection, SourcesShareTheContextAndTheLockMovesToTheCaller) {
    OrlanTest::RecordingLogger logger(0);
    Loop loop;
    RTSPSourceCollection shared(&logger, &loop.context);
    std::recursive_mutex other;
    std::unique_lock<std::recursive_mutex> lock(other);
    RTSPSource& source = shared.getSource(2, lock);
    EXPECT_TRUE(lock.owns_lock());
    // The mutex the lock held before is free again.
    std::thread([&] {
        EXPECT_TRUE(other.try_lock());
        other.unlock();
    }).join();
    EXPECT_EQ(&source, &shared.getSource(2, lock));
    EXPECT_EQ(&loop.context, &source.getStream(0).service());
    lock.unlock();

    RTSPSourceCollection own(&logger, nullptr);
    RTSPSource& alone = own.getSource(0, lock);
    EXPECT_NE(&alone.getStream(0).service(), &alone.getStream(1).service());
    lock.unlock();
}

// A stream whose last owner lets go on its own thread cannot join it; it
// says so and leaves the join to the process-wide reaper.
TEST(SharedStream, DestroyedOnItsOwnThread) {
    // The thread may still log after the test, until the reaper joins it.
    static OrlanTest::RecordingLogger logger(0);
    auto stream = std::make_shared<RTSPStream>(0, 0, &logger);
    std::mutex lock;
    std::condition_variable changed;
    bool gone = false;
    bool ranBehind = false;
    std::promise<void> queued;
    boost::asio::io_context& service = stream->service();
    boost::asio::post(service, [&, behind = queued.get_future().share(), held = std::move(stream)]() mutable {
        behind.wait();
        held.reset();
        std::lock_guard<std::mutex> guard(lock);
        gone = true;
        changed.notify_all();
    });
    // What is queued behind the last owner still runs: the client's end is queued there too.
    boost::asio::post(service, [&] {
        std::lock_guard<std::mutex> guard(lock);
        ranBehind = true;
        changed.notify_all();
    });
    queued.set_value();
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return gone && ranBehind; }));
    EXPECT_TRUE(logger.contains("Destructor called from wrong thread"));
}

// A stream destroyed while its session plays, with its last receiver just gone (the restart that would tear the
// session down still pending) or still there, ends the session and returns: the connection is closed at the server
// and a stop handler still waiting runs once.
TEST(SharedStream, DestroyedWhileItsSessionPlaysEndsTheSession) {
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "last receiver just left" : "receiver still registered");
        auto server = std::make_unique<ScriptedServer>(session(20, ScriptedServer::Reply::KeepOpen));
        const unsigned short port = server->port();
        StreamEvents events;
        TestReceiver receiver;
        receiver.events = &events;
        receiver.name = "r";
        receiver.connection = device(port);
        OrlanTest::RecordingLogger logger(0);
        auto stream = std::make_unique<RTSPStream>(3, 1, &logger);
        stream->regReceiver(&receiver);
        ASSERT_TRUE(events.waitFor([&] { return events.payloads >= 20; }));
        ASSERT_EQ(OrlanTest::openConnections(0, port), 1u);
        if (left)
            stream->unregReceiver(&receiver, [&] {
                std::lock_guard<std::mutex> guard(events.lock);
                ++events.stops;
            });
        auto gone = std::async(std::launch::async, [&] { stream.reset(); });
        const bool prompt = gone.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(prompt) << "the destructor waits for a session nobody ends";
        // A hung destructor returns once the server goes.
        if (!prompt)
            server.reset();
        gone.wait();
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnections(0, port) == 0; }));
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.stops, left ? 1 : 0);
    }
}
