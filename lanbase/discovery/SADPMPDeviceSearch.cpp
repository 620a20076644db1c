#include "SADPMPDeviceSearch.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/lexical_cast.hpp>

#include "NetworkInterfaces.h"
#include "MulticastSocket.h"
#include "SADPMPSearchUtility.h"
#include "SSDPSearchUtility.h"

namespace QRN8 {
namespace Utility {

const char SADP_MULTICAST_ADDR[] = "239.255.255.250";
const unsigned short SADP_MULTICAST_PORT = 37020;

using boost::asio::ip::udp;

namespace {

const char* const KEY_ADDRESS = "IPv4Address";
const char* const KEY_DESCRIPTION = "DeviceDescription";
const char* const KEY_HTTP_PORT = "HttpPort";
const std::chrono::milliseconds SADP_READ_RETRY_DELAY(500);

const udp::endpoint& groupEndpoint() {
    static const udp::endpoint endpoint(boost::asio::ip::make_address_v4(SADP_MULTICAST_ADDR), SADP_MULTICAST_PORT);
    return endpoint;
}

} // namespace

bool parseSadpReport(const std::vector<char>& report, std::string& address, SSDPResult& result, ILogger* logger) {
    address = findElementText(report, KEY_ADDRESS);
    result.modelNumber = findElementText(report, KEY_DESCRIPTION);
    const std::string port = findElementText(report, KEY_HTTP_PORT);
    result.httpPort = 0;
    if (!port.empty()) {
        try {
            result.httpPort = boost::lexical_cast<std::uint32_t>(port);
        } catch (const boost::bad_lexical_cast& e) {
            QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, "QRN8::Utility::SADPMPSearchUtility::handleReceiving")
                << " Boost::bad_lexical_cast: " << e.what();
        }
    }
    return !address.empty();
}

SADPMPSearchUtility::SADPMPSearchUtility(boost::asio::io_context& io, ILogger* logger, const std::string& message,
                                         const std::string& localAddress, Callback callback)
    : io_(io), logger_(logger), message_(message), callback_(std::move(callback)) {
    static const char* const FUNCTION = "QRN8::Utility::SADPMPSearchUtility::SADPMPSearchUtility";
    receivers_.reserve(2);
    receivers_.emplace_back(io);
    receivers_.emplace_back(io);
    for (Receiver& receiver : receivers_)
        receiver.buffer.assign(INITIAL_BUFFER, 0);

    boost::asio::ip::address_v4 local = boost::asio::ip::address_v4::any();
    if (!localAddress.empty())
        local = boost::asio::ip::make_address_v4(localAddress);

    udp::socket& socket = receivers_[0].socket;
    boost::system::error_code opened;
    socket.open(udp::v4(), opened);
    socket.set_option(udp::socket::reuse_address(true)); // throws "set_option", also after a failed open
    boost::system::error_code error;
    socket.bind(udp::endpoint(local, SADP_MULTICAST_PORT), error);
    if (error) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, FUNCTION)
            << " Error occurred for interface " << localAddress << " message : " << error.message();
    }
    if (!local.is_unspecified())
        socket.set_option(boost::asio::ip::multicast::outbound_interface(local), error);

    // The group, heard only on this address's interface.
    udp::socket& group = receivers_[1].socket;
    group.open(udp::v4(), error);
    if (!error)
        group.set_option(udp::socket::reuse_address(true), error);
    if (!error)
        group.bind(groupEndpoint(), error);
    if (!error) {
        Discovery::receiveOwnMembershipsOnly(group);
        group.set_option(boost::asio::ip::multicast::join_group(groupEndpoint().address().to_v4(), local), error);
    }
    if (error) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, FUNCTION)
            << " Error occurred for interface " << localAddress << " message : " << error.message();
        boost::system::error_code ignored;
        group.close(ignored);
    }
}

SADPMPSearchUtility::~SADPMPSearchUtility() {
    boost::system::error_code ignored;
    for (Receiver& receiver : receivers_)
        receiver.socket.close(ignored);
}

void SADPMPSearchUtility::start() {
    for (int which = 0; which < 2; ++which)
        if (receivers_[which].socket.is_open())
            startReceiving(which);
}

void SADPMPSearchUtility::sendMessage() {
    auto self = shared_from_this();
    receivers_[0].socket.async_send_to(
        boost::asio::buffer(message_), groupEndpoint(),
        [self](const boost::system::error_code& error, std::size_t) { self->handleSending(error); });
}

void SADPMPSearchUtility::handleSending(const boost::system::error_code& error) {
    if (error) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, "QRN8::Utility::SADPMPSearchUtility::handleSending")
            << " Error occurred while sending message: " << error.message();
    }
}

void SADPMPSearchUtility::stop() {
    for (Receiver& receiver : receivers_) {
        if (!receiver.socket.is_open())
            continue;
        boost::system::error_code error;
        receiver.socket.close(error);
        if (error) {
            QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, "QRN8::Utility::SADPMPSearchUtility::stop")
                << " Error occurred while closing m_socket: " << error.message();
        }
    }
}

void SADPMPSearchUtility::startReceiving(int which) {
    Receiver& receiver = receivers_[which];
    auto self = shared_from_this();
    receiver.socket.async_receive_from(boost::asio::buffer(receiver.buffer), receiver.sender,
                                       Discovery::truncationFlags(),
                                       [self, which](const boost::system::error_code& error, std::size_t bytes) {
                                           self->handleReceiving(which, error, bytes);
                                       });
}

void SADPMPSearchUtility::handleReceiving(int which, const boost::system::error_code& error, std::size_t bytes) {
    static const char* const FUNCTION = "QRN8::Utility::SADPMPSearchUtility::handleReceiving";
    Receiver& receiver = receivers_[which];
    if (error) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, FUNCTION)
            << " Error occurred: " << error.value() << "." << error.message();
        if (error == boost::asio::error::operation_aborted || error == boost::asio::error::bad_descriptor)
            return;
        // One read error does not deafen the interface: listen again after a pause.
        auto self = shared_from_this();
        auto timer = std::make_shared<boost::asio::steady_timer>(io_, SADP_READ_RETRY_DELAY);
        timer->async_wait([self, timer, which](const boost::system::error_code& waited) {
            if (!waited && self->receivers_[which].socket.is_open())
                self->startReceiving(which);
        });
        return;
    }
    if (bytes > receiver.buffer.size()) {
        // The report is lost; a larger buffer takes the next one.
        if (receiver.buffer.size() < MAX_BUFFER) {
            receiver.buffer.assign(receiver.buffer.size() * 2, 0);
            QRN8_LOG_AS(logger_, LOG_LEVEL_INFO, FUNCTION)
                << " Device report too big, increasing buffer to " << receiver.buffer.size();
        } else {
            QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, FUNCTION)
                << " Device report too big, can not increase buffer more then " << MAX_BUFFER;
        }
        startReceiving(which);
        return;
    }
    std::vector<char> report(receiver.buffer.begin(), receiver.buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    std::string address;
    SSDPResult result;
    if (parseSadpReport(report, address, result, logger_) && callback_)
        callback_(address, result);
    startReceiving(which);
}

SADPMPDeviceSearch::SADPMPDeviceSearch(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name,
                                       const std::string& target)
    : SSDPDeviceSearch(handler, logger, name, target) {}

SADPMPDeviceSearch::~SADPMPDeviceSearch() {
    stopWorker();
    for (const auto& utility : utilities_)
        utility->stop();
    utilities_.clear();
}

void SADPMPDeviceSearch::prepareStart() {
    utilities_.clear();
    std::vector<std::string> addresses;
    try {
        addresses = enumerateNetworkInterfaceAddresses();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::Utility::SADPMPDeviceSearch::prepareStart")
            << " AsyncSADPMPDeviceSearch: Error occurred while obtain ip adresses list, message : " << e.what();
        return;
    }
    for (const std::string& address : addresses)
        createSearchUtility(address);
}

void SADPMPDeviceSearch::createSearchUtility(const std::string& address) {
    try {
        auto utility = std::make_shared<SADPMPSearchUtility>(
            service(), logger(), getSearchMessage(), address,
            [this](const std::string& found, const SSDPResult& result) { deviceFound(found, result); });
        utility->start();
        utilities_.push_back(utility);
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::Utility::SADPMPDeviceSearch::createSearchUtility")
            << " Error occurred while creating SADPMPSearchUtility for interface " << address
            << " message : " << e.what();
    }
}

void SADPMPDeviceSearch::startRound() {
    for (const auto& utility : utilities_)
        utility->sendMessage();
}

void SADPMPDeviceSearch::prepareFinish() {
    for (const auto& utility : utilities_)
        boost::asio::post(service(), [utility] { utility->stop(); });
}

} // namespace Utility
} // namespace QRN8
