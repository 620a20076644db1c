// Streams from GStreamer's RTSP server (gst-rtsp-server, started by the test
// on a free loopback port; stunnel4 in front of it for TLS): the default steps, RTP into a track's chain
// without gaps, PAUSE, TEARDOWN, logins.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "FilterInfo.h"
#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RTSPClient.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "TlsCertificates.h"

using namespace QRN8;
using namespace QRN8::Utility;

namespace {

struct Counter {
    std::mutex* lock = nullptr;
    std::condition_variable* changed = nullptr;
    int* payloads = nullptr;
    int* gaps = nullptr;
    DynamicStreamFilter::Range process(DynamicStreamFilter::Range& input) {
        std::lock_guard<std::mutex> guard(*lock);
        ++*payloads;
        changed->notify_all();
        input = DynamicStreamFilter::Range(input.end(), input.end());
        return input;
    }
    void consume(DynamicStreamFilter::Range) {}
    void handleInfo(const boost::any& info) {
        if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
            std::lock_guard<std::mutex> guard(*lock);
            ++*gaps;
        }
    }
};

class GstServer {
public:
    GstServer(const std::string& user = std::string(), const std::string& password = std::string(), bool digest = false,
              const OrlanTest::NetNamespace* inside = nullptr)
        : port_(inside ? 8554 : OrlanTest::freeLoopbackPort()), address_(inside ? "192.0.2.1" : "127.0.0.1") {
        std::vector<std::string> argv = {"/usr/bin/python3", ORLAN_GST_RTSP_SERVER, std::to_string(port_)};
        if (inside) {
            argv.insert(argv.begin(), {"env", "GST_RTSP_MULTICAST=1", "GST_RTSP_ADDRESS=" + address_});
            std::vector<std::string> prefix = inside->execPrefix();
            argv.insert(argv.begin(), prefix.begin(), prefix.end());
        }
        if (!user.empty()) {
            argv.push_back(user);
            argv.push_back(password);
        }
        if (digest)
            argv.insert(argv.begin(), {"env", "GST_RTSP_AUTH=digest"});
        process_.reset(new OrlanTest::PeerProcess(argv, "gir1.2-gst-rtsp-server-1.0 python3-gst-1.0"));
        // Ready once it accepts connections; bounded.
        for (int attempt = 0; attempt < 200; ++attempt) {
            auto probe = [this] {
                boost::asio::io_context context;
                boost::asio::ip::tcp::socket socket(context);
                boost::system::error_code error;
                socket.connect({boost::asio::ip::make_address(address_), port_}, error);
                return !error;
            };
            if (inside ? inside->run(probe) : probe())
                return;
            std::unique_lock<std::mutex> guard(wait_);
            waited_.wait_for(guard, std::chrono::milliseconds(50));
        }
        throw std::runtime_error("gst-rtsp-server did not start: " + process_->output());
    }
    unsigned short port() const { return port_; }
    std::string url(const std::string& credentials = std::string()) const {
        return "rtsp://" + credentials + address_ + ":" + std::to_string(port_) + "/test";
    }

private:
    unsigned short port_;
    std::string address_;
    std::unique_ptr<OrlanTest::PeerProcess> process_;
    std::mutex wait_;
    std::condition_variable waited_;
};

struct Player {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    OrlanTest::RecordingLogger logger{0};
    std::unique_ptr<RTSPClient> client{new RTSPClient(context, &logger)};
    const OrlanTest::NetNamespace* inside;
    // The I/O thread makes the sockets, so it runs where the server is.
    std::thread thread{inside ? inside->spawn([this] { context.run(); }) : std::thread([this] { context.run(); })};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<boost::system::error_code> results;
    int payloads = 0;
    int gaps = 0;

    explicit Player(const OrlanTest::NetNamespace* where = nullptr) : inside(where) {
        client->setTrackInitializer([this](const SDP::MediaTrack&, DynamicStreamFilter& chain) {
            RTPFilter* rtp = chain.pushFilter<RTPFilter>();
            rtp->passFurtherOnMarker(false);
            Counter* counter = chain.pushFilter<Counter>();
            counter->lock = &lock;
            counter->changed = &changed;
            counter->payloads = &payloads;
            counter->gaps = &gaps;
            return true;
        });
    }
    ~Player() {
        if (::testing::Test::HasFailure())
            for (const std::string& line : logger.texts())
                std::cerr << "  log: " << line.substr(0, 400) << "\n";
        boost::asio::post(context, [this] { client.reset(); });
        work.reset();
        thread.join();
    }
    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), predicate);
    }
    int locked(const int& counter) {
        std::lock_guard<std::mutex> guard(lock);
        return counter;
    }
    void start(const std::string& url) {
        boost::asio::post(context, [this, url] {
            UrlInfo parsed;
            parseUrl(url, parsed);
            client->start(parsed, false, [this](const boost::system::error_code& error) {
                std::lock_guard<std::mutex> guard(lock);
                results.push_back(error);
                changed.notify_all();
            });
        });
    }
    void teardown() {
        boost::asio::post(context, [this] { client->teardown(boost::system::error_code()); });
        ASSERT_TRUE(waitFor([this] { return !results.empty(); }));
    }
};

} // namespace

TEST(RtspStream, PlaysOverUdpAndTcpFromGstreamer) {
    GstServer server;
    for (RTSPClient::TransportProtocol transport : {RTSPClient::UDP, RTSPClient::TCP, RTSPClient::RTSP_OVER_HTTP}) {
        SCOPED_TRACE(RTSPClient::getTransportProtocolName(transport));
        Player player;
        player.client->setPreferredTransportProtocol(transport);
        player.client->setRtcpReportPeriod(boost::posix_time::milliseconds(200));
        player.start(server.url());
        ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 100 || !player.results.empty(); }));
        ASSERT_TRUE(player.results.empty()) << player.results.front().message();
        EXPECT_EQ(0, player.locked(player.gaps));

        // PAUSE stops the watchdogs, so a paused stream stays up.
        bool paused = false;
        boost::system::error_code pauseResult;
        boost::asio::post(player.context, [&] {
            player.client->pause(
                [&](const boost::system::error_code& error, const http::HttpHeaders&, RTSPClient::Body) {
                    std::lock_guard<std::mutex> guard(player.lock);
                    paused = true;
                    pauseResult = error;
                    player.changed.notify_all();
                });
        });
        ASSERT_TRUE(player.waitFor([&] { return paused; }));
        EXPECT_FALSE(pauseResult) << pauseResult.message();

        player.teardown();
        EXPECT_EQ(1u, player.results.size());
        EXPECT_FALSE(player.results.front()) << player.results.front().message();
        EXPECT_TRUE(player.logger.contains("Sending request:"));
        if (transport == RTSPClient::RTSP_OVER_HTTP) {
            EXPECT_TRUE(player.logger.contains("GetRequest finised"));
        }
    }
}

TEST(RtspStream, LoginsBasicAndDigest) {
    for (bool digest : {false, true}) {
        SCOPED_TRACE(digest ? "digest" : "basic");
        GstServer server("viewer", "s3cret-pass", digest);
        {
            Player player;
            player.start(server.url("viewer:s3cret-pass@"));
            ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 20 || !player.results.empty(); }));
            ASSERT_TRUE(player.results.empty()) << player.results.front().message();
            player.teardown();
            EXPECT_FALSE(player.results.front());
            // No password, no Base64 of it, no Digest response in a line.
            EXPECT_FALSE(player.logger.contains("s3cret-pass"));
            EXPECT_FALSE(player.logger.contains("dmlld2VyOnMzY3JldC1wYXNz"));
            EXPECT_FALSE(player.logger.contains("response=\""));
        }
        {
            Player player;
            player.start(server.url("viewer:wrong@"));
            ASSERT_TRUE(player.waitFor([&] { return !player.results.empty(); }));
            EXPECT_EQ(boost::system::error_code(401, http::get_http_category()), player.results.front());
        }
    }
}

TEST(RtspStream, PlaysOverTlsThroughStunnel) {
    GstServer server;
    Certificates certificates;
    unsigned short port = OrlanTest::freeLoopbackPort();
    // TLS 1.2 only, as the client speaks it.
    certificates.folder.write("stunnel.conf",
                              "foreground = yes\npid =\n[rtsp]\naccept = 127.0.0.1:" + std::to_string(port) +
                                  "\nconnect = 127.0.0.1:" + std::to_string(server.port()) +
                                  "\ncert = " + certificates.folder.file("good.pem") +
                                  "\nkey = " + certificates.folder.file("good.key") + "\nsslVersion = TLSv1.2\n");
    OrlanTest::PeerProcess stunnel({"stunnel4", certificates.folder.file("stunnel.conf")}, "stunnel4");
    for (int attempt = 0; attempt < 200; ++attempt) {
        boost::asio::io_context context;
        boost::asio::ip::tcp::socket socket(context);
        boost::system::error_code error;
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, error);
        if (!error)
            break;
        std::mutex wait;
        std::condition_variable never;
        std::unique_lock<std::mutex> guard(wait);
        never.wait_for(guard, std::chrono::milliseconds(50));
    }
    // The tunnel's own connections follow the HTTP floor's TLS settings,
    // process-wide; restored however the test ends.
    struct HttpTls {
        http::AsyncHttpSettings previous = http::getAsyncHttpSettings();
        void set(http::TlsVerification verification, const std::string& pinned) {
            http::AsyncHttpSettings settings = previous;
            settings.verification = verification;
            settings.pinnedCertificateFile = pinned;
            http::setAsyncHttpSettings(settings);
        }
        ~HttpTls() { http::setAsyncHttpSettings(previous); }
    } httpTls;
    for (RTSPClient::TransportProtocol transport : {RTSPClient::SSL_TCP, RTSPClient::RTSP_OVER_HTTPS}) {
        SCOPED_TRACE(RTSPClient::getTransportProtocolName(transport));
        {
            httpTls.set(http::TlsVerification::PinnedCertificate, certificates.folder.file("ca.pem"));
            Player player;
            player.client->setPreferredTransportProtocol(transport);
            TlsTrust trust;
            trust.kind = TlsTrust::CaFile;
            trust.path = certificates.folder.file("ca.pem");
            player.client->setTlsTrust(trust);
            player.start("rtsp://127.0.0.1:" + std::to_string(port) + "/test");
            ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 50 || !player.results.empty(); }));
            ASSERT_TRUE(player.results.empty()) << player.results.front().message();
            EXPECT_EQ(0, player.locked(player.gaps));
            player.teardown();
            EXPECT_FALSE(player.results.front()) << player.results.front().message();
        }
        // The system's trust store does not know the test CA: no silent accept.
        httpTls.set(http::TlsVerification::SystemTrust, std::string());
        Player refused;
        refused.client->setPreferredTransportProtocol(transport);
        refused.start("rtsp://127.0.0.1:" + std::to_string(port) + "/test");
        ASSERT_TRUE(refused.waitFor([&] { return !refused.results.empty(); }));
        EXPECT_TRUE(refused.results.front());
        EXPECT_EQ(0, refused.locked(refused.payloads));
    }
}

// Multicast stays inside namespaces of the test's own; tshark on the client's
// link sees the join, the opening datagrams and the reports to port + 1.
TEST(RtspStream, PlaysOverMulticastInAPrivateNamespace) {
    // The server's namespace and the client's, joined by a veth pair that
    // carries the group.
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& serverSide = lab.addNamespace();
    OrlanTest::NetNamespace& clientSide = lab.addNamespace();
    OrlanTest::VethLink link = lab.addVeth(&serverSide, "192.0.2.1/24", &clientSide, "192.0.2.2/24", "mcs0", "mcc0");
    serverSide.checkExec({"ip", "route", "add", "224.0.0.0/4", "dev", link.a});
    clientSide.checkExec({"ip", "route", "add", "224.0.0.0/4", "dev", link.b});
    GstServer server(std::string(), std::string(), false, &serverSide);
    // What the client puts on its link, seen by tshark there.
    OrlanTest::PeerFolder folder("rtsp-multicast");
    std::string capture = folder.file("client.pcapng");
    std::vector<std::string> argv = clientSide.execPrefix();
    argv.insert(argv.end(), {"tshark", "-n", "-l", "-P", "-i", link.b, "-f", "igmp or udp", "-w", capture});
    std::unique_ptr<OrlanTest::PeerProcess> tshark(new OrlanTest::PeerProcess(argv, "tshark"));
    // "Capturing on" can come before the capture runs: marker datagrams to the
    // discard port until tshark shows one, so nothing the client sends is missed.
    const std::string marker = " 9 Len=";
    for (int attempt = 0; attempt < 200 && tshark->output().find(marker) == std::string::npos; ++attempt) {
        clientSide.exec({"bash", "-c", "echo marker > /dev/udp/192.0.2.1/9"});
        std::mutex wait;
        std::condition_variable never;
        std::unique_lock<std::mutex> guard(wait);
        never.wait_for(guard, std::chrono::milliseconds(50));
    }
    ASSERT_NE(std::string::npos, tshark->output().find(marker)) << tshark->output();

    Player player(&clientSide);
    player.client->setPreferredTransportProtocol(RTSPClient::MULTICAST);
    player.client->setRtcpReportPeriod(boost::posix_time::milliseconds(200));
    player.start(server.url());
    ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 50 || !player.results.empty(); }));
    ASSERT_TRUE(player.results.empty()) << player.results.front().message();
    EXPECT_EQ(0, player.locked(player.gaps));
    player.teardown();
    EXPECT_FALSE(player.results.front()) << player.results.front().message();

    // The group and its RTP port, as the SETUP reply named them.
    std::string group, port;
    std::regex transport("destination=(239\\.255\\.42\\.[0-9]+).*port=([0-9]+)-");
    for (const std::string& line : player.logger.texts()) {
        std::smatch found;
        if (std::regex_search(line, found, transport)) {
            group = found[1];
            port = found[2];
            break;
        }
    }
    ASSERT_FALSE(group.empty());
    std::string rtcpPort = std::to_string(std::stoi(port) + 1);
    tshark->stop();
    OrlanTest::CommandResult joins = OrlanTest::runCommand({"tshark", "-n", "-r", capture, "-Y", "igmp", "-V"});
    EXPECT_NE(std::string::npos, joins.output.find(group)) << joins.output;
    // Destination, port and UDP length of what the client sent: the opening
    // datagrams (4 bytes) to both ports, receiver reports to port + 1.
    OrlanTest::CommandResult sent =
        OrlanTest::runCommand({"tshark", "-n", "-r", capture, "-Y", "udp && ip.src == 192.0.2.2", "-T", "fields", "-e",
                               "ip.dst", "-e", "udp.dstport", "-e", "udp.length"});
    std::set<std::string> lines;
    bool reported = false;
    std::istringstream text(sent.output);
    for (std::string line; std::getline(text, line);) {
        lines.insert(line);
        std::string prefix = group + "\t" + rtcpPort + "\t";
        if (line.compare(0, prefix.size(), prefix) == 0 && std::stoi(line.substr(prefix.size())) > 12)
            reported = true;
    }
    EXPECT_EQ(1u, lines.count(group + "\t" + port + "\t12")) << sent.output;
    EXPECT_EQ(1u, lines.count(group + "\t" + rtcpPort + "\t12")) << sent.output;
    EXPECT_TRUE(reported) << sent.output;
}
