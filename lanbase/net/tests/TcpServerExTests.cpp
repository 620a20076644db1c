#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLogger.h"
#include "TcpPeer.h"
#include "TcpServerEx.h"
#include "net/NetTuning.h"

using NetTest::PeerClient;
using OrlanTest::RecordingLogger;
using OrlanTest::waitUntil;
using QRN8::TcpServerEx::Session;

namespace {

// Consumes newline-ended lines and answers each with "ok:<line>\n"; records
// what it is offered, per session, and the closes.
class ServerLineClient : public QRN8::TcpServerEx::IClient {
public:
    enum Mode { Lines, Never, TooMuch, StopInside };
    explicit ServerLineClient(Mode mode = Lines) : mode_(mode) {}

    std::size_t onDataReceived(const boost::iterator_range<const char*>& data,
                               const boost::shared_ptr<Session>& session) override {
        std::string bytes(data.begin(), data.end());
        std::lock_guard<std::mutex> lock(lock_);
        if (unregistered_)
            lateCalls_++;
        offered_.push_back(bytes);
        sessions_.insert(session.get());
        switch (mode_) {
        case Never:
            return 0;
        case TooMuch:
            return bytes.size() + 100;
        case StopInside:
            session->stopRead();
            return bytes.size();
        case Lines:
            break;
        }
        std::string::size_type end = bytes.find('\n');
        if (end == std::string::npos)
            return 0;
        lines_.push_back(bytes.substr(0, end));
        replies_.push_back("ok:" + bytes.substr(0, end) + "\n");
        session->send(replies_.back(), [](boost::system::error_code) {});
        return end + 1;
    }
    void onConnectionClose(const boost::iterator_range<const char*>& rest,
                           const boost::shared_ptr<Session>& session) override {
        std::lock_guard<std::mutex> lock(lock_);
        if (unregistered_)
            lateCalls_++;
        closes_.emplace_back(rest.begin(), rest.end());
    }

    void markUnregistered() {
        std::lock_guard<std::mutex> lock(lock_);
        unregistered_ = true;
    }
    std::vector<std::string> lines() const { return copy(lines_); }
    std::vector<std::string> offered() const { return copy(offered_); }
    std::vector<std::string> closes() const { return copy(closes_); }
    std::size_t sessionCount() const {
        std::lock_guard<std::mutex> lock(lock_);
        return sessions_.size();
    }
    int lateCalls() const {
        std::lock_guard<std::mutex> lock(lock_);
        return lateCalls_;
    }

private:
    std::vector<std::string> copy(const std::vector<std::string>& v) const {
        std::lock_guard<std::mutex> lock(lock_);
        return v;
    }

    Mode mode_;
    mutable std::mutex lock_;
    std::vector<std::string> offered_, lines_, closes_;
    std::deque<std::string> replies_; // kept alive until the writes are done
    std::set<const Session*> sessions_;
    bool unregistered_ = false;
    int lateCalls_ = 0;
};

class SharedServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OrlanTest::enterPrivateNetwork();
        port_ = NetTest::closedPort();
    }
    void TearDown() override {
        for (const std::string& address : registered_)
            QRN8::TcpServerEx::stopForClient(port_, address);
        QRN8::asio::tuning::setServerSessionBufferLimit(16u << 20);
    }
    void start(const std::string& address, QRN8::TcpServerEx::IClient* client) {
        QRN8::TcpServerEx::startForClient(port_, &log_, address, client);
        registered_.push_back(address);
    }
    // Clients outlive the servers, which TearDown stops.
    ServerLineClient& client(ServerLineClient::Mode mode = ServerLineClient::Lines) {
        clients_.emplace_back(new ServerLineClient(mode));
        return *clients_.back();
    }

    std::deque<std::unique_ptr<ServerLineClient>> clients_;
    unsigned short port_ = 0;
    RecordingLogger log_;
    std::vector<std::string> registered_;
};

TEST_F(SharedServerTest, RoutesSessionsByRemoteAddressAndRepliesThroughThem) {
    ServerLineClient &two = client(), &three = client(), &intruder = client();
    start("127.0.0.2", &two);
    start("127.0.0.3", &three);
    start("127.0.0.2", &intruder); // the address is taken
    EXPECT_EQ(log_.count("] has already registered"), 1u);

    PeerClient first("127.0.0.2", port_), second("127.0.0.2", port_), other("127.0.0.3", port_);
    PeerClient stranger("127.0.0.4", port_);
    EXPECT_TRUE(stranger.closedByPeer());
    EXPECT_EQ(log_.count(" can't find client for address - 127.0.0.4"), 1u);

    ASSERT_TRUE(first.send("a1\n"));
    EXPECT_EQ(first.receive(6), "ok:a1\n");
    ASSERT_TRUE(second.send("a2\n"));
    EXPECT_EQ(second.receive(6), "ok:a2\n");
    ASSERT_TRUE(other.send("b1\n"));
    EXPECT_EQ(other.receive(6), "ok:b1\n");

    EXPECT_EQ(two.lines(), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(two.sessionCount(), 2u);
    EXPECT_EQ(three.lines(), (std::vector<std::string>{"b1"}));
    EXPECT_TRUE(intruder.offered().empty());
    EXPECT_EQ(log_.count("] for 127.0.0.2, all sessions=1"), 1u);
    EXPECT_EQ(log_.count("] for 127.0.0.2, all sessions=2"), 1u);
    EXPECT_EQ(log_.count(" Clients after reg: { 127.0.0.2; 127.0.0.3; }"), 1u);
}

TEST_F(SharedServerTest, UnconsumedBytesAreOfferedAgainWithTheNextOnes) {
    ServerLineClient& lines = client();
    start("127.0.0.2", &lines);
    PeerClient peer("127.0.0.2", port_);
    ASSERT_TRUE(peer.send("par"));
    ASSERT_TRUE(waitUntil([&] { return !lines.offered().empty(); }));
    ASSERT_TRUE(peer.send("tial\nnext\n"));
    EXPECT_EQ(peer.receive(19), "ok:partial\nok:next\n");
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"partial", "next"}));
    EXPECT_EQ(lines.offered().back(), "next\n");

    ServerLineClient& greedy = client(ServerLineClient::TooMuch);
    start("127.0.0.3", &greedy);
    PeerClient other("127.0.0.3", port_);
    ASSERT_TRUE(other.send("abc"));
    ASSERT_TRUE(waitUntil([&] { return greedy.offered().size() == 1; }));
    ASSERT_TRUE(other.send("de"));
    ASSERT_TRUE(waitUntil([&] { return greedy.offered().size() == 2; }));
    EXPECT_EQ(greedy.offered()[1], "de"); // more than offered emptied the buffer
}

TEST_F(SharedServerTest, PeerCloseReportsTheRestOnceAndLeavesTheList) {
    ServerLineClient &lines = client(), &other = client();
    start("127.0.0.2", &lines);
    start("127.0.0.3", &other);
    {
        PeerClient peer("127.0.0.2", port_);
        ASSERT_TRUE(peer.send("x1\nrest"));
        EXPECT_EQ(peer.receive(6), "ok:x1\n");
        peer.close();
    }
    ASSERT_TRUE(waitUntil([&] { return lines.closes().size() == 1; }));
    EXPECT_EQ(lines.closes(), (std::vector<std::string>{"rest"}));
    // The session leaves the list after the close report, in the same
    // completion; a later accept on the server's one thread comes after it.
    PeerClient later("127.0.0.3", port_);
    ASSERT_TRUE(waitUntil([&] { return log_.count("] for 127.0.0.3, all sessions=1") == 1; }));
    QRN8::TcpServerEx::stopForClient(port_, "127.0.0.2");
    EXPECT_EQ(log_.count(" with active session(s): "), 0u);
    EXPECT_EQ(lines.closes().size(), 1u);
}

TEST_F(SharedServerTest, UnregisteringClosesSessionsWithoutTellingTheClient) {
    ServerLineClient &lines = client(), &stays = client();
    start("127.0.0.2", &lines);
    start("127.0.0.3", &stays);
    PeerClient peer("127.0.0.2", port_);
    ASSERT_TRUE(peer.send("x\n"));
    EXPECT_EQ(peer.receive(5), "ok:x\n");
    QRN8::TcpServerEx::stopForClient(port_, "127.0.0.2");
    EXPECT_TRUE(peer.closedByPeer());
    EXPECT_EQ(log_.count(" UnRegister client for 127.0.0.2 with active session(s): 1"), 1u);
    EXPECT_EQ(log_.count(" Destroy server"), 0u); // another client remains

    // The server goes on serving the other address.
    PeerClient other("127.0.0.3", port_);
    ASSERT_TRUE(other.send("y\n"));
    EXPECT_EQ(other.receive(5), "ok:y\n");
    EXPECT_TRUE(lines.closes().empty());
}

TEST_F(SharedServerTest, LastStopDestroysTheServerAndALaterStartMakesANewOne) {
    QRN8::TcpServerEx::stopForClient(port_, "127.0.0.2"); // no server: nothing
    EXPECT_TRUE(log_.entries().empty());

    ServerLineClient& lines = client();
    start("127.0.0.2", &lines);
    QRN8::TcpServerEx::stopForClient(port_, "127.0.0.9"); // not registered: logged, server stays
    EXPECT_EQ(log_.count(" UnRegister client for 127.0.0.9"), 1u);
    EXPECT_EQ(log_.count(" Destroy server"), 0u);
    {
        PeerClient peer("127.0.0.2", port_);
        ASSERT_TRUE(peer.send("x\n"));
        EXPECT_EQ(peer.receive(5), "ok:x\n");
        QRN8::TcpServerEx::stopForClient(port_, "127.0.0.2");
        EXPECT_EQ(log_.count(" Tcp server stopped"), 1u);
        EXPECT_EQ(log_.count(" Destroy server"), 1u);
        EXPECT_TRUE(peer.closedByPeer());
    }
    EXPECT_THROW(PeerClient("127.0.0.2", port_), boost::system::system_error);

    start("127.0.0.2", &lines);
    EXPECT_EQ(log_.count(" Create server, max_connection="), 2u);
    PeerClient again("127.0.0.2", port_);
    ASSERT_TRUE(again.send("y\n"));
    EXPECT_EQ(again.receive(5), "ok:y\n");
}

TEST_F(SharedServerTest, StopReadEndsAPendingReadSilentlyButFromInsideTheCallbackTellsTheClient) {
    ServerLineClient &quiet = client(), &inside = client(ServerLineClient::StopInside);
    start("127.0.0.2", &quiet);
    start("127.0.0.3", &inside);

    PeerClient peer("127.0.0.2", port_);
    ASSERT_TRUE(peer.send("x\n"));
    EXPECT_EQ(peer.receive(5), "ok:x\n");
    // The reply's handler ran on the server thread; reuse the session from there.
    boost::shared_ptr<Session> kept;
    {
        // Handed over through a promise: the server thread writes it while this one waits.
        struct Grab : QRN8::TcpServerEx::IClient {
            std::promise<boost::shared_ptr<Session>> out;
            bool given = false;
            std::size_t onDataReceived(const boost::iterator_range<const char*>& data,
                                       const boost::shared_ptr<Session>& session) override {
                if (!given) {
                    given = true;
                    out.set_value(session);
                }
                return data.size();
            }
        } grab;
        std::future<boost::shared_ptr<Session>> grabbedSession = grab.out.get_future();
        start("127.0.0.4", &grab);
        PeerClient grabbed("127.0.0.4", port_);
        ASSERT_TRUE(grabbed.send("g"));
        ASSERT_EQ(grabbedSession.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        kept = grabbedSession.get();
        kept->stopRead();
        EXPECT_TRUE(grabbed.closedByPeer());
        QRN8::TcpServerEx::stopForClient(port_, "127.0.0.4");
        EXPECT_EQ(log_.count(" UnRegister client for 127.0.0.4 with active session(s): 1"), 1u);
        registered_.pop_back();
        kept.reset();
    }

    PeerClient other("127.0.0.3", port_);
    ASSERT_TRUE(other.send("bytes"));
    ASSERT_TRUE(waitUntil([&] { return inside.closes().size() == 1; }));
    EXPECT_EQ(inside.closes()[0], "");
    EXPECT_TRUE(other.closedByPeer());
    EXPECT_TRUE(quiet.closes().empty());
}

TEST_F(SharedServerTest, ANullClientsSessionsReadOnce) {
    start("127.0.0.5", nullptr);
    PeerClient peer("127.0.0.5", port_);
    ASSERT_TRUE(peer.send("x"));
    EXPECT_TRUE(waitUntil([&] { return log_.count(" Unexpected situation, empty client") == 1; }));
}

TEST_F(SharedServerTest, UnconsumedBytesAreCappedByClosingTheSession) {
    QRN8::asio::tuning::setServerSessionBufferLimit(1000);
    ServerLineClient& never = client(ServerLineClient::Never);
    start("127.0.0.2", &never);
    PeerClient peer("127.0.0.2", port_);
    ASSERT_TRUE(peer.send(std::string(3000, 'z')));
    EXPECT_TRUE(peer.closedByPeer());
    ASSERT_TRUE(waitUntil([&] { return never.closes().size() == 1; }));
    EXPECT_GE(never.closes()[0].size(), 1000u);
    EXPECT_EQ(log_.count(", closing session"), 1u);
}

TEST_F(SharedServerTest, BindFailureIsLoggedAndALaterStartTriesAgain) {
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor holder(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::tcp::v4(), port_));
        start("127.0.0.2", &client());
        const std::vector<std::string> errors = log_.texts(QRN8::LOG_LEVEL_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Can't create TCP Server with port: bind", 0), 0u) << errors[0];
    }
    start("127.0.0.2", &client());
    PeerClient peer("127.0.0.2", port_);
    ASSERT_TRUE(peer.send("x\n"));
    EXPECT_EQ(peer.receive(5), "ok:x\n");
}

TEST_F(SharedServerTest, NoCallbackReachesAClientAfterItUnregistered) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ServerLineClient flooded(ServerLineClient::TooMuch), keeper;
        QRN8::TcpServerEx::Server server(port_, nullptr);
        server.registerClient("127.0.0.3", &keeper);
        server.registerClient("127.0.0.2", &flooded);
        std::vector<std::unique_ptr<PeerClient>> peers;
        for (int i = 0; i < 4; ++i)
            peers.emplace_back(new PeerClient("127.0.0.2", port_));
        std::atomic<bool> flowing{true};
        std::vector<std::thread> senders;
        for (auto& peer : peers)
            senders.emplace_back([&flowing, &peer] {
                for (int i = 0; i < 500 && flowing; ++i)
                    if (!peer->send(std::string(512, 'f')))
                        break;
            });
        ASSERT_TRUE(waitUntil([&] { return flooded.offered().size() >= 4; }));
        EXPECT_FALSE(server.unregisterClient("127.0.0.2"));
        flooded.markUnregistered();
        flowing = false;
        for (auto& sender : senders)
            sender.join();
        // Let every completion still queued run before the server goes.
        std::promise<void> drained;
        boost::asio::post(server.service(), [&] { drained.set_value(); });
        drained.get_future().wait();
        EXPECT_EQ(flooded.lateCalls(), 0);
    }
}

TEST_F(SharedServerTest, AcceptErrorsAreLoggedAndRetriedWithGrowingPauses) {
    QRN8::asio::tuning::setAcceptRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(4));
    start("127.0.0.2", &client());
    NetTest::DescriptorExhaustion::warmUp(&log_);
    EXPECT_TRUE(PeerClient("127.0.0.9", port_).closedByPeer()); // a dropped session, once before
    PeerClient peer("127.0.0.2", port_);
    ASSERT_TRUE(peer.send("a\n"));
    EXPECT_EQ(peer.receive(5), "ok:a\n");
    PeerClient late("127.0.0.2", port_, false);
    log_.clear();
    {
        NetTest::DescriptorExhaustion exhaustion;
        late.connect();
        ASSERT_TRUE(waitUntil([&] { return log_.count(" can't accept connection - ") >= 4; }));
    }
    std::vector<std::string> errors;
    for (const std::string& text : log_.texts(QRN8::LOG_LEVEL_ERROR))
        if (text.find(" can't accept connection - ") != std::string::npos)
            errors.push_back(text);
    ASSERT_GE(errors.size(), 4u);
    EXPECT_NE(errors[0].find("retrying in 1 ms"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("retrying in 2 ms"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("retrying in 4 ms"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("retrying in 4 ms"), std::string::npos) << errors[3];
    ASSERT_TRUE(late.send("z\n"));
    EXPECT_EQ(late.receive(5), "ok:z\n");
    QRN8::asio::tuning::setAcceptRetryDelays(std::chrono::milliseconds(50), std::chrono::seconds(2));
}

} // namespace
