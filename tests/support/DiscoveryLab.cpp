#include "DiscoveryLab.h"

#include <algorithm>
#include <chrono>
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

namespace {

std::vector<std::string> captureArguments(const std::string& interfaceName, const std::string& filter, int count,
                                          int seconds) {
    std::vector<std::string> argv = {"tshark", "-n", "-l", "-i", interfaceName};
    if (count > 0)
        argv.insert(argv.end(), {"-c", std::to_string(count)});
    argv.insert(argv.end(),
                {"-a", "duration:" + std::to_string(seconds), "-f", filter, "-T", "fields", "-e", "ip.src", "-e",
                 "ip.dst", "-e", "udp.srcport", "-e", "udp.dstport", "-e", "udp.payload", "-e", "frame.time_epoch"});
    return argv;
}

std::vector<CapturedDatagram> parseCapture(const std::string& output) {
    std::vector<CapturedDatagram> datagrams;
    std::istringstream lines(output);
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
        if (fields.size() > 5 && !fields[5].empty())
            d.time = std::stod(fields[5]);
        datagrams.push_back(d);
    }
    return datagrams;
}

} // namespace

Capture::Capture(const OrlanTest::NetNamespace* ns, const std::string& interfaceName, const std::string& filter,
                 int count, const std::string& markerTarget, int seconds)
    : count_(static_cast<std::size_t>(count)), seconds_(seconds) {
    const std::vector<std::string> prefix = ns ? ns->execPrefix() : std::vector<std::string>();
    std::vector<std::string> argv = prefix;
    // No packet count: the markers would count. The duration bounds tshark when no one stops it.
    for (const std::string& word :
         captureArguments(interfaceName, "(" + filter + ") or (udp dst port 9)", 0, seconds + 60))
        argv.push_back(word);
    tshark_.reset(new OrlanTest::PeerProcess(argv, "tshark"));
    std::vector<std::string> marker = prefix;
    for (const char* word : {"bash", "-c"})
        marker.push_back(word);
    marker.push_back("echo marker > /dev/udp/" + markerTarget + "/9");
    const auto markerSeen = [this] {
        for (const CapturedDatagram& d : parseCapture(tshark_->output()))
            if (d.destinationPort == 9)
                return true;
        return false;
    };
    // tshark may take half a minute and more to start on a busy machine: the
    // markers go for up to 90 s, one every 250 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int attempt = 0;
         attempt < 360 && std::chrono::steady_clock::now() < deadline && !markerSeen() && tshark_->running();
         ++attempt) {
        OrlanTest::runCommand(marker);
        OrlanTest::waitUntil(markerSeen, std::chrono::milliseconds(250));
    }
    if (!markerSeen())
        throw std::runtime_error("tshark did not start capturing: " + tshark_->output());
}

Capture::~Capture() = default;

void Capture::stop() {
    tshark_->stop();
}

std::vector<CapturedDatagram> Capture::seen() const {
    std::vector<CapturedDatagram> datagrams;
    for (const CapturedDatagram& d : parseCapture(tshark_->output()))
        if (d.destinationPort != 9)
            datagrams.push_back(d);
    return datagrams;
}

std::vector<CapturedDatagram> Capture::datagrams() {
    OrlanTest::waitUntil([this] { return seen().size() >= count_ || !tshark_->running(); },
                         std::chrono::seconds(seconds_));
    tshark_->stop();
    std::vector<CapturedDatagram> first = seen();
    if (first.size() > count_)
        first.resize(count_);
    return first;
}

} // namespace DiscoveryTest

#include <boost/asio/ip/multicast.hpp>

namespace DiscoveryTest {

using boost::asio::ip::udp;

UdpPeer::UdpPeer(const OrlanTest::NetNamespace& ns, const std::string& bindAddress, unsigned short port,
                 const std::string& group, const std::string& interfaceAddress, Reply reply)
    : buffer_(65536), reply_(std::move(reply)) {
    socket_ = ns.run([&] {
        auto s = std::make_unique<udp::socket>(io_, udp::v4());
        s->set_option(udp::socket::reuse_address(true));
        s->bind(udp::endpoint(boost::asio::ip::make_address(bindAddress), port));
        const auto local = boost::asio::ip::make_address_v4(interfaceAddress);
        if (!group.empty())
            s->set_option(boost::asio::ip::multicast::join_group(boost::asio::ip::make_address_v4(group), local));
        s->set_option(boost::asio::ip::multicast::outbound_interface(local));
        s->set_option(boost::asio::ip::multicast::enable_loopback(false));
        return s;
    });
    receive();
    thread_ = std::thread([this] { io_.run(); });
}

UdpPeer::~UdpPeer() {
    io_.stop();
    thread_.join();
}

void UdpPeer::receive() {
    socket_->async_receive_from(boost::asio::buffer(buffer_), from_,
                                [this](const boost::system::error_code& error, std::size_t bytes) {
                                    if (error)
                                        return;
                                    std::string datagram(buffer_.data(), bytes);
                                    {
                                        std::lock_guard<std::mutex> lock(lock_);
                                        received_.emplace_back(datagram, from_);
                                    }
                                    if (reply_)
                                        reply_(*this, datagram, from_);
                                    receive();
                                });
}

void UdpPeer::sendTo(const std::string& bytes, const udp::endpoint& to) {
    boost::system::error_code ignored;
    socket_->send_to(boost::asio::buffer(bytes), to, 0, ignored);
}

std::vector<std::pair<std::string, udp::endpoint>> UdpPeer::received() const {
    std::lock_guard<std::mutex> lock(lock_);
    return received_;
}

std::size_t UdpPeer::count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return received_.size();
}

} // namespace DiscoveryTest
