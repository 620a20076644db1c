// The network of the discovery tests: the searching host in one namespace,
// linked by veth to one namespace per device network. Nothing of it is seen
// outside the test process.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "NetworkNamespace.h"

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
};

// Starts tshark on an interface of a namespace and returns at once; the result
// holds the first count UDP datagrams that match the capture filter, or fewer
// when the time runs out. Throws (through the future) when tshark is missing.
std::future<std::vector<CapturedDatagram>> startCapture(const OrlanTest::NetNamespace& ns,
                                                        const std::string& interfaceName, const std::string& filter,
                                                        int count, int seconds = 20);

// Polls until the condition holds or the limit passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace DiscoveryTest
