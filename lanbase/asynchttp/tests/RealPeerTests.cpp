// The client against lighttpd and apache2 on loopback: plain and TLS, Basic
// and Digest, CGI output chunked or until close, slow and stalled servers, a
// server that closes early and an event stream.
#include <gtest/gtest.h>

#include "AsyncHttp.h"
#include "AsyncHttpSteps.h"
#include "AsyncTestHelpers.h"
#include "HttpPeers.h"

using namespace QRN8::http;
using AsyncTest::Call;
using AsyncTest::Calls;
using AsyncTest::httpStatus;
using AsyncTest::record;
using OrlanTest::ApachePeer;
using OrlanTest::LighttpdPeer;
using QRN8::asio::ConnectionInfo;

namespace {

const std::vector<OrlanTest::HttpUser> USERS = {{"admin", "Secret1"}};

// CGI output is passed on as it comes: chunked on HTTP/1.1.
const char* const STREAMING = "server.stream-response-body = 2";
// Without HTTP/1.1 a body of unknown length ends with the connection.
const char* const HTTP10 = "server.stream-response-body = 2\nserver.protocol-http11 = \"disable\"";

const char* const CHUNKS_CGI = "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\n'\n"
                               "for i in 1 2 3; do printf \"part$i-\"; sleep 0.1; done\n";
const char* const STALL_CGI = "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nfirst'\nexec sleep 20\n";
const char* const SHORT_CGI = "printf 'Status: 200 OK\\r\\nContent-Length: 100\\r\\n\\r\\n0123456789'\n";
const char* const EVENTS_CGI = "printf 'Status: 200 OK\\r\\nContent-Type: text/event-stream\\r\\n\\r\\n'\n"
                               "for i in 1 2 3; do printf \"id: $i\\ndata: event $i\\n\\n\"; sleep 0.1; done\n";

Calls get(unsigned short port, bool tls, int mode, const std::string& password, const std::string& path,
          int timeout = 0) {
    boost::asio::io_context io;
    Calls calls;
    asyncGetEx(record(port, mode, tls, "admin", password), path, io, timeout, calls.handler(), nullptr);
    io.run();
    return calls;
}

} // namespace

TEST(AsyncHttpLighttpd, AuthorisesWithBasicAndDigestOverPlainAndTls) {
    struct Case {
        const char* path;
        int mode;
        const char* password;
        int status;
    };
    const std::vector<Case> cases = {
        {"/open/hello.txt", ConnectionInfo::OnChallenge, "", 200},
        {"/open/missing.txt", ConnectionInfo::OnChallenge, "", 404},
        {"/basic/hello.txt", ConnectionInfo::PreemptiveBasic, "Secret1", 200},
        {"/basic/hello.txt", ConnectionInfo::OnChallenge, "Secret1", 200},
        {"/basic/hello.txt", ConnectionInfo::PreemptiveBasic, "wrong", 401},
        {"/basic/hello.txt", ConnectionInfo::DigestOnly, "Secret1", 401},
        {"/digest/hello.txt", ConnectionInfo::OnChallenge, "Secret1", 200},
        {"/digest/hello.txt", ConnectionInfo::DigestOnly, "Secret1", 200},
        {"/digest/hello.txt", ConnectionInfo::PreemptiveBasic, "Secret1", 200},
        {"/digest/hello.txt", ConnectionInfo::OnChallenge, "wrong", 401},
    };
    for (bool tls : {false, true}) {
        LighttpdPeer peer(USERS, tls);
        for (const char* area : {"open", "basic", "digest"})
            peer.addDocument(std::string(area) + "/hello.txt", std::string("hello from ") + area);
        for (const Case& c : cases) {
            Calls calls = get(peer.port(), tls, c.mode, c.password, c.path);
            ASSERT_EQ(calls.size(), 1u) << c.path;
            const Call& call = calls.last();
            EXPECT_EQ(call.status, c.status) << c.path << " mode " << c.mode << (tls ? " TLS" : "");
            if (c.status == 200) {
                EXPECT_FALSE(call.code) << c.path << ": " << call.code.message();
                EXPECT_EQ(call.body,
                          "hello from " + std::string(c.path).substr(1, std::string(c.path).find('/', 1) - 1));
            } else {
                EXPECT_EQ(call.code, httpStatus(c.status)) << c.path;
                EXPECT_EQ(QRN8::Utility::translateSystemError(call.code), c.status == 401 ? 265 : 256);
            }
        }
    }
}

TEST(AsyncHttpLighttpd, ReadsChunkedCgiOutput) {
    for (bool tls : {false, true}) {
        LighttpdPeer peer(USERS, tls, STREAMING);
        peer.addDocument("digest/chunks.cgi", CHUNKS_CGI);
        Calls calls = get(peer.port(), tls, ConnectionInfo::OnChallenge, "Secret1", "/digest/chunks.cgi");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls.last().code) << calls.last().code.message() << "; " << peer.errorLog();
        EXPECT_EQ(calls.last().headers.get("Transfer-Encoding"), "chunked");
        EXPECT_EQ(calls.last().body, "part1-part2-part3-");
    }
}

TEST(AsyncHttpLighttpd, ReadsBodiesUntilCloseAndFailsOnEarlyClose) {
    for (bool tls : {false, true}) {
        LighttpdPeer peer(USERS, tls, HTTP10);
        peer.addDocument("open/chunks.cgi", CHUNKS_CGI);
        peer.addDocument("open/short.cgi", SHORT_CGI);
        Calls untilClose = get(peer.port(), tls, ConnectionInfo::OnChallenge, "", "/open/chunks.cgi");
        ASSERT_EQ(untilClose.size(), 1u);
        EXPECT_FALSE(untilClose.last().code) << untilClose.last().code.message() << (tls ? " TLS" : "");
        EXPECT_EQ(untilClose.last().headers.get("Content-Length"), "");
        EXPECT_EQ(untilClose.last().body, "part1-part2-part3-");

        Calls early = get(peer.port(), tls, ConnectionInfo::OnChallenge, "", "/open/short.cgi");
        ASSERT_EQ(early.size(), 1u);
        EXPECT_TRUE(detail::isEndOfStream(early.last().code)) << early.last().code.message();
    }
}

TEST(AsyncHttpLighttpd, WaitsForSlowServersAndTimesOutStalledOnes) {
    for (bool tls : {false, true}) {
        LighttpdPeer peer(USERS, tls, STREAMING);
        peer.addDocument("open/slow.cgi", CHUNKS_CGI);
        peer.addDocument("open/stall.cgi", STALL_CGI);
        Calls slow = get(peer.port(), tls, ConnectionInfo::OnChallenge, "", "/open/slow.cgi");
        ASSERT_EQ(slow.size(), 1u);
        EXPECT_FALSE(slow.last().code) << slow.last().code.message();
        Calls stalled = get(peer.port(), tls, ConnectionInfo::OnChallenge, "", "/open/stall.cgi", 1);
        ASSERT_EQ(stalled.size(), 1u);
        EXPECT_EQ(stalled.last().code, boost::asio::error::timed_out) << stalled.last().code.message();
    }
}

TEST(AsyncHttpLighttpd, DeliversEventStream) {
    for (bool tls : {false, true}) {
        LighttpdPeer peer(USERS, tls, HTTP10);
        peer.addDocument("digest/events.cgi", EVENTS_CGI);
        boost::asio::io_context io;
        Calls calls;
        asyncSseEx(record(peer.port(), ConnectionInfo::OnChallenge, tls, "admin", "Secret1"), "/digest/events.cgi", io,
                   5, calls.handler(), nullptr, nullptr);
        io.run();
        ASSERT_EQ(calls.size(), 4u) << peer.errorLog();
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i + 1);
            EXPECT_EQ(calls.calls[i].body, "id: " + n + "\ndata: event " + n + "\n\n");
            EXPECT_EQ(calls.calls[i].status, 0);
        }
        EXPECT_FALSE(calls.last().code) << calls.last().code.message() << (tls ? " TLS" : "");
        EXPECT_EQ(calls.last().status, 200);
        EXPECT_EQ(calls.last().headers.get("Content-Type"), "text/event-stream");
    }
}

TEST(AsyncHttpLighttpd, SendsBodiesWithPostAndPut) {
    LighttpdPeer peer(USERS, false);
    const std::string body = "{\"config\": [1, 2, 3]}";
    boost::asio::io_context io;
    Calls calls;
    asyncPostEx(record(peer.port(), ConnectionInfo::OnChallenge, false, "admin", "Secret1"), "/digest/upload.cgi", body,
                io, calls.handler(), HttpHeaders(), nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls.last().code) << calls.last().code.message();
    EXPECT_EQ(calls.last().body, "stored");
    EXPECT_EQ(peer.uploaded(), body);

    io.restart();
    asyncPutEx(record(peer.port(), ConnectionInfo::PreemptiveBasic, false, "admin", "Secret1"), "/basic/upload.cgi",
               "put body", io, calls.handler(), nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls.last().code) << calls.last().code.message();
    EXPECT_EQ(peer.uploaded(), "put body");
}

TEST(AsyncHttpApache, AuthorisesWithOneTimeDigestNonces) {
    ApachePeer peer(USERS);
    peer.addDocument("digest/status.txt", "running");
    boost::asio::io_context io;
    Calls calls;
    boost::shared_ptr<AsyncGetExOperation> op;
    ConnectionInfoPtr info = record(peer.port(), ConnectionInfo::DigestOnly, false, "admin", "Secret1");
    for (int i = 0; i < 3; ++i) {
        asyncGetEx(info, "/digest/status.txt", io, calls.handler(), &op);
        io.run();
        io.restart();
    }
    ASSERT_EQ(calls.size(), 3u);
    for (const Call& call : calls.calls) {
        EXPECT_FALSE(call.code) << call.code.message() << "; " << peer.errorLog();
        EXPECT_EQ(call.body, "running");
    }
    std::string output;
    EXPECT_FALSE(syncHttpGet(info, "/digest/status.txt", nullptr, output, HttpHeaders(), false));
    EXPECT_EQ(output, "running");
    Calls refused = get(peer.port(), false, ConnectionInfo::DigestOnly, "wrong", "/digest/status.txt");
    EXPECT_EQ(refused.last().code, httpStatus(401));
}
