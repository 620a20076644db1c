// The step engine over scripted steps: order, jumps, the codes map, the step
// timer and the one posted completion.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>

#include "AsyncComplexOperation.h"
#include "AsyncHttpSteps.h"
#include "RecordingLogger.h"

using namespace QRN8::http;

namespace {

// What each step reports, run after run; a step without a script succeeds.
struct Script {
    std::map<int, std::deque<boost::system::error_code>> codes;
    std::vector<int> visited;
    bool silentAt3 = false; // step 3 starts nothing and never reports
    bool readAt3 = false;   // step 3 waits for bytes on the context's socket
};

struct TestContext : SocketHolderContext {
    TestContext(boost::asio::io_context& io, Script* s) : SocketHolderContext(io), script(s) {}
    Script* script;
    char byte = 0;
};

template <int I> struct ScriptedStep {
    template <class Context, class Handler> void operator()(Context& context, Handler handler) const {
        Script& script = *context.script;
        script.visited.push_back(I);
        if (I == 3 && script.silentAt3)
            return;
        if (I == 3 && script.readAt3) {
            context.socket.async_read_some(
                boost::asio::buffer(&context.byte, 1), [handler](const boost::system::error_code& code, std::size_t) {
                    handler(code ? code : boost::system::error_code(5, boost::system::system_category()));
                });
            return;
        }
        std::deque<boost::system::error_code>& queue = script.codes[I];
        boost::system::error_code code;
        if (!queue.empty()) {
            code = queue.front();
            queue.pop_front();
        }
        handler(code);
    }
};

struct TestSteps : std::tuple<ScriptedStep<0>, ScriptedStep<1>, ScriptedStep<2>, ScriptedStep<3>, ScriptedStep<4>,
                              ScriptedStep<5>, ScriptedStep<6>> {
    typedef std::tuple<ScriptedStep<0>, ScriptedStep<1>, ScriptedStep<2>, ScriptedStep<3>, ScriptedStep<4>,
                       ScriptedStep<5>, ScriptedStep<6>>
        Tuple;
};

typedef AsyncComplexOperation<TestSteps, TestContext, AsyncRequestCodesMap> TestOperation;

struct Outcome {
    int calls = 0;
    boost::system::error_code code;
};

boost::shared_ptr<TestOperation> startOperation(boost::asio::io_context& io, Script& script, Outcome& outcome) {
    boost::shared_ptr<TestOperation> op = boost::make_shared<TestOperation>(io, &script);
    op->start(
        [&outcome](const boost::system::error_code& code) {
            ++outcome.calls;
            outcome.code = code;
        },
        0);
    return op;
}

} // namespace

TEST(AsyncComplexOperation, RunsStepsThroughCodesMap) {
    using detail::changeStep;
    struct Case {
        const char* name;
        std::map<int, std::deque<boost::system::error_code>> codes;
        std::vector<int> visited;
        boost::system::error_code result;
    };
    const boost::system::error_code failure(3, boost::system::system_category());
    const std::vector<Case> cases = {
        {"body by length", {{3, {changeStep(1)}}}, {0, 1, 2, 3, 6}, {}},
        {"chunked body", {{3, {changeStep(2)}}, {5, {changeStep(-2)}}}, {0, 1, 2, 3, 4, 5}, {}},
        {"repeat from connect", {{2, {changeStep(1)}}, {3, {changeStep(1)}}}, {0, 1, 2, 0, 1, 2, 3, 6}, {}},
        {"jump not in map", {{3, {changeStep(5)}}}, {0, 1, 2, 3}, changeStep(5)},
        {"failure", {{1, {failure}}}, {0, 1}, failure},
    };
    for (const Case& c : cases) {
        boost::asio::io_context io;
        Script script;
        script.codes = c.codes;
        Outcome outcome;
        startOperation(io, script, outcome);
        EXPECT_EQ(outcome.calls, 0) << c.name << ": the completion is posted";
        io.run();
        EXPECT_EQ(script.visited, c.visited) << c.name;
        EXPECT_EQ(outcome.calls, 1) << c.name;
        EXPECT_EQ(outcome.code, c.result) << c.name;
    }
    EXPECT_EQ(detail::changeStep(5).message(), "Internal error: invalid step specified");
    EXPECT_STREQ(detail::change_step_category().name(), "Lanbase.http.changestep");
}

TEST(AsyncComplexOperation, StepTimeoutClosesConnectionAndReportsTimedOut) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    boost::asio::ip::tcp::socket peer(io);
    Script script;
    script.readAt3 = true;
    OrlanTest::RecordingLogger log;
    Outcome outcome;
    boost::shared_ptr<TestOperation> op = boost::make_shared<TestOperation>(io, &script);
    op->logger = &log;
    op->stepTimeout = boost::posix_time::milliseconds(50);
    op->socket.connect(acceptor.local_endpoint());
    acceptor.accept(peer);
    op->start(
        [&outcome](const boost::system::error_code& code) {
            ++outcome.calls;
            outcome.code = code;
        },
        0);
    io.run();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, boost::asio::error::timed_out);
    EXPECT_FALSE(op->socket.is_open());
    ASSERT_EQ(log.texts(QRN8::LOG_LEVEL_ERROR).size(), 1u);
    EXPECT_NE(log.texts(QRN8::LOG_LEVEL_ERROR)[0].find("] timeout"), std::string::npos);
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_ERROR)[0].rfind(" [aco 0x", 0), 0u);
}

TEST(AsyncComplexOperation, StepWithNothingOpenEndsOnTimeoutOrCancel) {
    for (bool cancel : {false, true}) {
        boost::asio::io_context io;
        Script script;
        script.silentAt3 = true;
        Outcome outcome;
        boost::shared_ptr<TestOperation> op = boost::make_shared<TestOperation>(io, &script);
        op->stepTimeout = boost::posix_time::milliseconds(cancel ? 60000 : 20);
        op->start(
            [&outcome](const boost::system::error_code& code) {
                ++outcome.calls;
                outcome.code = code;
            },
            0);
        if (cancel)
            op->cancelOperation();
        io.run();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.code, cancel ? boost::system::error_code(boost::asio::error::operation_aborted)
                                       : boost::system::error_code(boost::asio::error::timed_out));
        EXPECT_FALSE(op->isRunning());
    }
}

TEST(AsyncComplexOperation, HandleTimeoutWithNothingOpenChangesNothing) {
    boost::asio::io_context io;
    SocketHolderContext context(io);
    EXPECT_FALSE(handleTimeout(context));
    EXPECT_FALSE(context.socket.is_open());
    EXPECT_FALSE(context.sslSocket);
}
