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

#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "AsyncHttp.h"
#include "ClientHarness.h"
#include "ErrorCodes.h"
#include "FilterInfo.h"
#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RTSPClient.h"
#include "RTSPStream.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "RtspPeers.h"
#include "TlsCertificates.h"
#include "Url.h"
#include "WaitUntil.h"

using namespace QRN8;
using namespace QRN8::Utility;

namespace {

using OrlanTest::Certificates;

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

// A client whose tracks count their payloads and gaps.
struct Player : ClientHarness {
    int payloads = 0;
    int gaps = 0;

    explicit Player(const OrlanTest::NetNamespace* where = nullptr) : ClientHarness(where) {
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
    ~Player() { stop(); }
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

// A channel of a shared stream: gives the device, takes video tracks when
// told to, and always asks for haste after a loss.
struct StreamReceiver : RTSPReceiver {
    std::mutex* lock = nullptr;
    std::condition_variable* changed = nullptr;
    asio::ConnectionInfoPtr connection;
    RTSPClient::TransportProtocol transport = RTSPClient::UDP;
    bool takesVideo = false;
    int payloads = 0;
    int gaps = 0;
    int tracksOffered = 0;
    std::vector<long> lost;

    boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override { return connection; }
    std::string getStreamPath(unsigned, unsigned) override { return "/test"; }
    void initializeClient(RTSPClient& client) override {
        client.setPreferredTransportProtocol(transport);
        // A server gone quiet over UDP is noticed soon.
        client.setRtpReadTimeout(boost::posix_time::seconds(2));
    }
    bool initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& chain) override {
        std::lock_guard<std::mutex> guard(*lock);
        ++tracksOffered;
        if (!takesVideo || track.media != "video")
            return false;
        RTPFilter* rtp = chain.pushFilter<RTPFilter>();
        rtp->passFurtherOnMarker(false);
        Counter* counter = chain.pushFilter<Counter>();
        counter->lock = lock;
        counter->changed = changed;
        counter->payloads = &payloads;
        counter->gaps = &gaps;
        return true;
    }
    bool onSignalLost(long code) override {
        std::lock_guard<std::mutex> guard(*lock);
        lost.push_back(code);
        changed->notify_all();
        return true;
    }
};

// Two receivers on one URL share one session; killing the server tells both
// with the same code, and once it is back frames flow again; the last
// receiver leaving runs both stop handlers once.
TEST(RtspStream, SharedStreamLivesThroughAServerRestart) {
    const unsigned short port = OrlanTest::freeLoopbackPort();
    for (RTSPClient::TransportProtocol transport : {RTSPClient::UDP, RTSPClient::TCP}) {
        SCOPED_TRACE(RTSPClient::getTransportProtocolName(transport));
        std::unique_ptr<GstServer> server(new GstServer(std::string(), std::string(), false, nullptr, port));
        std::mutex lock;
        std::condition_variable changed;
        auto waitFor = [&](auto predicate) {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, std::chrono::seconds(30), predicate);
        };
        StreamReceiver receivers[2];
        UrlInfo url;
        ASSERT_TRUE(parseUrl("rtsp://127.0.0.1:" + std::to_string(port), url));
        for (StreamReceiver& receiver : receivers) {
            receiver.lock = &lock;
            receiver.changed = &changed;
            receiver.connection = genConnectionInfo(url);
            receiver.transport = transport;
        }
        StreamReceiver& video = receivers[1];
        video.takesVideo = true;
        OrlanTest::RecordingLogger logger(0);
        int stops = 0;
        {
            RTSPStream stream(0, 0, &logger);
            stream.setReconnectTimeout(boost::posix_time::seconds(30));
            stream.regReceiver(&receivers[0]);
            stream.regReceiver(&receivers[1]);
            ASSERT_TRUE(waitFor([&] { return video.payloads >= 50; }));

            server.reset();
            ASSERT_TRUE(waitFor([&] { return !receivers[0].lost.empty() && !receivers[1].lost.empty(); }));
            int before = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                EXPECT_EQ(receivers[0].lost.front(), receivers[1].lost.front());
                EXPECT_NE(0, receivers[0].lost.front());
                before = video.payloads;
            }
            server.reset(new GstServer(std::string(), std::string(), false, nullptr, port));
            ASSERT_TRUE(waitFor([&] { return video.payloads >= before + 50; }));

            for (StreamReceiver& receiver : receivers)
                stream.unregReceiver(&receiver, [&] {
                    std::lock_guard<std::mutex> guard(lock);
                    ++stops;
                    changed.notify_all();
                });
            ASSERT_TRUE(waitFor([&] { return stops == 2; }));
        }
        EXPECT_EQ(2, stops);
        EXPECT_GT(receivers[0].tracksOffered, 0);
        EXPECT_TRUE(logger.contains("Teardown"));
        if (::testing::Test::HasFailure())
            for (const std::string& line : logger.texts())
                std::cerr << "  log: " << line.substr(0, 300) << "\n";
    }
}

// VLC's layouts of SDP, Session and Transport play over UDP. Its own RTSP
// server has no interleaved transport: a TCP SETUP gets 461, which ends the
// session with that status.
TEST(RtspStream, PlaysFromVlc) {
    VlcServer server;
    {
        Player player;
        player.client->setPreferredTransportProtocol(RTSPClient::UDP);
        player.client->setRtcpReportPeriod(boost::posix_time::milliseconds(200));
        player.start(server.url());
        ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 100 || !player.results.empty(); }));
        ASSERT_TRUE(player.results.empty()) << player.results.front().message();
        EXPECT_EQ(0, player.locked(player.gaps));
        player.teardown();
        EXPECT_EQ(1u, player.results.size());
        EXPECT_FALSE(player.results.front()) << player.results.front().message();
    }
    Player player;
    player.client->setPreferredTransportProtocol(RTSPClient::TCP);
    player.start(server.url());
    ASSERT_TRUE(player.waitFor([&] { return !player.results.empty(); }));
    EXPECT_EQ(461, player.results.front().value()) << player.results.front().message();
    EXPECT_EQ(0, player.locked(player.payloads));
}

// stunnel4 before the server, with the TLS versions given; ready once it
// accepts connections.
struct Stunnel {
    unsigned short port = OrlanTest::freeLoopbackPort();
    std::unique_ptr<OrlanTest::PeerProcess> process;
    Stunnel(Certificates& certificates, unsigned short serverPort, const std::string& versions) {
        std::string name = "stunnel-" + std::to_string(port) + ".conf";
        certificates.folder.write(name, "foreground = yes\npid =\n[rtsp]\naccept = 127.0.0.1:" + std::to_string(port) +
                                            "\nconnect = 127.0.0.1:" + std::to_string(serverPort) +
                                            "\ncert = " + certificates.folder.file("good.pem") +
                                            "\nkey = " + certificates.folder.file("good.key") + "\n" + versions);
        process.reset(new OrlanTest::PeerProcess({"stunnel4", certificates.folder.file(name)}, "stunnel4"));
        if (!OrlanTest::waitUntil([this] { return OrlanTest::portAccepts(port); }))
            throw std::runtime_error("stunnel4 did not start: " + process->output());
    }
};

// Both TLS paths verify against the client's trust store: the test CA plays.
// Without a trust of its own the client follows the trust rule: the system's
// store does not know the certificate, so the endpoint's first one is pinned
// (one WARNING) and plays too. The tunnel also plays over TLS 1.3, whose
// session tickets are no answer to its POST.
TEST(RtspStream, PlaysOverTlsThroughStunnel) {
    GstServer server;
    Certificates certificates;
    struct Case {
        const char* versions;
        RTSPClient::TransportProtocol transport;
    } cases[] = {
        {"sslVersionMax = TLSv1.2\n", RTSPClient::SSL_TCP},
        {"sslVersionMax = TLSv1.2\n", RTSPClient::RTSP_OVER_HTTPS},
        {"sslVersionMin = TLSv1.3\n", RTSPClient::RTSP_OVER_HTTPS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RTSPClient::getTransportProtocolName(c.transport)) + " " + c.versions);
        Stunnel stunnel(certificates, server.port(), c.versions);
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(stunnel.port) + "/test";
        {
            Player player;
            player.client->setPreferredTransportProtocol(c.transport);
            TlsTrust trust;
            trust.kind = TlsTrust::CaFile;
            trust.path = certificates.folder.file("ca.pem");
            player.client->setTlsTrust(trust);
            player.start(url);
            ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 50 || !player.results.empty(); }));
            ASSERT_TRUE(player.results.empty()) << player.results.front().message();
            EXPECT_EQ(0, player.locked(player.gaps));
            player.teardown();
            EXPECT_FALSE(player.results.front()) << player.results.front().message();
            EXPECT_FALSE(player.logger.contains("pinned on first use"));
        }
        Player pinned;
        pinned.client->setPreferredTransportProtocol(c.transport);
        pinned.start(url);
        ASSERT_TRUE(pinned.waitFor([&] { return pinned.payloads >= 50 || !pinned.results.empty(); }));
        ASSERT_TRUE(pinned.results.empty()) << pinned.results.front().message();
        EXPECT_EQ(pinned.logger.count("does not verify; pinned on first use"), 1u);
        pinned.teardown();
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
    OrlanTest::waitUntil(
        [&] {
            if (tshark->output().find(marker) != std::string::npos)
                return true;
            clientSide.exec({"bash", "-c", "echo marker > /dev/udp/192.0.2.1/9"});
            return false;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    ASSERT_NE(std::string::npos, tshark->output().find(marker)) << tshark->output();

    Player player(&clientSide);
    player.client->setPreferredTransportProtocol(RTSPClient::MULTICAST);
    player.client->setRtcpReportPeriod(boost::posix_time::milliseconds(200));
    player.start(server.url());
    ASSERT_TRUE(player.waitFor([&] { return player.payloads >= 50 || !player.results.empty(); }));
    ASSERT_TRUE(player.results.empty()) << player.results.front().message();
    EXPECT_EQ(0, player.locked(player.gaps));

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
    // A report is due every 200 ms of play, but the first 50 payloads take half a second and, on a busy machine,
    // may come at once: the stream plays until tshark shows a receiver report to the group.
    const std::regex report("192\\.0\\.2\\.2 \u2192 " + std::regex_replace(group, std::regex("\\."), "\\.") +
                            " +RTCP [0-9]+ Receiver Report");
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return std::regex_search(tshark->output(), report); },
                                     std::chrono::seconds(20), std::chrono::milliseconds(50)))
        << tshark->output();
    player.teardown();
    EXPECT_FALSE(player.results.front()) << player.results.front().message();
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
