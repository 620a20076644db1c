#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "HttpSession.h"
#include "RecordingLogger.h"
#include "ScriptedServer.h"

using OrlanTest::ScriptedServer;
using QRN8::http::HttpSession;
using Reply = ScriptedServer::Reply;

namespace {

boost::shared_ptr<QRN8::asio::ConnectionInfo> sessionLoopback(unsigned short port, const std::string& login = "admin",
                                                              const std::string& password = "secret") {
    auto connection = boost::make_shared<QRN8::asio::ConnectionInfo>();
    connection->endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), port);
    connection->login = login;
    connection->setPassword(password);
    return connection;
}

std::string ok(const std::string& body) {
    return ScriptedServer::response("200 OK", "", body);
}

// The error a call threw, or success when it did not throw.
template <class Call> boost::system::error_code errorOf(Call call) {
    try {
        call();
    } catch (const boost::system::system_error& error) {
        return error.code();
    }
    return boost::system::error_code();
}

const boost::posix_time::milliseconds SHORT(300);

} // namespace

TEST(HttpSession, RefusesMissingConnections) {
    EXPECT_EQ(boost::asio::error::invalid_argument,
              errorOf([] { HttpSession session{boost::shared_ptr<QRN8::asio::ConnectionInfo>()}; }));
    EXPECT_EQ(256, QRN8::http::httpGet({}, "/", nullptr, boost::posix_time::seconds(1)));
    EXPECT_EQ(256, QRN8::http::httpPost({}, "/", "x", nullptr, nullptr));
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::asio::streambuf buffer;
    EXPECT_EQ(boost::asio::error::connection_aborted,
              errorOf([&] { QRN8::asio::connectHTTP(socket, buffer, "/", {}, SHORT); }));
}

TEST(HttpSession, PostSendsSortedHeadAndExactlyTheData) {
    ScriptedServer server({{ok("done"), Reply::Close}});
    HttpSession session(sessionLoopback(server.port()));
    std::vector<char> body;
    auto response = session.post("/cgi-bin/param.cgi", "hello", &body);
    EXPECT_EQ(200, response->code());
    EXPECT_EQ("done", std::string(body.begin(), body.end()));
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("POST /cgi-bin/param.cgi HTTP/1.1\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\nContent-Length: 5\r\n"
              "Host: 127.0.0.1\r\n\r\nhello",
              server.requests()[0]);
}

TEST(HttpSession, KeepAliveReusesTheConnectionAndKeepsResponsesApart) {
    // Both answers arrive in one write: the first body is cut to its length.
    ScriptedServer server({{ok("abc") + ok("xy"), Reply::KeepOpen}, {"", Reply::KeepOpen}, {ok("zz"), Reply::Close}});
    HttpSession session(sessionLoopback(server.port()));
    session.keepAlive(true);
    std::vector<char> body;
    session.post("/first", "12345", &body);
    EXPECT_EQ("abc", std::string(body.begin(), body.end()));
    session.get("/second", &body);
    EXPECT_EQ("xy", std::string(body.begin(), body.end()));
    // Without a body vector the body is still read, so the next head is found.
    session.get("/third", nullptr);
    EXPECT_EQ(1, server.connections());
    ASSERT_EQ(3u, server.requests().size());
    EXPECT_EQ(std::string::npos, server.requests()[1].find("Content-Length"));
}

TEST(HttpSession, ReadsBodiesUntilCloseAndTimesOutWhenTheyDoNotEnd) {
    {
        ScriptedServer server({{"HTTP/1.1 200 OK\r\n\r\nuntil the end", Reply::Close}});
        HttpSession session(sessionLoopback(server.port()));
        std::vector<char> body;
        session.get("/", &body);
        EXPECT_EQ("until the end", std::string(body.begin(), body.end()));
    }
    {
        ScriptedServer server({{"HTTP/1.1 200 OK\r\n\r\npartial", Reply::Hang}});
        HttpSession session(sessionLoopback(server.port()));
        session.closeReadTimeout(SHORT);
        std::vector<char> body;
        EXPECT_EQ(boost::asio::error::timed_out, errorOf([&] { session.get("/", &body); }));
        EXPECT_EQ("partial", std::string(body.begin(), body.end()));
    }
}

TEST(HttpSession, ChunkedBodyEndsWithItsTrailerOnAConnectionKeptOpen) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "5\r\nhello\r\n3;x=1\r\n, w\r\n0\r\nX-Trailer: 1\r\n\r\n";
    const std::string raw = chunked.substr(chunked.find("\r\n\r\n") + 4);
    // The second answer follows in the same write: it must not be taken for
    // part of the chunked body.
    ScriptedServer server({{chunked + ok("next"), Reply::KeepOpen}, {"", Reply::KeepOpen}, {chunked, Reply::Hang}});
    HttpSession session(sessionLoopback(server.port()));
    session.keepAlive(true).timeout(boost::posix_time::seconds(5));
    std::vector<char> body;
    session.get("/first", &body);
    EXPECT_EQ(raw, std::string(body.begin(), body.end()));
    session.get("/second", &body);
    EXPECT_EQ("next", std::string(body.begin(), body.end()));
    session.get("/third", &body);
    EXPECT_EQ(raw, std::string(body.begin(), body.end()));
    EXPECT_EQ(1, server.connections());
}

// The head alone first, then a small chunk every half second: the body is scanned for its end before any of its
// bytes (or a buffer for them) has come.
TEST(HttpSession, ChunkedBodyWhoseHeadArrivesAloneIsReadAsItsChunksCome) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string raw = "2\r\nab\r\n2\r\ncd\r\n2\r\nef\r\n0\r\n\r\n";
    ScriptedServer server({{head + raw, Reply::Close, std::chrono::milliseconds(500), head.size(), 7}});
    HttpSession session(sessionLoopback(server.port()));
    session.timeout(boost::posix_time::seconds(30));
    std::vector<char> body;
    session.get("/", &body);
    EXPECT_EQ(raw, std::string(body.begin(), body.end()));
}

TEST(HttpSession, BodiesHaveOneDeadlineAndGrowAsBytesArrive) {
    const std::string dripped(40, 'd');
    // The last bytes go out 100 ms apart: each read is quick, the whole body is not.
    auto drip = [](const std::string& bytes, std::size_t tail) {
        return Reply{bytes, Reply::Close, std::chrono::milliseconds(100), bytes.size() - tail};
    };
    const struct {
        const char* name;
        Reply reply;
        std::size_t atMost;
    } cases[] = {
        {"until close", drip("HTTP/1.1 200 OK\r\n\r\n" + dripped, 40), 39},
        {"by length", drip(ScriptedServer::response("200 OK", "", dripped), 40), 39},
        {"chunked", drip("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + dripped + "\r\n0\r\n\r\n", 47),
         43},
        // A length of 64 MiB announced, three bytes sent.
        {"announced, not sent", {"HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\nabc", Reply::Hang}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.reply});
        HttpSession session(sessionLoopback(server.port()));
        session.timeout(boost::posix_time::seconds(1));
        std::vector<char> body;
        EXPECT_EQ(boost::asio::error::timed_out, errorOf([&] { session.get("/", &body); }));
        EXPECT_LE(body.size(), c.atMost);
        EXPECT_LT(body.capacity(), 1u << 20);
    }
}

TEST(HttpSession, StatusesWithoutBodyReadNone) {
    for (const char* status : {"204 No Content", "304 Not Modified", "100 Continue"}) {
        ScriptedServer server({{std::string("HTTP/1.1 ") + status + "\r\n\r\n", Reply::Hang}});
        HttpSession session(sessionLoopback(server.port()));
        session.closeReadTimeout(SHORT).timeout(boost::posix_time::seconds(5));
        std::vector<char> body = {'o', 'l', 'd'};
        EXPECT_FALSE(errorOf([&] { session.get("/", &body); })) << status;
        EXPECT_EQ("old", std::string(body.begin(), body.end())) << status;
    }
}

TEST(HttpSession, TransportFailuresThrowAndTranslate) {
    struct Case {
        const char* name;
        Reply reply;
        boost::system::error_code expected;
        long translated;
    } cases[] = {
        {"never answers", {"", Reply::Hang}, boost::asio::error::timed_out, 256},
        {"closes inside the head", {"HTTP/1.1 200 OK\r\n", Reply::Close}, boost::asio::error::eof, 2},
        {"closes inside the body",
         {ScriptedServer::response("200 OK", "", "12345").substr(0, 40), Reply::Close},
         boost::asio::error::eof,
         2},
        {"negative length",
         {"HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\nabc", Reply::Close},
         boost::system::error_code(EPROTO, boost::system::system_category()),
         256},
        {"head too large",
         {"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", Reply::Close},
         boost::asio::error::message_size,
         256},
    };
    for (const Case& c : cases) {
        ScriptedServer server({c.reply});
        HttpSession session(sessionLoopback(server.port()));
        session.timeout(SHORT);
        std::vector<char> body;
        EXPECT_EQ(c.expected, errorOf([&] { session.get("/", &body); })) << c.name;
        EXPECT_EQ(c.translated, QRN8::Utility::translateSystemError(c.expected)) << c.name;
    }
    ScriptedServer server({{"HTTP/1.1 200 OK\r\n", Reply::Close}});
    EXPECT_EQ(2, QRN8::http::httpGet(sessionLoopback(server.port()), "/", nullptr, boost::posix_time::seconds(5)));
}

TEST(HttpSession, CapsBodies) {
    ScriptedServer server(
        {{ok(std::string(100, 'b')), Reply::Close}, {"HTTP/1.1 200 OK\r\n\r\n" + std::string(100, 'c'), Reply::Close}});
    HttpSession session(sessionLoopback(server.port()));
    session.maxBodySize(64);
    std::vector<char> body;
    EXPECT_EQ(boost::asio::error::message_size, errorOf([&] { session.get("/known", &body); }));
    EXPECT_EQ(boost::asio::error::message_size, errorOf([&] { session.get("/until-close", &body); }));
}

TEST(HttpSession, RetriesAuthorizationAtMostThreeTimes) {
    const std::string stale = ScriptedServer::response(
        "401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", qop=\"auth\", stale=true\r\n", "");
    ScriptedServer server(std::vector<Reply>(6, Reply{stale, Reply::Close}));
    HttpSession session(sessionLoopback(server.port()));
    auto response = session.get("/", nullptr);
    EXPECT_EQ(401, response->code());
    EXPECT_EQ(4u, server.requests().size());
    EXPECT_NE(std::string::npos, server.requests()[0].find("Authorization: Basic"));
    EXPECT_NE(std::string::npos, server.requests()[3].find("Authorization: Digest"));
}

TEST(HttpSession, RefusesHeadsThatWouldBeSplit) {
    ScriptedServer server({{ok(""), Reply::Close}});
    EXPECT_EQ(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS),
              errorOf([&] { HttpSession(sessionLoopback(server.port())).header("X-Test", "a\r\nX-Injected: 1"); }));
    EXPECT_EQ(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), errorOf([&] {
                  HttpSession(sessionLoopback(server.port())).get("/a HTTP/1.1\r\nX-Injected: 1\r\n", nullptr);
              }));
    EXPECT_EQ(10, QRN8::http::httpGet(sessionLoopback(server.port(), "admin\r\nX-Injected: 1"), "/", nullptr,
                                      boost::posix_time::seconds(5)));
    EXPECT_EQ(0, server.connections());
}

TEST(HttpSession, TlsConnectionsNeverFallBackToPlainText) {
    ScriptedServer server({{ok("plain"), Reply::Close}});
    auto connection = sessionLoopback(server.port());
    connection->connectionType = QRN8::asio::ConnectionInfo::Tls;
    HttpSession session(connection);
    session.timeout(boost::posix_time::seconds(5));
    std::vector<char> body;
    EXPECT_TRUE(errorOf([&] { session.get("/", &body); }));
    EXPECT_TRUE(body.empty());
}

TEST(HttpSession, LogsFailuresOfTheOneCallHelpers) {
    OrlanTest::RecordingLogger logger;
    ScriptedServer server({{"", Reply::Close}});
    EXPECT_EQ(2, QRN8::http::httpGet(sessionLoopback(server.port()), "/snapshot.jpg", &logger,
                                     boost::posix_time::seconds(5)));
    ASSERT_EQ(1u, logger.entries().size());
    EXPECT_EQ(3, logger.entries()[0].level);
    EXPECT_EQ("System error with ip [127.0.0.1] with url \"/snapshot.jpg\", code:asio.misc:2",
              logger.entries()[0].text);
    EXPECT_EQ(std::string::npos, logger.entries()[0].text.find("secret"));
}

TEST(ConnectHttp, ConnectsSendsAndLeavesTheBodyInTheBuffer) {
    ScriptedServer server({{ok("body bytes"), Reply::Close}});
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::asio::streambuf buffer;
    QRN8::http::HttpRequest request("GET", "/x");
    request.headers().add("Host", "camera");
    auto endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), server.port());
    auto response = QRN8::asio::connectHTTP(socket, buffer, request, endpoint, boost::posix_time::seconds(5));
    EXPECT_EQ(200, response->code());
    EXPECT_EQ(10, response->contentLength());
    EXPECT_TRUE(socket.is_open());
    EXPECT_EQ("GET /x HTTP/1.1\r\nHost: camera\r\n\r\n", server.requests().at(0));
}

TEST(TimedConnect, ReportsRefusedConnections) {
    unsigned short port;
    {
        ScriptedServer closed({});
        port = closed.port();
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    auto endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), port);
    EXPECT_EQ(boost::asio::error::connection_refused,
              errorOf([&] { QRN8::asio::timedConnect(socket, endpoint, boost::posix_time::seconds(5), nullptr); }));
}
