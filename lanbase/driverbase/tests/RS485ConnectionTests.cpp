#include "RS485ConnectionBase.h"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "SocatPtyPair.h"

namespace {

using QRN8::Utility::RS485ConnectionBase;
typedef RS485ConnectionBase::bytes_t bytes_t;

bytes_t bytes(const std::string& text) {
    return bytes_t(text.begin(), text.end());
}
std::string text(const bytes_t& data) {
    return std::string(data.begin(), data.end());
}

// Commands starting with 'N' expect no response; responses end with CR.
class TestBus : public RS485ConnectionBase {
public:
    explicit TestBus(QRN8::ILogger* logger) : RS485ConnectionBase(logger, 9600) {}
    ~TestBus() override { close(); }

protected:
    bool needResponse(const bytes_t& request, unsigned int& timeout) override {
        return request.empty() || request[0] != 'N';
    }
    bool parseResponse(const unsigned char* begin, const unsigned char* end, bytes_t& response) override {
        response.insert(response.end(), begin, end);
        return !response.empty() && response.back() == '\r';
    }
    void processResponse(bytes_t& response) override { finishCommand(boost::system::error_code(), "", response); }
};

struct Outcome {
    std::string tag;
    boost::system::error_code error;
    std::string response;
};

class Outcomes {
public:
    RS485ConnectionBase::handler_t handler(const std::string& tag, bool accept = true) {
        return [this, tag, accept](const boost::system::error_code& e, const bytes_t& r) {
            add(tag, e, text(r));
            return accept;
        };
    }
    RS485ConnectionBase::done_t done(const std::string& tag) {
        return [this, tag](const boost::system::error_code& e) { add(tag, e, ""); };
    }
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return list_.size() >= n; });
    }
    std::vector<Outcome> list() {
        std::lock_guard<std::mutex> guard(lock_);
        return list_;
    }

private:
    void add(const std::string& tag, const boost::system::error_code& e, const std::string& r) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            list_.push_back({tag, e, r});
        }
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Outcome> list_;
};

RS485ConnectionBase::command_t command(const std::string& data, RS485ConnectionBase::handler_t handler, int delay = 0) {
    RS485ConnectionBase::command_t c;
    c.data = bytes(data);
    c.delay = delay;
    c.handler = handler;
    return c;
}

class RS485Connection : public ::testing::Test {
protected:
    OrlanTest::RecordingLogger log;
    OrlanTest::SocatPtyPair pair;
    // Outlives the bus: its thread reports until the bus is gone.
    Outcomes outcomes;
    TestBus bus{&log};

    void SetUp() override { ASSERT_EQ(bus.open(pair.devicePath()).value(), 0); }
};

TEST(RS485Dump, CommandToStrAndHex2Byte) {
    EXPECT_EQ(RS485ConnectionBase::commandToStr({0x02, 'A', '1', 0x0D}), "\\x02A1\\x0D");
    EXPECT_EQ(RS485ConnectionBase::commandToStr(bytes("AB!$?\x20\x7E")), "AB!$?\\x20\\x7E");
    unsigned char v = 77;
    EXPECT_FALSE(RS485ConnectionBase::hex2byte('g', v));
    EXPECT_EQ(v, 77);
    EXPECT_TRUE(RS485ConnectionBase::hex2byte('f', v));
    EXPECT_EQ(v, 15);
    EXPECT_TRUE(RS485ConnectionBase::hex2byte('A', v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(RS485ConnectionBase::hex2byte('7', v));
    EXPECT_EQ(v, 7);
}

TEST(RS485Closed, BunchOnClosedPortGets256BeforeReturning) {
    TestBus bus(nullptr);
    Outcomes outcomes;
    bus.sendCommandsBunch({command("A\r", outcomes.handler("a")), command("B\r", outcomes.handler("b"))},
                          outcomes.done("done"));
    auto list = outcomes.list();
    ASSERT_EQ(list.size(), 3u);
    for (const auto& o : list)
        EXPECT_EQ(o.error.value(), 256);
    EXPECT_EQ(list[2].tag, "done");

    bus.sendCommandsBunch({}, outcomes.done("empty"));
    ASSERT_EQ(outcomes.list().size(), 4u);
    EXPECT_EQ(outcomes.list()[3].error.value(), 0);
}

TEST_F(RS485Connection, CommandsRunInOrderWithResponses) {
    bus.sendCommandsBunch({command("A1\r", outcomes.handler("first")), command("N\r", outcomes.handler("noreply")),
                           command("B2\r", outcomes.handler("second"))},
                          outcomes.done("done"));
    EXPECT_EQ(pair.readPeer('\r'), "A1\r");
    pair.writePeer("O");
    pair.writePeer("K1\r");
    // The no-response command follows at once, then the third.
    EXPECT_EQ(pair.readPeer('\r'), "N\r");
    EXPECT_EQ(pair.readPeer('\r'), "B2\r");
    pair.writePeer("OK2\r");
    ASSERT_TRUE(outcomes.waitFor(4));
    auto list = outcomes.list();
    EXPECT_EQ(list[0].tag, "first");
    EXPECT_EQ(list[0].response, "OK1\r");
    EXPECT_EQ(list[1].tag, "noreply");
    EXPECT_FALSE(list[1].error);
    EXPECT_EQ(list[1].response, "");
    EXPECT_EQ(list[2].response, "OK2\r");
    EXPECT_EQ(list[3].tag, "done");
    EXPECT_FALSE(list[3].error);
}

TEST_F(RS485Connection, TimeoutFailsTheRestOfTheBunchAndRepeatsAreLoggedAtDebug) {
    bus.sendCommandsBunch({command("A\r", outcomes.handler("a")), command("B\r", outcomes.handler("b")),
                           command("C\r", outcomes.handler("c"))},
                          outcomes.done("done"));
    EXPECT_EQ(pair.readPeer('\r'), "A\r");
    pair.writePeer("ok\r");
    EXPECT_EQ(pair.readPeer('\r'), "B\r");
    ASSERT_TRUE(outcomes.waitFor(4));
    auto list = outcomes.list();
    EXPECT_FALSE(list[0].error);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(list[i].error, boost::asio::error::operation_aborted) << list[i].tag;
    EXPECT_EQ(list[3].tag, "done");
    EXPECT_TRUE(pair.peerSilent(100)) << "the third command must not be written";

    const std::string expected = " response timeout, received from device '', sent command = 'B\\x0D' error: " +
                                 std::to_string(boost::asio::error::operation_aborted);
    auto errors = log.texts(QRN8::LOG_LEVEL_ERROR);
    ASSERT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& t) { return t.find(expected) != std::string::npos; }),
              1);

    bus.sendCommand(bytes("B\r"), 0, outcomes.handler("again"));
    EXPECT_EQ(pair.readPeer('\r'), "B\r");
    ASSERT_TRUE(outcomes.waitFor(5));
    errors = log.texts(QRN8::LOG_LEVEL_ERROR);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& t) { return t.find(expected) != std::string::npos; }),
              1);
    EXPECT_TRUE(log.contains(expected));
}

TEST_F(RS485Connection, RefusingHandlerDropsTheRestOfItsBunch) {
    bus.sendCommandsBunch({command("A\r", outcomes.handler("a", false)), command("B\r", outcomes.handler("b")),
                           command("C\r", outcomes.handler("c"))},
                          outcomes.done("done"));
    EXPECT_EQ(pair.readPeer('\r'), "A\r");
    pair.writePeer("ok\r");
    ASSERT_TRUE(outcomes.waitFor(2));
    auto list = outcomes.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].tag, "done");
    EXPECT_EQ(list[1].error.value(), 12);
    EXPECT_TRUE(pair.peerSilent(100));
}

TEST_F(RS485Connection, CloseCancelsQueuedBunchesOnceAndReopenWorks) {
    bus.sendCommandsBunch({command("A\r", outcomes.handler("a"))}, outcomes.done("doneA"));
    bus.sendCommandsBunch({command("B\r", outcomes.handler("b")), command("C\r", outcomes.handler("c"))},
                          outcomes.done("doneB"));
    bus.sendCommandsBunch({command("D\r", outcomes.handler("d"))}, outcomes.done("doneD"));
    bool predicateCalled = false;
    EXPECT_EQ(pair.readPeer('\r'), "A\r");
    bus.close();
    ASSERT_TRUE(outcomes.waitFor(7));
    auto list = outcomes.list();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].tag, "a");
    // Aborted while awaiting the response, or failed reading a port already closed.
    EXPECT_TRUE(list[0].error == boost::asio::error::operation_aborted ||
                list[0].error == boost::asio::error::bad_descriptor)
        << list[0].error.message();
    EXPECT_EQ(list[1].tag, "doneA");
    const char* rest[] = {"b", "c", "doneB", "d", "doneD"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i + 2].tag, rest[i]);
        EXPECT_EQ(list[i + 2].error.value(), 12);
    }
    EXPECT_FALSE(bus.isOpened());

    ASSERT_EQ(bus.open(pair.devicePath()).value(), 0);
    EXPECT_EQ(bus.open(pair.devicePath()).value(), 3);
    EXPECT_TRUE(log.contains(" Attempt to re-open serial port with address='" + pair.devicePath() + "'"));
    bus.clearCommandsQueue([&](const RS485ConnectionBase::commands_t&) { return predicateCalled = true; });
    bus.sendCommand(bytes("E\r"), 0, outcomes.handler("e"));
    bus.clearCommandsQueue([&](const RS485ConnectionBase::commands_t&) { return predicateCalled = true; });
    EXPECT_FALSE(predicateCalled);
    EXPECT_EQ(pair.readPeer('\r'), "E\r");
    pair.writePeer("ok\r");
    ASSERT_TRUE(outcomes.waitFor(8));
    EXPECT_EQ(outcomes.list()[7].response, "ok\r");
}

TEST_F(RS485Connection, ClearCommandsQueueDropsSelectedWaitingBunches) {
    bus.sendCommandsBunch({command("A\r", outcomes.handler("a"))}, outcomes.done("doneA"));
    bus.sendCommandsBunch({command("X\r", outcomes.handler("x"))}, outcomes.done("doneX"));
    bus.sendCommandsBunch({command("Y\r", outcomes.handler("y"))}, outcomes.done("doneY"));
    EXPECT_EQ(pair.readPeer('\r'), "A\r");
    bus.clearCommandsQueue([](const RS485ConnectionBase::commands_t& c) { return c.front().data[0] == 'X'; });
    pair.writePeer("ok\r");
    EXPECT_EQ(pair.readPeer('\r'), "Y\r");
    pair.writePeer("ok\r");
    ASSERT_TRUE(outcomes.waitFor(6));
    std::vector<std::string> tags;
    for (const auto& o : outcomes.list())
        tags.push_back(o.tag + ":" + std::to_string(o.error.value()));
    EXPECT_EQ(tags, (std::vector<std::string>{"x:12", "doneX:12", "a:0", "doneA:0", "y:0", "doneY:0"}));
}

TEST(RS485Open, MissingPortIsTen) {
    OrlanTest::RecordingLogger log;
    TestBus bus(&log);
    EXPECT_EQ(bus.open("/dev/no-such-serial-port").value(), 10);
    EXPECT_TRUE(log.contains(" Cannot open serial port: "));
    EXPECT_FALSE(bus.isOpened());
}

} // namespace
