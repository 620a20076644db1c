// The synchronous session against real servers: lighttpd for Basic, Digest and
// TLS, apache2 for stale Digest nonces.
#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "ConnectionInfo.h"
#include "HttpPeers.h"
#include "HttpSession.h"

using OrlanTest::ApachePeer;
using OrlanTest::LighttpdPeer;
using QRN8::http::HttpSession;

namespace {

boost::shared_ptr<QRN8::asio::ConnectionInfo> peerLoopback(unsigned short port, const std::string& password,
                                                       bool tls = false) {
    auto connection = boost::make_shared<QRN8::asio::ConnectionInfo>();
    connection->endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), port);
    connection->login = "admin";
    connection->setPassword(password);
    if (tls)
        connection->connectionType = QRN8::asio::ConnectionInfo::Tls;
    return connection;
}

std::string text(const std::vector<char>& body) {
    return std::string(body.begin(), body.end());
}

const std::vector<OrlanTest::HttpUser> PEER_USERS = {{"admin", "secret"}};
const boost::posix_time::seconds LIMIT(5);

} // namespace

TEST(HttpSessionPeers, LogsInWithBasicAndDigestAtLighttpd) {
    LighttpdPeer peer(PEER_USERS);
    for (const char* area : {"open", "basic", "digest"})
        peer.addDocument(std::string(area) + "/hello.txt", std::string("hello from ") + area);
    struct Case {
        const char* path;
        const char* password; // a trailing ':' makes the connection digest-only
        int code;
        const char* body;
        long translated;
    } cases[] = {
        {"/open/hello.txt", "secret", 200, "hello from open", 0},
        {"/basic/hello.txt", "secret", 200, "hello from basic", 0},
        {"/digest/hello.txt", "secret", 200, "hello from digest", 0},
        {"/digest/hello.txt", "secret:", 200, "hello from digest", 0},
        {"/basic/hello.txt", "wrong", 401, nullptr, 265},
        {"/digest/hello.txt", "wrong", 401, nullptr, 265},
        {"/digest/hello.txt", "wrong:", 401, nullptr, 265},
        {"/open/missing.txt", "secret", 404, nullptr, 256},
    };
    for (const Case& c : cases) {
        HttpSession session(peerLoopback(peer.port(), c.password));
        session.timeout(LIMIT);
        std::vector<char> body;
        auto response = session.get(c.path, &body);
        EXPECT_EQ(c.code, response->code()) << c.path << " " << c.password;
        if (c.body) {
            EXPECT_EQ(c.body, text(body)) << c.path << " " << c.password;
        }
        EXPECT_EQ(c.translated, QRN8::http::httpGet(peerLoopback(peer.port(), c.password), c.path, nullptr, LIMIT))
            << c.path << " " << c.password;
    }
}

TEST(HttpSessionPeers, PostsThroughDigestAndKeepsTheAuthorizer) {
    LighttpdPeer peer(PEER_USERS);
    HttpSession session(peerLoopback(peer.port(), "secret"));
    session.timeout(LIMIT);
    std::vector<char> body;
    EXPECT_EQ(200, session.post("/digest/upload.cgi", "first body", &body)->code());
    EXPECT_EQ("stored", text(body));
    EXPECT_EQ("first body", peer.uploaded());
    EXPECT_EQ(200, session.post("/digest/upload.cgi", "second", &body)->code());
    EXPECT_EQ("second", peer.uploaded());
    EXPECT_EQ(0, QRN8::http::httpPost(peerLoopback(peer.port(), "secret"), "/basic/upload.cgi", "third", nullptr, nullptr));
    EXPECT_EQ("third", peer.uploaded());
}

TEST(HttpSessionPeers, SpeaksTlsAndVerifiesAgainstATrustFile) {
    LighttpdPeer peer(PEER_USERS, true);
    peer.addDocument("digest/hello.txt", "over tls");
    {
        HttpSession session(peerLoopback(peer.port(), "secret", true));
        session.timeout(LIMIT);
        std::vector<char> body;
        EXPECT_EQ(200, session.get("/digest/hello.txt", &body)->code());
        EXPECT_EQ("over tls", text(body));
    }
    {
        HttpSession session(peerLoopback(peer.port(), "secret", true));
        session.timeout(LIMIT).trustFile(peer.certificateFile());
        std::vector<char> body;
        EXPECT_EQ(200, session.get("/digest/hello.txt", &body)->code());
    }
    {
        LighttpdPeer other(PEER_USERS, true);
        HttpSession session(peerLoopback(peer.port(), "secret", true));
        session.timeout(LIMIT).trustFile(other.certificateFile());
        EXPECT_THROW(session.get("/digest/hello.txt", nullptr), boost::system::system_error);
    }
}

TEST(HttpSessionPeers, LogsInAtApacheAndRenewsStaleDigestNonces) {
    ApachePeer peer(PEER_USERS);
    peer.addDocument("digest/hello.txt", "hello from apache");
    HttpSession session(peerLoopback(peer.port(), "secret"));
    session.timeout(LIMIT);
    // Apache takes each nonce once: every later request of the same
    // authorizer is answered "stale" and repeated with a fresh one.
    for (int round = 0; round < 3; ++round) {
        std::vector<char> body;
        auto response = session.get("/digest/hello.txt", &body);
        EXPECT_EQ(200, response->code()) << round << "\n" << peer.errorLog();
        EXPECT_EQ("hello from apache", text(body)) << round;
    }
    EXPECT_EQ(265, QRN8::http::httpGet(peerLoopback(peer.port(), "wrong"), "/digest/hello.txt", nullptr, LIMIT));
    peer.addDocument("basic/hello.txt", "basic at apache");
    EXPECT_EQ(0, QRN8::http::httpGet(peerLoopback(peer.port(), "secret"), "/basic/hello.txt", nullptr, LIMIT));
    EXPECT_EQ(265, QRN8::http::httpGet(peerLoopback(peer.port(), "wrong"), "/basic/hello.txt", nullptr, LIMIT));
    // The server did refuse the reused nonces, so the stale path was taken.
    EXPECT_NE(std::string::npos, peer.errorLog().find("already used - sending new nonce")) << peer.errorLog();
}

TEST(ConnectHttpPeers, RepeatsOnceWithTheChallengedAuthorizer) {
    LighttpdPeer peer(PEER_USERS);
    peer.addDocument("digest/hello.txt", "hello");
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::asio::streambuf buffer;
    auto response =
        QRN8::asio::connectHTTP(socket, buffer, "/digest/hello.txt", peerLoopback(peer.port(), "secret"), LIMIT);
    EXPECT_EQ(200, response->code());
    auto refused = QRN8::asio::connectHTTP(socket, buffer, "/digest/hello.txt", peerLoopback(peer.port(), "bad"), LIMIT);
    EXPECT_EQ(401, refused->code());
}
