// TLS requests against a scripted TLS server: kept and renewed connections,
// the server name, the client certificate file and the certificate checks.
#include <gtest/gtest.h>

#include "AsyncHttp.h"
#include "AsyncHttpSteps.h"
#include "AsyncTestHelpers.h"
#include "RecordingLogger.h"
#include "TlsTestServer.h"
#include "asynchttp/ClientCertificate.h"

using namespace QRN8::http;
using AsyncTest::Calls;
using AsyncTest::framework;
using AsyncTest::httpStatus;
using AsyncTest::record;
using AsyncTest::TlsFiles;
using AsyncTest::TlsTestServer;
using QRN8::asio::ConnectionInfo;

namespace {

TlsTestServer::Reply tlsReply(const std::string& bytes, TlsTestServer::Reply::After after) {
    return TlsTestServer::Reply{bytes, after};
}

const std::string TLS_OK = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

Calls get(unsigned short port, const std::string& host = std::string(), int mode = ConnectionInfo::OnChallenge) {
    boost::asio::io_context io;
    Calls calls;
    HttpHeaders headers;
    if (!host.empty())
        headers.set("Host", host);
    asyncGetEx(record(port, mode, true, "admin", "Secret1"), "/", io, calls.handler(), headers, nullptr);
    io.run();
    return calls;
}

} // namespace

TEST(TlsRequest, RepeatAfterChallengeKeepsTheConnection) {
    TlsFiles files;
    TlsTestServer server(
        files,
        {tlsReply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 3\r\n\r\nno!",
               TlsTestServer::Reply::KeepOpen),
         tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
    Calls calls = get(server.port());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls.last().code) << calls.last().code.message();
    EXPECT_EQ(calls.last().body, "ok");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.handshakes(), 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(server.requests()[1].find("Authorization: Basic YWRtaW46U2VjcmV0MQ=="), std::string::npos);
}

// What follows a complete body on a kept connection is no answer to the next
// request: it goes with the connection, as on plain ones. A body that ends the
// bytes keeps the connection.
TEST(TlsRequest, BytesAfterABodyOnAKeptConnectionGoWithIt) {
    const std::string stray = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray";
    const struct {
        const char* name;
        std::string first;
        int connections;
    } cases[] = {
        {"counted body, then bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello" + stray, 2},
        {"chunked body, then bytes",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" + stray, 2},
        {"counted body alone", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1},
    };
    TlsFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server(files,
                             {tlsReply(c.first, TlsTestServer::Reply::KeepOpen), tlsReply(TLS_OK, TlsTestServer::Reply::KeepOpen),
                              tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
        boost::asio::io_context io;
        Calls calls;
        boost::shared_ptr<AsyncGetExOperation> op;
        ConnectionInfoPtr info = record(server.port(), ConnectionInfo::OnChallenge, true);
        for (const char* path : {"/1", "/2", "/3"}) {
            asyncGetEx(info, path, io, 2, calls.handler(), &op);
            io.run();
            io.restart();
        }
        ASSERT_EQ(calls.size(), 3u);
        for (const AsyncTest::Call& call : calls.calls) {
            EXPECT_FALSE(call.code) << call.code.message();
        }
        EXPECT_EQ(calls.calls[0].body, "hello");
        EXPECT_EQ(calls.calls[1].body, "ok");
        EXPECT_EQ(calls.calls[2].body, "ok");
        EXPECT_EQ(server.connections(), c.connections);
        EXPECT_EQ(server.requests().size(), 3u);
    }
}

TEST(TlsRequest, ConnectionEndedBeforeHeadIsRenewedOnce) {
    TlsFiles files;
    for (TlsTestServer::Reply::After end : {TlsTestServer::Reply::Close, TlsTestServer::Reply::Abort}) {
        {
            TlsTestServer server(files, {tlsReply("", end), tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
            Calls calls = get(server.port());
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_FALSE(calls.last().code) << calls.last().code.message();
            EXPECT_EQ(server.connections(), 2);
            EXPECT_EQ(server.handshakes(), 2);
        }
        {
            TlsTestServer server(files, {tlsReply("", end), tlsReply("", end), tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
            Calls calls = get(server.port());
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_TRUE(detail::isEndOfStream(calls.last().code)) << calls.last().code.message();
            EXPECT_EQ(server.connections(), 2);
        }
    }
}

TEST(TlsRequest, SendsServerNameForHostNamesOnly) {
    TlsFiles files;
    TlsTestServer server(files, {tlsReply(TLS_OK, TlsTestServer::Reply::Close), tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
    EXPECT_FALSE(get(server.port(), "camera.example").last().code);
    EXPECT_FALSE(get(server.port()).last().code);
    EXPECT_EQ(server.serverNames(), (std::vector<std::string>{"camera.example", ""}));
}

TEST(TlsRequest, MissingClientCertificateFailsBeforeConnecting) {
    TlsFiles files;
    TlsTestServer server(files, {tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
    detail::clientCertificateFileOverride() = files.certificate() + ".missing";
    boost::asio::io_context io;
    Calls calls;
    OrlanTest::RecordingLogger log;
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge, true), HttpRequest("GET", "/"), io, 0,
               calls.handler(), nullptr, &log);
    io.run();
    detail::clientCertificateFileOverride().clear();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls.last().code);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(log.contains("server.crt.missing\" cannot be loaded: ")) << calls.last().code.message();
    EXPECT_FALSE(get(server.port()).last().code) << "the certificate beside the library works";
}

TEST(TlsRequest, ChecksCertificatesAsConfigured) {
    TlsFiles files;
    struct Case {
        const char* name;
        TlsVerification verification;
        std::string pinned;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"pin on first use", TlsVerification::Pin, "", true},
        {"pinned", TlsVerification::PinnedCertificate, files.certificate(), true},
        {"pinned other", TlsVerification::PinnedCertificate, files.otherCertificate(), false},
        {"system trust", TlsVerification::SystemTrust, "", false},
    };
    for (const Case& c : cases) {
        TlsTestServer server(files, {tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
        AsyncHttpSettings settings;
        settings.verification = c.verification;
        settings.pinnedCertificateFile = c.pinned;
        AsyncTest::ScopedSettings scoped(settings);
        Calls calls = get(server.port(), "camera.example");
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(!calls.last().code, c.succeeds) << c.name << ": " << calls.last().code.message();
    }
}

TEST(TlsRequest, PinsOnFirstUseOncePerEndpoint) {
    TlsFiles files;
    TlsTestServer first(files, {tlsReply(TLS_OK, TlsTestServer::Reply::Close), tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
    TlsTestServer second(files, {tlsReply(TLS_OK, TlsTestServer::Reply::Close)});
    OrlanTest::RecordingLogger log;
    AsyncHttpSettings settings;
    settings.warningLogger = &log;
    AsyncTest::ScopedSettings scoped(settings);
    get(first.port());
    get(first.port());
    get(second.port());
    const std::vector<std::string> warnings = log.texts(QRN8::LOG_LEVEL_WARNING);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("127.0.0.1:" + std::to_string(first.port()) + " does not verify; pinned on first use"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("127.0.0.1:" + std::to_string(second.port())), std::string::npos) << warnings[1];
}

TEST(TlsRequest, TimeoutOfStalledTlsPeerDoesNotBlock) {
    TlsFiles files;
    TlsTestServer server(files, {tlsReply("", TlsTestServer::Reply::Hang)});
    boost::asio::io_context io;
    Calls calls;
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge, true), "/", io, 1, calls.handler(), nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, boost::asio::error::timed_out);
}

namespace notls {

// A context type that has no TLS stream of its own.
struct NoTlsContext : detail::AsyncGetExContext {
    using AsyncGetExContext::AsyncGetExContext;
};

SslStream& getSslSocket(NoTlsContext&) {
    return makeFakeSocket();
}

} // namespace notls

TEST(TlsRequest, ContextWithoutTlsStreamFailsAtOnce) {
    typedef AsyncComplexOperation<AsyncRequestSteps, notls::NoTlsContext, AsyncRequestCodesMap> Operation;
    boost::asio::io_context io;
    Calls calls;
    boost::shared_ptr<Operation> op = boost::make_shared<Operation>(io, calls.handler());
    op->setConnectionInfo(record(9, ConnectionInfo::OnChallenge, true));
    std::get<1>(static_cast<AsyncRequestSteps::Tuple&>(op->steps)).request = HttpRequest("GET", "/");
    op->start(detail::AsyncExHandlerWrapper<Operation>{op}, 0);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, framework(262));
}
