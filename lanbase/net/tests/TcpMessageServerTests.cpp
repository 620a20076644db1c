/*
 * Checks a TCP server that collects the first bytes of a connection, hands them to a callback as
 * one message once there are enough, and then closes the connection. The fixture puts a new server
 * on a free port and stores the messages under a lock. Except in the last test, which uses three
 * threads, completions run only when the test steps the io_context, so peers can connect and send
 * before the server reacts.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "TcpMessageServer.h"
#include "TcpPeer.h"
#include "net/NetTuning.h"

using NetTest::PeerClient;
using OrlanTest::RecordingLogger;

namespace {

// The host side: a context this test runs step by step, so that what one read
// returns is decided by what the peer has sent before the step.
class MessageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OrlanTest::enterPrivateNetwork();
        port_ = NetTest::closedPort();
        server_.reset(new QRN8::Utility::TcpMessageServer(io_, port_, &log_, [this](const char* data, unsigned size) {
            std::lock_guard<std::mutex> lock(lock_);
            messages_.emplace_back(data, size);
        }));
    }

    // Runs completions until cond holds (or nothing happens for 10 s).
    bool runUntil(const std::function<bool()>& cond) {
        // The 10 seconds apply to each completion, not to the whole wait. Nothing is run when cond
        // already holds.
        while (!cond())
            if (io_.run_one_for(std::chrono::seconds(10)) == 0)
                return false;
        return true;
    }
    // Runs the accept completion and the first read of a peer that has sent.
    void runOneAcceptAndRead() {
        // Each call runs at most one completion: the accept, which starts the read, then that
        // read. If the peer has not sent yet, the second call waits out its time.
        io_.run_one_for(std::chrono::seconds(10));
        io_.run_one_for(std::chrono::seconds(10));
    }
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(lock_);
        return messages_;
    }
    std::string pattern(std::size_t size, char first = 'a') {
        std::string bytes(size, ' ');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(first + i % 26);
        return bytes;
    }

    unsigned short port_ = 0;
    boost::asio::io_context io_;
    RecordingLogger log_;
    std::unique_ptr<QRN8::Utility::TcpMessageServer> server_;
    std::mutex lock_;
    std::vector<std::string> messages_;
};

TEST_F(MessageServerTest, HandsOverTheFirstReadsOnceTheyReachTheThreshold) {
    struct Case {
        std::vector<std::size_t> sends; // each sent and read on its own
        std::size_t handed;
    };
    // One read returns at most 2500 bytes, and reading ends once 2500 are held. So 1000 is kept
    // and the next read adds 2500 of the 3000, giving 3500, while 2499 is one short and needs the
    // single byte.
    for (const Case& c : std::vector<Case>{{{2500}, 2500}, {{1000, 3000}, 3500}, {{10000}, 2500}, {{2499, 1}, 2500}}) {
        SCOPED_TRACE(c.sends.front());
        messages_.clear();
        PeerClient peer("127.0.0.1", port_);
        std::string sent;
        for (std::size_t i = 0; i < c.sends.size(); ++i) {
            std::string part = pattern(c.sends[i], static_cast<char>('a' + i));
            ASSERT_TRUE(peer.send(part));
            sent += part;
            if (i == 0)
                runOneAcceptAndRead();
            else
                io_.run_one_for(std::chrono::seconds(10));
        }
        ASSERT_TRUE(runUntil([&] { return !messages().empty(); }));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], sent.substr(0, c.handed));
        io_.poll(); // the close
        // Closing with bytes unread, as after 10000, can reach the peer as a reset; closedByPeer
        // accepts that as well as an end of stream.
        EXPECT_TRUE(peer.closedByPeer());
    }
}

TEST_F(MessageServerTest, AShortConnectionGivesNoMessageAndOneDebugLine) {
    {
        PeerClient peer("127.0.0.1", port_);
        ASSERT_TRUE(peer.send(pattern(100)));
        peer.close();
    }
    ASSERT_TRUE(runUntil([&] { return !log_.entries().empty(); }));
    io_.poll();
    EXPECT_TRUE(messages().empty());
    std::vector<OrlanTest::LogEntry> lines = log_.entries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, QRN8::LOG_LEVEL_DEBUG);
    EXPECT_EQ(lines[0].function, "QRN8::Utility::TcpMetadataSession::handleRead");
    EXPECT_EQ(lines[0].text.rfind(" Erroe while reading : ", 0), 0u) << lines[0].text;
}

TEST_F(MessageServerTest, DestructionClosesOpenSessionsSilently) {
    PeerClient first("127.0.0.1", port_);
    PeerClient second("127.0.0.2", port_);
    ASSERT_TRUE(first.send("x"));
    ASSERT_TRUE(second.send("y"));
    // Four completions, an accept and a read for each peer. One byte is below the threshold, so
    // both sessions stay open.
    io_.run_one_for(std::chrono::seconds(10));
    io_.run_one_for(std::chrono::seconds(10));
    io_.run_one_for(std::chrono::seconds(10));
    io_.run_one_for(std::chrono::seconds(10));
    server_.reset();
    // Runs what the destruction cancelled. Unlike the end of stream in the short connection test,
    // a cancelled read must not be logged.
    io_.poll();
    EXPECT_TRUE(first.closedByPeer());
    EXPECT_TRUE(second.closedByPeer());
    io_.poll();
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(MessageServerTest, BindFailureNamesTheStep) {
    try {
        QRN8::Utility::TcpMessageServer second(io_, port_, nullptr, [](const char*, unsigned) {});
        ADD_FAILURE() << "second server on one port";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("bind", 0), 0u) << e.what();
    }
}

TEST_F(MessageServerTest, AcceptErrorsAreLoggedAndRetriedWithGrowingPauses) {
    // The pause starts at 1 ms, doubles and stays at the upper limit: 1, 2, 4, 4.
    QRN8::asio::tuning::setAcceptRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(4));
    // Connects while descriptors are left. The kernel completes the connection without an accept,
    // so it stays queued until runUntil lets the server try, and a retry after release can still
    // serve it.
    PeerClient peer("127.0.0.1", port_);
    NetTest::DescriptorExhaustion::warmUp(&log_);
    // Drops the line that warmUp logged, since the errors are checked by index from 0.
    log_.clear();
    NetTest::DescriptorExhaustion exhaustion;
    ASSERT_TRUE(runUntil([&] { return log_.texts().size() >= 4; }));
    exhaustion.release();
    const std::vector<std::string> errors = log_.texts(QRN8::LOG_LEVEL_ERROR);
    ASSERT_GE(errors.size(), 4u);
    EXPECT_NE(errors[0].find("can't accept connection - "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("retrying in 1 ms"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("retrying in 2 ms"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("retrying in 4 ms"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("retrying in 4 ms"), std::string::npos) << errors[3];

    ASSERT_TRUE(peer.send(pattern(2500)));
    ASSERT_TRUE(runUntil([&] { return !messages().empty(); }));
    EXPECT_EQ(messages()[0].size(), 2500u);
    QRN8::asio::tuning::setAcceptRetryDelays(std::chrono::milliseconds(50), std::chrono::seconds(2));
}

TEST_F(MessageServerTest, ServesManyPeersOnSeveralThreadsAndIsDestroyedOnOne) {
    // Keeps run() from returning when the server is gone and no other work is left.
    auto work = boost::asio::make_work_guard(io_);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([this] { io_.run(); });
    std::vector<std::unique_ptr<PeerClient>> peers;
    for (int i = 0; i < 20; ++i) {
        peers.emplace_back(new PeerClient("127.0.0." + std::to_string(1 + i % 5), port_));
        ASSERT_TRUE(peers.back()->send(pattern(2600)));
    }
    // Sends nothing, so its session stays open until the server is destroyed.
    PeerClient idle("127.0.0.9", port_);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return messages().size() == 20; }));
    for (auto& peer : peers)
        EXPECT_TRUE(peer->closedByPeer());

    std::promise<void> destroyed;
    // Destroys the server on one of the io threads while the other two keep running; the wait
    // makes sure it is gone before idle is checked.
    boost::asio::post(io_, [&] {
        server_.reset();
        destroyed.set_value();
    });
    destroyed.get_future().wait();
    EXPECT_TRUE(idle.closedByPeer());
    work.reset();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(messages().size(), 20u);
}

} // namespace
