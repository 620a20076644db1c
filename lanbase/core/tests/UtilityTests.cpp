#include "Utility.h"

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "ThreadState.h"

namespace {

using QRN8::Utility::GlobalService;

std::string pointerText(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// Runs a job on the global service's thread and waits for its result.
template <class F> auto onService(F job) -> decltype(job()) {
    std::packaged_task<decltype(job())()> task(job);
    auto result = task.get_future();
    boost::asio::post(GlobalService::get(), [&task] { task(); });
    return result.get();
}

TEST(GlobalService, GetFailsWhileNoServiceIsAlive) {
    try {
        GlobalService::get();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Global service was not initialized");
    }
}

TEST(GlobalService, InstancesShareOneServiceUntilTheLastReferenceGoes) {
    boost::shared_ptr<GlobalService> first = GlobalService::instance();
    boost::shared_ptr<GlobalService> second = GlobalService::instance();
    EXPECT_EQ(first, second);
    boost::asio::io_context& context = GlobalService::get();
    boost::thread::id serviceThread = onService([] { return boost::this_thread::get_id(); });
    EXPECT_NE(serviceThread, boost::this_thread::get_id());
    first.reset();
    EXPECT_EQ(&GlobalService::get(), &context);
    second.reset();
    EXPECT_THROW(GlobalService::get(), std::runtime_error);

    // A new service comes with a thread of its own that runs its work.
    boost::shared_ptr<GlobalService> renewed = GlobalService::instance();
    EXPECT_NE(onService([] { return boost::this_thread::get_id(); }), boost::this_thread::get_id());
}

TEST(GlobalService, DestructionRunsEveryPendingHandlerFirst) {
    boost::shared_ptr<GlobalService> service = GlobalService::instance();
    boost::asio::io_context& context = GlobalService::get();
    int ran = 0;
    // A chain of handlers, each posting the next: all of it is outstanding work.
    std::function<void()> step = [&] {
        if (++ran < 100)
            boost::asio::post(context, step);
    };
    boost::asio::post(context, step);
    service.reset();
    EXPECT_EQ(ran, 100);
}

TEST(GlobalService, LastReferenceReleasedOnItsOwnThreadNeitherBlocksNorLeaksTheThread) {
    for (int round = 0; round < 3; ++round) {
        std::promise<void> posted;
        std::promise<void> released;
        boost::shared_ptr<GlobalService> service = GlobalService::instance();
        // The release waits until the post has returned: the context may go right after it.
        boost::asio::post(GlobalService::get(),
                          [&released, afterPost = posted.get_future().share(), held = std::move(service)]() mutable {
                              afterPost.wait();
                              held.reset();
                              // Work after the release still runs, and may already ask for a new service.
                              boost::shared_ptr<GlobalService> next = GlobalService::instance();
                              next.reset();
                              released.set_value();
                          });
        ASSERT_FALSE(service);
        posted.set_value();
        released.get_future().get();
        EXPECT_THROW(GlobalService::get(), std::runtime_error);
    }
    boost::shared_ptr<GlobalService> again = GlobalService::instance();
    EXPECT_EQ(onService([] { return 7; }), 7);
}

TEST(GlobalService, WorkQueuedBehindALastReleaseOnItsOwnThreadStillRuns) {
    std::promise<void> posted;
    std::promise<void> ranBehind;
    boost::shared_ptr<GlobalService> service = GlobalService::instance();
    boost::asio::io_context& context = GlobalService::get();
    boost::asio::post(context, [afterPost = posted.get_future().share(), held = std::move(service)]() mutable {
        afterPost.wait();
        held.reset();
    });
    boost::asio::post(context, [&ranBehind] { ranBehind.set_value(); });
    posted.set_value();
    EXPECT_EQ(ranBehind.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The poster may hold a lock its job waits for, with nothing else keeping the service alive: the post returns, the
// job runs on the service's thread once the lock goes, and the service ends after it, joined by the reaper.
// The second pass posts on one core from a thread in the idle class, the service's thread and the reaper in the
// normal one: the job gives up its claim first, the post's is the last reference once the test lets go of its own,
// and the reaper, woken by the post, runs its task before the post returns: the post must hold no reference of its
// own by then.
TEST(GlobalService, APostFromUnderALockItsJobTakesNeverWaitsForTheJob) {
    ASSERT_TRUE(QRN8::Utility::drainDeferredWork(std::chrono::seconds(20)));
    for (const bool losing : {false, true})
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(losing ? "losing every race" : "as it comes");
            std::mutex held;
            std::promise<void> began;
            std::promise<boost::thread::id> ran;
            boost::thread::id poster;
            const auto post = [&] {
                poster = boost::this_thread::get_id();
                std::lock_guard<std::mutex> lock(held);
                GlobalService::post([&] {
                    began.set_value();
                    std::lock_guard<std::mutex> taken(held);
                    ran.set_value(boost::this_thread::get_id());
                });
            };
            if (losing) {
                boost::shared_ptr<GlobalService> service = GlobalService::instance();
                const OrlanTest::OneCore core;
                boost::thread posting([&] {
                    OrlanTest::yieldToEveryOtherThread();
                    post();
                });
                ASSERT_EQ(began.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
                service.reset();
                posting.join();
            } else {
                post();
            }
            std::future<boost::thread::id> thread = ran.get_future();
            ASSERT_EQ(thread.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "round " << round;
            EXPECT_NE(thread.get(), poster);
            EXPECT_TRUE(QRN8::Utility::drainDeferredWork(std::chrono::seconds(20)));
            EXPECT_THROW(GlobalService::get(), std::runtime_error) << "round " << round;
        }
}

class RecordingActionHandler : public QRN8::IAsyncActionHandler {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Finished(QRN8::IContract* source, long code) override {
        calls.push_back(code);
        sources.push_back(source);
    }
    std::vector<long> calls;
    std::vector<QRN8::IContract*> sources;
};

class RecordingParametersHandler : public QRN8::IDynamicParametersHandler {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Failed(QRN8::IContract*, long code) override { events.push_back("failed " + std::to_string(code)); }
    void Finished(QRN8::IContract*, const char* text, unsigned int length) override {
        events.push_back("finished " + std::string(text, length));
    }
    std::vector<std::string> events;
};

TEST(LoggeredAsyncActionHandler, LogsRequestAndFirstCompletionAndForwardsItOnce) {
    OrlanTest::RecordingLogger logger(QRN8::LOG_LEVEL_DEBUG);
    RecordingActionHandler host;
    QRN8::IAsyncActionHandler* wrapper = QRN8::Utility::wrapAsyncActionHandler(&host, &logger, "probe");
    QRN8::IAsyncActionHandler* next = QRN8::Utility::wrapAsyncActionHandler(nullptr, nullptr, "next");

    std::string title = QRN8::Utility::getAsyncActionHandlerTitle(wrapper);
    std::string prefix = "probe-";
    ASSERT_EQ(title.rfind(prefix, 0), 0u);
    unsigned long number = std::stoul(title.substr(prefix.size()));
    EXPECT_EQ(title, prefix + std::to_string(number) + "(" + pointerText(&host) + ")");
    EXPECT_EQ(QRN8::Utility::getAsyncActionHandlerTitle(next), "next-" + std::to_string(number + 1) + "(0)");

    // Someone else holds the wrapper, so it survives its completion.
    auto held = dynamic_cast<QRN8::Utility::LoggeredAsyncActionHandler*>(wrapper)->shared_from_this();
    wrapper->Finished(&host, 8);
    wrapper->Finished(&host, 9);
    EXPECT_EQ(host.calls, std::vector<long>{8});
    EXPECT_EQ(host.sources, std::vector<QRN8::IContract*>{&host});

    std::vector<OrlanTest::LogEntry> lines = logger.entries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, " " + title + " requested");
    EXPECT_EQ(lines[0].function, "QRN8::Utility::LoggeredAsyncActionHandler::LoggeredAsyncActionHandler");
    EXPECT_EQ(lines[1].text, " " + title + " finished with code: 8");
    EXPECT_EQ(lines[1].function, "QRN8::Utility::LoggeredAsyncActionHandler::Finished");
    EXPECT_EQ(lines[1].file, "lanbase/core/Utility.cpp");
    EXPECT_EQ(lines[1].level, QRN8::LOG_LEVEL_DEBUG);
    next->Finished(nullptr, 0);
}

TEST(LoggeredAsyncActionHandler, ConcurrentCompletionsForwardExactlyOnce) {
    RecordingActionHandler host;
    QRN8::IAsyncActionHandler* wrapper = QRN8::Utility::wrapAsyncActionHandler(&host, nullptr, "race");
    auto held = dynamic_cast<QRN8::Utility::LoggeredAsyncActionHandler*>(wrapper)->shared_from_this();
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            start.wait();
            wrapper->Finished(nullptr, i);
        });
    go.set_value();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST(LoggeredAsyncActionHandler, LogsNothingAboveDebugAndAnswersItsOwnContracts) {
    OrlanTest::RecordingLogger logger(QRN8::LOG_LEVEL_INFO);
    RecordingActionHandler host;
    QRN8::IAsyncActionHandler* wrapper = QRN8::Utility::wrapAsyncActionHandler(&host, &logger, "quiet");
    EXPECT_EQ(wrapper->QueryContract(QRN8::contractKey<QRN8::IContract>()), static_cast<QRN8::IContract*>(wrapper));
    EXPECT_EQ(wrapper->QueryContract(QRN8::contractKey<QRN8::IAsyncActionHandler>()), wrapper);
    EXPECT_EQ(wrapper->QueryContract(QRN8::contractKey<QRN8::ILogger>()), nullptr);
    wrapper->Finished(nullptr, 0);
    EXPECT_TRUE(logger.entries().empty());
    EXPECT_EQ(host.calls, std::vector<long>{0});
}

// Two interfaces side by side, so each answer must carry its own base offset.
struct IFirst : QRN8::IContract {
    virtual int first() = 0;
};
struct ISecond : QRN8::IContract {
    virtual int second() = 0;
};
struct Both : IFirst, ISecond {
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return QRN8::answerContracts<ISecond, QRN8::ContractsAs<IFirst, QRN8::IContract, IFirst>,
                                     QRN8::ContractsAs<ISecond, QRN8::IContract>>(this, name);
    }
    int first() override { return 1; }
    int second() override { return 2; }
};

TEST(AnswerContracts, AnswersEachKeyAsItsEntryInListOrderAndNullForOthers) {
    Both both;
    QRN8::IContract* object = static_cast<IFirst*>(&both);
    EXPECT_EQ(QRN8::queryContract<IFirst>(object), static_cast<IFirst*>(&both));
    EXPECT_EQ(QRN8::queryContract<ISecond>(object), static_cast<ISecond*>(&both));
    // IContract is listed under both entries: the first one in the list answers.
    EXPECT_EQ(object->QueryContract(QRN8::contractKey<QRN8::IContract>()),
              static_cast<QRN8::IContract*>(static_cast<IFirst*>(&both)));
    EXPECT_EQ(object->QueryContract(QRN8::contractKey<QRN8::ILogger>()), nullptr);
    EXPECT_EQ(object->QueryContract(nullptr), nullptr);
}

TEST(LoggeredDynamicParametersHandler, FirstCompletionOfEitherKindWins) {
    OrlanTest::RecordingLogger logger(QRN8::LOG_LEVEL_DEBUG);
    RecordingParametersHandler host;
    std::string title = "params(" + pointerText(&host) + ")";

    QRN8::IDynamicParametersHandler* finished = QRN8::Utility::wrapDynamicParametersHandler(&host, &logger, "params");
    EXPECT_EQ(QRN8::Utility::getDynamicParametersHandlerTitle(finished), title);
    auto held = dynamic_cast<QRN8::Utility::LoggeredDynamicParametersHandler*>(finished)->shared_from_this();
    const char document[] = "{\"a\":1}trailing";
    finished->Finished(nullptr, document, 7);
    finished->Failed(nullptr, 4);

    QRN8::IDynamicParametersHandler* failed = QRN8::Utility::wrapDynamicParametersHandler(&host, &logger, "params");
    failed->Failed(nullptr, 4);

    QRN8::IDynamicParametersHandler* empty = QRN8::Utility::wrapDynamicParametersHandler(nullptr, &logger, "empty");
    empty->Finished(nullptr, nullptr, 0);

    EXPECT_EQ(host.events, (std::vector<std::string>{"finished {\"a\":1}", "failed 4"}));
    std::vector<OrlanTest::LogEntry> lines = logger.entries();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, " " + title + " requested");
    EXPECT_EQ(lines[0].function, "QRN8::Utility::LoggeredDynamicParametersHandler::LoggeredDynamicParametersHandler");
    EXPECT_EQ(lines[1].text, " " + title + " finished:\n{\"a\":1}");
    EXPECT_EQ(lines[1].function, "QRN8::Utility::LoggeredDynamicParametersHandler::Finished");
    EXPECT_EQ(lines[3].text, " " + title + " failed with code: 4");
    EXPECT_EQ(lines[3].function, "QRN8::Utility::LoggeredDynamicParametersHandler::Failed");
    EXPECT_EQ(lines[5].text, " empty(0) finished:\n");
}

TEST(HandlerTitles, PlainHandlersGetGenericTitles) {
    RecordingActionHandler action;
    RecordingParametersHandler parameters;
    EXPECT_EQ(QRN8::Utility::getAsyncActionHandlerTitle(&action), "AsyncAction(" + pointerText(&action) + ")");
    EXPECT_EQ(QRN8::Utility::getDynamicParametersHandlerTitle(&parameters),
              "DynamicParametersHandler(" + pointerText(&parameters) + ")");
}

TEST(SharedLibLocation, IsTheFolderOfTheModuleHoldingLanbase) {
    // These tests link Lanbase in, so the module is the test program itself.
    std::vector<char> self(4096);
    ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    std::string program(self.data(), static_cast<size_t>(n));
    std::string location = QRN8::Utility::getCurrentSharedLibLocation();
    EXPECT_EQ(location, program.substr(0, program.rfind('/') + 1));
    EXPECT_EQ(QRN8::Utility::getCurrentSharedLibLocation(), location);
}

TEST(GenerateRandom32, DiffersBetweenCallsAndKeepsBits15And31Clear) {
    // A burst of calls falls within one millisecond; the values must still differ.
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 1000; ++i) {
        std::uint32_t value = QRN8::Utility::generateRandom32();
        EXPECT_EQ(value & 0x80008000u, 0u);
        seen.insert(value);
    }
    EXPECT_GT(seen.size(), 990u);
}

TEST(RGBtoHSV, ConvertsPrimariesGreysAndTies) {
    struct Case {
        double r, g, b, h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 1, 1},
        {0, 255, 0, 120, 1, 1},
        {0, 0, 255, 240, 1, 1},
        {128, 128, 128, 0, 0, 128 / 255.0},
        {0, 0, 0, 0, 0, 0},
        {255, 0, 255, 300, 1, 1}, // G below B on the red branch wraps by 360
        {255, 255, 0, 60, 1, 1},  // a tie of R and G goes to R
        {0, 255, 255, 180, 1, 1}, // a tie of G and B goes to G
        {51, 102, 153, 210, 2 / 3.0, 0.6},
    };
    for (const Case& c : cases) {
        double h = -1, s = -1, v = -1;
        QRN8::Utility::RGBtoHSV(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(v, c.v, 1e-9) << c.r << "," << c.g << "," << c.b;
    }
}

} // namespace
