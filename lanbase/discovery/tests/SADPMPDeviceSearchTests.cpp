#include <gtest/gtest.h>

#include <mutex>

#include "DiscoveryLab.h"
#include "RecordingLogger.h"
#include "SADPMPDeviceSearch.h"
#include "discovery/SADPMPSearchUtility.h"

using namespace DiscoveryTest;
using OrlanTest::waitUntil;
using namespace QRN8::Utility;
using boost::asio::ip::udp;
using OrlanTest::RecordingLogger;

namespace {

const char SADP_PROBE[] = "<?xml version=\"1.0\"?><Probe><Uuid>13A888A9</Uuid><Types>inquiry</Types></Probe>";

class RecordingSadpSearch : public SADPMPDeviceSearch {
public:
    explicit RecordingSadpSearch(QRN8::ILogger* logger) : SADPMPDeviceSearch(nullptr, logger, "sadp", "unused") {}
    ~RecordingSadpSearch() override { stopWorker(); }

    std::string getSearchMessage() override { return SADP_PROBE; }
    void deviceFound(const std::string& address, const SSDPResult& result) override {
        std::lock_guard<std::mutex> lock(lock_);
        found_.emplace_back(address, result);
    }
    std::vector<std::pair<std::string, SSDPResult>> found() const {
        std::lock_guard<std::mutex> lock(lock_);
        return found_;
    }

protected:
    boost::posix_time::time_duration getBroadcastTimeout() override { return boost::posix_time::milliseconds(200); }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, SSDPResult>> found_;
};

std::string report(const std::string& address, const std::string& model, const std::string& port,
                   std::size_t size = 0) {
    std::string text = "<?xml version=\"1.0\"?><ProbeMatch><IPv4Address>" + address +
                       "</IPv4Address><DeviceDescription>" + model + "</DeviceDescription><HttpPort>" + port +
                       "</HttpPort>";
    if (text.size() + 13 < size)
        text += "<Pad>" + std::string(size - text.size() - 13, 'p') + "</Pad>";
    return text + "</ProbeMatch>";
}

std::vector<char> bytes(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

} // namespace

TEST(SADPMPDeviceSearch, ReportElementsAndPortTexts) {
    std::string address;
    SSDPResult result;
    RecordingLogger log;
    ASSERT_TRUE(parseSadpReport(bytes("<IPv4Address>192.168.1.64</IPv4Address><HttpPort>80</HttpPort>"
                                      "<DeviceDescription>IPCamera</DeviceDescription>"),
                                address, result, &log));
    EXPECT_EQ(address, "192.168.1.64");
    EXPECT_EQ(result.modelNumber, "IPCamera");
    EXPECT_EQ(result.httpPort, 80u);
    EXPECT_TRUE(result.modelName.empty() && result.manufacturer.empty() && result.manufacturerURL.empty() &&
                result.presentationURL.empty());

    struct Case {
        const char* port;
        unsigned int expected;
        bool logged;
    } cases[] = {{" 80", 0, true},       {"80a", 0, true},           {"4294967296", 0, true},
                 {"+8080", 8080, false}, {"-1", 4294967295u, false}, {"", 0, false}};
    for (const Case& c : cases) {
        log.clear();
        parseSadpReport(bytes(std::string("<IPv4Address>192.0.2.9</IPv4Address><HttpPort>") + c.port + "</HttpPort>"),
                        address, result, &log);
        EXPECT_EQ(result.httpPort, c.expected) << c.port;
        EXPECT_EQ(log.contains(" Boost::bad_lexical_cast: "), c.logged) << c.port;
    }

    // No address, as in our own probe: not a device.
    EXPECT_FALSE(parseSadpReport(bytes(SADP_PROBE), address, result, &log));
}

TEST(SADPMPDeviceSearch, HearsMulticastAndUnicastReportsButNotItsOwnProbe) {
    DiscoveryLab lab(1);
    const DeviceNetwork& net = lab.network(0);
    UdpPeer device(*net.ns, "239.255.255.250", 37020, "239.255.255.250", net.deviceAddress,
                   [&](UdpPeer& peer, const std::string& datagram, const udp::endpoint& from) {
                       if (datagram != SADP_PROBE || peer.count() != 1)
                           return;
                       peer.sendTo(report("192.0.2.64", "Multicast", "80"),
                                   udp::endpoint(boost::asio::ip::make_address("239.255.255.250"), 37020));
                       peer.sendTo(report("192.0.2.65", "Unicast", "8080"), from);
                   });
    RecordingLogger log;
    auto search = std::make_unique<RecordingSadpSearch>(&log);
    lab.host().run([&] { search->Start(); });
    ASSERT_TRUE(waitUntil([&] { return search->found().size() >= 2; }));
    // A few more rounds: the probes that loop back to us are never reported.
    ASSERT_TRUE(waitUntil([&] { return device.count() >= 3; }));
    search->Stop();

    auto probes = device.received();
    EXPECT_EQ(probes[0].first, SADP_PROBE);
    EXPECT_EQ(probes[0].second.address().to_string(), net.hostAddress);
    EXPECT_EQ(probes[0].second.port(), 37020);
    auto found = search->found();
    ASSERT_EQ(found.size(), 2u);
    std::set<std::string> seen;
    for (const auto& f : found)
        seen.insert(f.first + " " + f.second.modelNumber + " " + std::to_string(f.second.httpPort));
    EXPECT_EQ(seen, (std::set<std::string>{"192.0.2.64 Multicast 80", "192.0.2.65 Unicast 8080"}));
}

TEST(SADPMPDeviceSearch, BufferGrowsForLargeReportsAndOneTooLargeIsDropped) {
    DiscoveryLab lab(1);
    const DeviceNetwork& net = lab.network(0);
    UdpPeer device(*net.ns, net.deviceAddress, 0, "", net.deviceAddress);
    RecordingLogger log;
    auto search = std::make_unique<RecordingSadpSearch>(&log);
    lab.host().run([&] { search->Start(); });
    const udp::endpoint host(boost::asio::ip::make_address(net.hostAddress), 37020);
    device.sendTo(report("192.0.2.70", "lost", "1", 2000), host);
    device.sendTo(report("192.0.2.71", "read whole", "1", 2000), host);
    device.sendTo(report("192.0.2.72", "lost", "1", 4000), host);
    device.sendTo(report("192.0.2.73", "lost", "1", 7000), host);
    device.sendTo(report("192.0.2.74", "too large", "1", 13000), host);
    device.sendTo(report("192.0.2.75", "short", "1"), host);
    ASSERT_TRUE(waitUntil([&] { return search->found().size() >= 2; }));
    search->Stop();

    auto found = search->found();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, "192.0.2.71");
    EXPECT_EQ(found[1].first, "192.0.2.75");
    for (const char* size : {"3000", "6000", "12000"})
        EXPECT_TRUE(log.contains(std::string(" Device report too big, increasing buffer to ") + size)) << size;
    EXPECT_TRUE(log.contains(" Device report too big, can not increase buffer more then 12000"));
}
