#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>

#include "ConnectionInfo.h"
#include "DiscoveryLab.h"
#include "HttpMessages.h"
#include "InputSweeps.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "SSDPDeviceSearch.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "discovery/SSDPSearchUtility.h"

using namespace DiscoveryTest;
using OrlanTest::haveProgram;
using OrlanTest::PeerProcess;
using OrlanTest::waitUntil;
using namespace QRN8::Utility;
using boost::asio::ip::udp;
using OrlanTest::RecordingLogger;
using OrlanTest::ScriptedServer;

namespace {

struct Found {
    std::string address;
    SSDPResult result;
};

class RecordingSsdpSearch : public SSDPDeviceSearch {
public:
    RecordingSsdpSearch(QRN8::ILogger* logger, const std::set<std::string>& targets,
                        boost::posix_time::time_duration period = boost::posix_time::milliseconds(200))
        : SSDPDeviceSearch(nullptr, logger, "ssdp", targets), period_(period) {}
    ~RecordingSsdpSearch() override { stopWorker(); }

    void deviceFound(const std::string& address, const SSDPResult& result) override {
        if (onFound)
            onFound();
        std::lock_guard<std::mutex> lock(lock_);
        found_.push_back(Found{address, result});
    }
    // Runs on the worker before a report is recorded; set before Start.
    std::function<void()> onFound;
    std::vector<Found> found() const {
        std::lock_guard<std::mutex> lock(lock_);
        return found_;
    }

protected:
    boost::posix_time::time_duration getBroadcastTimeout() override { return period_; }

private:
    boost::posix_time::time_duration period_;
    mutable std::mutex lock_;
    std::vector<Found> found_;
};

std::vector<char> bytesOf(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

std::string reply(const std::string& status, const std::string& fields) {
    return "HTTP/1.1 " + status + "\r\nCACHE-CONTROL: max-age=1800\r\n" + fields + "\r\n";
}

// A device's description as its HTTP server sends it.
std::string xml(const std::string& body, const std::string& status = "200 OK") {
    return ScriptedServer::response(status, "Content-Type: text/xml\r\nConnection: close\r\n", body);
}

// A device on its own network that answers only the second search, with a
// description of the model "Good".
struct SecondSearchDevice {
    SecondSearchDevice(const DeviceNetwork& network, const std::string& target)
        : descriptions(network.ns->run([&] {
              return std::make_unique<ScriptedServer>(
                  ScriptedServer::ByPath({{"/good.xml", xml("<modelName>Good</modelName>")}}), network.deviceAddress,
                  8080);
          })),
          answer(reply("200 OK",
                       "LOCATION: http://" + network.deviceAddress + ":8080/good.xml\r\nST: " + target + "\r\n")),
          device(*network.ns, "239.255.255.250", 1900, "239.255.255.250", network.deviceAddress,
                 [this](UdpPeer& peer, const std::string& datagram, const udp::endpoint& from) {
                     if (datagram.compare(0, 8, "M-SEARCH") == 0 && peer.count() == 2)
                         peer.sendTo(answer, from);
                 }) {}

    std::unique_ptr<ScriptedServer> descriptions;
    std::string answer;
    UdpPeer device;
};

} // namespace

TEST(SSDPDeviceSearch, SearchMessageIsTheRequestHeadInHeaderOrder) {
    EXPECT_EQ(createSearchMessage(SSDP_SERVICE_DEVICE_BASIC_1),
              "M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\nMan: \"ssdp:discover\"\r\nMX: 3\r\n"
              "ST: urn:schemas-upnp-org:device:Basic:1\r\n\r\n");
    EXPECT_EQ(createSearchMessage(""),
              "M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\nMan: \"ssdp:discover\"\r\nMX: 3\r\n\r\n");
    EXPECT_EQ(std::string(SSDP_HEADER_MAN_SSDP_DISCOVER).size(), 15u);
}

// A reply is read as the search reads it; a datagram comes whole, so only
// truncations matter: none may read past its end or give a value that is not
// the start of the value the whole reply gives.
TEST(SSDPDeviceSearch, TruncatedRepliesGiveOnlyStartsOfTheirValues) {
    const std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: upnp:rootdevice\r\n"
                              "LOCATION: http://192.0.2.10:80/desc.xml\r\nUSN: uuid:1::upnp:rootdevice\r\n\r\n";
    const auto read = [](const std::string& bytesOf) {
        std::istringstream text(bytesOf);
        QRN8::http::HttpResponse response;
        text >> response;
        return response;
    };
    const QRN8::http::HttpResponse whole = read(reply);
    ASSERT_EQ(whole.code(), 200);
    ASSERT_EQ(whole.headers().get("LOCATION"), "http://192.0.2.10:80/desc.xml");
    OrlanTest::forEachPrefix(reply, [&](const std::string& prefix) {
        const QRN8::http::HttpResponse cut = read(prefix);
        const std::string code = cut.code() == 0 ? std::string() : std::to_string(cut.code());
        EXPECT_EQ(std::string("200").compare(0, code.size(), code), 0) << prefix;
        for (const char* name : {"CACHE-CONTROL", "ST", "LOCATION", "USN"}) {
            const std::string& value = cut.headers().get(name);
            EXPECT_EQ(whole.headers().get(name).compare(0, value.size(), value), 0) << prefix;
        }
    });
}

TEST(SSDPDeviceSearch, ElementTextIsTheFirstNonEmptyPlainElement) {
    struct Case {
        const char* body;
        const char* expected;
    } cases[] = {
        {"<root><device><modelName>Cam X</modelName></device></root>", "Cam X"},
        {"<modelName></modelName><modelName>B</modelName>", "B"},
        {"<modelName a=\"1\">A</modelName>", ""},
        {"<u:modelName>A</u:modelName>", ""},
        {"<modelName> spaced &amp; raw </modelName>", " spaced &amp; raw "},
        {"<modelName>runs to the end", "runs to the end"},
        {"no elements at all", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findElementText(bytesOf(c.body), UPNP_DEVICE_MODEL_NAME), c.expected) << c.body;
}

TEST(SSDPDeviceSearch, PresentationUrlPort) {
    RecordingLogger log;
    struct Case {
        const char* url;
        unsigned short port;
    } cases[] = {
        {"http://192.0.2.7:8080/index.html", 8080},
        {"http://192.0.2.7/", 0},
        {"http://192.0.2.7:8080", 0},
        {"https://192.0.2.7:443/", 0},
        {"http://a:1/b:2/c", 2},
        {"", 0},
        {"http://192.0.2.7:70000/", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getHttpPort(c.url, &log), c.port) << c.url;
    EXPECT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.contains(" Incorrect port number "));
}

TEST(SSDPDeviceSearch, OnlyALiteralLocationOfTheAnsweringHostIsFetched) {
    const auto source = boost::asio::ip::make_address("192.0.2.7");
    struct Case {
        const char* location;
        bool accepted;
        unsigned short port;
        const char* path;
        bool tls;
    } cases[] = {
        {"http://192.0.2.7:49152/desc.xml", true, 49152, "/desc.xml", false},
        {"http://192.0.2.7/desc.xml", true, 80, "/desc.xml", false},
        {"HTTP://192.0.2.7:80", true, 80, "/", false},
        {"https://192.0.2.7/d.xml?x=1", true, 443, "/d.xml?x=1", true},
        {"http://192.0.2.8/desc.xml", false, 0, "", false},
        {"http://camera.local/desc.xml", false, 0, "", false},
        {"http://admin:pw@192.0.2.7/desc.xml", false, 0, "", false},
        {"ftp://192.0.2.7/desc.xml", false, 0, "", false},
        {"file:///etc/passwd", false, 0, "", false},
        {"http://192.0.2.7:0/", false, 0, "", false},
        {"http://192.0.2.7:70000/", false, 0, "", false},
        {"http://192.0.2.7:8o/", false, 0, "", false},
        {"http://3221225991/", false, 0, "", false},
        {"/desc.xml", false, 0, "", false},
    };
    for (const Case& c : cases) {
        QRN8::asio::ConnectionInfoPtr connection;
        std::string path;
        ASSERT_EQ(acceptLocation(c.location, source, connection, path), c.accepted) << c.location;
        if (!c.accepted)
            continue;
        EXPECT_EQ(connection->endpoint.address().to_string(), "192.0.2.7");
        EXPECT_EQ(connection->endpoint.port(), c.port) << c.location;
        EXPECT_EQ(path, c.path) << c.location;
        EXPECT_EQ(connection->connectionType == QRN8::asio::ConnectionInfo::Tls, c.tls) << c.location;
        EXPECT_TRUE(connection->login.empty());
    }
}

// The device answers each M-SEARCH with a set of replies; only the sound ones
// lead to a fetch, and only a fetched description is reported.
TEST(SSDPDeviceSearch, RepliesAreFilteredBeforeAnyDescriptionIsFetched) {
    DiscoveryLab lab(1);
    const DeviceNetwork& net = lab.network(0);
    const std::string target = SSDP_SERVICE_DEVICE_BASIC_1;
    const std::string base = "http://" + net.deviceAddress + ":8080";
    const std::string description = "<root><device><manufacturer>Acme</manufacturer><modelName>Cam X</modelName>"
                                    "<modelNumber>X-1</modelNumber><manufacturerURL>http://acme.example/"
                                    "</manufacturerURL><presentationURL>http://" +
                                    net.deviceAddress + ":8081/</presentationURL></device></root>";
    auto descriptions = net.ns->run([&] {
        return std::make_unique<ScriptedServer>(
            ScriptedServer::ByPath({{"/ok.xml", xml(description)},
                                    {"/moved.xml", xml("<modelName>Moved</modelName>", "302 Found")},
                                    {"/al.xml", xml("<modelName>Al</modelName>")},
                                    {"/late.xml", xml("<modelName>Late</modelName>")},
                                    {"/empty.xml", xml("")},
                                    {"/error.xml", xml("<modelName>Error</modelName>", "500 Internal Server Error")}}),
            net.deviceAddress, 8080);
    });
    const std::vector<std::string> answers = {
        reply("200 OK", "LOCATION: " + base + "/ok.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "LOCATION: " + base + "/ok.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "Location: " + base + "/moved.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "AL: " + base + "/al.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "LOCATION: " + base + "/empty.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "LOCATION: " + base + "/error.xml\r\nST: " + target + "\r\n"),
        reply("404 Not Found", "LOCATION: " + base + "/404.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "LOCATION: " + base + "/case.xml\r\nST: URN:schemas-upnp-org:device:Basic:1\r\n"),
        reply("200 OK", "LOCATION: " + base + "/nost.xml\r\n"),
        reply("200 OK", "LOCATION: http://198.51.100.9:8080/elsewhere.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "LOCATION: http://camera.invalid:8080/name.xml\r\nST: " + target + "\r\n"),
        reply("200 OK", "ST: " + target + "\r\n"),
        "NOTIFY * HTTP/1.1\r\nLOCATION: " + base + "/notify.xml\r\nST: " + target + "\r\n\r\n",
        std::string(1600, 'x'), // too big: a read error, then receiving resumes
        reply("200 OK", "LOCATION: " + base + "/late.xml\r\nST: " + target + "\r\n"),
    };
    UdpPeer device(*net.ns, "239.255.255.250", 1900, "239.255.255.250", net.deviceAddress,
                   [&](UdpPeer& peer, const std::string& datagram, const udp::endpoint& from) {
                       if (datagram.compare(0, 8, "M-SEARCH") == 0 && peer.count() == 1)
                           for (const std::string& answer : answers)
                               peer.sendTo(answer, from);
                   });

    RecordingLogger log;
    auto search = std::make_unique<RecordingSsdpSearch>(&log, std::set<std::string>{target});
    lab.host().run([&] { search->Start(); });
    // One host's descriptions come one after another.
    ASSERT_TRUE(waitUntil([&] { return search->found().size() >= 4 && descriptions->paths().size() >= 6; }))
        << search->found().size();
    search->Stop();

    // The probe came from the host's address on this wire, as built.
    auto probes = device.received();
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes[0].first, createSearchMessage(target));
    EXPECT_EQ(probes[0].second.address().to_string(), net.hostAddress);

    std::vector<std::string> paths = descriptions->paths();
    std::sort(paths.begin(), paths.end());
    // A LOCATION named twice in one round is fetched once.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/al.xml", "/empty.xml", "/error.xml", "/late.xml", "/moved.xml", "/ok.xml"}));

    std::vector<Found> found = search->found();
    ASSERT_EQ(found.size(), 4u);
    std::set<std::string> models;
    for (const Found& f : found) {
        EXPECT_EQ(f.address, net.deviceAddress);
        models.insert(f.result.modelName);
        if (f.result.modelName == "Cam X") {
            EXPECT_EQ(f.result.manufacturer, "Acme");
            EXPECT_EQ(f.result.modelNumber, "X-1");
            EXPECT_EQ(f.result.manufacturerURL, "http://acme.example/");
            EXPECT_EQ(f.result.httpPort, 8081u);
        }
    }
    EXPECT_EQ(models, (std::set<std::string>{"Cam X", "Moved", "Al", "Late"}));
    EXPECT_TRUE(log.contains(" SSDPSearchUtility: error occurred while reading from socket: Message too long"));
}

// One host answers every search with 17 replies whose descriptions come one
// byte every 3 s or never; a good device on another network answers the
// second search. It is found in that round, and Stop does not wait for the
// fetches under way.
TEST(SSDPDeviceSearch, SlowDescriptionServersHoldUpNoOne) {
    DiscoveryLab lab(2);
    const DeviceNetwork& bad = lab.network(0);
    const DeviceNetwork& goodNetwork = lab.network(1);
    const std::string target = SSDP_SERVICE_DEVICE_BASIC_1;
    // The head at once, then a body that ends with the connection, one byte every 3 s.
    const std::string slowHead = "HTTP/1.1 200 OK\r\n\r\n";
    const ScriptedServer::Reply slowAnswer{slowHead + "<root><modelName>Slow</modelName></root>",
                                           ScriptedServer::Reply::Close, std::chrono::seconds(3), slowHead.size()};
    std::unique_ptr<ScriptedServer> slow, silent;
    bad.ns->run([&] {
        slow = std::make_unique<ScriptedServer>(std::vector<ScriptedServer::Reply>(20, slowAnswer), bad.deviceAddress,
                                                8080);
        silent = std::make_unique<ScriptedServer>(
            std::vector<ScriptedServer::Reply>(20, {"", ScriptedServer::Reply::Hang}), bad.deviceAddress, 8081);
    });
    std::vector<std::string> badAnswers;
    for (int i = 0; i < 17; ++i)
        badAnswers.push_back(reply("200 OK", "LOCATION: http://" + bad.deviceAddress + (i % 2 ? ":8081" : ":8080") +
                                                 "/d" + std::to_string(i) + ".xml\r\nST: " + target + "\r\n"));
    UdpPeer badDevice(*bad.ns, "239.255.255.250", 1900, "239.255.255.250", bad.deviceAddress,
                      [&](UdpPeer& peer, const std::string& datagram, const udp::endpoint& from) {
                          if (datagram.compare(0, 8, "M-SEARCH") == 0)
                              for (const std::string& answer : badAnswers)
                                  peer.sendTo(answer, from);
                      });
    SecondSearchDevice good(goodNetwork, target);

    RecordingLogger log;
    auto search =
        std::make_unique<RecordingSsdpSearch>(&log, std::set<std::string>{target}, boost::posix_time::seconds(2));
    std::atomic<std::size_t> searchesWhenFound{0};
    search->onFound = [&] { searchesWhenFound = good.device.count(); };
    lab.host().run([&] { search->Start(); });
    const bool found = waitUntil([&] { return !search->found().empty(); });
    const auto stopping = std::chrono::steady_clock::now();
    search->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
    ASSERT_TRUE(found);
    EXPECT_EQ(searchesWhenFound, 2u);
    std::vector<Found> reported = search->found();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].address, goodNetwork.deviceAddress);
    EXPECT_EQ(reported[0].result.modelName, "Good");
    // Each slow or silent LOCATION was asked for at most once, one at a time.
    EXPECT_LE(slow->requests().size() + silent->requests().size(), 17u);
}

// One host answers every search with 70 distinct LOCATIONs whose servers
// never answer, more than the fetcher keeps waiting for all hosts together; a
// good device on another network answers the second search. The flooding host
// fills only its own few places, and the good device is found in that round.
TEST(SSDPDeviceSearch, AHostNamingManyLocationsDelaysOnlyItself) {
    DiscoveryLab lab(2);
    const DeviceNetwork& flood = lab.network(0);
    const DeviceNetwork& goodNetwork = lab.network(1);
    const std::string target = SSDP_SERVICE_DEVICE_BASIC_1;
    auto silent = flood.ns->run([&] {
        return std::make_unique<ScriptedServer>(
            std::vector<ScriptedServer::Reply>(20, {"", ScriptedServer::Reply::Hang}), flood.deviceAddress, 8080);
    });
    std::vector<std::string> floodAnswers;
    for (int i = 0; i < 70; ++i)
        floodAnswers.push_back(reply("200 OK", "LOCATION: http://" + flood.deviceAddress + ":8080/d" +
                                                   std::to_string(i) + ".xml\r\nST: " + target + "\r\n"));
    UdpPeer floodDevice(*flood.ns, "239.255.255.250", 1900, "239.255.255.250", flood.deviceAddress,
                        [&](UdpPeer& peer, const std::string& datagram, const udp::endpoint& from) {
                            if (datagram.compare(0, 8, "M-SEARCH") == 0)
                                for (const std::string& answer : floodAnswers)
                                    peer.sendTo(answer, from);
                        });
    SecondSearchDevice good(goodNetwork, target);

    RecordingLogger log;
    auto search =
        std::make_unique<RecordingSsdpSearch>(&log, std::set<std::string>{target}, boost::posix_time::seconds(2));
    std::atomic<std::size_t> searchesWhenFound{0};
    search->onFound = [&] { searchesWhenFound = good.device.count(); };
    lab.host().run([&] { search->Start(); });
    const bool found = waitUntil([&] { return !search->found().empty(); });
    search->Stop();
    ASSERT_TRUE(found);
    EXPECT_EQ(searchesWhenFound, 2u);
    ASSERT_EQ(search->found().size(), 1u);
    EXPECT_EQ(search->found()[0].result.modelName, "Good");
    EXPECT_EQ(log.count(" Too many device descriptions waiting; not fetching"), 0u);
    // Of the first round's 70, one started and a few wait; the rest were refused.
    EXPECT_GE(
        log.count(" Too many device descriptions waiting from this host; not fetching http://" + flood.deviceAddress),
        70u - 1 - DescriptionFetcher::MAX_WAITING_PER_HOST);
}

// Twenty hosts whose description servers take the connection and never
// answer, each naming four LOCATIONs, more than the fetcher keeps waiting in
// all; then a host that answers. Its description comes while every slow
// fetch is still under way.
TEST(DescriptionFetcher, SlowHostsDelayNoHostThatAnswers) {
    std::vector<std::unique_ptr<ScriptedServer>> slow;
    for (int i = 1; i <= 20; ++i)
        slow.push_back(std::make_unique<ScriptedServer>(
            std::vector<ScriptedServer::Reply>(1, {"", ScriptedServer::Reply::Hang}), "127.0.1." + std::to_string(i)));
    ScriptedServer good(ScriptedServer::ByPath({{"/good.xml", xml("<modelName>Good</modelName>")}}), "127.0.2.1");
    const auto connection = [](const std::string& address, unsigned short port) {
        auto record = boost::make_shared<QRN8::asio::ConnectionInfo>();
        record->endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(address), port);
        record->authorizationMode = QRN8::asio::ConnectionInfo::OnChallenge;
        return record;
    };
    boost::asio::io_context io;
    RecordingLogger log;
    // A short hold, so that the test does not wait for the default.
    auto fetcher = std::make_shared<DescriptionFetcher>(io, &log, std::chrono::milliseconds(100));
    int slowEnded = 0;
    int slowEndedBeforeGood = -1;
    std::string model;
    for (int i = 1; i <= 20; ++i)
        for (int j = 0; j < 4; ++j)
            fetcher->fetch(connection("127.0.1." + std::to_string(i), slow[i - 1]->port()),
                           "/d" + std::to_string(j) + ".xml",
                           [&](const boost::system::error_code&, const std::vector<char>&,
                               const QRN8::http::HttpResponse&) { ++slowEnded; });
    EXPECT_TRUE(fetcher->fetch(
        connection("127.0.2.1", good.port()), "/good.xml",
        [&](const boost::system::error_code& error, const std::vector<char>& body, const QRN8::http::HttpResponse&) {
            slowEndedBeforeGood = slowEnded;
            if (!error)
                model = findElementText(body, UPNP_DEVICE_MODEL_NAME);
            io.stop();
        }));
    io.run_for(std::chrono::seconds(30));
    // The cancelled fetches end on the context.
    fetcher->stop();
    io.restart();
    io.run_for(std::chrono::seconds(10));
    EXPECT_EQ(model, "Good");
    EXPECT_EQ(slowEndedBeforeGood, 0);
}

TEST(SSDPDeviceSearch, EachTargetSearchesFromEachInterface) {
    DiscoveryLab lab(2);
    std::vector<std::unique_ptr<UdpPeer>> devices;
    for (int i = 0; i < 2; ++i)
        devices.push_back(std::make_unique<UdpPeer>(*lab.network(i).ns, "239.255.255.250", 1900, "239.255.255.250",
                                                    lab.network(i).deviceAddress));
    Capture wire(lab.network(1).ns, lab.network(1).deviceInterface, "udp dst port 1900", 2, lab.network(1).hostAddress);
    RecordingLogger log;
    auto search = std::make_unique<RecordingSsdpSearch>(&log, std::set<std::string>{"b:target", "a:target"});
    lab.host().run([&] { search->Start(); });
    std::vector<CapturedDatagram> seen = wire.datagrams();
    ASSERT_TRUE(waitUntil([&] { return devices[0]->count() >= 2 && devices[1]->count() >= 2; }));
    search->Stop();

    ASSERT_EQ(seen.size(), 2u);
    for (const CapturedDatagram& d : seen) {
        EXPECT_EQ(d.source, lab.network(1).hostAddress);
        EXPECT_EQ(d.destination, "239.255.255.250");
    }
    for (int i = 0; i < 2; ++i) {
        auto probes = devices[i]->received();
        // One datagram per target and round, in the targets' byte order.
        EXPECT_EQ(probes[0].first, createSearchMessage("a:target"));
        EXPECT_EQ(probes[1].first, createSearchMessage("b:target"));
        for (const auto& probe : probes)
            EXPECT_EQ(probe.second.address().to_string(), lab.network(i).hostAddress);
    }
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_ERROR).empty());
}

TEST(SSDPDeviceSearch, FindsMinidlnaAndReadsItsDescription) {
    DiscoveryLab lab(1);
    const DeviceNetwork& net = lab.network(0);
    OrlanTest::TempFolder dir("minidlna");
    dir.write("minidlna.conf",
              "network_interface=" + net.deviceInterface + "\nport=8200\nmedia_dir=" + dir.path() + "\ndb_dir=" +
                  dir.path() + "\nlog_dir=" + dir.path() + "\nfriendly_name=Orlan test\nnotify_interval=900\n" +
                  "serial=12345678\nmodel_number=4\npresentation_url=http://" + net.deviceAddress + ":8200/\n");
    std::vector<std::string> argv = net.ns->execPrefix();
    argv.insert(argv.end(), {"minidlnad", "-d", "-f", dir.path() + "/minidlna.conf", "-P", dir.path() + "/pid"});
    PeerProcess minidlna(argv, "minidlna");

    RecordingLogger log;
    auto search = std::make_unique<RecordingSsdpSearch>(&log, std::set<std::string>{"upnp:rootdevice"});
    lab.host().run([&] { search->Start(); });
    const bool found = waitUntil([&] { return !search->found().empty(); }, std::chrono::seconds(20));
    search->Stop();
    ASSERT_TRUE(found) << minidlna.output();
    const Found first = search->found()[0];
    EXPECT_EQ(first.address, net.deviceAddress);
    EXPECT_FALSE(first.result.modelName.empty());
    EXPECT_EQ(first.result.modelNumber, "4");
    EXPECT_FALSE(first.result.manufacturer.empty());
    EXPECT_EQ(first.result.httpPort, 8200u) << first.result.presentationURL;
}
