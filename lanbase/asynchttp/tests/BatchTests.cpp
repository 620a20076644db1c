// The sequential GET queue, the request batches (through the HTTP client and
// through a session) and the built-in session.
#include <gtest/gtest.h>

#include <deque>

#include <boost/asio/post.hpp>

#include "AsyncGetMultiRequest.h"
#include "AsyncMultiRequest.h"
#include "AsyncTestHelpers.h"
#include "CloudSession.h"
#include "HttpHeadGrammar.h"
#include "RecordingLogger.h"
#include "ScriptedServer.h"

using namespace QRN8::http;
using AsyncTest::Calls;
using AsyncTest::framework;
using AsyncTest::httpStatus;
using AsyncTest::record;
using OrlanTest::ScriptedServer;
using QRN8::asio::ConnectionInfo;
using QRN8::Utility::AsyncGetMultiRequest;
using QRN8::Utility::AsyncMultiRequest;

namespace {

ScriptedServer::Reply reply(const std::string& bytes) {
    ScriptedServer::Reply r;
    r.bytes = bytes;
    return r;
}

std::string answer(const std::string& status, const std::string& body) {
    return ScriptedServer::response(status, "", body);
}

HttpResponse response(int status) {
    HttpResponse r;
    QRN8::Utility::StatusLine line;
    line.code = status;
    line.reason = std::string("Reason ") + std::to_string(status);
    r = line;
    return r;
}

// A session that records every request and answers from a script, posted;
// without a scripted answer a request stays pending until the test answers it.
struct FakeSession : CloudServices::ISession {
    struct Request {
        CloudServices::RequestType type;
        std::string url;
        std::string body;
        HttpHeaders headers;
        int timeout = 0;
        void* operation = nullptr;
        AsyncRequestHandler handler;
    };
    struct Answer {
        // A constructor, not an aggregate: GCC 12 at -O3 takes the body of an
        // answer braced inside a table for uninitialised on the table's way out.
        Answer(boost::system::error_code c, int s, std::string b) : code(c), status(s), body(std::move(b)) {}
        boost::system::error_code code;
        int status;
        std::string body;
    };

    explicit FakeSession(boost::asio::io_context& context) : io(context) {}

    boost::shared_ptr<QRN8::asio::ConnectionInfo> GetConnection(unsigned short) override {
        return boost::shared_ptr<QRN8::asio::ConnectionInfo>();
    }
    std::string WrapUrl(const std::string& url, boost::function<std::string(const std::string&)>) override {
        return url;
    }
    boost::shared_ptr<ICancellation> AsyncRequest(boost::asio::io_context&, CloudServices::RequestType type,
                                                  const std::string& url, const std::string& body,
                                                  AsyncRequestHandler handler, const HttpHeaders& headers, int timeout,
                                                  void* operation) override {
        // Only a pending request keeps its handler: a kept one would hold the batch.
        requests.push_back(Request{type, url, body, headers, timeout, operation, handler});
        if (!answers.empty()) {
            answer(requests.size() - 1, answers.front());
            answers.pop_front();
        }
        return boost::shared_ptr<ICancellation>();
    }
    std::string GetExtraParam(const std::string&) override { return std::string(); }

    void answer(std::size_t index, const Answer& a) {
        const AsyncRequestHandler handler = requests[index].handler;
        requests[index].handler.clear();
        boost::asio::post(
            io, [handler, a] { handler(a.code, std::vector<char>(a.body.begin(), a.body.end()), response(a.status)); });
    }
    void dropPending() {
        for (Request& request : requests)
            request.handler.clear();
    }

    boost::asio::io_context& io;
    std::vector<Request> requests;
    std::deque<Answer> answers;
};

const FakeSession::Answer OK{{}, 200, "ok"};

struct Final {
    std::vector<long> results;
    AsyncMultiRequest::FinalHandler handler() {
        return [this](long result) { results.push_back(result); };
    }
};

// Appends the entry's label to a shared log of handler calls.
AsyncRequestHandler label(std::vector<std::string>& log, const std::string& name) {
    return [&log, name](const boost::system::error_code& code, const std::vector<char>&, const HttpResponse& r) {
        log.push_back(name + ":" + std::to_string(code.value()) + ":" + std::to_string(r.code()));
    };
}

const boost::posix_time::time_duration NO_PAUSE = boost::posix_time::milliseconds(0);

} // namespace

TEST(AsyncGetMultiRequest, FetchesQueueInOrderAndReportsLastFailure) {
    const std::string basic = "WWW-Authenticate: Basic realm=\"cam\"\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        QRN8::TErrorCode startCode;
        long result;
    };
    const std::vector<Case> cases = {
        {"all fine", {answer("200 OK", "a"), answer("200 OK", "b"), answer("200 OK", "c")}, QRN8::ERR_OK, 0},
        {"start code kept",
         {answer("200 OK", "a"), answer("302 Found", "b"), answer("200 OK", "c")},
         QRN8::TErrorCode(5),
         5},
        {"second missing",
         {answer("200 OK", "a"), answer("404 Not Found", "b"), answer("200 OK", "c")},
         QRN8::ERR_OK,
         256},
        {"last refused wins",
         {answer("404 Not Found", "a"), answer("200 OK", "b"), ScriptedServer::response("401 Unauthorized", basic, "")},
         QRN8::ERR_OK,
         265},
        {"empty answer", {answer("200 OK", "a"), answer("200 OK", ""), answer("200 OK", "c")}, QRN8::ERR_OK, 1},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedServer::Reply> replies;
        for (const std::string& a : c.answers)
            replies.push_back(reply(a));
        ScriptedServer server(replies);
        boost::asio::io_context io;
        OrlanTest::RecordingLogger log;
        boost::shared_ptr<AsyncGetMultiRequest> queue = boost::make_shared<AsyncGetMultiRequest>(
            io, record(server.port(), ConnectionInfo::PreemptiveBasic, false, "admin", "pw"), &log);
        for (const char* url : {"/a", "/b", "/c"})
            queue->addRequest(url);
        std::vector<boost::system::error_code> results;
        queue->start([&results](const boost::system::error_code& code) { results.push_back(code); }, c.startCode);
        io.run();
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0], framework(c.result)) << c.name;
        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(requests.size(), 3u) << c.name;
        EXPECT_EQ(requests[2].rfind("GET /c ", 0), 0u);
        EXPECT_TRUE(queue->isQueueEmpty());
        if (c.result == 1) {
            EXPECT_TRUE(log.contains(" HTTP responce is empty, request: /b"));
        }
    }
}

TEST(AsyncGetMultiRequest, RefusedConnectionGivesItsCode) {
    unsigned short port = 0;
    {
        ScriptedServer closed({});
        port = closed.port();
    }
    boost::asio::io_context io;
    boost::shared_ptr<AsyncGetMultiRequest> queue =
        boost::make_shared<AsyncGetMultiRequest>(io, record(port, ConnectionInfo::OnChallenge), nullptr);
    queue->addRequest("/a");
    std::vector<boost::system::error_code> results;
    queue->start([&results](const boost::system::error_code& code) { results.push_back(code); }, QRN8::ERR_OK);
    // A second start while the first runs is refused; the run goes on.
    queue->start([&results](const boost::system::error_code& code) { results.push_back(code); }, QRN8::ERR_OK);
    io.run();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], framework(QRN8::ERR_IN_PROGRESS));
    EXPECT_EQ(results[1], framework(QRN8::ERR_CONNECTION_REFUSED));
}

TEST(AsyncGetMultiRequest, EmptyQueueStillCallsTheHandler) {
    boost::asio::io_context io;
    OrlanTest::RecordingLogger log;
    boost::shared_ptr<AsyncGetMultiRequest> queue =
        boost::make_shared<AsyncGetMultiRequest>(io, record(9, ConnectionInfo::OnChallenge), &log);
    std::vector<boost::system::error_code> results;
    queue->start([&results](const boost::system::error_code& code) { results.push_back(code); }, QRN8::TErrorCode(7));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], framework(7));
    EXPECT_TRUE(log.contains(" Queue is empty"));
}

TEST(AsyncMultiRequest, RunsRequestsInOrderThroughSession) {
    boost::asio::io_context io;
    boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
    session->answers = {OK, OK, OK, OK};
    OrlanTest::RecordingLogger log;
    boost::shared_ptr<AsyncMultiRequest> batch = boost::make_shared<AsyncMultiRequest>(io, session, &log, false, true);
    std::vector<std::string> handled;
    HttpHeaders headers;
    headers.set("X-Token", "t");
    batch->addGetRequest("/get", headers, NO_PAUSE, label(handled, "get"));
    batch->addPostRequest("/post", "p", boost::posix_time::milliseconds(1), label(handled, "post"));
    batch->addPutRequest("/put", "q", NO_PAUSE, label(handled, "put"));
    batch->addRequest(QRN8::Utility::requestInfo("/delete", 3, "ignored", HttpHeaders(), label(handled, "delete")),
                      NO_PAUSE);
    EXPECT_EQ(batch->toString(), "GET: /get\r\nPOST: /post p\r\nPUT: /put q\r\nDEL: /delete ignored");
    Final final;
    batch->start(final.handler());
    // Only the first request goes out from inside start; the rest follow one by one.
    EXPECT_EQ(session->requests.size(), 1u);
    io.run();
    EXPECT_EQ(final.results, std::vector<long>{0});
    EXPECT_EQ(handled, (std::vector<std::string>{"get:0:200", "post:0:200", "put:0:200", "delete:0:200"}));
    ASSERT_EQ(session->requests.size(), 4u);
    const CloudServices::RequestType types[] = {CloudServices::Get, CloudServices::Post, CloudServices::Put,
                                                CloudServices::Delete};
    const char* bodies[] = {"", "p", "q", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(session->requests[i].type, types[i]);
        EXPECT_EQ(session->requests[i].body, bodies[i]);
        EXPECT_EQ(session->requests[i].timeout, 0);
        EXPECT_EQ(session->requests[i].operation, nullptr);
    }
    EXPECT_EQ(session->requests[0].headers.get("X-Token"), "t");
    EXPECT_TRUE(log.contains(" Begin of multi-request, size:4"));
    EXPECT_TRUE(log.contains(" Send 1./get"));
    EXPECT_TRUE(log.contains(" Sent 4./delete"));
    EXPECT_TRUE(log.contains(" End of multi-request, result=0"));
}

TEST(AsyncMultiRequest, ClassifiesAnswers) {
    struct Case {
        const char* name;
        FakeSession::Answer answer;
        long result;
        std::string handled;
    };
    const std::vector<Case> cases = {
        {"success", OK, 0, "x:0:200"},
        {"redirect with body", {{}, 302, "moved"}, 0, "x:0:302"},
        {"no content", {{}, 204, ""}, 1, "x:0:204"},
        {"missing", {httpStatus(404), 404, ""}, 256, "x:404:404"},
        {"refused credentials", {httpStatus(401), 401, ""}, 265, "x:401:401"},
        {"status without error", {{}, 500, "err"}, 256, "x:0:500"},
        {"refused connection",
         {boost::asio::error::connection_refused, 0, ""},
         260,
         "x:" + std::to_string(ECONNREFUSED) + ":0"},
    };
    for (const Case& c : cases) {
        boost::asio::io_context io;
        boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
        session->answers = {c.answer};
        boost::shared_ptr<AsyncMultiRequest> batch =
            boost::make_shared<AsyncMultiRequest>(io, session, nullptr, false, false);
        std::vector<std::string> handled;
        batch->addGetRequest("/x", NO_PAUSE, label(handled, "x"));
        Final final;
        batch->start(final.handler());
        io.run();
        EXPECT_EQ(final.results, std::vector<long>{c.result}) << c.name;
        EXPECT_EQ(handled, std::vector<std::string>{c.handled}) << c.name;
    }
}

TEST(AsyncMultiRequest, LastFailureWinsUnlessStoppingOnFailure) {
    const FakeSession::Answer missing{httpStatus(404), 404, ""};
    const FakeSession::Answer empty{{}, 200, ""};
    for (bool stopOnFailure : {false, true}) {
        boost::asio::io_context io;
        boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
        session->answers = {OK, missing, empty, OK};
        boost::shared_ptr<AsyncMultiRequest> batch =
            boost::make_shared<AsyncMultiRequest>(io, session, nullptr, stopOnFailure, false);
        std::vector<std::string> handled;
        batch->addGetRequest("/a", NO_PAUSE, label(handled, "a"));
        batch->addGetRequest("/b", NO_PAUSE, label(handled, "b"));
        batch->addPutRequest("/c", "body", NO_PAUSE, label(handled, "c"));
        batch->addRequest(QRN8::Utility::requestInfo("/d", 3, "", HttpHeaders(), label(handled, "d")), NO_PAUSE);
        Final final;
        batch->start(final.handler());
        io.run();
        if (!stopOnFailure) {
            EXPECT_EQ(final.results, std::vector<long>{1});
            EXPECT_EQ(handled, (std::vector<std::string>{"a:0:200", "b:404:404", "c:0:200", "d:0:200"}));
            continue;
        }
        EXPECT_EQ(final.results, std::vector<long>{256});
        EXPECT_EQ(handled, std::vector<std::string>{"a:0:200"});
        EXPECT_EQ(batch->toString(), "PUT: /c body\r\nDEL: /d");
        // The next run sends what stayed queued and starts from success.
        session->answers = {OK, OK};
        io.restart();
        batch->start(final.handler());
        io.run();
        EXPECT_EQ(final.results, (std::vector<long>{256, 0}));
        EXPECT_EQ(batch->toString(), "");
    }
}

TEST(AsyncMultiRequest, StartsOnceAndEndsEmptyQueueInsideStart) {
    boost::asio::io_context io;
    boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
    OrlanTest::RecordingLogger log;
    boost::shared_ptr<AsyncMultiRequest> batch = boost::make_shared<AsyncMultiRequest>(io, session, &log, false, true);
    Final final;
    batch->start(final.handler());
    EXPECT_EQ(final.results, std::vector<long>{0});
    EXPECT_TRUE(log.contains(" Begin of multi-request, size:0"));
    EXPECT_TRUE(log.contains(" End of multi-request, result=0"));

    batch->addGetRequest("/pending", NO_PAUSE, AsyncRequestHandler());
    Final second;
    batch->start(final.handler());
    batch->start(second.handler());
    EXPECT_EQ(second.results, std::vector<long>{QRN8::ERR_IN_PROGRESS});
    EXPECT_TRUE(log.contains(" Start is already called"));
    batch->stop();
    EXPECT_EQ(final.results, (std::vector<long>{0, 12}));
    session->dropPending();
}

TEST(AsyncMultiRequest, StopAndRestartIgnoreCompletionsOfEarlierRuns) {
    boost::asio::io_context io;
    boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
    boost::shared_ptr<AsyncMultiRequest> batch =
        boost::make_shared<AsyncMultiRequest>(io, session, nullptr, false, false);
    std::vector<std::string> handled;
    batch->addGetRequest("/a", NO_PAUSE, label(handled, "a"));
    batch->addGetRequest("/b", NO_PAUSE, label(handled, "b"));
    Final final;
    batch->start(final.handler());
    ASSERT_EQ(session->requests.size(), 1u);
    batch->stop();
    EXPECT_EQ(final.results, std::vector<long>{12});

    // /b is still queued; while it is in flight the old /a answers with a failure.
    batch->start(final.handler());
    ASSERT_EQ(session->requests.size(), 2u);
    session->answer(0, {httpStatus(404), 404, ""});
    session->answer(1, OK);
    io.run();
    EXPECT_EQ(final.results, (std::vector<long>{12, 0}));
    EXPECT_EQ(handled, std::vector<std::string>{"b:0:200"});
}

TEST(AsyncMultiRequest, StopDuringPauseSendsNothingMore) {
    boost::asio::io_context io;
    boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
    session->answers = {OK, OK};
    boost::shared_ptr<AsyncMultiRequest> batch =
        boost::make_shared<AsyncMultiRequest>(io, session, nullptr, false, false);
    AsyncMultiRequest* raw = batch.get();
    // The stop arrives once the hour-long pause after /a has begun.
    batch->addGetRequest("/a", boost::posix_time::hours(1),
                         [raw, &io](const boost::system::error_code&, const std::vector<char>&, const HttpResponse&) {
                             boost::asio::post(io, [raw] { raw->stop(); });
                         });
    batch->addGetRequest("/b", NO_PAUSE, AsyncRequestHandler());
    Final final;
    batch->start(final.handler());
    io.run();
    EXPECT_EQ(final.results, std::vector<long>{12});
    EXPECT_EQ(session->requests.size(), 1u);
    EXPECT_EQ(batch->toString(), "GET: /b");
}

TEST(AsyncMultiRequest, AddsOnlyFromHandlersWhileRunning) {
    boost::asio::io_context io;
    boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
    session->answers = {OK, OK};
    OrlanTest::RecordingLogger log;
    boost::shared_ptr<AsyncMultiRequest> batch = boost::make_shared<AsyncMultiRequest>(io, session, &log, false, false);
    std::vector<std::string> handled;
    AsyncMultiRequest* raw = batch.get();
    batch->addGetRequest(
        "/first", NO_PAUSE,
        [raw, &handled](const boost::system::error_code&, const std::vector<char>&, const HttpResponse&) {
            handled.push_back("first");
            raw->addGetRequest("/added", NO_PAUSE, label(handled, "added"));
        });
    Final final;
    batch->start(final.handler());
    io.run();
    EXPECT_EQ(final.results, std::vector<long>{0});
    EXPECT_EQ(handled, (std::vector<std::string>{"first", "added:0:200"}));

    // Outside a handler a running batch refuses the request and ends.
    batch->addGetRequest("/slow", NO_PAUSE, AsyncRequestHandler());
    io.restart();
    batch->start(final.handler());
    batch->addGetRequest("/late", NO_PAUSE, AsyncRequestHandler());
    EXPECT_EQ(final.results, (std::vector<long>{0, QRN8::ERR_INTERNAL}));
    EXPECT_TRUE(log.contains(" Cannot add requstes during processing, request: /late"));
    session->dropPending();
}

TEST(AsyncMultiRequest, UnknownMethodFailsLikeARequest) {
    boost::asio::io_context io;
    boost::shared_ptr<FakeSession> session = boost::make_shared<FakeSession>(io);
    session->answers = {OK};
    boost::shared_ptr<AsyncMultiRequest> batch =
        boost::make_shared<AsyncMultiRequest>(io, session, nullptr, false, false);
    std::vector<std::string> handled;
    batch->addRequest(QRN8::Utility::requestInfo("/bad", 9, "", HttpHeaders(), label(handled, "bad")), NO_PAUSE);
    batch->addGetRequest("/good", NO_PAUSE, label(handled, "good"));
    Final final;
    batch->start(final.handler());
    io.run();
    EXPECT_EQ(final.results, std::vector<long>{QRN8::ERR_INVALID_PARAMETERS});
    EXPECT_EQ(handled, (std::vector<std::string>{"bad:10:0", "good:0:200"}));
    EXPECT_EQ(session->requests.size(), 1u);
}

TEST(AsyncMultiRequest, DirectBatchGoesThroughTheClient) {
    ScriptedServer server({reply(answer("200 OK", "g")), reply(answer("200 OK", "p")), reply(answer("200 OK", "u")),
                           reply(answer("200 OK", "d"))});
    boost::asio::io_context io;
    boost::shared_ptr<AsyncMultiRequest> batch = boost::make_shared<AsyncMultiRequest>(
        io, record(server.port(), ConnectionInfo::OnChallenge), nullptr, true, false);
    std::vector<std::string> handled;
    HttpHeaders headers;
    headers.set("Accept", "text/xml");
    batch->addGetRequest("/g", headers, NO_PAUSE, label(handled, "g"));
    batch->addPostRequest("/p", "post", NO_PAUSE, label(handled, "p"));
    batch->addPutRequest("/u", "put", NO_PAUSE, label(handled, "u"));
    batch->addRequest(QRN8::Utility::requestInfo("/d", 3, "", HttpHeaders(), label(handled, "d")), NO_PAUSE);
    Final final;
    batch->start(final.handler());
    io.run();
    EXPECT_EQ(final.results, std::vector<long>{0});
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "GET /g HTTP/1.1\r\nAccept: text/xml\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[1], "POST /p HTTP/1.1\r\nContent-Length: 4\r\nHost: 127.0.0.1\r\n\r\npost");
    EXPECT_EQ(requests[2], "PUT /u HTTP/1.1\r\nContent-Length: 3\r\nHost: 127.0.0.1\r\n\r\nput");
    EXPECT_EQ(requests[3], "DELETE /d HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(BaseSession, SendsThroughTheClient) {
    ScriptedServer server({reply(answer("200 OK", "got")), reply(answer("200 OK", "put"))});
    const std::string info = "127.0.0.1:" + std::to_string(server.port()) + ":admin:Secret1";
    OrlanTest::RecordingLogger log;
    CloudServices::BaseSession session(info.c_str(), &log);
    EXPECT_EQ(session.GetConnection(8080)->endpoint, session.GetConnection(0)->endpoint);
    EXPECT_EQ(session.WrapUrl("/x", boost::function<std::string(const std::string&)>()), "/x");
    EXPECT_EQ(session.GetExtraParam("anything"), "");

    boost::asio::io_context io;
    Calls calls;
    HttpHeaders headers;
    headers.set("X-Dropped", "1");
    boost::shared_ptr<AsyncGetExOperation> op;
    EXPECT_TRUE(session.AsyncRequest(io, CloudServices::Get, "/get", "", calls.handler(), headers, 5, &op));
    EXPECT_TRUE(op);
    session.AsyncRequest(io, CloudServices::Put, "/put", "body", calls.handler(), headers, 0, nullptr);
    EXPECT_FALSE(session.AsyncRequest(io, static_cast<CloudServices::RequestType>(6), "/bad?pwd=Secret1", "",
                                      calls.handler(), headers, 0, nullptr));
    EXPECT_EQ(calls.size(), 0u);
    io.run();
    ASSERT_EQ(calls.size(), 3u);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("X-Dropped"), std::string::npos);
    EXPECT_EQ(requests[1].find("X-Dropped"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\n\r\nbody"), std::string::npos);
    bool unsupported = false;
    for (const AsyncTest::Call& call : calls.calls)
        unsupported = unsupported || call.code == framework(QRN8::ERR_UNSUPPORTED);
    EXPECT_TRUE(unsupported);
    EXPECT_TRUE(log.contains(" Request type 6 does not supported, url is: /bad?pwd=***"));
    EXPECT_FALSE(log.contains("Secret1"));
}
