// The socket work of the multicast XML search for one local address.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "SSDPDeviceSearch.h"

namespace QRN8 {
namespace Utility {

// What one report says: "IPv4Address", "DeviceDescription" and "HttpPort".
// False when the report names no address (such as our own probe, looped back).
bool parseSadpReport(const std::vector<char>& report, std::string& address, SSDPResult& result, ILogger* logger);

class SADPMPSearchUtility : public std::enable_shared_from_this<SADPMPSearchUtility> {
public:
    using Callback = std::function<void(const std::string&, const SSDPResult&)>;

    static const std::size_t INITIAL_BUFFER = 1500;
    static const std::size_t MAX_BUFFER = 12000;

    // Receiving starts with start(): completions hold the utility.
    SADPMPSearchUtility(boost::asio::io_context& io, ILogger* logger, const std::string& message,
                        const std::string& localAddress, Callback callback);
    ~SADPMPSearchUtility();
    SADPMPSearchUtility(const SADPMPSearchUtility&) = delete;
    SADPMPSearchUtility& operator=(const SADPMPSearchUtility&) = delete;

    void start();
    void sendMessage();
    void stop();

    // Sizes of the receive buffers, for tests: unicast, then group.
    std::size_t bufferSize(int which) const { return receivers_[which].buffer.size(); }

private:
    // One socket hears unicast replies at the local address, the other the
    // group on this address's interface: a socket bound to a unicast address
    // hears no multicast here.
    struct Receiver {
        explicit Receiver(boost::asio::io_context& io) : socket(io) {}
        boost::asio::ip::udp::socket socket;
        std::vector<char> buffer;
        boost::asio::ip::udp::endpoint sender;
    };

    void startReceiving(int which);
    void handleReceiving(int which, const boost::system::error_code& error, std::size_t bytes);
    void handleSending(const boost::system::error_code& error);

    boost::asio::io_context& io_;
    ILogger* logger_;
    std::string message_;
    Callback callback_;
    std::vector<Receiver> receivers_;
};

} // namespace Utility
} // namespace QRN8
