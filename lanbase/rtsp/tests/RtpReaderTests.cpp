// The blocking RTP readers against scripted servers, through readers derived
// here that add the SETUP, the UDP socket and the consumers.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <boost/asio/ip/udp.hpp>

#include "ClientHarness.h"
#include "ErrorCodes.h"
#include "RTPReader.h"
#include "RecordingLogger.h"
#include "RtspPeers.h"
#include "ScriptedServer.h"
#include "Url.h"
#include "WaitUntil.h"

using namespace QRN8;
using namespace QRN8::Utility;
using OrlanTest::ScriptedServer;

namespace {

struct Payloads : http::IInterleavedChannelHandler {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> seen;
    void onPayload(http::InterleavedRange payload) override {
        if (payload.empty())
            return;
        std::lock_guard<std::mutex> guard(lock);
        seen.emplace_back(payload.begin(), payload.end());
        changed.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return seen.size() >= count; });
    }
};

// Where a reader goes: the device, the stream's path and the track to set up.
struct Target {
    asio::ConnectionInfoPtr connection;
    std::string path;
    unsigned short port;
    // Empty: the first track of the server's description.
    std::string track;
};

// A scripted server on loopback.
Target scripted(unsigned short port) {
    UrlInfo url;
    parseUrl("rtsp://127.0.0.1:" + std::to_string(port), url);
    return {genConnectionInfo(url), "/live", port, "trackID=1"};
}

std::string trackOf(const Target& target, const RTPReaderBase& reader) {
    if (!target.track.empty() || reader.sdp().empty())
        return target.track;
    std::vector<SDP::MediaTrack> tracks;
    if (!SDP::getMediaTracksFromSDP(reader.sdp().front(), tracks) || tracks.empty())
        return target.track;
    return tracks.front().control;
}

// SETUP through the reader's session, run on its thread before play.
template <class Reader> void runSetup(Reader& reader, boost::asio::io_context& service) {
    service.restart();
    try {
        service.run();
    } catch (const boost::system::system_error& failure) {
        reader.fail(failure.code());
    }
}

class TcpReader : public RTPReaderTCP {
public:
    TcpReader(const Target& target, ILogger* logger, std::shared_ptr<Payloads> payloads)
        : RTPReaderTCP(target.connection, target.path, target.port, logger) {
        if (getErrorCode())
            return;
        deInterleavingFilter().registerHandler(0, payloads);
        getRTSPSession().setupTCP(
            trackOf(target, *this), 0,
            [this](const boost::system::error_code& e, int s, int, int) { handleRTSPSession(e, s); });
        runSetup(*this, getService());
    }
    void fail(const boost::system::error_code& error) { errorOccured(error); }
};

class UdpReader : public RTPReaderUDP {
public:
    UdpReader(const Target& target, ILogger* logger, std::shared_ptr<Payloads> payloads)
        : RTPReaderUDP(target.connection, target.path, target.port, logger) {
        if (getErrorCode())
            return;
        auto socket = std::make_shared<boost::asio::ip::udp::socket>(
            getService(), boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        localPort = socket->local_endpoint().port();
        setSocket(socket);
        setConsumer(payloads);
        getRTSPSession().setupUDP(trackOf(target, *this), localPort,
                                  [this](const boost::system::error_code& e, int s, int echoed, int channel) {
                                      handleRTSPSetup(e, s, echoed, channel);
                                  });
        runSetup(*this, getService());
    }
    void fail(const boost::system::error_code& error) { errorOccured(error); }
    unsigned short localPort = 0;

protected:
    void handleRTSPPlay(const boost::system::error_code& error, int status) override {
        if (!error && isSuccess(status))
            receive();
    }
};

template <class Reader> struct ReaderType { typedef Reader type; };

// A reader made and played on a thread of its own, as a grabber runs one,
// until stop().
template <class Reader> class Playing {
    std::promise<Reader*> made_;
    std::promise<boost::system::error_code> played_;
    std::thread thread_;

public:
    Playing(const Target& target, ILogger* logger, std::shared_ptr<Payloads> payloads)
        : thread_([this, target, logger, payloads] {
              Reader reader(target, logger, payloads);
              made_.set_value(&reader);
              played_.set_value(reader.play());
          }),
          reader(made_.get_future().get()) {}

    // A test that ended early (a failed assertion) still stops its reader.
    ~Playing() {
        if (thread_.joinable())
            stop();
    }

    // Stops the reader and waits, bounded, for play() to end; what it returned.
    // A play() that does not end leaves nothing to join: the run ends loudly.
    boost::system::error_code stop() {
        reader->stop();
        std::future<boost::system::error_code> result = played_.get_future();
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::cerr << "play() did not end within 20 s of stop()" << std::endl;
            std::abort();
        }
        thread_.join();
        return result.get();
    }

    Reader* const reader;
};

std::vector<ScriptedServer::Reply> describeReplies() {
    return {{reply(1), ScriptedServer::Reply::KeepOpen},
            {reply(2, "Content-Type: application/sdp\r\n", SDP_ONE_VIDEO), ScriptedServer::Reply::KeepOpen}};
}

} // namespace

// Media with an empty-payload frame, a keep-alive answer and a foreign
// channel mixed in all reach the consumer; the keep-alive of a 1 s session
// goes out at its 1 s floor; stop ends play with TEARDOWN.
TEST(RTPReader, TcpReadsInterleavedMediaUntilStopped) {
    std::string media = rtpFrame(0, 1, 9) + std::string("$\0\0\0", 4) + rtpFrame(0, 2, 9) +
                        "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n" + rtpFrame(1, 7, 9) + rtpFrame(0, 3, 9);
    std::vector<ScriptedServer::Reply> replies = describeReplies();
    replies.push_back({reply(3, "Session: s1;timeout=1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
                       ScriptedServer::Reply::KeepOpen});
    replies.push_back({reply(4, "Session: s1\r\n") + media, ScriptedServer::Reply::KeepOpen});
    for (int cseq = 5; cseq < 12; ++cseq)
        replies.push_back(
            {reply(cseq) + rtpFrame(0, static_cast<std::uint16_t>(cseq), 9), ScriptedServer::Reply::KeepOpen});
    ScriptedServer server(replies);
    OrlanTest::RecordingLogger logger(0);
    auto payloads = std::make_shared<Payloads>();
    Playing<TcpReader> playing(scripted(server.port()), &logger, payloads);
    // Three frames of the PLAY answer, then one with the keep-alive's answer.
    EXPECT_TRUE(payloads->waitFor(4));
    EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), playing.stop());
    {
        std::lock_guard<std::mutex> guard(payloads->lock);
        ASSERT_GE(payloads->seen.size(), 4u);
        EXPECT_EQ(rtpPacket(1, 9), payloads->seen[0]);
        EXPECT_EQ(rtpPacket(2, 9), payloads->seen[1]);
        EXPECT_EQ(rtpPacket(3, 9), payloads->seen[2]);
        EXPECT_EQ(rtpPacket(5, 9), payloads->seen[3]);
    }
    ASSERT_TRUE(server.waitForRequests(6, std::chrono::seconds(10)));
    std::vector<std::string> requests = server.requests();
    EXPECT_EQ(0u, requests[4].find("OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 5\r\n")) << requests[4];
    EXPECT_NE(std::string::npos, requests[4].find("Session: s1\r\n"));
    EXPECT_EQ(0u, requests.back().find("TEARDOWN rtsp://127.0.0.1/live RTSP/1.0\r\n")) << requests.back();
}

// Only whole datagrams from the server's address reach the consumer.
TEST(RTPReader, UdpTakesWholeDatagramsFromTheServerOnly) {
    std::vector<ScriptedServer::Reply> replies = describeReplies();
    replies.push_back(
        {reply(3, "Session: s2\r\nTransport: RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971\r\n"),
         ScriptedServer::Reply::KeepOpen});
    replies.push_back({reply(4, "Session: s2\r\n"), ScriptedServer::Reply::KeepOpen});
    replies.push_back({reply(5), ScriptedServer::Reply::KeepOpen});
    ScriptedServer server(replies);
    OrlanTest::RecordingLogger logger(0);
    auto payloads = std::make_shared<Payloads>();
    Playing<UdpReader> playing(scripted(server.port()), &logger, payloads);
    ASSERT_NE(0, playing.reader->localPort);
    boost::asio::io_context context;
    boost::asio::ip::udp::endpoint target(boost::asio::ip::make_address("127.0.0.1"), playing.reader->localPort);
    boost::asio::ip::udp::socket foreign(context, {boost::asio::ip::make_address("127.0.0.2"), 0});
    boost::asio::ip::udp::socket server_(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    foreign.send_to(boost::asio::buffer(std::string("foreign")), target);
    server_.send_to(boost::asio::buffer(std::string(RTPReaderUDP::UDP_MTU + 1, 'x')), target);
    server_.send_to(boost::asio::buffer(std::string("first")), target);
    server_.send_to(boost::asio::buffer(std::string("second")), target);
    EXPECT_TRUE(payloads->waitFor(2));
    EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), playing.stop());
    std::lock_guard<std::mutex> guard(payloads->lock);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), payloads->seen);
    EXPECT_TRUE(logger.contains("client_port is not valid: was requested port 5000, returned port "));
    EXPECT_EQ(0u, server.requests().back().find("TEARDOWN ")) << server.requests().back();
}

// A reader whose construction failed returns that error from play at once
// and sends nothing more.
TEST(RTPReader, FailedConstructionKeepsItsError) {
    const unsigned short closed = OrlanTest::freeLoopbackPort();
    std::vector<ScriptedServer::Reply> notFound = {{reply(1), ScriptedServer::Reply::KeepOpen},
                                                   {reply(2, "", "", "404 Not Found"), ScriptedServer::Reply::Close}};
    ScriptedServer server(notFound);
    struct Case {
        unsigned short port;
        boost::system::error_code error;
        std::size_t requests;
    } cases[] = {
        {closed, boost::asio::error::connection_refused, 0},
        {server.port(), makeErrorCode(256), 2},
    };
    for (const Case& c : cases) {
        const std::size_t before = server.requests().size();
        OrlanTest::RecordingLogger logger(0);
        auto payloads = std::make_shared<Payloads>();
        TcpReader reader(scripted(c.port), &logger, payloads);
        EXPECT_EQ(c.error, reader.play());
        EXPECT_TRUE(logger.contains("Socket async connect failed: "));
        // What the scripted server got during this case: nothing for the closed port.
        EXPECT_EQ(c.requests, server.requests().size() - before) << c.port;
    }
}

// A stop before play: play reports the stop, sends no PLAY and tears the
// session down.
TEST(RTPReader, StopBeforePlayIsReportedAndTearsDown) {
    auto check = [](const char* transport, const std::string& setupReply, auto reader) {
        SCOPED_TRACE(transport);
        std::vector<ScriptedServer::Reply> replies = describeReplies();
        replies.push_back({setupReply, ScriptedServer::Reply::KeepOpen});
        replies.push_back({reply(4), ScriptedServer::Reply::KeepOpen});
        ScriptedServer server(replies);
        OrlanTest::RecordingLogger logger(0);
        typename decltype(reader)::type stopped(scripted(server.port()), &logger, std::make_shared<Payloads>());
        stopped.stop();
        EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), stopped.play());
        ASSERT_TRUE(server.waitForRequests(4, std::chrono::seconds(10)));
        const std::vector<std::string> requests = server.requests();
        EXPECT_EQ(0u, requests.back().find("TEARDOWN ")) << requests.back();
        for (const std::string& request : requests)
            EXPECT_NE(0u, request.find("PLAY ")) << request;
    };
    check("tcp", reply(3, "Session: s3\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
          ReaderType<TcpReader>());
    check("udp", reply(3, "Session: s3\r\nTransport: RTP/AVP;unicast;client_port=5000-5001\r\n"),
          ReaderType<UdpReader>());
}

// A server that never answers the UDP reader's TEARDOWN: the command timer
// ends play all the same, with the stop's error.
TEST(RTPReader, UnansweredTeardownStillEndsPlay) {
    std::vector<ScriptedServer::Reply> replies = describeReplies();
    replies.push_back({reply(3, "Session: s4\r\nTransport: RTP/AVP;unicast;client_port=5000-5001\r\n"),
                       ScriptedServer::Reply::KeepOpen});
    replies.push_back({reply(4, "Session: s4\r\n"), ScriptedServer::Reply::Hang});
    ScriptedServer server(replies);
    OrlanTest::RecordingLogger logger(0);
    Playing<UdpReader> playing(scripted(server.port()), &logger, std::make_shared<Payloads>());
    ASSERT_TRUE(server.waitForRequests(4, std::chrono::seconds(10)));
    EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), playing.stop());
}

// Both readers against GStreamer's server with a Digest login and a 2 s
// session: the login is answered after the challenge, the track is set up
// under the Content-Base the server gives, and media keeps coming while the
// keep-alive requests (and over TCP their replies) pass between the packets.
TEST(RTPReader, BothReadersPlayFromGstreamerWithDigestAndKeepAlive) {
    GstServer server("viewer", "Se-cret", true, nullptr, 0, {"GST_RTSP_SESSION_TIMEOUT=2"});
    UrlInfo url;
    ASSERT_TRUE(parseUrl(server.url("viewer:Se-cret@"), url));
    const Target target{genConnectionInfo(url), "/test", server.port(), std::string()};
    auto keepAlives = [&server] {
        const std::string printed = server.output();
        std::size_t count = 0;
        for (std::size_t at = printed.find("options\n"); at != std::string::npos;
             at = printed.find("options\n", at + 1))
            ++count;
        return count;
    };
    // Each reader in turn: the connect's OPTIONS, then two keep-alives a
    // second apart, and media after them.
    auto check = [&](const char* transport, auto reader) {
        SCOPED_TRACE(transport);
        OrlanTest::RecordingLogger logger(0);
        auto payloads = std::make_shared<Payloads>();
        const std::size_t before = keepAlives();
        Playing<typename decltype(reader)::type> playing(target, &logger, payloads);
        ASSERT_TRUE(payloads->waitFor(10));
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return keepAlives() >= before + 3; }, std::chrono::seconds(20)))
            << server.output();
        std::size_t seen;
        {
            std::lock_guard<std::mutex> guard(payloads->lock);
            seen = payloads->seen.size();
        }
        EXPECT_TRUE(payloads->waitFor(seen + 10));
        EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), playing.stop());
        EXPECT_FALSE(logger.contains("failed"));
        std::lock_guard<std::mutex> guard(payloads->lock);
        // Whole RTP packets of the H.264 track (version 2, type 96).
        EXPECT_TRUE(std::all_of(payloads->seen.begin(), payloads->seen.end(), [](const std::string& packet) {
            return packet.size() > 12 && (static_cast<unsigned char>(packet[0]) >> 6) == 2 &&
                   (static_cast<unsigned char>(packet[1]) & 0x7f) == 96;
        }));
    };
    check("tcp", ReaderType<TcpReader>());
    check("udp", ReaderType<UdpReader>());
}
