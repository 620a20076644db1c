#include "DiscoveryLab.h"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "PeerProcess.h"

namespace DiscoveryTest {

DiscoveryLab::DiscoveryLab(int networks) : host_(&lab_.addNamespace()) {
    static const char* const prefixes[] = {"192.0.2.", "198.51.100.", "203.0.113."};
    for (int i = 0; i < networks; ++i) {
        OrlanTest::NetNamespace& device = lab_.addNamespace();
        DeviceNetwork network;
        network.ns = &device;
        network.hostAddress = std::string(prefixes[i]) + "1";
        network.deviceAddress = std::string(prefixes[i]) + "2";
        OrlanTest::VethLink link =
            lab_.addVeth(host_, network.hostAddress + "/24", &device, network.deviceAddress + "/24");
        network.hostInterface = link.a;
        network.deviceInterface = link.b;
        networks_.push_back(network);
    }
}

namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ':')
            --i;
        else
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace

std::future<std::vector<CapturedDatagram>> startCapture(const OrlanTest::NetNamespace& ns,
                                                        const std::string& interfaceName, const std::string& filter,
                                                        int count, int seconds) {
    if (!haveProgram("tshark"))
        throw std::runtime_error(
            "tshark is missing: install the Debian package tshark (scripts/install-deps.sh --test)");
    std::vector<std::string> argv = {"tshark",
                                     "-n",
                                     "-l",
                                     "-i",
                                     interfaceName,
                                     "-c",
                                     std::to_string(count),
                                     "-a",
                                     "duration:" + std::to_string(seconds),
                                     "-f",
                                     filter,
                                     "-T",
                                     "fields",
                                     "-e",
                                     "ip.src",
                                     "-e",
                                     "ip.dst",
                                     "-e",
                                     "udp.srcport",
                                     "-e",
                                     "udp.dstport",
                                     "-e",
                                     "udp.payload"};
    return std::async(std::launch::async, [&ns, argv] {
        OrlanTest::CommandResult result = ns.exec(argv);
        std::vector<CapturedDatagram> datagrams;
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            std::string field;
            while (std::getline(parts, field, '\t'))
                fields.push_back(field);
            if (fields.size() < 4 || fields[0].find('.') == std::string::npos)
                continue;
            CapturedDatagram d;
            d.source = fields[0];
            d.destination = fields[1];
            d.sourcePort = static_cast<unsigned>(std::stoul(fields[2]));
            d.destinationPort = static_cast<unsigned>(std::stoul(fields[3]));
            if (fields.size() > 4)
                d.payload = fromHex(fields[4]);
            datagrams.push_back(d);
        }
        return datagrams;
    });
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace DiscoveryTest
