// The callback-driven session against scripted servers: the exchange on the
// wire, the persistent headers, and replies it must refuse.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>

#include "AsyncRTSPSession.h"
#include "ClientHarness.h"
#include "ErrorCodes.h"
#include "ScriptedServer.h"
#include "Url.h"

using namespace QRN8;
using namespace QRN8::Utility;
using OrlanTest::ScriptedServer;

namespace {

// The credentials go into the URL as they stand, so they must be empty or end with "@", as in
// "viewer:pass@". The result of parseUrl is not looked at here.
asio::ConnectionInfoPtr device(const std::string& credentials, unsigned short port) {
    UrlInfo url;
    parseUrl("rtsp://" + credentials + "127.0.0.1:" + std::to_string(port), url);
    return genConnectionInfo(url);
}

// Counts header lines with exactly this name, case included. The line break in front and the colon
// and blank behind keep longer names out: "Accept" does not count "Accept-Language: en". The
// request line has no line break before it, so it cannot count either.
std::size_t lines(const std::string& request, const std::string& name) {
    std::size_t count = 0;
    for (std::size_t at = request.find("\r\n" + name + ": "); at != std::string::npos;
         at = request.find("\r\n" + name + ": ", at + 1))
        ++count;
    return count;
}

// Compared as a whole error_code, so both the value and the category must match.
const boost::system::error_code FAILED = makeErrorCode(256);

} // namespace

// Walks one session from connect to teardown. Six requests give five results, because connect
// sends OPTIONS and DESCRIBE and reports both through one handler.
TEST(AsyncRTSPSession, ConnectSetupPlayTeardownOnTheWire) {
    // The first argument of each reply is its CSeq, so the script fits only if the client numbers
    // its requests from 1 without gaps. The Content-Base names another host on purpose, and blank
    // lines trail the SDP to show that they add no second description.
    std::vector<ScriptedServer::Reply> replies = {
        {reply(1, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n"), ScriptedServer::Reply::KeepOpen},
        {reply(2, "Content-Base: rtsp://192.0.2.9:554/a/b/\r\nContent-Type: application/sdp\r\n",
               std::string(SDP_ONE_VIDEO) + "\r\n  \r\n"),
         ScriptedServer::Reply::KeepOpen},
        {reply(3, "Session: 12345678;timeout=30\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
         ScriptedServer::Reply::KeepOpen},
        {reply(4, "Session: 12345678\r\n"), ScriptedServer::Reply::KeepOpen},
        {reply(5), ScriptedServer::Reply::KeepOpen},
        {reply(6), ScriptedServer::Reply::KeepOpen},
    };
    ScriptedServer server(replies);
    boost::asio::io_context context;
    auto session = boost::make_shared<http::AsyncRTSPSession>(context, device("viewer:pass@", server.port()), "/live",
                                                              server.port());
    std::vector<std::pair<boost::system::error_code, int>> results;
    // The start value -2 differs from the -1 reported for a value that does not apply, so a
    // callback that never ran cannot pass for one that reported "none".
    int channel = -2, clientPort = -2;
    // Each step starts inside the completion of the one before it, so only one request is under
    // way at a time and the CSeq order is fixed. The handlers capture locals by reference, which
    // holds because run() returns before those locals go.
    session->connect([&](const boost::system::error_code& error, int status) {
        results.emplace_back(error, status);
        session->setupTCP("trackID=1", 0, [&](const boost::system::error_code& e, int s, int port, int first) {
            results.emplace_back(e, s);
            clientPort = port;
            channel = first;
            session->play([&](const boost::system::error_code& e2, int s2) {
                results.emplace_back(e2, s2);
                session->sendRequest(http::RTSP_METHOD_GET_PARAMETER, [&](const boost::system::error_code& e3, int s3) {
                    results.emplace_back(e3, s3);
                    session->teardown(
                        [&](const boost::system::error_code& e4, int s4) { results.emplace_back(e4, s4); });
                });
            });
        });
    });
    // Runs every handler on this thread and returns once no work is left, so the checks below need
    // no lock.
    context.run();
    ASSERT_EQ(5u, results.size());
    for (const auto& result : results)
        EXPECT_EQ(std::make_pair(boost::system::error_code(), 200), result) << result.first.message();
    // A SETUP over TCP has no client port and reports -1; the channel is the first of the
    // interleaved pair, 0 from "0-1".
    EXPECT_EQ(-1, clientPort);
    EXPECT_EQ(0, channel);
    // The 30 comes from the SETUP reply. The PLAY reply repeats the session without a time-out,
    // and that must not reset the value.
    EXPECT_EQ(30, session->timeout());
    ASSERT_EQ(1u, session->sdp().size());
    EXPECT_FALSE(session->socket().is_open());

    // Six recorded requests are a precondition of the indexing in the loop below.
    ASSERT_TRUE(server.waitForRequests(6, std::chrono::seconds(10)));
    std::vector<std::string> requests = server.requests();
    // Up to DESCRIBE the target is the path given to the session. Afterwards it is the path of the
    // Content-Base, /a/b/, but on the connection's own host instead of 192.0.2.9. The base ends
    // with "/", so trackID=1 is joined without a second one.
    const char* heads[] = {"OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n",
                           "DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\n",
                           "SETUP rtsp://127.0.0.1/a/b/trackID=1 RTSP/1.0\r\nCSeq: 3\r\n",
                           "PLAY rtsp://127.0.0.1/a/b/ RTSP/1.0\r\nCSeq: 4\r\n",
                           "GET_PARAMETER rtsp://127.0.0.1/a/b/ RTSP/1.0\r\nCSeq: 5\r\n",
                           "TEARDOWN rtsp://127.0.0.1/a/b/ RTSP/1.0\r\nCSeq: 6\r\n"};
    for (std::size_t i = 0; i < 6; ++i) {
        // A find result of 0 means the request begins with the expected head, not merely contains
        // it.
        EXPECT_EQ(0u, requests[i].find(heads[i])) << requests[i];
        // Pre-emptive Basic from the first request on.
        EXPECT_NE(std::string::npos, requests[i].find("\r\nAuthorization: Basic ")) << requests[i];
        EXPECT_EQ(i == 1 ? 1u : 0u, lines(requests[i], "Accept")) << requests[i];
        EXPECT_EQ(i == 2 ? 1u : 0u, lines(requests[i], "Transport")) << requests[i];
        // The identifier is learned from the reply to SETUP (index 2), so PLAY (index 3) is the
        // first request that can carry it.
        EXPECT_EQ(i >= 3 ? 1u : 0u, lines(requests[i], "Session")) << requests[i];
    }
    EXPECT_NE(std::string::npos, requests[2].find("\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
}

// After a 401 with a Digest challenge OPTIONS goes again with the answer; a
// digest-only record sends nothing before the challenge.
TEST(AsyncRTSPSession, DigestAfterAChallenge) {
    const std::string challenge = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\"\r\n";
    std::vector<ScriptedServer::Reply> replies = {
        {reply(1, challenge, "", "401 Unauthorized"), ScriptedServer::Reply::KeepOpen},
        {reply(2), ScriptedServer::Reply::KeepOpen},
        {reply(3, "Content-Type: application/sdp\r\n", SDP_ONE_VIDEO), ScriptedServer::Reply::KeepOpen},
    };
    ScriptedServer server(replies);
    boost::asio::io_context context;
    asio::ConnectionInfoPtr record = device("", server.port());
    ASSERT_TRUE(record);
    // The login is set on the record instead of in the URL. Unlike the URL credentials of the
    // first test, it must lead to no Authorization line in the first request.
    record->login = "viewer";
    record->setPassword("pass:");
    auto session = boost::make_shared<http::AsyncRTSPSession>(context, record, "/live", server.port());
    std::vector<std::pair<boost::system::error_code, int>> results;
    session->connect([&](const boost::system::error_code& error, int status) { results.emplace_back(error, status); });
    context.run();
    // The 401 is handled inside connect and never reaches the handler: there is one result, with
    // the status of the last reply.
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(std::make_pair(boost::system::error_code(), 200), results.front());
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0u, lines(requests[0], "Authorization"));
    // The repeated OPTIONS takes a new number, 2, which moves DESCRIBE to 3.
    EXPECT_EQ(0u, requests[1].find("OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\n")) << requests[1];
    EXPECT_NE(std::string::npos, requests[1].find("\r\nAuthorization: Digest ")) << requests[1];
    // The digest is made over the path alone, although the request line carries the full URL.
    EXPECT_NE(std::string::npos, requests[1].find("uri=\"/live\"")) << requests[1];
    EXPECT_NE(std::string::npos, requests[2].find("\r\nAuthorization: Digest ")) << requests[2];
}

// Replies the set-up cannot use end the step with framework code 256 and the
// reply's status, never with an exception out of the I/O loop.
TEST(AsyncRTSPSession, UnusableRepliesFailTheStep) {
    const std::string describeOk = reply(2, "Content-Type: application/sdp\r\n", SDP_ONE_VIDEO);
    // One scripted exchange and its expected outcome. The setup fields are compared only when
    // connectError is clear, so cases that fail earlier leave them at {} and 0. Status 0 stands
    // for a step with no usable reply: a head that does not end within the limit, or a track URL
    // rejected before sending. A well-formed refusal such as 461 is not an error: the code stays
    // clear and the status tells.
    struct Case {
        const char* name;
        std::string describe;
        // Empty when no SETUP is expected on the wire; the script then ends after DESCRIBE and two
        // requests are counted instead of three.
        std::string setup;
        // The literal with the control character is split in two, because \x011 would be read as a
        // single hex escape.
        std::string trackUrl;
        boost::system::error_code connectError;
        int connectStatus;
        boost::system::error_code setupError;
        int setupStatus;
    } cases[] = {
        {"no content length", reply(2) + "", "", "trackID=1", FAILED, 200, {}, 0},
        {"content length not a number",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 1x\r\n\r\n",
         "",
         "trackID=1",
         FAILED,
         200,
         {},
         0},
        {"body beyond the cap",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 2000000\r\n\r\n",
         "",
         "trackID=1",
         FAILED,
         200,
         {},
         0},
        {"head beyond the cap",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nX-Pad: " + std::string(70000, 'p') + "\r\n\r\n",
         "",
         "trackID=1",
         FAILED,
         0,
         {},
         0},
        {"content base with a blank",
         reply(2, "Content-Base: rtsp://h/a b/\r\n", SDP_ONE_VIDEO),
         "",
         "trackID=1",
         FAILED,
         200,
         {},
         0},
        {"no session",
         describeOk,
         reply(3, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
         "trackID=1",
         {},
         200,
         FAILED,
         200},
        {"bad session",
         describeOk,
         reply(3, "Session: ;x\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
         "trackID=1",
         {},
         200,
         FAILED,
         200},
        {"no transport", describeOk, reply(3, "Session: s1\r\n"), "trackID=1", {}, 200, FAILED, 200},
        {"refused", describeOk, reply(3, "", "", "461 Unsupported transport"), "trackID=1", {}, 200, {}, 461},
        {"track url with a control character",
         describeOk,
         "",
         "track\x01"
         "1",
         {},
         200,
         FAILED,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptedServer::Reply> replies = {{reply(1), ScriptedServer::Reply::KeepOpen},
                                                      {c.describe, ScriptedServer::Reply::KeepOpen}};
        if (!c.setup.empty())
            replies.push_back({c.setup, ScriptedServer::Reply::KeepOpen});
        ScriptedServer server(replies);
        boost::asio::io_context context;
        auto session =
            boost::make_shared<http::AsyncRTSPSession>(context, device("", server.port()), "/live", server.port());
        std::vector<std::pair<boost::system::error_code, int>> results;
        // SETUP is tried only after a successful connect, so the number of results also shows how
        // far the case got: one or two.
        session->connect([&](const boost::system::error_code& error, int status) {
            results.emplace_back(error, status);
            if (!error)
                session->setupTCP(c.trackUrl, 0, [&](const boost::system::error_code& e, int s, int, int) {
                    results.emplace_back(e, s);
                });
        });
        // An exception thrown in a handler leaves through run(), so this is where a parser that
        // throws on a bad reply would show.
        ASSERT_NO_THROW(context.run());
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(std::make_pair(c.connectError, c.connectStatus), results[0]);
        if (!c.connectError) {
            ASSERT_EQ(2u, results.size());
            EXPECT_EQ(std::make_pair(c.setupError, c.setupStatus), results[1]);
        }
        // Nothing goes out for a target the client refused.
        EXPECT_EQ(c.setup.empty() ? 2u : 3u, server.requests().size());
    }
}

// A failed SETUP leaves its Transport line to be replaced, not doubled; a
// second SETUP carries one Session line.
TEST(AsyncRTSPSession, PersistentHeadersAreSetNotAdded) {
    std::vector<ScriptedServer::Reply> replies = {
        {reply(1), ScriptedServer::Reply::KeepOpen},
        {reply(2, "Content-Type: application/sdp\r\n", SDP_ONE_VIDEO), ScriptedServer::Reply::KeepOpen},
        {reply(3, "", "", "461 Unsupported transport"), ScriptedServer::Reply::KeepOpen},
        {reply(4, "Session: s1\r\nTransport: RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971\r\n"),
         ScriptedServer::Reply::KeepOpen},
        {reply(5, "Session: s1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"),
         ScriptedServer::Reply::KeepOpen},
    };
    ScriptedServer server(replies);
    boost::asio::io_context context;
    auto session =
        boost::make_shared<http::AsyncRTSPSession>(context, device("", server.port()), "/live", server.port());
    std::vector<std::vector<int>> results;
    // Flattens a SETUP result into a row of error mark, status, client port and channel; -100
    // marks an error and cannot be mistaken for the 0 of success.
    auto record = [&](const boost::system::error_code& e, int s, int port, int channel) {
        results.push_back({e ? -100 : 0, s, port, channel});
    };
    session->connect([&](const boost::system::error_code&, int) {
        session->setupTCP("trackID=1", 0, [&](const boost::system::error_code& e, int s, int port, int channel) {
            record(e, s, port, channel);
            // An absolute track URL on a foreign host: the request must keep its path, /x/y, but
            // name the host of the connection.
            session->setupUDP("rtsp://other/x/y", 5000,
                              [&](const boost::system::error_code& e2, int s2, int port2, int channel2) {
                                  record(e2, s2, port2, channel2);
                                  session->setupTCP("trackID=2", 2, record);
                              });
        });
    });
    context.run();
    // The refused SETUP has neither port nor channel, UDP gives only the port and TCP only the
    // channel. The server_port of the second reply does not show up in the row.
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 461, -1, -1}, {0, 200, 5000, -1}, {0, 200, -1, 2}}), results);
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(5u, requests.size());
    EXPECT_EQ(0u, requests[3].find("SETUP rtsp://127.0.0.1/x/y RTSP/1.0\r\n")) << requests[3];
    // The interleaved Transport of the refused attempt must be gone, since two lines would offer
    // the server both transports.
    EXPECT_EQ(1u, lines(requests[3], "Transport")) << requests[3];
    EXPECT_NE(std::string::npos, requests[3].find("\r\nTransport: RTP/AVP;unicast;client_port=5000-5001\r\n"));
    // The session s1 came with the reply to the UDP set-up, so this is the first request to carry
    // it.
    EXPECT_EQ(1u, lines(requests[4], "Session")) << requests[4];
    EXPECT_EQ(1u, lines(requests[4], "Transport")) << requests[4];
}
