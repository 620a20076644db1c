/*
 * Runs the broadcast search against devices placed in network namespaces of their own, so that
 * real datagrams cross separate links. Two small subclasses supply the probe and turn each reply
 * into a found device, which the recorder collects for the test thread. Searches are started, and
 * device sockets opened, inside the namespace they belong to; a socket keeps that namespace, so
 * later sends and Stop need no switch. The tests cover the probes on the wire, unicast and
 * broadcast replies, an oversized reply and a host with loopback only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include <boost/asio/ip/udp.hpp>

#include "AsyncDeviceSearchBroadcast.h"
#include "DiscoveryLab.h"
#include "NetworkInterfaces.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "SearchHandlerRecorder.h"

using namespace DiscoveryTest;
using boost::asio::ip::udp;
using OrlanTest::haveProgram;
using OrlanTest::PeerProcess;
using OrlanTest::RecordingLogger;
using OrlanTest::waitUntil;

namespace {

const char PROBE[] = "ORLAN-PROBE";
// The capture filters below spell this port out as text, so they have to change along with it.
const unsigned short DEVICE_PORT = 6666;

// Reports each reply as a device: the sender's address and port, the bytes as model.
class ProbeSearchEx : public QRN8::Utility::AsyncDeviceSearchBroadcastEx {
public:
    ProbeSearchEx(QRN8::GDRV::IDeviceSearchHandler* handler, QRN8::ILogger* logger, unsigned short bind = 0)
        : AsyncDeviceSearchBroadcastEx(handler, logger, "probe"), bind_(bind) {}
    // handlePacket is pure virtual in the base, so the worker must have ended before this part of
    // the object goes; a reply arriving later would have no implementation to call.
    ~ProbeSearchEx() override { stopWorker(); }

protected:
    // The array holds 12 bytes with its terminating zero; taking one off sends the 11 characters
    // that the capture expects as payload. The array is static, so the bytes stay valid for as
    // long as a send may need them.
    boost::asio::const_buffer requestData() const override { return boost::asio::buffer(PROBE, sizeof PROBE - 1); }
    unsigned short broadcastPort() const override { return DEVICE_PORT; }
    unsigned short bindPort() const override { return bind_; }
    // A short period lets a test see several rounds quickly.
    boost::posix_time::time_duration getBroadcastTimeout() override { return boost::posix_time::milliseconds(100); }
    void handlePacket(const udp::endpoint& sender, const char* first, const char* end) override {
        QRN8::MMD::IpDeviceSearchResult result;
        result.ipAddress = sender.address().to_string();
        result.port = sender.port();
        // The reply's bytes are valid during this call only, so they are copied into the result.
        result.model.assign(first, end);
        if (handler())
            handler()->DeviceFound(source(), &result);
    }

private:
    unsigned short bind_;
};

// The variant without a sender endpoint: address and port of its results stay unset. It serves the
// loopback-only test, where no reply is expected.
class ProbeSearch : public QRN8::Utility::AsyncDeviceSearchBroadcast {
public:
    using AsyncDeviceSearchBroadcast::AsyncDeviceSearchBroadcast;
    ~ProbeSearch() override { stopWorker(); }

protected:
    boost::asio::const_buffer requestData() const override { return boost::asio::buffer(PROBE, sizeof PROBE - 1); }
    unsigned short broadcastPort() const override { return DEVICE_PORT; }
    boost::posix_time::time_duration getBroadcastTimeout() override { return boost::posix_time::milliseconds(100); }
    void handlePacket(const char* first, const char* end) override {
        QRN8::MMD::IpDeviceSearchResult result;
        result.model.assign(first, end);
        if (handler())
            handler()->DeviceFound(source(), &result);
    }
};

// A device that answers every probe by unicast with its name.
std::unique_ptr<PeerProcess> socatResponder(const DeviceNetwork& network, const std::string& name) {
    // The prefix makes socat run inside the device's namespace, where the probes arrive.
    std::vector<std::string> argv = network.ns->execPrefix();
    // With fork, each probe is answered by a child process while the parent goes on listening, so
    // every round gets a reply. The answer leaves from the port that received the probe. The name
    // passes through a shell and printf, so it must be plain text without spaces or percent signs.
    argv.insert(argv.end(), {"socat", "-T", "5", "UDP4-RECVFROM:" + std::to_string(DEVICE_PORT) + ",broadcast,fork",
                             "SYSTEM:printf " + name});
    return std::make_unique<PeerProcess>(argv, "socat");
}

// Devices answer in every round, so the number of reports depends on timing; the set folds the
// repeats into one "name@address" entry per device.
std::set<std::string> models(const SearchHandlerRecorder& handler) {
    std::set<std::string> out;
    for (const auto& r : handler.found())
        out.insert(r.model + "@" + r.ipAddress);
    return out;
}

} // namespace

TEST(AsyncDeviceSearchBroadcast, ProbesLeaveEachInterfaceFromItsOwnAddressAndRepliesAreReported) {
    DiscoveryLab lab(2);
    auto dev1 = socatResponder(lab.network(0), "camera-one");
    auto dev2 = socatResponder(lab.network(1), "camera-two");
    // Both captures are set up before the search starts, so that the first probes are not missed.
    // Each waits for two datagrams, which means two rounds, as a round sends one probe per local
    // address.
    Capture wire1(lab.network(0).ns, lab.network(0).deviceInterface, "udp dst port 6666", 2,
                  lab.network(0).hostAddress);
    Capture wire2(lab.network(1).ns, lab.network(1).deviceInterface, "udp dst port 6666", 2,
                  lab.network(1).hostAddress);

    RecordingLogger log;
    SearchHandlerRecorder handler;
    auto search = std::make_unique<ProbeSearchEx>(&handler, &log);
    lab.host().run([&] { search->Start(); });

    // On each wire only the probes of that wire's own address, to the limited broadcast.
    for (auto* wire : {&wire1, &wire2}) {
        std::vector<CapturedDatagram> seen = wire->datagrams();
        ASSERT_EQ(seen.size(), 2u) << "probes seen on the device side";
        const std::string expected = wire == &wire1 ? lab.network(0).hostAddress : lab.network(1).hostAddress;
        for (const CapturedDatagram& d : seen) {
            // The limited broadcast address names no subnet, so the source is what shows that a
            // probe left by its own interface; one carrying the other network's address would fail
            // here.
            EXPECT_EQ(d.source, expected);
            EXPECT_EQ(d.destination, "255.255.255.255");
            EXPECT_EQ(d.payload, "ORLAN-PROBE");
        }
    }

    ASSERT_TRUE(waitUntil([&] {
        // Comparing whole sets also rejects a reply credited to the wrong address, not just a
        // missing one.
        return models(handler) == std::set<std::string>{"camera-one@" + lab.network(0).deviceAddress,
                                                        "camera-two@" + lab.network(1).deviceAddress};
    })) << dev1->output()
        << dev2->output();
    ASSERT_TRUE(handler.waitFor([&] { return handler.finishedCount() >= 1; }));
    search->Stop();
    // The sender's port is the one the device listens on, since socat replies from the socket that
    // took the probe.
    for (const auto& r : handler.found())
        EXPECT_EQ(r.port, DEVICE_PORT);
    // Closing the sockets under pending receives is not an error.
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_WARNING).empty());
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_ERROR).empty());
}

TEST(AsyncDeviceSearchBroadcast, BoundPortHearsUnicastAndBroadcastRepliesOnItsOwnInterface) {
    DiscoveryLab lab(2);
    const unsigned short replyPort = 6667;
    SearchHandlerRecorder handler;
    RecordingLogger log;
    auto search = std::make_unique<ProbeSearchEx>(&handler, &log, replyPort);

    // The devices answer to 6667: one by broadcast, one by unicast.
    boost::asio::io_context io;
    // The socket is created inside the device's namespace and stays tied to it, so the sends
    // further down work from outside.
    auto deviceSocket = [&](const DeviceNetwork& network) {
        return network.ns->run([&] {
            // Bound to its address: the limited broadcast leaves by that interface.
            auto s = std::make_unique<udp::socket>(
                io, udp::endpoint(boost::asio::ip::make_address(network.deviceAddress), 0));
            // Without this option the system refuses a send to the broadcast address.
            s->set_option(boost::asio::socket_base::broadcast(true));
            return s;
        });
    };
    auto dev1 = deviceSocket(lab.network(0));
    auto dev2 = deviceSocket(lab.network(1));

    // Started before the devices send: each reply goes out once only, and UDP drops a datagram for
    // a port that nobody has bound yet.
    lab.host().run([&] { search->Start(); });
    dev1->send_to(boost::asio::buffer(std::string("broadcast-one")),
                  udp::endpoint(boost::asio::ip::address_v4::broadcast(), replyPort));
    dev2->send_to(boost::asio::buffer(std::string("unicast-two")),
                  udp::endpoint(boost::asio::ip::make_address(lab.network(1).hostAddress), replyPort));
    ASSERT_TRUE(handler.waitFor([&] { return handler.foundCount() >= 2; }));
    // Letting two periods pass gives a second copy of a reply time to show up before the counts
    // are checked.
    ASSERT_TRUE(handler.waitFor([&] { return handler.finishedCount() >= 2; }));
    search->Stop();

    // Each heard once, by the address of the network it came from.
    EXPECT_EQ(models(handler), (std::set<std::string>{"broadcast-one@" + lab.network(0).deviceAddress,
                                                      "unicast-two@" + lab.network(1).deviceAddress}));
    // The set above would hide a duplicate. The plain count shows that the broadcast reply was not
    // reported by more than one socket.
    EXPECT_EQ(handler.foundCount(), 2u);
}

TEST(AsyncDeviceSearchBroadcast, OversizedReplyIsDroppedAndReceivingGoesOn) {
    DiscoveryLab lab(1);
    SearchHandlerRecorder handler;
    RecordingLogger log;
    auto search = std::make_unique<ProbeSearchEx>(&handler, &log, 6667);
    boost::asio::io_context io;
    auto device = lab.network(0).ns->run([&] { return std::make_unique<udp::socket>(io, udp::v4()); });
    lab.host().run([&] { search->Start(); });
    const udp::endpoint host(boost::asio::ip::make_address(lab.network(0).hostAddress), 6667);
    // 2000 bytes do not fit the 1500 of SearchUtility::BUFFER_SIZE. The oversized datagram goes
    // first, so the small one can only be reported if receiving was resumed after the error.
    device->send_to(boost::asio::buffer(std::string(2000, 'x')), host);
    device->send_to(boost::asio::buffer(std::string("small")), host);
    ASSERT_TRUE(handler.waitFor([&] { return handler.foundCount() >= 1; }));
    search->Stop();
    // Exactly one result means that no truncated piece of the large reply was passed on as a
    // device.
    ASSERT_EQ(handler.found().size(), 1u);
    EXPECT_EQ(handler.found()[0].model, "small");
    EXPECT_TRUE(log.contains(" read error: Message too long"));
}

// Only loopback: the search says so once per start, at WARNING, and still reports its rounds.
TEST(AsyncDeviceSearchBroadcast, WithoutAddressesOpensNothingAndStillReportsRounds) {
    OrlanTest::NetNamespace bare; // lo only
    SearchHandlerRecorder handler;
    RecordingLogger log;
    auto search = std::make_unique<ProbeSearch>(&handler, &log, "bare");
    for (std::size_t start = 1; start <= 2; ++start) {
        bare.run([&] { search->Start(); });
        // The recorder's count runs on across both starts, so the first pass waits for two reports
        // and the second for four in total.
        ASSERT_TRUE(handler.waitFor([&] { return static_cast<std::size_t>(handler.finishedCount()) >= 2 * start; }));
        search->Stop();
        // Several rounds have ended by now, yet the count equals the number of starts, so the
        // warning belongs to the start and not to the round.
        EXPECT_EQ(log.count(QRN8::Utility::NO_NETWORK_INTERFACES_WARNING), start);
    }
    EXPECT_EQ(handler.foundCount(), 0u);
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_WARNING).size(), 2u);
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_ERROR).empty());
}
