// The event-source base: the subscription contract on the worker, the order of slots, and the release of a source
// on a host thread and on its own worker; the raw answer text the event bindings keep.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "ScriptedServer.h"
#include "onvif/BaseEventSource.h"
#include "onvif/ModuleSettings.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace {

class ModuleLog : public ::testing::Test {
protected:
    void SetUp() override { OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr); }
    void TearDown() override { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    OrlanTest::RecordingLogger log{0};
};

// Runs the routine on the source's worker and waits for it.
template <class Routine> void onWorker(OnvifUtil::BaseEventSource& source, Routine routine) {
    std::promise<void> done;
    boost::asio::post(source.ioContext(), [&] {
        routine();
        done.set_value();
    });
    done.get_future().get();
}

// A source that raises errorSignal on its worker with the codes it is given; counts its calls.
class ScriptedSource : public OnvifUtil::BaseEventSource {
public:
    ~ScriptedSource() override { stopThread(); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void shutdown() override {}
    void raise(long code) {
        boost::asio::post(ioContext(), [this, code] { errorSignal(code); });
    }
    int starts = 0;
    int stops = 0;
};

using EventSource = ModuleLog;

TEST_F(EventSource, FakeSourceAcceptsConsumersAndPublishesNothing) {
    auto source = std::make_shared<OnvifUtil::FakeEventSource>();
    std::vector<long> errors;
    int notifications = 0;
    boost::signals2::connection onError, onNotification;
    onWorker(*source, [&] {
        EXPECT_TRUE(source->onWorker());
        onNotification = source->notificationSignal.connect(
            [&](const wsnt__NotificationMessageHolderType&, SoapWrapper&) { ++notifications; });
        onError = source->errorSignal.connect([&](long code) { errors.push_back(code); });
        source->start();
    });
    EXPECT_FALSE(source->onWorker());
    source->shutdown();
    onWorker(*source, [&] {
        source->stop();
        onNotification.disconnect();
        onError.disconnect();
    });
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(errors.empty());
    source.reset();
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(EventSource, SlotsRunOnTheWorkerInConnectionOrder) {
    ScriptedSource source;
    std::vector<std::string> calls;
    std::vector<boost::thread::id> threads;
    boost::thread::id worker;
    onWorker(source, [&] {
        worker = boost::this_thread::get_id();
        source.errorSignal.connect([&](long code) {
            calls.push_back("first " + std::to_string(code));
            threads.push_back(boost::this_thread::get_id());
        });
        source.errorSignal.connect([&](long code) { calls.push_back("second " + std::to_string(code)); });
        source.start();
    });
    source.raise(263);
    source.raise(10);
    onWorker(source, [] {});
    EXPECT_EQ(calls, (std::vector<std::string>{"first 263", "second 263", "first 10", "second 10"}));
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], worker);
    EXPECT_EQ(source.starts, 1);
}

// Work posted before the release still runs; the destructor returns after the worker has ended.
TEST_F(EventSource, ReleaseOnAHostThreadRunsPendingWorkAndJoins) {
    auto source = std::make_shared<OnvifUtil::FakeEventSource>();
    std::atomic<int> ran{0};
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    boost::asio::post(source->ioContext(), [open] { open.wait(); });
    for (int i = 0; i < 3; ++i)
        boost::asio::post(source->ioContext(), [&ran] { ++ran; });
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.set_value();
    });
    source.reset();
    EXPECT_EQ(ran.load(), 3);
    opener.join();
    EXPECT_TRUE(log.entries().empty());
}

// The last holder lets go inside a handler on the worker: no hang, nothing logged, no handler of the source after.
TEST_F(EventSource, ReleaseOnItsOwnWorkerEndsWithoutJoiningItself) {
    std::promise<void> released;
    std::promise<void> go;
    std::atomic<bool> lateRan{false};
    {
        auto source = std::make_shared<ScriptedSource>();
        boost::asio::post(source->ioContext(), [&released, holder = source, ready = go.get_future().share()]() mutable {
            ready.wait();
            holder.reset();
            released.set_value();
        });
        boost::asio::post(source->ioContext(), [&lateRan] { lateRan = true; });
        source.reset();
        go.set_value();
    }
    ASSERT_EQ(released.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The loop was stopped inside the destructor: the handler queued after it never runs.
    EXPECT_FALSE(lateRan.load());
    EXPECT_TRUE(log.entries().empty());
}

} // namespace

namespace {

const char* const RENEW_ANSWER =
    R"(<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" )"
    R"(xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"><SOAP-ENV:Body><wsnt:RenewResponse>)"
    R"(<wsnt:TerminationTime>2026-12-17T21:00:00Z</wsnt:TerminationTime></wsnt:RenewResponse></SOAP-ENV:Body>)"
    R"(</SOAP-ENV:Envelope>)";

// The text a reader gets beside the parsed answer is the document alone, however the answer was framed.
TEST(SoapReceivedText, IsTheDocumentWithoutHeadOrChunks) {
    const std::string document = RENEW_ANSWER;
    std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < document.size(); at += 100) {
        const std::string part = document.substr(at, 100);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        chunked += size + part + "\r\n";
    }
    chunked += "0\r\n\r\n";
    for (const std::string& reply :
         {OrlanTest::ScriptedServer::response("200 OK", "Content-Type: application/soap+xml\r\n", document), chunked}) {
        OrlanTest::ScriptedServer server({OrlanTest::ScriptedServer::Reply{reply}});
        SubscriptionManagerBinding binding("http://127.0.0.1:" + std::to_string(server.port()) +
                                               "/onvif/subscription/1",
                                           nullptr, SoapWrapper::Logger(nullptr, nullptr), nullptr);
        binding.keepReceivedText(true);
        _wsnt__Renew request;
        request.TerminationTime = "PT1M";
        _wsnt__RenewResponse response;
        ASSERT_EQ(binding.Renew(&request, response), SOAP_OK) << reply;
        EXPECT_EQ(binding.receivedText(), document);
        EXPECT_EQ(response.wsnt__TerminationTime.tv_sec, 1797541200);
    }
}

} // namespace
