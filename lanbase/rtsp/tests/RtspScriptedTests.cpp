// Exchanges with a scripted server: the default steps over interleaved TCP,
// and replies no real server gives on cue.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional/optional_io.hpp>

#include "ClientHarness.h"
#include "ErrorCodes.h"
#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "RTSPClient.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "ScriptedServer.h"
#include "rtsp/RtspSession.h"

using namespace QRN8;
using namespace QRN8::Utility;
using OrlanTest::ScriptedServer;

namespace {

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

// A client and the payloads its H.264 track counts.
struct Harness : ClientHarness {
    std::vector<int> payloads;
    std::vector<boost::system::error_code> stepResults;
    boost::weak_ptr<RTSPClient::MediaTrack> track;

    explicit Harness(const OrlanTest::NetNamespace* where = nullptr) : ClientHarness(where) {}
    ~Harness() { stop(); }

    // A bare session on the server with one H.264 track of the direction
    // given (0 receives, 2 also sends) whose payloads are counted, then the
    // steps.
    void startBare(const std::string& host, unsigned short port, int direction, int steps) {
        countPayloads();
        boost::asio::post(context, [this, host, port, direction, steps] {
            std::string url = "rtsp://" + host + ":" + std::to_string(port) + "/cam";
            ASSERT_FALSE(client->initialize(url, "", "", sessionHandler(), false));
            SDP::MediaTrack description;
            description.media = "video";
            description.control = "trackID=1";
            description.format.encodingName = "H264";
            description.format.clockRate = 90000;
            description.format.payloadType = 96;
            description.direction = direction;
            track = client->addTrack(description);
            client->performDefaultSteps(
                steps,
                [this](const boost::system::error_code& error, const RTSPClient::StepResult&) {
                    std::lock_guard<std::mutex> guard(lock);
                    stepResults.push_back(error);
                    changed.notify_all();
                },
                http::HttpHeaders());
        });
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
    // The replies name the port, so it is chosen before the server listens.
    const unsigned short port = OrlanTest::freeLoopbackPort();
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

// A teardown asked for while the SETUP is out: the server makes its session
// on that SETUP, so the TEARDOWN waits for the reply and names the session;
// a reply that never comes is waited for no longer than a TEARDOWN's reply.
TEST(RtspScripted, TeardownDuringSetupWaitsForTheSessionItTearsDown) {
    const struct {
        const char* name;
        ScriptedServer::Reply::After after;
        bool tornDown;
    } cases[] = {
        {"a SETUP answered slowly", ScriptedServer::Reply::KeepOpen, true},
        {"a SETUP never answered", ScriptedServer::Reply::Hang, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned short port = OrlanTest::freeLoopbackPort();
        const std::string base = "rtsp://127.0.0.1:" + std::to_string(port) + "/live/";
        ScriptedServer::Reply setup{
            reply(3, "Session: abc123;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"), c.after,
            std::chrono::milliseconds(3)};
        if (!c.tornDown)
            setup.bytes.clear();
        ScriptedServer server(
            {{reply(1, "Public: DESCRIBE, SETUP, OPTIONS, PLAY, TEARDOWN\r\n"), ScriptedServer::Reply::KeepOpen},
             {reply(2, "Content-Type: application/sdp\r\nContent-Base: " + base + "\r\n", SDP_ONE_VIDEO),
              ScriptedServer::Reply::KeepOpen},
             setup,
             {reply(4), ScriptedServer::Reply::Close}},
            "127.0.0.1", port);
        Harness harness;
        harness.countPayloads();
        harness.client->setPreferredTransportProtocol(RTSPClient::TCP);
        harness.start(base);
        ASSERT_TRUE(server.waitForRequests(3, std::chrono::seconds(10)));
        const auto asked = std::chrono::steady_clock::now();
        harness.teardown();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        EXPECT_FALSE(harness.results.front()) << harness.results.front().message();
        if (!c.tornDown)
            continue;
        ASSERT_TRUE(server.waitForRequests(4, std::chrono::seconds(10)));
        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(4u, requests.size());
        EXPECT_EQ(0u, requests[3].find("TEARDOWN ")) << requests[3];
        EXPECT_NE(std::string::npos, requests[3].find("Session: abc123\r\n")) << requests[3];
    }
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
        // A device's own login in what it sends back stays out of the log.
        {"login in the head and the body",
         reply(1, "Content-Base: rtsp://cam:devpass@127.0.0.1/x/\r\n", "see rtsp://cam:devpass@127.0.0.1/x",
               "454 Session Not Found"),
         RequestError, boost::system::error_code(454, http::get_http_category()), true},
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
        // No credential of the URL or of a reply reaches a log line or a request line.
        EXPECT_FALSE(harness.logger.contains("secret"));
        EXPECT_FALSE(harness.logger.contains("devpass"));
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

namespace {

// A UDP socket of the test's own, on 127.0.0.x.
class Datagrams {
public:
    explicit Datagrams(unsigned short port = 0, const char* address = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = endpoint(address, port);
        socklen_t length = sizeof local;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(local.sin_port);
    }
    ~Datagrams() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Datagrams(const Datagrams&) = delete;
    Datagrams& operator=(const Datagrams&) = delete;

    bool bound() const { return fd_ >= 0; }
    unsigned short port() const { return port_; }
    void sendTo(unsigned short port, const std::string& bytes) const {
        sockaddr_in to = endpoint("127.0.0.1", port);
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
                  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    }
    // The next datagram, or nothing when none comes within the bound.
    boost::optional<std::string> receive() const {
        pollfd ready = {fd_, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1)
            return boost::none;
        std::string bytes(65536, '\0');
        ssize_t n = ::recv(fd_, &bytes[0], bytes.size(), 0);
        if (n < 0)
            return boost::none;
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
    }

private:
    static sockaddr_in endpoint(const char* address, unsigned short port) {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &result.sin_addr);
        return result;
    }
    int fd_ = -1;
    unsigned short port_ = 0;
};

// A pair on an even port and the next, as a server's RTP and RTCP ports.
std::pair<std::unique_ptr<Datagrams>, std::unique_ptr<Datagrams>> serverPorts(const char* address) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::unique_ptr<Datagrams> rtp(new Datagrams(0, address));
        if (!rtp->bound() || rtp->port() % 2 != 0 || rtp->port() == 65534)
            continue;
        std::unique_ptr<Datagrams> rtcp(new Datagrams(static_cast<unsigned short>(rtp->port() + 1), address));
        if (rtcp->bound())
            return {std::move(rtp), std::move(rtcp)};
    }
    throw std::runtime_error(std::string("no even/odd UDP port pair on ") + address);
}

// The first port of "client_port=a-b" in a SETUP request.
unsigned short clientPort(const std::string& request) {
    std::string::size_type at = request.find("client_port=");
    return at == std::string::npos ? 0
                                   : static_cast<unsigned short>(std::strtoul(request.c_str() + at + 12, nullptr, 10));
}

const std::string OPENING("\xCE\xFA\xED\xFE", 4);

} // namespace

// Unicast UDP from a scripted server: the opening datagrams to both server
// ports, receiver reports to the RTCP port, media only from the server's
// address, and a datagram too large for the buffer dropped while the buffer
// grows for the next one. The server sits on 127.0.0.2, so that its address
// differs from the client's side of each socket.
TEST(RtspScripted, UdpTrackOpensReportsAndDropsWhatItCannotTake) {
    auto ports = serverPorts("127.0.0.2");
    Datagrams& media = *ports.first;
    Datagrams& reports = *ports.second;
    // The echoed client ports are not compared with the ones asked for.
    std::string transport =
        "Transport: RTP/AVP;unicast;client_port=5000-5001;server_port=" + std::to_string(media.port()) + "-" +
        std::to_string(reports.port()) + "\r\n";
    ScriptedServer server({{reply(1, "Session: s1\r\n" + transport), ScriptedServer::Reply::KeepOpen},
                           {reply(2, "Session: s1\r\n"), ScriptedServer::Reply::KeepOpen},
                           {reply(3), ScriptedServer::Reply::Close}},
                          "127.0.0.2");
    Harness harness;
    harness.client->setRtcpReportPeriod(boost::posix_time::milliseconds(100));
    harness.startBare("127.0.0.2", server.port(), 0, RTSPClient::STEP_SETUP | RTSPClient::STEP_PLAY);
    ASSERT_TRUE(harness.waitFor([&] { return !harness.stepResults.empty() || !harness.results.empty(); }));
    ASSERT_FALSE(harness.stepResults.empty());
    ASSERT_FALSE(harness.stepResults.front()) << harness.stepResults.front().message();
    unsigned short rtpPort = clientPort(server.requests().front());
    ASSERT_NE(0, rtpPort) << server.requests().front();
    EXPECT_EQ(0, rtpPort % 2);
    EXPECT_EQ(OPENING, media.receive());
    EXPECT_EQ(OPENING, reports.receive());
    boost::optional<std::string> report = reports.receive();
    ASSERT_TRUE(report);
    ASSERT_GE(report->size(), 8u);
    EXPECT_EQ(201, static_cast<unsigned char>((*report)[1])); // a receiver report

    // Each step's datagram is followed by a small one from the server; once
    // that arrives, the one before it was taken or dropped.
    const std::uint32_t ssrc = 0x0A0B0C0D;
    Datagrams foreign(0, "127.0.0.3");
    ASSERT_TRUE(foreign.bound());
    struct Step {
        const char* what;
        std::size_t payload;
        bool fromServer;
        bool delivered;
    } steps[] = {
        {"fits the first buffer", 1000, true, true},         {"from another address", 100, false, false},
        {"above the first buffer", 5000, true, false},       {"the same size once the buffer grew", 5000, true, true},
        {"near the largest datagram", 60000, true, false},   {"again, with a 16 KiB buffer", 60000, true, false},
        {"again, with a 32 KiB buffer", 60000, true, false}, {"with the buffer at its 64 KiB cap", 60000, true, true},
    };
    std::uint16_t sequence = 0;
    std::vector<int> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ++sequence;
        (step.fromServer ? media : foreign).sendTo(rtpPort, rtpPacket(sequence, ssrc, step.payload));
        if (step.delivered)
            expected.push_back(sequence & 0xFF);
        ++sequence;
        media.sendTo(rtpPort, rtpPacket(sequence, ssrc));
        expected.push_back(sequence & 0xFF);
        std::size_t count = expected.size();
        ASSERT_TRUE(harness.waitFor([&] { return harness.payloads.size() >= count || !harness.results.empty(); }));
        std::lock_guard<std::mutex> guard(harness.lock);
        EXPECT_EQ(expected, harness.payloads);
    }

    boost::asio::post(harness.context, [&] { harness.client->teardown(boost::system::error_code()); });
    ASSERT_TRUE(harness.waitFor([&] { return !harness.results.empty(); }));
    EXPECT_FALSE(harness.results.front()) << harness.results.front().message();
}

// sendPacket builds one RTP packet from the track's payload type, next
// sequence number and SSRC: a datagram to the server's RTP port over UDP, an
// interleaved frame on the track's channel over TCP.
TEST(RtspScripted, SendPacketWritesRtpOnTheTracksTransport) {
    struct Case {
        const char* name;
        bool interleaved;
        std::size_t tooLong; // the smallest payload refused
    } cases[] = {{"udp", false, 65536}, {"interleaved", true, 65524}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ports = serverPorts("127.0.0.2");
        std::string transport = c.interleaved ? "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"
                                              : "Transport: RTP/AVP;unicast;client_port=5000-5001;server_port=" +
                                                    std::to_string(ports.first->port()) + "-" +
                                                    std::to_string(ports.second->port()) + "\r\n";
        ScriptedServer server({{reply(1, "Session: s1\r\n" + transport), ScriptedServer::Reply::KeepOpen},
                               {reply(2, "Session: s1\r\n"), ScriptedServer::Reply::KeepOpen},
                               {reply(3), ScriptedServer::Reply::Close}},
                              "127.0.0.2");
        Harness harness;
        // No receiver report between the packet and what follows it.
        harness.client->setRtcpReportPeriod(boost::posix_time::hours(1));
        harness.startBare("127.0.0.2", server.port(), 2, RTSPClient::STEP_SETUP | RTSPClient::STEP_PLAY);
        ASSERT_TRUE(harness.waitFor([&] { return !harness.stepResults.empty() || !harness.results.empty(); }));
        ASSERT_FALSE(harness.stepResults.empty());
        ASSERT_FALSE(harness.stepResults.front()) << harness.stepResults.front().message();

        std::string payload;
        for (int i = 0; i < 100; ++i)
            payload += static_cast<char>(i);
        std::vector<char> huge(c.tooLong);
        std::vector<boost::system::error_code> refused, sent;
        std::uint32_t ssrc = 0;
        std::uint16_t sequenceAfter = 0;
        boost::asio::post(harness.context, [&] {
            boost::shared_ptr<RTSPClient::MediaTrack> track = harness.track.lock();
            ASSERT_TRUE(track);
            track->sequenceNumber = 255;
            ssrc = track->ssrc;
            auto record = [&harness](std::vector<boost::system::error_code>& into) {
                return [&harness, &into](const boost::system::error_code& error) {
                    std::lock_guard<std::mutex> guard(harness.lock);
                    into.push_back(error);
                    harness.changed.notify_all();
                };
            };
            harness.client->sendPacket(harness.track, huge.data(), static_cast<unsigned>(huge.size()), 7,
                                       record(refused));
            harness.client->sendPacket(harness.track, payload.data(), static_cast<unsigned>(payload.size()), 0x01020304,
                                       record(sent));
            sequenceAfter = track->sequenceNumber;
        });
        ASSERT_TRUE(harness.waitFor([&] { return refused.size() == 1 && sent.size() == 1; }));
        EXPECT_EQ(boost::system::error_code(boost::asio::error::invalid_argument), refused.front());
        EXPECT_FALSE(sent.front()) << sent.front().message();
        EXPECT_EQ(256, sequenceAfter); // the refused packet took no number

        std::string packet = {'\x80', '\x60', '\x01', '\x00', '\x01', '\x02', '\x03', '\x04'};
        for (int shift = 24; shift >= 0; shift -= 8)
            packet += static_cast<char>(ssrc >> shift);
        packet += payload;
        if (c.interleaved) {
            boost::asio::post(harness.context, [&] { harness.client->teardown(boost::system::error_code()); });
            ASSERT_TRUE(harness.waitFor([&] { return !harness.results.empty(); }));
            ASSERT_TRUE(server.waitForRequests(3, std::chrono::seconds(10)));
            // The frame reaches the server just ahead of TEARDOWN.
            std::string frame = std::string("\x24\x02\x00\x70", 4) + packet;
            EXPECT_EQ(frame + "TEARDOWN ", server.requests().back().substr(0, frame.size() + 9));
        } else {
            boost::optional<std::string> datagram = ports.first->receive();
            while (datagram == OPENING)
                datagram = ports.first->receive();
            EXPECT_EQ(packet, datagram);
        }
    }
}

TEST(RtspKeepAlive, PeriodFollowsTheSessionTimeout) {
    using boost::posix_time::milliseconds;
    using boost::posix_time::seconds;
    struct Case {
        int timeout;
        boost::posix_time::time_duration slack;
        boost::posix_time::time_duration period;
    } cases[] = {
        {1, seconds(5), seconds(1)},    {2, seconds(5), seconds(1)},   {3, seconds(5), milliseconds(1500)},
        {10, seconds(5), seconds(5)},   {11, seconds(5), seconds(6)},  {60, seconds(5), seconds(55)},
        {60, seconds(20), seconds(40)}, {11, seconds(11), seconds(1)}, // a slack that would leave nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.period.total_milliseconds(), keepAlivePeriod(c.timeout, c.slack).total_milliseconds())
            << c.timeout << " s less " << c.slack.total_seconds() << " s";
}

// A 2 s session time-out gives a keep-alive every second, carrying the session.
TEST(RtspKeepAlive, RequestCarriesTheSession) {
    std::vector<ScriptedServer::Reply> replies = {
        {reply(1, "Session: s1;timeout=2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
         ScriptedServer::Reply::KeepOpen},
        {reply(2, "Session: s1\r\n"), ScriptedServer::Reply::KeepOpen},
    };
    for (int cseq = 3; cseq < 8; ++cseq)
        replies.push_back({reply(cseq), ScriptedServer::Reply::KeepOpen});
    ScriptedServer server(replies);
    Harness harness;
    harness.client->setKeepAliveCommand("GET_PARAMETER");
    harness.startBare("127.0.0.1", server.port(), 0, RTSPClient::STEP_SETUP | RTSPClient::STEP_PLAY);
    ASSERT_TRUE(server.waitForRequests(4, std::chrono::seconds(20)));
    std::vector<std::string> requests = server.requests();
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(0u, requests[i].find("GET_PARAMETER rtsp://127.0.0.1:" + std::to_string(server.port()) +
                                       "/cam RTSP/1.0\r\n"))
            << requests[i];
        EXPECT_NE(std::string::npos, requests[i].find("Session: s1\r\n")) << requests[i];
    }
    EXPECT_TRUE(harness.results.empty());
}

// With every odd port of the namespace's ephemeral range taken, each even
// port the client draws is rejected: SETUP is never sent, the session ends
// with address_in_use, and the sockets it rejected are closed again.
TEST(RtspScripted, UdpSetupGivesUpWithoutAPortPair) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& inside = lab.addNamespace();
    const unsigned short first = 40000, last = 40199;
    inside.checkExec(
        {"sh", "-c",
         "echo " + std::to_string(first) + " " + std::to_string(last) + " > /proc/sys/net/ipv4/ip_local_port_range"});
    std::vector<std::unique_ptr<Datagrams>> odd = inside.run([&] {
        std::vector<std::unique_ptr<Datagrams>> taken;
        for (unsigned port = first + 1; port <= last; port += 2)
            taken.emplace_back(new Datagrams(static_cast<unsigned short>(port), "0.0.0.0"));
        return taken;
    });
    for (const auto& socket : odd)
        ASSERT_TRUE(socket->bound());
    std::unique_ptr<ScriptedServer> server =
        inside.run([] { return std::unique_ptr<ScriptedServer>(new ScriptedServer({})); });
    {
        Harness harness(&inside);
        harness.startBare("127.0.0.1", server->port(), 0, RTSPClient::STEP_SETUP);
        ASSERT_TRUE(harness.waitFor([&] { return !harness.results.empty(); }));
        EXPECT_EQ(boost::system::error_code(boost::asio::error::address_in_use), harness.results.front());
        EXPECT_TRUE(harness.stepResults.empty());
        EXPECT_TRUE(harness.logger.contains("no even/odd port pair in 64 attempts"));
    }
    EXPECT_TRUE(server->requests().empty());
    int unbindable = inside.run([&] {
        int count = 0;
        for (unsigned port = first; port < last; port += 2)
            count += Datagrams(static_cast<unsigned short>(port), "0.0.0.0").bound() ? 0 : 1;
        return count;
    });
    EXPECT_EQ(0, unbindable);
}

// A track the owner adds is set up by the codec path once there are sink
// parameters for its media; without them and without an initializer nothing
// could fill its chain, and the client says so instead of dropping it quietly.
TEST(RtspScripted, AddedTrackNeedsAnInitializerOrSinkParameters) {
    ScriptedServer server({});
    for (bool sinkParameters : {false, true}) {
        SCOPED_TRACE(sinkParameters ? "with video sink parameters" : "bare");
        Harness harness;
        if (sinkParameters)
            harness.client->setVideoSinkParams(VideoSinkParams(), RTSPClient::StatisticCallback());
        bool done = false;
        bool setUp = false;
        boost::asio::post(harness.context, [&] {
            std::string url = "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/cam";
            ASSERT_FALSE(harness.client->initialize(url, "", "", harness.sessionHandler(), false));
            SDP::MediaTrack description;
            description.media = "video";
            description.transport = "RTP/AVP";
            description.control = "trackID=1";
            description.format.encodingName = "H264";
            description.format.clockRate = 90000;
            description.format.payloadType = 96;
            bool added = !harness.client->addTrack(description).expired();
            std::lock_guard<std::mutex> guard(harness.lock);
            setUp = added;
            done = true;
            harness.changed.notify_all();
        });
        ASSERT_TRUE(harness.waitFor([&] { return done; }));
        EXPECT_EQ(sinkParameters, setUp);
        EXPECT_EQ(!sinkParameters,
                  harness.logger.contains("No track initializer and no video sink parameters, track not set up: "
                                          "video/H264 trackID=1"));
    }
}

namespace {

// Holds every payload back until the next one comes, as a framer holds the
// last unit of its input.
struct HoldLast {
    std::string held, out;
    DynamicStreamFilter::Range process(DynamicStreamFilter::Range& input) {
        out.swap(held);
        held.assign(input.begin(), input.end());
        input = DynamicStreamFilter::Range(input.end(), input.end());
        return out.empty() ? input : DynamicStreamFilter::Range(out.data(), out.data() + out.size());
    }
    DynamicStreamFilter::Range endOfStream(DynamicStreamFilter::Range& input) {
        input = DynamicStreamFilter::Range(input.end(), input.end());
        out.swap(held);
        held.clear();
        return out.empty() ? input : DynamicStreamFilter::Range(out.data(), out.data() + out.size());
    }
    void consume(DynamicStreamFilter::Range) {}
    void handleInfo(const boost::any&) {}
};

} // namespace

TEST(RtspScripted, StoppedSessionDeliversWhatItsChainsHeldBack) {
    const struct {
        const char* name;
        bool teardown;
        std::size_t delivered;
    } cases[] = {
        {"a teardown ends the chain: the last payload leaves", true, 10},
        {"a destroyed client's sinks may be gone: it is dropped", false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string frames;
        for (int sequence = 1; sequence <= 10; ++sequence)
            frames += rtpFrame(0, static_cast<std::uint16_t>(sequence), 0x11223344);
        const unsigned short port = OrlanTest::freeLoopbackPort();
        const std::string base = "rtsp://127.0.0.1:" + std::to_string(port) + "/live/";
        ScriptedServer server(
            {{reply(1, "Public: DESCRIBE, SETUP, OPTIONS, PLAY, TEARDOWN\r\n"), ScriptedServer::Reply::KeepOpen},
             {reply(2, "Content-Type: application/sdp\r\nContent-Base: " + base + "\r\n", SDP_ONE_VIDEO),
              ScriptedServer::Reply::KeepOpen},
             {reply(3, "Session: abc123;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
              ScriptedServer::Reply::KeepOpen},
             {reply(4, "Session: abc123\r\n") + frames, ScriptedServer::Reply::KeepOpen},
             {reply(5), ScriptedServer::Reply::Close}},
            "127.0.0.1", port);
        Harness harness;
        harness.client->setTrackInitializer([&harness](const SDP::MediaTrack&, DynamicStreamFilter& chain) {
            RTPFilter* rtp = chain.pushFilter<RTPFilter>();
            rtp->passFurtherOnMarker(false);
            rtp->payloadType(96);
            chain.pushFilter<HoldLast>();
            PayloadCounter* counter = chain.pushFilter<PayloadCounter>();
            counter->seen = &harness.payloads;
            counter->lock = &harness.lock;
            counter->changed = &harness.changed;
            return true;
        });
        harness.client->setPreferredTransportProtocol(RTSPClient::TCP);
        harness.start(base);
        ASSERT_TRUE(harness.waitFor([&] { return harness.payloads.size() >= 9 || !harness.results.empty(); }));
        if (c.teardown)
            harness.teardown();
        harness.stop();
        std::vector<int> expected;
        for (int i = 1; i <= static_cast<int>(c.delivered); ++i)
            expected.push_back(i);
        EXPECT_EQ(expected, harness.payloads);
    }
}

// Drivers give the client their own decorated logger and destroy both at
// once; the session the client leaves behind ends without reaching it.
TEST(RtspScripted, ASessionOutlivingItsClientNeverReachesTheOwnersLogger) {
    struct Owner : LoggerOwner {
        Owner(ILogger* log, boost::asio::io_context& context) : LoggerOwner(log, "owner"), client(context, logger()) {}
        RTSPClient client;
    };
    ScriptedServer server({{reply(1, "Public: DESCRIBE, SETUP, OPTIONS, PLAY, TEARDOWN\r\n"),
                            ScriptedServer::Reply::KeepOpen},
                           {std::string(), ScriptedServer::Reply::Hang}});
    Harness harness;
    std::unique_ptr<Owner> owner;
    boost::asio::post(harness.context, [&] {
        owner.reset(new Owner(&harness.logger, harness.context));
        UrlInfo url;
        ASSERT_TRUE(parseUrl("rtsp://127.0.0.1:" + std::to_string(server.port()) + "/cam", url));
        owner->client.start(url, false, harness.sessionHandler());
    });
    // DESCRIBE sent and never answered: the session lives.
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));
    std::size_t linesWhenGone = 0;
    boost::asio::post(harness.context, [&] {
        owner.reset();
        linesWhenGone = harness.logger.texts().size();
    });
    ASSERT_TRUE(harness.waitFor([&] { return !harness.results.empty(); }));
    harness.stop();
    EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), harness.results.front());
    EXPECT_EQ(linesWhenGone, harness.logger.texts().size());
}

// Track URLs of the SDP and the Content-Base carry the device's login; no line
// at any level holds it, through set-up, SETUP, PLAY and teardown.
TEST(RtspScripted, TrackUrlsWithLoginStayOutOfTheLog) {
    const unsigned short port = OrlanTest::freeLoopbackPort();
    const std::string base = "rtsp://user:secret@127.0.0.1:" + std::to_string(port) + "/live/";
    // Video set up by the initializer, audio of a codec none reads, data without a sink.
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=test\r\nt=0 0\r\n"
                            "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:" +
                            base +
                            "trackID=1\r\n"
                            "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 X-NONE/8000\r\na=control:" +
                            base +
                            "trackID=2\r\n"
                            "m=application 0 RTP/AVP 98\r\na=rtpmap:98 X-DATA/90000\r\na=control:" +
                            base + "trackID=3\r\n";
    ScriptedServer server(
        {{reply(1, "Public: DESCRIBE, SETUP, OPTIONS, PLAY, TEARDOWN\r\n"), ScriptedServer::Reply::KeepOpen},
         {reply(2, "Content-Type: application/sdp\r\nContent-Base: " + base + "\r\n", sdp),
          ScriptedServer::Reply::KeepOpen},
         {reply(3, "Session: abc123;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
          ScriptedServer::Reply::KeepOpen},
         {reply(4, "Session: abc123\r\n") + rtpFrame(0, 1, 0x11223344), ScriptedServer::Reply::KeepOpen},
         {reply(5), ScriptedServer::Reply::Close}},
        "127.0.0.1", port);
    Harness harness;
    harness.client->setTrackInitializer([&harness](const SDP::MediaTrack& track, DynamicStreamFilter& chain) {
        if (track.media != "video")
            return false;
        RTPFilter* rtp = chain.pushFilter<RTPFilter>();
        rtp->passFurtherOnMarker(false);
        rtp->payloadType(96);
        PayloadCounter* counter = chain.pushFilter<PayloadCounter>();
        counter->seen = &harness.payloads;
        counter->lock = &harness.lock;
        counter->changed = &harness.changed;
        return true;
    });
    harness.client->setAudioSinkParams(AudioSinkParams());
    harness.client->setPreferredTransportProtocol(RTSPClient::TCP);
    harness.start(base);
    ASSERT_TRUE(harness.waitFor([&] { return !harness.payloads.empty() || !harness.results.empty(); }));
    harness.teardown();
    harness.stop();
    EXPECT_TRUE(harness.logger.contains("Set up with custom track initializer. Track: rtsp://***@127.0.0.1:"));
    EXPECT_TRUE(harness.logger.contains("Setting up audio track: rtsp://***@127.0.0.1:"));
    EXPECT_TRUE(harness.logger.contains("track not set up: application/X-DATA rtsp://***@127.0.0.1:"));
    for (const std::string& line : harness.logger.texts())
        EXPECT_EQ(std::string::npos, line.find("secret")) << line;
}
