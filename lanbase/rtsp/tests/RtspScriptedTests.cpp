// Exchanges with a scripted server: the default steps over interleaved TCP,
// and replies no real server gives on cue.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "ErrorCodes.h"
#include "RTSPClient.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "ScriptedServer.h"

using namespace QRN8;
using namespace QRN8::Utility;
using OrlanTest::ScriptedServer;

namespace {

std::string reply(int cseq, const std::string& fields = std::string(), const std::string& body = std::string(),
                  const std::string& status = "200 OK") {
    return "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + fields +
           (body.empty() ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body;
}

std::string rtpFrame(int channel, std::uint16_t sequence, std::uint32_t ssrc) {
    std::string packet;
    packet += static_cast<char>(0x80);
    packet += static_cast<char>(0x80 | 96);
    packet += static_cast<char>(sequence >> 8);
    packet += static_cast<char>(sequence & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += static_cast<char>((sequence * 3000u) >> shift);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += static_cast<char>(ssrc >> shift);
    packet += static_cast<char>(sequence & 0xFF); // one payload byte: the sequence
    std::string frame = "$";
    frame += static_cast<char>(channel);
    frame += static_cast<char>(packet.size() >> 8);
    frame += static_cast<char>(packet.size() & 0xFF);
    return frame + packet;
}

const char* const SDP_ONE_VIDEO = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=test\r\nt=0 0\r\n"
                                  "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n";

// Counts the payloads that reach the end of a track's chain.
struct PayloadCounter {
    std::vector<int>* seen = nullptr;
    std::mutex* lock = nullptr;
    std::condition_variable* changed = nullptr;
    DynamicStreamFilter::Range process(DynamicStreamFilter::Range& input) {
        std::lock_guard<std::mutex> guard(*lock);
        if (!input.empty())
            seen->push_back(static_cast<unsigned char>(input.back()));
        changed->notify_all();
        input = DynamicStreamFilter::Range(input.end(), input.end());
        return input;
    }
    void consume(DynamicStreamFilter::Range) {}
    void handleInfo(const boost::any&) {}
};

// One I/O thread for a client, and the session handler's results.
struct Harness {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    OrlanTest::RecordingLogger logger{0};
    std::unique_ptr<RTSPClient> client{new RTSPClient(context, &logger)};
    std::thread thread{[this] { context.run(); }};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<boost::system::error_code> results;
    std::vector<int> payloads;

    ~Harness() {
        if (::testing::Test::HasFailure())
            for (const std::string& line : logger.texts())
                std::cerr << "  log: " << line << "\n";
        // The client goes on its own thread, after its session.
        boost::asio::post(context, [this] { client.reset(); });
        work.reset();
        thread.join();
    }

    RTSPClient::SessionHandler sessionHandler() {
        return [this](const boost::system::error_code& error) {
            std::lock_guard<std::mutex> guard(lock);
            results.push_back(error);
            changed.notify_all();
        };
    }

    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), predicate);
    }

    void countPayloads() {
        client->setTrackInitializer([this](const SDP::MediaTrack&, DynamicStreamFilter& chain) {
            RTPFilter* rtp = chain.pushFilter<RTPFilter>();
            rtp->passFurtherOnMarker(false);
            rtp->payloadType(96);
            PayloadCounter* counter = chain.pushFilter<PayloadCounter>();
            counter->seen = &payloads;
            counter->lock = &lock;
            counter->changed = &changed;
            return true;
        });
    }
};

} // namespace

TEST(RtspScripted, DefaultStepsOverInterleavedTcpThenTeardown) {
    const std::uint32_t ssrc = 0x11223344;
    std::string frames;
    for (int sequence = 1; sequence <= 30; ++sequence)
        frames += rtpFrame(0, static_cast<std::uint16_t>(sequence), ssrc);
    std::vector<ScriptedServer::Reply> replies = {
        {reply(1, "Public: DESCRIBE,SETUP, GET_PARAMETER, OPTIONS, PLAY, TEARDOWN\r\n"),
         ScriptedServer::Reply::KeepOpen},
        {"", ScriptedServer::Reply::KeepOpen}, // filled below, once the port is known
        {reply(3, "Session: abc123;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=11223344\r\n"),
         ScriptedServer::Reply::KeepOpen},
        {reply(4, "Session: abc123\r\nRange: npt=0.000-\r\n") + frames, ScriptedServer::Reply::KeepOpen},
        {reply(5), ScriptedServer::Reply::Close},
    };
    // The port is only known once the server listens: a first server finds it.
    unsigned short port;
    {
        ScriptedServer probe({});
        port = probe.port();
    }
    std::string base = "rtsp://127.0.0.1:" + std::to_string(port) + "/live/";
    replies[1].bytes = reply(2, "Content-Type: application/sdp\r\nContent-Base: " + base + "\r\n", SDP_ONE_VIDEO);
    ScriptedServer server(replies, "127.0.0.1", port);

    Harness harness;
    harness.countPayloads();
    harness.client->setKeepAliveCommand("SET_PARAMETER");
    UrlInfo url;
    ASSERT_TRUE(parseUrl("rtsp://127.0.0.1:" + std::to_string(port) + "/live", url));
    harness.client->setPreferredTransportProtocol(RTSPClient::TCP);
    boost::asio::post(harness.context, [&] { harness.client->start(url, false, harness.sessionHandler()); });

    ASSERT_TRUE(harness.waitFor([&] { return harness.payloads.size() >= 30 || !harness.results.empty(); }));
    ASSERT_TRUE(harness.results.empty()) << harness.results.front().message();
    std::vector<int> expected;
    for (int i = 1; i <= 30; ++i)
        expected.push_back(i);
    harness.lock.lock();
    EXPECT_EQ(expected, harness.payloads);
    harness.lock.unlock();

    boost::asio::post(harness.context, [&] { harness.client->teardown(boost::system::error_code()); });
    ASSERT_TRUE(harness.waitFor([&] { return !harness.results.empty(); }));
    EXPECT_FALSE(harness.results.front()) << harness.results.front().message();
    EXPECT_EQ(1u, harness.results.size());
    // The keep-alive method follows what the server offers.
    EXPECT_EQ("GET_PARAMETER", harness.client->keepAliveCommand());

    ASSERT_TRUE(server.waitForRequests(5, std::chrono::seconds(10)));
    std::vector<std::string> requests = server.requests();
    const char* starts[] = {"OPTIONS rtsp://127.0.0.1:", "DESCRIBE rtsp://127.0.0.1:", "SETUP ", "PLAY ", "TEARDOWN "};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(0u, requests[i].find(starts[i])) << requests[i];
        EXPECT_NE(std::string::npos, requests[i].find("CSeq: " + std::to_string(i + 1) + "\r\n")) << requests[i];
        EXPECT_NE(std::string::npos, requests[i].find("User-Agent: Quorline\r\n")) << requests[i];
    }
    EXPECT_NE(std::string::npos, requests[1].find("Accept: application/sdp\r\n"));
    EXPECT_EQ(0u, requests[2].find("SETUP " + base + "trackID=1 RTSP/1.0\r\n")) << requests[2];
    EXPECT_NE(std::string::npos, requests[2].find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    EXPECT_EQ(std::string::npos, requests[2].find("Session:"));
    EXPECT_NE(std::string::npos, requests[3].find("Range: npt=now-\r\n"));
    EXPECT_NE(std::string::npos, requests[3].find("Session: abc123\r\n"));
    EXPECT_NE(std::string::npos, requests[4].find("Session: abc123\r\n"));
}

// One request on a bare session against a reply the server scripts; the
// outcome that reaches the request's handler or ends the session.
TEST(RtspScripted, HostileAndOddReplies) {
    enum Expect { RequestOk, RequestError, SessionEnds };
    struct Case {
        const char* name;
        std::string bytes;
        Expect expect;
        boost::system::error_code error;
        bool restoring;
    };
    std::string oversizedHead = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
    while (oversizedHead.size() < 70 * 1024)
        oversizedHead += "X-Filler: " + std::string(100, 'a') + "\r\n";
    std::string unsolicited = reply(1);
    for (int i = 0; i < 101; ++i)
        unsolicited += reply(77);
    std::string stale = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", stale=true\r\n";
    std::string endlessStale;
    for (int i = 1; i <= 4; ++i)
        endlessStale += reply(i, stale, std::string(), "401 Unauthorized");
    Case cases[] = {
        {"LF-only head", "RTSP/1.0 200 OK\nCSeq: 1\n\n", RequestOk, {}, true},
        {"no CSeq, one waiting", "RTSP/1.0 200 OK\r\nServer: x\r\n\r\n", RequestOk, {}, true},
        {"error status", reply(1, "", "", "454 Session Not Found"), RequestError,
         boost::system::error_code(454, http::get_http_category()), true},
        {"oversized head", oversizedHead, SessionEnds, makeErrorCode(ERR_CONNECTION), true},
        {"101 unsolicited responses", unsolicited, SessionEnds, makeErrorCode(ERR_CONNECTION), true},
        {"malformed Content-Length, no restoring", reply(1, "Content-Length: 12abc\r\n"), SessionEnds,
         makeErrorCode(ERR_CONNECTION), false},
        {"body over the cap", reply(1, "Content-Length: 2000000\r\n"), SessionEnds, makeErrorCode(ERR_CONNECTION),
         true},
        {"endless stale=true", endlessStale, RequestError, boost::system::error_code(401, http::get_http_category()),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{c.bytes, ScriptedServer::Reply::Hang}});
        Harness harness;
        harness.client->enableRestoringTcpStream(c.restoring);
        std::vector<boost::system::error_code> requestResults;
        boost::asio::post(harness.context, [&] {
            std::string url = "rtsp://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/cam";
            ASSERT_FALSE(harness.client->initialize(url, "", "", harness.sessionHandler(), false));
            RTSPClient::Request request(
                "OPTIONS",
                [&](const boost::system::error_code& error, const http::HttpHeaders&, RTSPClient::Body) {
                    std::lock_guard<std::mutex> guard(harness.lock);
                    requestResults.push_back(error);
                    harness.changed.notify_all();
                },
                *harness.client);
            harness.client->sendRequest(std::move(request));
        });
        if (c.expect == SessionEnds) {
            ASSERT_TRUE(harness.waitFor([&] { return !harness.results.empty(); }));
            EXPECT_EQ(c.error, harness.results.front());
            // The request's handler runs once too.
            EXPECT_EQ(1u, requestResults.size());
        } else {
            ASSERT_TRUE(harness.waitFor([&] { return !requestResults.empty(); }));
            if (c.expect == RequestOk)
                EXPECT_FALSE(requestResults.front()) << requestResults.front().message();
            else
                EXPECT_EQ(c.error, requestResults.front());
            EXPECT_TRUE(harness.results.empty());
        }
        // No credential of the URL reaches a log line or a request line.
        EXPECT_FALSE(harness.logger.contains("secret"));
        for (const std::string& request : server.requests())
            EXPECT_EQ(std::string::npos, request.find("user:secret@")) << request;
    }
}

TEST(RtspScripted, RequestsThatWouldSplitTheHeadAreRefused) {
    ScriptedServer server({{reply(1), ScriptedServer::Reply::Hang}});
    Harness harness;
    std::vector<boost::system::error_code> results;
    boost::asio::post(harness.context, [&] {
        std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/cam";
        ASSERT_FALSE(harness.client->initialize(url, "", "", harness.sessionHandler(), false));
        for (const char* method : {"OPT IONS", "OPTIONS\r\nX: y"}) {
            RTSPClient::Request request(
                method,
                [&](const boost::system::error_code& error, const http::HttpHeaders&, RTSPClient::Body) {
                    std::lock_guard<std::mutex> guard(harness.lock);
                    results.push_back(error);
                    harness.changed.notify_all();
                },
                *harness.client);
            harness.client->sendRequest(std::move(request));
        }
    });
    ASSERT_TRUE(harness.waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(makeErrorCode(ERR_INVALID_PARAMETERS), results[0]);
    EXPECT_EQ(makeErrorCode(ERR_INVALID_PARAMETERS), results[1]);
    EXPECT_TRUE(server.requests().empty());
}
