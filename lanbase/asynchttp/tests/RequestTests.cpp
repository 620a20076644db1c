// Requests against scripted peers on loopback: what is sent, how answers are
// read, the limits, time-outs, cancellation and the reuse of operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "AsyncHttp.h"
#include "AsyncHttpSteps.h"
#include "AsyncTestHelpers.h"
#include "HttpConstants.h"
#include "LargeAllocations.h"
#include "RecordingLogger.h"
#include "ScriptedServer.h"
#include "WaitUntil.h"

using namespace QRN8::http;
using AsyncTest::Calls;
using AsyncTest::framework;
using AsyncTest::httpStatus;
using AsyncTest::record;
using OrlanTest::ScriptedServer;
using QRN8::asio::ConnectionInfo;

namespace {

// Replies of a table come from here: GCC 12 at -O3 takes the string of a reply
// braced inside an array for uninitialised on the array's way out.
ScriptedServer::Reply scriptedReply(const std::string& bytes,
                                    ScriptedServer::Reply::After after = ScriptedServer::Reply::Close,
                                    std::chrono::milliseconds drip = std::chrono::milliseconds(0),
                                    std::size_t dripFrom = 0) {
    ScriptedServer::Reply r;
    r.bytes = bytes;
    r.after = after;
    r.drip = drip;
    r.dripFrom = dripFrom;
    return r;
}

std::string ok(const std::string& body) {
    return ScriptedServer::response("200 OK", "", body);
}

// One GET of "/" from a peer that sends the answer and closes; the handler's calls.
Calls getAnswer(const std::string& answer) {
    ScriptedServer server({scriptedReply(answer)});
    boost::asio::io_context io;
    Calls calls;
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge), "/", io, calls.handler(), nullptr);
    io.run();
    return calls;
}

} // namespace

TEST(AsyncRequest, SendsHostWithoutPortAndHeadersInNameOrder) {
    ScriptedServer server({scriptedReply(ok("a")), scriptedReply(ok("b")), scriptedReply(ok("c"))});
    boost::asio::io_context io;
    Calls calls;
    HttpHeaders headers;
    headers.add("X-Empty", "");
    headers.add("Accept", "*/*");
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge), "/path?q=1", io, calls.handler(), headers, nullptr);
    io.run();
    io.restart();
    asyncGetEx(record(server.port(), ConnectionInfo::PreemptiveBasic), "/basic", io, calls.handler(), nullptr);
    io.run();
    io.restart();
    HttpHeaders fixed;
    fixed.add("Content-Length", "99");
    fixed.add("Host", "camera.example");
    asyncPostEx(record(server.port(), ConnectionInfo::PreemptiveBasic, false, "admin", "Secret1"), "/post", "", io,
                calls.handler(), fixed, nullptr);
    io.run();

    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls.calls)
        EXPECT_FALSE(call.code) << call.code.message();
    EXPECT_EQ(calls.calls[0].body, "a");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "GET /path?q=1 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n\r\n");
    // Basic goes with the first attempt, also without credentials.
    EXPECT_EQ(requests[1], "GET /basic HTTP/1.1\r\nAuthorization: Basic Og==\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[2], "POST /post HTTP/1.1\r\nAuthorization: Basic YWRtaW46U2VjcmV0MQ==\r\n"
                           "Content-Length: 0\r\nHost: camera.example\r\n\r\n");
}

// A loop dropped while a request waits for its answer (a channel ended on its own worker) takes the request with
// it: the operation must not keep itself, nor what its handler holds.
TEST(AsyncRequest, AnOperationGoesWithALoopThatNeverRunsAgain) {
    typedef AsyncGetExOperation Operation;
    Calls calls;
    boost::weak_ptr<Operation> weak;
    {
        boost::asio::io_context io;
        // Connections complete in the backlog and are never answered.
        boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::address_v4::loopback(), 0});
        boost::shared_ptr<Operation> op;
        asyncGetEx(record(silent.local_endpoint().port(), ConnectionInfo::OnChallenge), "/", io, 0, calls.handler(),
                   &op);
        weak = op;
        op.reset();
        io.run_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(calls.size(), 0u);
}

TEST(AsyncRequest, PutAndDeleteSendTheirMethodsAndBody) {
    ScriptedServer server({scriptedReply(ok("put")), scriptedReply(ok("deleted"))});
    boost::asio::io_context io;
    Calls calls;
    asyncPutEx(record(server.port(), ConnectionInfo::OnChallenge), "/item", "12345", io, calls.handler(), nullptr);
    io.run();
    io.restart();
    asyncDeleteEx(record(server.port(), ConnectionInfo::OnChallenge), "/item", io, calls.handler(), nullptr);
    io.run();
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "PUT /item HTTP/1.1\r\nContent-Length: 5\r\nHost: 127.0.0.1\r\n\r\n12345");
    EXPECT_EQ(requests[1], "DELETE /item HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.calls[1].body, "deleted");
}

TEST(AsyncRequest, ReadsBodiesAsTheirHeadsSay) {
    struct Case {
        const char* name;
        std::string answer;
        boost::system::error_code code;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"length", ok("hello"), {}, "hello", 200},
        {"length with extra bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", {}, "hello", 200},
        {"length with plus", "HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\nabc", {}, "abc", 200},
        {"length zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}, "", 200},
        {"length of letters", "HTTP/1.1 200 OK\r\nContent-Length: ab\r\n\r\nabc", boost::asio::error::invalid_argument,
         "", 200},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", boost::asio::error::invalid_argument,
         "", 200},
        {"until close", "HTTP/1.1 200 OK\r\n\r\nall of it", {}, "all of it", 200},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", {}, "", 204},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n0\r\n",
         {},
         "helloabc",
         200},
        {"chunked beats length",
         "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         {},
         "ab",
         200},
        {"chunk extension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\n\r\n",
         {},
         "hello",
         200},
        {"chunk without size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nhello\r\n0\r\n\r\n",
         boost::asio::error::invalid_argument, "", 200},
        {"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n",
         boost::system::error_code(ENODATA, boost::system::system_category()), "", 200},
        {"redirect 302", ScriptedServer::response("302 Found", "Location: /x\r\n", "moved"), {}, "moved", 302},
        {"redirect 301", ScriptedServer::response("301 Moved Permanently", "", "moved"), httpStatus(301), "", 301},
        {"not found", ScriptedServer::response("404 Not Found", "", "missing"), httpStatus(404), "", 404},
        {"bad head", "HTTP/1.1 two hundred\r\n\r\n", framework(256), "", 0},
        {"closed before head", "", boost::asio::error::eof, "", 0},
        {"LF-only head", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", {}, "ok", 200},
    };
    for (const Case& c : cases) {
        const Calls calls = getAnswer(c.answer);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls.last().code, c.code) << c.name << ": " << calls.last().code.message();
        if (!c.code || c.code.category() == get_http_category()) {
            EXPECT_EQ(calls.last().body, c.body) << c.name;
        }
        EXPECT_EQ(calls.last().status, c.status) << c.name;
    }
}

TEST(AsyncRequest, DevicesCannotPushPastTheLimits) {
    QRN8::http::AsyncHttpSettings settings;
    settings.maxBodySize = 1000;
    AsyncTest::ScopedSettings scoped(settings);
    const std::string big(1500, 'x');
    struct Case {
        const char* name;
        std::string answer;
        boost::system::error_code code;
    };
    const std::vector<Case> cases = {
        {"head", "HTTP/1.1 200 OK\r\n" + std::string(70 * 1024, 'h'), boost::asio::error::message_size},
        {"length", ok(big), boost::asio::error::message_size},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n" + big, boost::asio::error::message_size},
        {"chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5DC\r\n" + big + "\r\n0\r\n\r\n",
         boost::asio::error::invalid_argument},
        {"chunks together",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2EE\r\n" + std::string(750, 'a') + "\r\n2EE\r\n" +
             std::string(750, 'b') + "\r\n0\r\n\r\n",
         boost::asio::error::message_size},
        {"401 body",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 1500\r\n\r\n" + big,
         boost::asio::error::message_size},
    };
    for (const Case& c : cases) {
        const Calls calls = getAnswer(c.answer);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls.last().code, c.code) << c.name << ": " << calls.last().code.message();
    }
}

// A body is held once, in a buffer that grows geometrically: its buffers
// together stay under three bytes per byte received. Holding the data twice,
// or growing by a fixed step (quadratic copying), costs more.
TEST(AsyncRequest, LargeBodiesArriveWholeAtLinearCost) {
    const std::string data(50000000, 'z');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"one chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2FAF080\r\n" + data + "\r\n0\r\n\r\n"},
        {"length", ok(data)},
    };
    for (const auto& c : cases) {
        ScriptedServer server({scriptedReply(c.second)});
        boost::asio::io_context io;
        boost::system::error_code code;
        std::size_t size = 0;
        bool whole = false;
        std::size_t allocated = 0;
        {
            AsyncTest::LargeAllocations counter;
            // A step may take 30 s here: a loaded test machine reads 50 MB slowly.
            asyncGetEx(
                record(server.port(), ConnectionInfo::OnChallenge), "/", io, 30,
                [&](const boost::system::error_code& e, const std::vector<char>& body, const HttpResponse&) {
                    code = e;
                    size = body.size();
                    whole = body.size() == data.size() && std::equal(body.begin(), body.end(), data.begin());
                },
                nullptr);
            io.run();
            allocated = counter.bytes();
        }
        EXPECT_FALSE(code) << c.first << ": " << code.message();
        EXPECT_EQ(size, data.size()) << c.first;
        EXPECT_TRUE(whole) << c.first;
        EXPECT_GE(allocated, data.size()) << c.first;
        EXPECT_LE(allocated, 3 * data.size()) << c.first;
    }
}

// A body of known length within the first block is read in place, into one
// allocation of its length: regrowing it step by step is what made large
// bodies slow.
TEST(AsyncRequest, BodyWithinTheFirstBlockTakesOneAllocation) {
    const std::string data(4 * 1024 * 1024, 'y');
    ScriptedServer server({scriptedReply(ok(data))});
    boost::asio::io_context io;
    bool whole = false;
    std::size_t allocated = 0;
    {
        AsyncTest::LargeAllocations counter;
        asyncGetEx(
            record(server.port(), ConnectionInfo::OnChallenge), "/", io, 10,
            [&](const boost::system::error_code& e, const std::vector<char>& body, const HttpResponse&) {
                whole = !e && body.size() == data.size() && std::equal(body.begin(), body.end(), data.begin());
            },
            nullptr);
        io.run();
        allocated = counter.bytes();
    }
    EXPECT_TRUE(whole);
    EXPECT_EQ(allocated, data.size());
}

// A body that fails hands over only the bytes that came, in a buffer that grew
// with them rather than to the announced length: however long a body is
// announced, no more than the first block is taken before its bytes come.
TEST(AsyncRequest, FailedBodiesHoldOnlyTheBytesThatArrived) {
    QRN8::http::AsyncHttpSettings settings;
    settings.maxBodySize = std::size_t(2) << 30;
    AsyncTest::ScopedSettings scoped(settings);
    const struct {
        const char* name;
        ScriptedServer::Reply scriptedReply;
        boost::system::error_code code;
        std::string body;
    } cases[] = {
        {"early close", scriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'a')),
         boost::asio::error::eof, std::string(1000, 'a')},
        {"chunk cut short",
         scriptedReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nF4240\r\n" +
                       std::string(1000, 'a')),
         boost::asio::error::eof, "hello" + std::string(1000, 'a')},
        {"64 MiB announced",
         scriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\nabc", ScriptedServer::Reply::Hang),
         boost::asio::error::timed_out, "abc"},
        {"1 GiB announced",
         scriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\nabc", ScriptedServer::Reply::Hang),
         boost::asio::error::timed_out, "abc"},
        {"dripped",
         scriptedReply(ScriptedServer::response("200 OK", "", "0123456789"), ScriptedServer::Reply::Close,
                       std::chrono::milliseconds(400), 40),
         boost::asio::error::timed_out, "01"},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.scriptedReply});
        boost::asio::io_context io;
        boost::system::error_code code;
        std::string body;
        std::size_t capacity = 0;
        std::size_t allocated = 0;
        {
            AsyncTest::LargeAllocations counter;
            asyncGetEx(
                record(server.port(), ConnectionInfo::OnChallenge), "/", io, 1,
                [&](const boost::system::error_code& e, const std::vector<char>& received, const HttpResponse&) {
                    code = e;
                    body.assign(received.begin(), received.end());
                    capacity = received.capacity();
                },
                nullptr);
            io.run();
            allocated = counter.bytes();
        }
        EXPECT_EQ(code, c.code) << c.name << ": " << code.message();
        EXPECT_LE(allocated, MAX_BODY_FIRST_BLOCK) << c.name;
        EXPECT_EQ(body.substr(0, c.body.size()), c.body) << c.name;
        EXPECT_LE(body.size(), c.body.size() + (c.code == boost::asio::error::eof ? 0 : 2)) << c.name;
        EXPECT_LT(capacity, 1u << 20) << c.name;
    }
}

TEST(AsyncRequest, RepeatsAfterChallengeAtMostThreeTimes) {
    auto challenge = [](const std::string& nonce, bool stale) {
        return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"" + nonce + "\"" +
               (stale ? ", stale=true" : "") + ", qop=\"auth\"\r\nContent-Length: 10\r\n\r\n0123456789";
    };
    ScriptedServer server({scriptedReply(challenge("n1", false)), scriptedReply(challenge("n2", true)),
                           scriptedReply(challenge("n3", true)), scriptedReply(challenge("n4", true)),
                           scriptedReply(ok("never"))});
    boost::asio::io_context io;
    Calls calls;
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge, false, "admin", "pw"), "/digest", io, calls.handler(),
               nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, httpStatus(401));
    EXPECT_EQ(calls.last().status, 401);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(requests[i].find("Authorization: Digest username=\"admin\""), std::string::npos) << requests[i];
    // Plain connections are opened anew for every repeat.
    EXPECT_EQ(server.connections(), 4);
}

TEST(AsyncRequest, ChallengeThatChangesNothingEndsWith401) {
    ScriptedServer server(
        {scriptedReply(ScriptedServer::response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", "no")),
         scriptedReply(
             ScriptedServer::response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", "no"))});
    boost::asio::io_context io;
    Calls calls;
    // Basic is already in use: a Basic challenge means the credentials were refused.
    asyncGetEx(record(server.port(), ConnectionInfo::PreemptiveBasic, false, "admin", "bad"), "/", io, calls.handler(),
               nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, httpStatus(401));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(AsyncRequest, StalledPeerTimesOutPerStep) {
    ScriptedServer server({scriptedReply("", ScriptedServer::Reply::Hang)});
    boost::asio::io_context io;
    Calls calls;
    OrlanTest::RecordingLogger log;
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge), HttpRequest("GET", "/"), io, 1, calls.handler(),
               nullptr, &log);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, boost::asio::error::timed_out);
    EXPECT_TRUE(log.contains("] timeout"));
}

TEST(AsyncRequest, NullRecordIsReportedLater) {
    boost::asio::io_context io;
    Calls calls;
    CancellationPtr handle = asyncGetEx(ConnectionInfoPtr(), "/", io, calls.handler(), nullptr);
    handle->cancel();
    EXPECT_EQ(calls.size(), 0u);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, framework(256));
    EXPECT_EQ(calls.last().status, 0);
}

TEST(AsyncRequest, UnknownConnectionTypeEndsTheRequest) {
    boost::asio::io_context io;
    Calls calls;
    ConnectionInfoPtr info = record(9, ConnectionInfo::OnChallenge);
    info->connectionType = static_cast<ConnectionInfo::ConnectionType>(7);
    asyncGetEx(info, "/", io, calls.handler(), nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, framework(QRN8::ERR_INVALID_PARAMETERS));
}

TEST(AsyncRequest, RefusedHeadIsNotSent) {
    ScriptedServer server({scriptedReply(ok("x"))});
    boost::asio::io_context io;
    Calls calls;
    HttpRequest request("GET", "/");
    request.headers().headers().emplace("X-Split", "a\r\nInjected: yes");
    asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge), request, io, calls.handler(), nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, framework(QRN8::ERR_INVALID_PARAMETERS));
    EXPECT_TRUE(server.requests().empty());
}

TEST(AsyncRequest, CancelEndsRequestOnceFromAnyThread) {
    for (bool fromOtherThread : {false, true}) {
        ScriptedServer server({scriptedReply("", ScriptedServer::Reply::Hang)});
        boost::asio::io_context io;
        Calls calls;
        boost::shared_ptr<AsyncGetExOperation> op;
        CancellationPtr handle =
            asyncGetEx(record(server.port(), ConnectionInfo::OnChallenge), "/", io, 30, calls.handler(), &op);
        std::thread canceller;
        if (fromOtherThread) {
            // Once the request is out, from a thread that does not run the context.
            canceller = std::thread([&server, handle] {
                OrlanTest::waitUntil([&server] { return !server.requests().empty(); }, std::chrono::seconds(5));
                handle->cancel();
            });
        } else {
            // While connecting: the posted close interrupts the connect.
            handle->cancel();
        }
        io.run();
        if (canceller.joinable())
            canceller.join();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.last().code, boost::asio::error::operation_aborted);
        // After the end a cancel closes nothing and calls nothing.
        handle->cancel();
        io.restart();
        io.run();
        EXPECT_EQ(calls.size(), 1u);
        op.reset();
        handle->cancel();
    }
}

TEST(AsyncRequest, ReusedOperationReportsToItsFirstHandler) {
    ScriptedServer server({scriptedReply(ok("one")), scriptedReply(ok("two")), scriptedReply(ok("three"))});
    boost::asio::io_context io;
    Calls first, second;
    boost::shared_ptr<AsyncGetExOperation> op;
    ConnectionInfoPtr info = record(server.port(), ConnectionInfo::OnChallenge);
    asyncGetEx(info, "/1", io, first.handler(), &op);
    ASSERT_TRUE(op);
    // Still running: the second request is refused, the first goes on.
    asyncGetEx(info, "/refused", io, second.handler(), &op);
    io.run();
    io.restart();
    asyncGetEx(info, "/2", io, second.handler(), &op);
    io.run();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.calls[0].body, "one");
    EXPECT_EQ(first.calls[1].body, "two");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.last().code, framework(QRN8::ERR_IN_PROGRESS));
    EXPECT_EQ(server.connections(), 2);
}

// What follows a body of known length belongs to the connection: a request
// on a new connection never sees it.
TEST(AsyncRequest, BytesAfterTheBodyGoWithTheirConnection) {
    ScriptedServer server(
        {scriptedReply(ok("hello") + ok("stale"), ScriptedServer::Reply::KeepOpen), scriptedReply(ok("fresh"))});
    boost::asio::io_context io;
    Calls calls;
    boost::shared_ptr<AsyncGetExOperation> op;
    ConnectionInfoPtr info = record(server.port(), ConnectionInfo::OnChallenge);
    for (const char* path : {"/1", "/2"}) {
        asyncGetEx(info, path, io, 2, calls.handler(), &op);
        io.run();
        io.restart();
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.calls[0].body, "hello");
    EXPECT_FALSE(calls.calls[1].code) << calls.calls[1].code.message();
    EXPECT_EQ(calls.calls[1].body, "fresh");
    EXPECT_EQ(server.connections(), 2);
}

TEST(AsyncRequest, ConnectionRefusedReportsTheConnectError) {
    unsigned short port = 0;
    {
        ScriptedServer closed({});
        port = closed.port();
    }
    boost::asio::io_context io;
    Calls calls;
    asyncGetEx(record(port, ConnectionInfo::OnChallenge), "/", io, calls.handler(), nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, boost::asio::error::connection_refused);
}

TEST(SyncHttpGet, ReportsBodyEmptyAnswersAndStatuses) {
    struct Case {
        const char* name;
        std::string answer;
        boost::system::error_code code;
        std::string output;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"body", ok("payload"), {}, "payload", nullptr},
        {"empty", ok(""), framework(1), "unchanged", " HTTP responce is empty, request: /cgi?user=***&pwd=***"},
        {"error", ScriptedServer::response("404 Not Found", "", "x"), httpStatus(404), "unchanged",
         " HTTP request is finished with error: "},
    };
    for (const Case& c : cases) {
        for (bool quiet : {false, true}) {
            ScriptedServer server({scriptedReply(c.answer)});
            OrlanTest::RecordingLogger log;
            std::string output = "unchanged";
            boost::system::error_code code =
                syncHttpGet(record(server.port(), ConnectionInfo::OnChallenge), "/cgi?user=admin&pwd=Secret1", &log,
                            output, HttpHeaders(), quiet);
            EXPECT_EQ(code, c.code) << c.name;
            EXPECT_EQ(output, c.output) << c.name;
            if (c.line) {
                const std::vector<std::string> lines = log.texts(quiet ? QRN8::LOG_LEVEL_INFO : QRN8::LOG_LEVEL_ERROR);
                ASSERT_EQ(lines.size(), 1u) << c.name;
                EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
                EXPECT_EQ(lines[0].find("Secret1"), std::string::npos);
            }
        }
    }
}

TEST(EventStream, DeliversEveryBlockThenTheEnd) {
    const std::string events = "data: one\n\ndata: two\r\n\r\n: comment\r\rpartial";
    ScriptedServer server({scriptedReply("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n" + events)});
    boost::asio::io_context io;
    Calls calls;
    ConnectionInfoPtr info = record(server.port(), ConnectionInfo::PreemptiveBasic);
    boost::shared_ptr<AsyncSseExOperation> op;
    asyncSseEx(info, "/events", io, 0, calls.handler(), &op, nullptr);
    // Without credentials the stream waits for a challenge before it sends any.
    EXPECT_EQ(info->authorizationMode, ConnectionInfo::OnChallenge);
    io.run();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.calls[0].body, "data: one\n\n");
    EXPECT_EQ(calls.calls[1].body, "data: two\r\n\r\n");
    EXPECT_EQ(calls.calls[2].body, ": comment\r\r");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(calls.calls[i].code);
        EXPECT_EQ(calls.calls[i].status, 0);
    }
    EXPECT_FALSE(calls.last().code);
    EXPECT_EQ(calls.last().status, 200);
    EXPECT_EQ(calls.last().body, "");
    // A stream without its own time-out keeps the 10 s for every wait.
    EXPECT_EQ(op->stepTimeout, boost::posix_time::seconds(10));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(
        requests[0],
        "GET /events HTTP/1.1\r\nAccept: text/event-stream\r\nCache-Control: no-cache\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(EventStream, StreamTimeoutLimitsTheWaitForEvents) {
    ScriptedServer server({scriptedReply("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: x\n\n",
                                         ScriptedServer::Reply::Hang)});
    boost::asio::io_context io;
    Calls calls;
    boost::shared_ptr<AsyncSseExOperation> op;
    asyncSseEx(record(server.port(), ConnectionInfo::OnChallenge), "/events", io, 1, calls.handler(), &op, nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.calls[0].body, "data: x\n\n");
    EXPECT_EQ(calls.last().code, boost::asio::error::timed_out);
    EXPECT_EQ(op->stepTimeout, boost::posix_time::seconds(1));
}

TEST(EventStream, RefusedStatusDeliversNoEvent) {
    ScriptedServer server({scriptedReply(ScriptedServer::response("404 Not Found", "", "data: x\n\n"))});
    boost::asio::io_context io;
    Calls calls;
    asyncSseEx(record(server.port(), ConnectionInfo::OnChallenge), "/events", io, 5, calls.handler(), nullptr, nullptr);
    io.run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.last().code, httpStatus(404));
}
