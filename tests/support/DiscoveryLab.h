// The network of the discovery tests: the searching host in one namespace,
// linked by veth to one namespace per device network. Nothing of it is seen
// outside the test process.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "WaitUntil.h"

namespace DiscoveryTest {

struct DeviceNetwork {
    OrlanTest::NetNamespace* ns;
    std::string hostAddress;   // the host's end, "192.0.2.1"
    std::string deviceAddress; // the device's end, "192.0.2.2"
    std::string hostInterface;
    std::string deviceInterface;
};

class DiscoveryLab {
public:
    // networks device networks: 192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24.
    explicit DiscoveryLab(int networks);

    OrlanTest::NetNamespace& host() { return *host_; }
    DeviceNetwork& network(int index) { return networks_.at(static_cast<std::size_t>(index)); }

private:
    OrlanTest::NetworkLab lab_;
    OrlanTest::NetNamespace* host_;
    std::vector<DeviceNetwork> networks_;
};

struct CapturedDatagram {
    std::string source;
    std::string destination;
    unsigned sourcePort = 0;
    unsigned destinationPort = 0;
    std::string payload; // bytes, decoded from tshark's hex
    double time = 0;     // tshark's frame time, seconds since the epoch
};

// tshark on an interface of a namespace (null: the caller's), capturing when
// the constructor returns: tshark's start line can come before the capture
// runs, so the constructor sends marker datagrams (UDP port 9, to markerTarget,
// from inside the namespace) until tshark shows one. datagrams() waits until
// count datagrams of the filter were seen or the seconds passed, stops tshark
// and gives the first count of them, markers left out.
class Capture {
public:
    Capture(const OrlanTest::NetNamespace* ns, const std::string& interfaceName, const std::string& filter, int count,
            const std::string& markerTarget, int seconds = 20);
    ~Capture();
    void stop();
    std::vector<CapturedDatagram> datagrams();

private:
    std::vector<CapturedDatagram> seen() const;

    std::unique_ptr<OrlanTest::PeerProcess> tshark_;
    std::size_t count_;
    int seconds_;
};

} // namespace DiscoveryTest

#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace DiscoveryTest {

// A scripted UDP device: a socket made inside a namespace, bound to an address
// and port and optionally joined to a group on its interface. Every datagram
// it hears is kept; the reply function may answer it.
class UdpPeer {
public:
    using Reply =
        std::function<void(UdpPeer& peer, const std::string& datagram, const boost::asio::ip::udp::endpoint& from)>;

    UdpPeer(const OrlanTest::NetNamespace& ns, const std::string& bindAddress, unsigned short port,
            const std::string& group, const std::string& interfaceAddress, Reply reply = Reply());
    ~UdpPeer();

    void sendTo(const std::string& bytes, const boost::asio::ip::udp::endpoint& to);
    std::vector<std::pair<std::string, boost::asio::ip::udp::endpoint>> received() const;
    std::size_t count() const;

private:
    void receive();

    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::udp::socket> socket_;
    std::vector<char> buffer_;
    boost::asio::ip::udp::endpoint from_;
    Reply reply_;
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, boost::asio::ip::udp::endpoint>> received_;
    std::thread thread_;
};

} // namespace DiscoveryTest
