#include "AsyncDeviceSearchBroadcast.h"

#include <sstream>

#include <boost/asio/post.hpp>

#include "ConnectionString.h"
#include "NetworkInterfaces.h"
#include "MulticastSocket.h"

namespace QRN8 {
namespace Utility {

using boost::asio::ip::udp;

namespace {

const std::chrono::milliseconds READ_RETRY_DELAY(500);

bool closedUnderUs(const boost::system::error_code& error) {
    return error == boost::asio::error::operation_aborted || error == boost::asio::error::bad_descriptor;
}

std::string prefixFor(const LoggerOwner* parent, const std::string& address, unsigned short port) {
    std::ostringstream text;
    text << "SU(" << static_cast<const void*>(parent) << ") " << address << ":" << port;
    return asio::addressStringToDisplay(text.str());
}

} // namespace

namespace details {

SearchUtility::SearchUtility(boost::asio::io_context& io, const std::string& localAddress, unsigned short localPort,
                             Callback callback, LoggerOwner* parent)
    : LoggerOwner(parent, std::string()), io_(io), socket_(io), buffer_(BUFFER_SIZE, 0), callback_(std::move(callback)),
      listener_(io), listenerBuffer_(BUFFER_SIZE, 0), retryTimer_(io), listenerRetryTimer_(io) {
    setLogPrefix(prefixFor(parent, localAddress, localPort));

    socket_.open(udp::v4());

    boost::system::error_code error;
    socket_.set_option(udp::socket::reuse_address(true), error);
    if (error) {
        QRN8_LOG_WARNING(logger()) << " reuse_address error: " << error.message();
    }

    udp::endpoint local(boost::asio::ip::address_v4::any(), localPort);
    if (!localAddress.empty()) {
        boost::asio::ip::address_v4 parsed = boost::asio::ip::make_address_v4(localAddress, error);
        if (error) {
            QRN8_LOG_WARNING(logger()) << " from_string error: " << error.message();
        } else
            local.address(parsed);
    }

    socket_.bind(local, error);
    if (error) {
        QRN8_LOG_WARNING(logger()) << " bind to listen address error: " << error.message();
    }

    socket_.set_option(boost::asio::socket_base::broadcast(true), error);
    if (error) {
        QRN8_LOG_WARNING(logger()) << " set broadcast option error: " << error.message();
    }

    // A socket bound to a unicast address hears no broadcast here: a second one
    // on the same port of every address hears them, keeping those that arrive
    // on this address's interface.
    if (!local.address().is_unspecified()) {
        udp::endpoint bound = socket_.local_endpoint(error);
        if (!error && bound.port() != 0)
            openBroadcastListener(local.address().to_v4(), bound.port());
    }
}

SearchUtility::~SearchUtility() {
    close();
}

udp::endpoint SearchUtility::localEndpoint() const {
    boost::system::error_code ignored;
    return socket_.local_endpoint(ignored);
}

void SearchUtility::openBroadcastListener(const boost::asio::ip::address_v4& local, unsigned short port) {
    interfaceIndex_ = Discovery::interfaceIndexOf(local);
    if (interfaceIndex_ == 0)
        return;
    boost::system::error_code error;
    listener_.open(udp::v4(), error);
    if (!error)
        listener_.set_option(udp::socket::reuse_address(true), error);
    if (!error)
        Discovery::enablePacketInfo(listener_, error);
    if (!error)
        listener_.bind(udp::endpoint(boost::asio::ip::address_v4::any(), port), error);
    if (error) {
        QRN8_LOG_WARNING(logger()) << " broadcast listener error: " << error.message();
        listener_.close(error);
    }
}

void SearchUtility::close() {
    boost::system::error_code ignored;
    retryTimer_.cancel();
    listenerRetryTimer_.cancel();
    if (socket_.is_open())
        socket_.close(ignored);
    if (listener_.is_open())
        listener_.close(ignored);
}

void SearchUtility::sendBroadcast(boost::asio::const_buffer probe, unsigned short port) {
    if (!receiving_.exchange(true)) {
        receiveBroadcast();
        receiveBroadcastListener();
    }
    auto self = shared_from_this();
    socket_.async_send_to(
        probe, udp::endpoint(boost::asio::ip::address_v4::broadcast(), port),
        [self](const boost::system::error_code& error, std::size_t bytes) { self->handleSending(error, bytes); });
}

void SearchUtility::receiveBroadcast() {
    receiving_ = true;
    try {
        auto self = shared_from_this();
        // MSG_TRUNC: the count is the datagram's real size, so an oversized
        // one is seen instead of being cut short silently.
        socket_.async_receive_from(
            boost::asio::buffer(buffer_), sender_, Discovery::truncationFlags(),
            [self](const boost::system::error_code& error, std::size_t bytes) { self->handleReceiving(error, bytes); });
    } catch (const std::exception& e) {
        QRN8_LOG_WARNING(logger()) << " receive error: " << e.what();
    }
}

void SearchUtility::handleReceiving(const boost::system::error_code& error, std::size_t bytes) {
    if (error) {
        if (closedUnderUs(error))
            return;
        QRN8_LOG_WARNING(logger()) << " read error: " << error.message();
        retryLater(false);
        return;
    }
    if (bytes > buffer_.size()) {
        // Dropped; the next one is read as usual.
        QRN8_LOG_WARNING(logger()) << " read error: "
                                   << boost::system::error_code(boost::asio::error::message_size).message();
    } else if (callback_) {
        callback_(sender_, buffer_.data(), buffer_.data() + bytes);
    }
    receiveBroadcast();
}

void SearchUtility::receiveBroadcastListener() {
    if (!listener_.is_open())
        return;
    auto self = shared_from_this();
    listener_.async_wait(udp::socket::wait_read,
                         [self](const boost::system::error_code& error) { self->handleBroadcastListener(error); });
}

void SearchUtility::handleBroadcastListener(const boost::system::error_code& waited) {
    if (waited) {
        if (!closedUnderUs(waited)) {
            QRN8_LOG_WARNING(logger()) << " read error: " << waited.message();
            retryLater(true);
        }
        return;
    }
    udp::endpoint sender;
    unsigned arrival = 0;
    boost::system::error_code error;
    std::size_t bytes = Discovery::receiveWithInterface(listener_, listenerBuffer_.data(), listenerBuffer_.size(),
                                                        sender, arrival, error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
        receiveBroadcastListener();
        return;
    }
    if (error) {
        if (closedUnderUs(error))
            return;
        QRN8_LOG_WARNING(logger()) << " read error: " << error.message();
        retryLater(true);
        return;
    }
    if (arrival == interfaceIndex_) {
        if (bytes > listenerBuffer_.size()) {
            QRN8_LOG_WARNING(logger()) << " read error: "
                                       << boost::system::error_code(boost::asio::error::message_size).message();
        } else if (callback_)
            callback_(sender, listenerBuffer_.data(), listenerBuffer_.data() + bytes);
    }
    receiveBroadcastListener();
}

void SearchUtility::retryLater(bool listener) {
    // One read error does not deafen the address for the rest of the run.
    boost::asio::steady_timer& timer = listener ? listenerRetryTimer_ : retryTimer_;
    auto self = shared_from_this();
    timer.expires_after(READ_RETRY_DELAY);
    timer.async_wait([self, listener](const boost::system::error_code& error) {
        if (error)
            return;
        if (listener)
            self->receiveBroadcastListener();
        else if (self->socket_.is_open())
            self->receiveBroadcast();
    });
}

void SearchUtility::handleSending(const boost::system::error_code& error, std::size_t) {
    if (error && !closedUnderUs(error)) {
        QRN8_LOG_WARNING(logger()) << " write error: " << error.message();
    }
}

AsyncDeviceSearchBroadcastImpl::AsyncDeviceSearchBroadcastImpl(GDRV::IDeviceSearchHandler* handler, ILogger* logger,
                                                               const std::string& name)
    : AsyncDeviceSearchBase(handler, logger, name) {}

AsyncDeviceSearchBroadcastImpl::~AsyncDeviceSearchBroadcastImpl() {
    stopWorker();
    utilities_.clear();
}

unsigned short AsyncDeviceSearchBroadcastImpl::bindPort() const {
    return 0;
}

void AsyncDeviceSearchBroadcastImpl::prepareStart() {
    utilities_.clear();
    callback_ = [this](const udp::endpoint& sender, const char* first, const char* end) {
        processData(sender, first, end);
    };
    std::vector<std::string> addresses;
    try {
        addresses = enumerateNetworkInterfaceAddresses();
    } catch (const NoNetworkInterfaces&) {
        QRN8_LOG_WARNING(logger()) << " AsyncDeviceSearchBroadcastImpl: " << NO_NETWORK_INTERFACES_WARNING;
        return;
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger())
            << " AsyncDeviceSearchBroadcastImpl: Error occurred while obtain ip adresses list, message : " << e.what();
        return;
    }
    for (const std::string& address : addresses) {
        try {
            utilities_.push_back(std::make_shared<SearchUtility>(service(), address, bindPort(), callback_, this));
        } catch (const std::exception& e) {
            QRN8_LOG_ERROR(logger())
                << " AsyncDeviceSearchBroadcastImpl: Error occurred while creating SSDPSearchUtility for interface "
                << address << " message : " << e.what();
        }
    }
}

void AsyncDeviceSearchBroadcastImpl::startRound() {
    for (const std::shared_ptr<SearchUtility>& utility : utilities_)
        utility->sendBroadcast(requestData(), broadcastPort());
}

void AsyncDeviceSearchBroadcastImpl::prepareFinish() {
    // Closed on the worker, so no completion of the same socket runs meanwhile.
    for (const std::shared_ptr<SearchUtility>& utility : utilities_)
        boost::asio::post(service(), [utility] { utility->close(); });
}

} // namespace details

AsyncDeviceSearchBroadcast::AsyncDeviceSearchBroadcast(GDRV::IDeviceSearchHandler* handler, ILogger* logger,
                                                       const std::string& name)
    : AsyncDeviceSearchBroadcastImpl(handler, logger, name) {}

AsyncDeviceSearchBroadcast::~AsyncDeviceSearchBroadcast() {
    stopWorker();
}

void AsyncDeviceSearchBroadcast::processData(const udp::endpoint&, const char* first, const char* end) {
    handlePacket(first, end);
}

AsyncDeviceSearchBroadcastEx::AsyncDeviceSearchBroadcastEx(GDRV::IDeviceSearchHandler* handler, ILogger* logger,
                                                           const std::string& name)
    : AsyncDeviceSearchBroadcastImpl(handler, logger, name) {}

AsyncDeviceSearchBroadcastEx::~AsyncDeviceSearchBroadcastEx() {
    stopWorker();
}

void AsyncDeviceSearchBroadcastEx::processData(const udp::endpoint& sender, const char* first, const char* end) {
    handlePacket(sender, first, end);
}

} // namespace Utility
} // namespace QRN8
