// The analytics configuration adapter over an injected transport: the read-modify-write cycle, its joins, its
// refusals to write, and its order, without a network.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "InputSweeps.h"
#include "RecordingLogger.h"
#include "TestHandlers.h"
#include "norvane/Device.h"
#include "norvane/VideoAnalyticSettingsAdapter.h"

namespace {

using namespace QRN8;
using Norvane::VideoAnalyticSettingsAdapter;

// Every request the adapter sends, held until the test answers it.
struct Transport {
    struct Sent {
        std::string method;
        std::string path;
        std::string body;
        unsigned short port;
        bool tls;
        http::AsyncRequestHandler handler;
    };
    std::vector<Sent> sent;
    std::size_t answered = 0;

    VideoAnalyticSettingsAdapter::Get get() {
        return [this](const asio::ConnectionInfoPtr& info, const std::string& path,
                      const http::AsyncRequestHandler& handler) {
            sent.push_back(
                {"GET", path, "", info->endpoint.port(), info->connectionType == asio::ConnectionInfo::Tls, handler});
        };
    }
    VideoAnalyticSettingsAdapter::Post post() {
        return [this](const asio::ConnectionInfoPtr& info, const std::string& path, const std::string& body,
                      const http::AsyncRequestHandler& handler) {
            sent.push_back({"POST", path, body, info->endpoint.port(),
                            info->connectionType == asio::ConnectionInfo::Tls, handler});
        };
    }
    // Answers the oldest open request.
    void answer(int status, const std::string& body, boost::system::error_code error = {}) {
        ASSERT_LT(answered, sent.size());
        http::HttpResponse response;
        std::istringstream head("HTTP/1.1 " + std::to_string(status) + " X\r\n\r\n");
        head >> response;
        if (!error && (status < 200 || status > 299))
            error = boost::system::error_code(status, http::get_http_category());
        sent[answered++].handler(error, std::vector<char>(body.begin(), body.end()), response);
    }
    bool open() const { return answered < sent.size(); }
};

struct Results {
    std::vector<std::string> events;
    std::vector<int> readCodes;
    std::vector<boost::system::error_code> writeErrors;
    std::vector<std::string> writeTexts;

    VideoAnalyticSettingsAdapter::ReadCompletion read(const std::string& name, const std::string& member = "") {
        return [this, name, member](int code, Json::Value& document) {
            events.push_back("read " + name);
            readCodes.push_back(code);
            if (code == 0 && document.isObject() && !member.empty())
                document[member]["enabled"] = true;
            return true;
        };
    }
    VideoAnalyticSettingsAdapter::WriteCompletion write(const std::string& name) {
        return [this, name](const boost::system::error_code& error, const std::vector<char>&, const http::HttpResponse&,
                            const std::string& text) {
            events.push_back("write " + name);
            writeErrors.push_back(error);
            writeTexts.push_back(text);
        };
    }
};

class NorvaneAdapter : public ::testing::Test {
protected:
    NorvaneAdapter()
        : connection_(asio::parseConnectionInfo("192.0.2.10:8080:admin:secret")),
          adapter_(std::make_shared<VideoAnalyticSettingsAdapter>([this] { return connectionCopy(); }, io_,
                                                                  transport_.get(), transport_.post())) {}
    asio::ConnectionInfoPtr connectionCopy() {
        ++connectionsTaken_;
        return connection_ ? boost::make_shared<asio::ConnectionInfo>(*connection_) : nullptr;
    }
    void run() {
        io_.restart();
        io_.poll();
    }

    boost::asio::io_context io_;
    Transport transport_;
    asio::ConnectionInfoPtr connection_;
    int connectionsTaken_ = 0;
    std::shared_ptr<VideoAnalyticSettingsAdapter> adapter_;
    Results results_;
};

TEST_F(NorvaneAdapter, JoinsRequestsIntoOneReadAndOneWrite) {
    adapter_->requestConfig(results_.read("tracker", "CortiqTracker"), results_.write("tracker"));
    adapter_->requestConfig(results_.read("pose", "PoseDetector"), results_.write("pose"));
    run();
    ASSERT_EQ(transport_.sent.size(), 1u);
    EXPECT_EQ(transport_.sent[0].method, "GET");
    EXPECT_EQ(transport_.sent[0].path, "/cgi-bin/aiapp?config");
    // Port 443 over TLS, whatever port the connection string names.
    EXPECT_EQ(transport_.sent[0].port, 443);
    EXPECT_TRUE(transport_.sent[0].tls);
    transport_.answer(200, R"({"version": 1, "unknown": {"kept": [1, 2.5, "x"]}, "PoseDetector": {"a": 1}})");
    run();
    ASSERT_EQ(transport_.sent.size(), 2u);
    EXPECT_EQ(transport_.sent[1].method, "POST");
    Json::Value written;
    std::istringstream in(transport_.sent[1].body);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &written, nullptr));
    EXPECT_TRUE(written["CortiqTracker"]["enabled"].asBool());
    EXPECT_TRUE(written["PoseDetector"]["enabled"].asBool());
    EXPECT_EQ(written["PoseDetector"]["a"], 1);
    EXPECT_EQ(written["unknown"]["kept"][1], 2.5);
    EXPECT_EQ(written["version"], 1);
    transport_.answer(200, "ok");
    run();
    EXPECT_EQ(results_.events, (std::vector<std::string>{"read tracker", "read pose", "write tracker", "write pose"}));
    EXPECT_EQ(results_.readCodes, (std::vector<int>{0, 0}));
    EXPECT_EQ(results_.writeTexts, (std::vector<std::string>{transport_.sent[1].body, transport_.sent[1].body}));
    EXPECT_FALSE(results_.writeErrors[0]);
}

// A request during the POST waits for the next cycle, which reads afresh once the POST completed.
TEST_F(NorvaneAdapter, RequestDuringWriteWaitsForTheNextCycle) {
    adapter_->requestConfig(results_.read("start", "CortiqTracker"), results_.write("start"));
    run();
    transport_.answer(200, R"({"version": 1})");
    run();
    ASSERT_EQ(transport_.sent.size(), 2u);
    adapter_->requestConfig(results_.read("stop", "PoseDetector"), results_.write("stop"));
    run();
    EXPECT_EQ(transport_.sent.size(), 2u) << "nothing more is sent while the POST is in flight";
    EXPECT_EQ(results_.events, (std::vector<std::string>{"read start"}));
    transport_.answer(200, "");
    run();
    ASSERT_EQ(transport_.sent.size(), 3u);
    EXPECT_EQ(transport_.sent[2].method, "GET");
    transport_.answer(200, R"({"version": 1, "CortiqTracker": {"enabled": true}})");
    run();
    ASSERT_EQ(transport_.sent.size(), 4u);
    EXPECT_NE(transport_.sent[3].body.find("PoseDetector"), std::string::npos);
    transport_.answer(200, "");
    run();
    EXPECT_EQ(results_.events, (std::vector<std::string>{"read start", "write start", "read stop", "write stop"}));
    EXPECT_EQ(connectionsTaken_, 2) << "each cycle takes the connection afresh";
    EXPECT_FALSE(transport_.open());
}

// After a failed read, or without a JSON object, nothing is written: the camera's configuration would be lost.
TEST_F(NorvaneAdapter, NoWriteWithoutADocument) {
    struct Case {
        int status;
        const char* body;
        boost::system::error_code transportError;
        int readCode;
        long writeCode; // framework code of the write completions' error
    } cases[] = {
        {401, "", {}, 265, 265},
        {503, "busy", {}, 256, 256},
        {200, "", {}, 0, 1},
        {200, "not json", {}, 0, 1},
        {200, "null", {}, 0, 1},
        {200, "[1, 2]", {}, 0, 1},
        {200, "\"text\"", {}, 0, 1},
        {200, "", boost::system::error_code(ECONNREFUSED, boost::system::system_category()), 260, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        Results results;
        transport_.sent.clear();
        transport_.answered = 0;
        adapter_->requestConfig(results.read("a", "CortiqTracker"), results.write("a"));
        adapter_->requestConfig(results.read("b", "PoseDetector"), results.write("b"));
        run();
        transport_.answer(c.status, c.body, c.transportError);
        run();
        EXPECT_EQ(transport_.sent.size(), 1u) << "no POST";
        EXPECT_EQ(results.readCodes, (std::vector<int>{c.readCode, c.readCode}));
        ASSERT_EQ(results.writeErrors.size(), 2u);
        for (const auto& error : results.writeErrors)
            EXPECT_EQ(Utility::translateSystemError(error), c.writeCode);
    }
    // A deep document is a failed parse, not an end of the device thread.
    Results results;
    transport_.sent.clear();
    transport_.answered = 0;
    adapter_->requestConfig(results.read("a"), results.write("a"));
    run();
    transport_.answer(200, std::string(100000, '['));
    run();
    EXPECT_EQ(transport_.sent.size(), 1u);
    EXPECT_EQ(results.events, (std::vector<std::string>{"read a", "write a"}));
}

// A camera that ends its document early at any length gets nothing written back.
TEST_F(NorvaneAdapter, TruncatedDocumentsAreNeverWritten) {
    const std::string document = R"({"version": 1, "CortiqTracker": {"enabled": false, "params": {"t": [0.5, "x"]}}})";
    OrlanTest::forEachPrefix(document, [&](const std::string& body) {
        SCOPED_TRACE(body);
        Results results;
        transport_.sent.clear();
        transport_.answered = 0;
        adapter_->requestConfig(results.read("a", "CortiqTracker"), results.write("a"));
        run();
        transport_.answer(200, body);
        run();
        EXPECT_EQ(transport_.sent.size(), 1u);
        ASSERT_EQ(results.writeErrors.size(), 1u);
        EXPECT_EQ(Utility::translateSystemError(results.writeErrors[0]), 1);
    });
}

// The document is written when a read completion of the cycle asks for it; when none does, nothing is.
TEST_F(NorvaneAdapter, WritesOnlyWhenAReadAsksForIt) {
    const struct {
        bool first, second;
        std::size_t requests;
    } cases[] = {{false, true, 2}, {true, false, 2}, {false, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.second));
        Results results;
        transport_.sent.clear();
        transport_.answered = 0;
        for (bool wanted : {c.first, c.second})
            adapter_->requestConfig([wanted](int, Json::Value&) { return wanted; }, results.write("x"));
        run();
        transport_.answer(200, R"({"version": 1})");
        run();
        ASSERT_EQ(transport_.sent.size(), c.requests);
        if (c.requests == 2)
            transport_.answer(200, "");
        run();
        ASSERT_EQ(results.writeErrors.size(), 2u);
        for (const auto& error : results.writeErrors)
            EXPECT_EQ(Utility::translateSystemError(error), c.requests == 2 ? 0 : 1);
    }
}

TEST_F(NorvaneAdapter, NoConnectionSendsNothing) {
    connection_.reset();
    adapter_->requestConfig(results_.read("a"), results_.write("a"));
    run();
    EXPECT_TRUE(transport_.sent.empty());
    EXPECT_EQ(results_.readCodes, (std::vector<int>{256}));
    ASSERT_EQ(results_.writeErrors.size(), 1u);
    EXPECT_EQ(results_.writeErrors[0], Utility::makeErrorCode(256));
}

// Requests from several threads while the device thread runs the cycles: each is served once, in some cycle.
TEST_F(NorvaneAdapter, RequestsFromSeveralThreads) {
    std::atomic<int> reads{0};
    std::mutex lock;
    std::condition_variable changed;
    int writes = 0;
    // The transport answers at once on the device thread.
    auto adapter = std::make_shared<VideoAnalyticSettingsAdapter>(
        [this] { return boost::make_shared<asio::ConnectionInfo>(*connection_); }, io_,
        [this](const asio::ConnectionInfoPtr&, const std::string&, const http::AsyncRequestHandler& handler) {
            boost::asio::post(io_, [handler] {
                const std::string body = R"({"version": 1})";
                handler({}, std::vector<char>(body.begin(), body.end()), http::HttpResponse());
            });
        },
        [this](const asio::ConnectionInfoPtr&, const std::string&, const std::string&,
               const http::AsyncRequestHandler& handler) {
            boost::asio::post(io_, [handler] { handler({}, std::vector<char>(), http::HttpResponse()); });
        });
    auto guard = boost::asio::make_work_guard(io_);
    std::thread device([this] { io_.run(); });
    std::vector<std::thread> callers;
    const int perThread = 50;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
                adapter->requestConfig(
                    [&](int, Json::Value&) {
                        ++reads;
                        return true;
                    },
                    [&](const boost::system::error_code&, const std::vector<char>&, const http::HttpResponse&,
                        const std::string&) {
                        std::lock_guard<std::mutex> hold(lock);
                        ++writes;
                        changed.notify_all();
                    });
        });
    for (auto& caller : callers)
        caller.join();
    {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return writes == 4 * perThread; }));
    }
    guard.reset();
    io_.stop();
    device.join();
    EXPECT_EQ(reads, 4 * perThread);
    EXPECT_EQ(writes, 4 * perThread);
}

} // namespace

namespace {

// Detector channels ask for the adapter from any thread: the device makes exactly one.
TEST(NorvaneAdapterGetter, ConcurrentGettersMakeOneAdapter) {
    QRN8::GDRV::DriverInfo driver;
    QRN8::GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    driver.devices = {type};
    DriverTest::DeviceHandler handler;
    OrlanTest::RecordingLogger log;
    Norvane::Device device(&handler, &driver.devices[0], "generic", nullptr, &driver, &log);
    std::vector<std::shared_ptr<VideoAnalyticSettingsAdapter>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = device.getSettingsAdapter(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& adapter : seen) {
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter, seen[0]);
    }
}

} // namespace
