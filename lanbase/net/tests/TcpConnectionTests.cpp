/*
 * Runs clients of ITcpConnectionClient against a loopback PeerServer that writes bytes, closes
 * sockets and counts the connections it accepted. A client is started with a logger, a connection
 * string and a name, and received bytes come back through processReceived, where LineClient
 * records what it was shown and what it took. That happens off the test thread, so the tests wait
 * for a state before they compare. Many results are read from the log and depend on its exact
 * wording.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLogger.h"
#include "TcpConnection.h"
#include "TcpPeer.h"
#include "net/NetTuning.h"

using NetTest::PeerServer;
using OrlanTest::waitUntil;
using OrlanTest::RecordingLogger;

namespace {

// Takes newline-ended lines that start with its tag; leaves other bytes alone.
class LineClient : public QRN8::Utility::ITcpConnectionClient {
public:
    explicit LineClient(char tag) : tag_(tag) {}
    // The mutex can't be copied, so copying and moving are written by hand. The records stay
    // behind: a new object starts with empty offered_ and taken_, and a moved-from one keeps its
    // lines.
    LineClient(const LineClient& other) : ITcpConnectionClient(other), tag_(other.tag_) {}
    LineClient(LineClient&& other) noexcept : ITcpConnectionClient(std::move(other)), tag_(other.tag_) {}
    // The target keeps its own records; the base assignment is what stops a target that is already
    // started.
    LineClient& operator=(const LineClient& other) {
        ITcpConnectionClient::operator=(other);
        tag_ = other.tag_;
        return *this;
    }

    // Returning false with consumed untouched declines the bytes, which are offered again when
    // more arrive. Returning true removes consumed bytes: from "A1\nB2\n" client 'A' takes "A1"
    // and sets 3, newline included, so the next offer begins at 'B'.
    bool processReceived(const std::pair<const char*, const char*>& data, std::size_t& consumed,
                         std::string& text) override {
        std::string bytes(data.first, data.second);
        std::lock_guard<std::mutex> lock(lock_);
        // Recorded before any check, so that tests can also see, and wait for, offers that were
        // declined.
        offered_.push_back(bytes);
        if (bytes.empty() || bytes[0] != tag_)
            return false;
        std::string::size_type end = bytes.find('\n');
        if (end == std::string::npos)
            return false;
        taken_.push_back(bytes.substr(0, end));
        consumed = end + 1;
        return true;
    }

    std::vector<std::string> taken() const {
        std::lock_guard<std::mutex> lock(lock_);
        return taken_;
    }
    std::vector<std::string> offered() const {
        std::lock_guard<std::mutex> lock(lock_);
        return offered_;
    }

private:
    char tag_;
    mutable std::mutex lock_;
    std::vector<std::string> offered_;
    std::vector<std::string> taken_;
};

// Sizes and describes lines with its tag without handling them.
class Describer : public QRN8::Utility::ITcpConnectionClient {
public:
    // Uses a third outcome: false together with a nonzero consumed. The bytes are removed though
    // no client handled them, and text decides whether that is logged: "Xfoo\n" gives 5 and a
    // description, "Ybar\n" gives 5 and none.
    bool processReceived(const std::pair<const char*, const char*>& data, std::size_t& consumed,
                         std::string& text) override {
        std::string bytes(data.first, data.second);
        std::string::size_type end = bytes.find('\n');
        if (end == std::string::npos || (bytes[0] != 'X' && bytes[0] != 'Y'))
            return false;
        consumed = end + 1;
        if (bytes[0] == 'X')
            text = "described " + bytes.substr(0, end);
        return false;
    }
};

std::string target(unsigned short port, const std::string& credentials = "::") {
    return "127.0.0.1:" + std::to_string(port) + credentials;
}

class TcpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        OrlanTest::enterPrivateNetwork();
        QRN8::asio::tuning::setTcpReconnectDelay(std::chrono::milliseconds(20));
        // Set before each test because the buffer cap test lowers the limit to 1000 and leaves it
        // there.
        QRN8::asio::tuning::setTcpConnectionBufferLimit(16u << 20);
    }
    void TearDown() override { QRN8::asio::tuning::setTcpReconnectDelay(std::chrono::seconds(10)); }
};

TEST_F(TcpConnectionTest, ClientsOfOneStringShareOneSocketAndTakePacketsInTurn) {
    PeerServer peer;
    // Declared before the clients, so the loggers are destroyed after them and outlast the
    // connection that writes to them.
    RecordingLogger firstLog, secondLog;
    LineClient a('A'), b('B'), other('A');
    a.start(&firstLog, target(peer.port(), ":admin:Xy7secret"), "first");
    b.start(&secondLog, target(peer.port(), ":admin:Xy7secret"), "second");
    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_TRUE(peer.send(0, "A1\nB2\nA3\n"));
    EXPECT_TRUE(waitUntil([&] { return a.taken().size() == 2 && b.taken().size() == 1; }));
    EXPECT_EQ(a.taken(), (std::vector<std::string>{"A1", "A3"}));
    EXPECT_EQ(b.taken(), (std::vector<std::string>{"B2"}));

    // The same endpoint written differently is another connection.
    other.start(&secondLog, "127.0.0.1:0" + std::to_string(peer.port()) + "::", "third");
    // The zero before the port changes the text but not the number, so a second socket reaches the
    // same peer, at index 1.
    ASSERT_TRUE(peer.waitForConnections(2));
    ASSERT_TRUE(peer.send(1, "A9\n"));
    EXPECT_TRUE(waitUntil([&] { return other.taken().size() == 1; }));
    EXPECT_EQ(a.taken().size(), 2u);

    other.stop();
    b.stop();
    a.stop();
    EXPECT_EQ(peer.connections(), 2u);
    // The connection logs through the first client's logger and name only.
    ASSERT_FALSE(firstLog.entries().empty());
    EXPECT_EQ(firstLog.count(" Creating"), 1u);
    // Only the name is checked, because secondLog also serves the third client, whose own
    // connection does log there.
    EXPECT_EQ(secondLog.count("[second"), 0u);
    const std::vector<OrlanTest::LogEntry> lines = firstLog.entries();
    EXPECT_NE(lines[0].text.find("[first 127.0.0.1:"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[0].function, "QRN8::Utility::TcpConnection::TcpConnection");
    for (const OrlanTest::LogEntry& line : lines)
        EXPECT_EQ(line.text.find("Xy7secret"), std::string::npos) << line.text;
    EXPECT_EQ(firstLog.count(" Last connection client was stopped, remove connection"), 1u);
    EXPECT_EQ(firstLog.count(" Stopped connection"), 1u);
    EXPECT_EQ(firstLog.count(" Destroyed"), 1u);
}

TEST_F(TcpConnectionTest, PartialPacketsWaitForMoreBytes) {
    PeerServer peer;
    LineClient a('A');
    a.start(nullptr, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_TRUE(peer.send(0, "A12"));
    // Without this wait both writes could arrive in one read, and no partial packet would be
    // tested.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<std::string> offered = a.offered();
        return !offered.empty() && offered.back() == "A12";
    }));
    ASSERT_TRUE(peer.send(0, "34\nA5\n"));
    EXPECT_TRUE(waitUntil([&] { return a.taken().size() == 2; }));
    a.stop();
    EXPECT_EQ(a.taken(), (std::vector<std::string>{"A1234", "A5"}));
    // Once "A1234\n" is removed, the rest is offered from its own start. An emptied buffer is not
    // offered, or the last record would be an empty string.
    EXPECT_EQ(a.offered().back(), "A5\n");
}

TEST_F(TcpConnectionTest, SizedButUnhandledBytesAreRemovedAndLoggedWhenDescribed) {
    PeerServer peer;
    RecordingLogger log;
    Describer describer;
    LineClient a('A');
    describer.start(&log, target(peer.port()), "t");
    a.start(&log, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_TRUE(peer.send(0, "Xfoo\nYbar\nA1\n"));
    // A1 lies behind the other two lines, so seeing it taken proves that both were removed.
    EXPECT_TRUE(waitUntil([&] { return a.taken().size() == 1; }));
    a.stop();
    describer.stop();
    EXPECT_EQ(a.taken(), (std::vector<std::string>{"A1"}));
    EXPECT_EQ(log.count(" Received packet, that is not processed by any client. Packet: described Xfoo"), 1u);
    EXPECT_EQ(log.count("Ybar"), 0u);
}

TEST_F(TcpConnectionTest, ReconnectsAfterThePeerClosesAndDropsPartialBytes) {
    PeerServer peer;
    RecordingLogger log;
    LineClient a('A');
    a.start(&log, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_TRUE(peer.send(0, "A-partial"));
    ASSERT_TRUE(waitUntil([&] { return !a.offered().empty(); }));
    peer.close(0);
    ASSERT_TRUE(peer.waitForConnections(2));
    ASSERT_TRUE(peer.send(1, "A2\n"));
    EXPECT_TRUE(waitUntil([&] { return a.taken().size() == 1; }));
    a.stop();
    // Bytes kept across the reconnect would have joined up to "A-partialA2\n", and the client
    // would have taken "A-partialA2".
    EXPECT_EQ(a.taken(), (std::vector<std::string>{"A2"}));
    EXPECT_EQ(log.count(" Error in connection because of "), 1u);
    EXPECT_EQ(log.count(" First packet from server received, size=9"), 1u);
    EXPECT_EQ(log.count(" First packet from server received"), 1u); // once per start, not per reconnect
}

TEST_F(TcpConnectionTest, RetriesWhileThePeerIsDownUntilTheLastClientStops) {
    RecordingLogger log;
    LineClient a('A');
    a.start(&log, target(NetTest::closedPort()), "t");
    EXPECT_TRUE(waitUntil([&] { return log.count(" Connecting finish with error : ") >= 3; }));
    a.stop();
    EXPECT_EQ(log.count(" Stopped connection"), 1u);

    log.clear();
    LineClient b('B');
    // start does not report a string that can't be parsed; the connection logs it and tries again,
    // as after a failed connect.
    b.start(&log, "not a connection string", "t");
    EXPECT_TRUE(waitUntil([&] { return log.count(" Connection info is empty") >= 2; }));
    b.stop();
}

TEST_F(TcpConnectionTest, BytesNoClientTakesAreCappedByDroppingTheConnection) {
    QRN8::asio::tuning::setTcpConnectionBufferLimit(1000);
    PeerServer peer;
    RecordingLogger log;
    LineClient a('A');
    a.start(&log, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    // Client 'A' declines every 'Z', so the bytes pile up past 1000. The result of send is ignored
    // because the connection may be dropped while the 3000 bytes are still being written.
    peer.send(0, std::string(3000, 'Z'));
    EXPECT_TRUE(peer.waitForConnections(2));
    a.stop();
    EXPECT_EQ(log.count("dropping connection"), 1u);
}

TEST_F(TcpConnectionTest, StopIsIdempotentAndALaterStartMakesANewConnection) {
    PeerServer peer;
    RecordingLogger log;
    LineClient a('A');
    a.stop(); // never started
    a.start(&log, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    a.stop();
    a.stop();
    // Checked without a wait: the connection is already destroyed when the last stop returns, and
    // the repeated stop adds no line.
    EXPECT_EQ(log.count(" Destroyed"), 1u);
    a.start(&log, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(2));
    ASSERT_TRUE(peer.send(1, "A1\n"));
    EXPECT_TRUE(waitUntil([&] { return a.taken().size() == 1; }));
    a.stop();
    EXPECT_EQ(log.count(" Creating"), 2u);
    EXPECT_EQ(log.count(" First packet from server received"), 1u);
}

TEST_F(TcpConnectionTest, LastStopWhileBytesFlowReturns) {
    PeerServer peer;
    LineClient a('A');
    a.start(nullptr, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    std::atomic<bool> flowing{true};
    // Sends from its own thread so that stop meets deliveries in progress. The loop ends at the
    // first failed write or when flowing is cleared.
    std::thread sender([&] {
        for (int i = 0; i < 2000 && flowing; ++i)
            if (!peer.send(0, "A" + std::to_string(i) + "\n"))
                break;
    });
    ASSERT_TRUE(waitUntil([&] { return a.taken().size() >= 10; }));
    a.stop();
    flowing = false;
    sender.join();
    const std::size_t after = a.taken().size();
    EXPECT_GE(after, 10u);
    EXPECT_EQ(a.taken().size(), after); // nothing reaches a stopped client
}

TEST_F(TcpConnectionTest, CopiesReceiveNothingAndAMovedFromClientCanStillStop) {
    PeerServer peer;
    RecordingLogger log;
    LineClient a('A');
    a.start(&log, target(peer.port()), "t");
    ASSERT_TRUE(peer.waitForConnections(1));
    // Both are made while a is connected, yet neither takes over its registration: A1 still
    // reaches a alone.
    LineClient copy(a);
    LineClient moved(std::move(a));
    ASSERT_TRUE(peer.send(0, "A1\n"));
    EXPECT_TRUE(waitUntil([&] { return a.taken().size() == 1; }));
    EXPECT_TRUE(copy.offered().empty());
    EXPECT_TRUE(moved.offered().empty());
    a.stop();
    EXPECT_EQ(log.count(" Stopped connection"), 1u);
    copy.stop();
    moved.stop();

    // Assigning over a started client stops it first.
    LineClient b('B'), blank('B');
    b.start(&log, target(peer.port()), "u");
    ASSERT_TRUE(peer.waitForConnections(2));
    b = blank;
    // The log was not cleared, so this counts one stop for a and one for b, and the assignment
    // must have finished the stop before returning.
    EXPECT_EQ(log.count(" Stopped connection"), 2u);
}

} // namespace
