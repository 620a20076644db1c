#include "TcpConnectionImpl.h"

#include <algorithm>
#include <exception>
#include <map>

#include <boost/bind/bind.hpp>
#include <boost/weak_ptr.hpp>

#include "ConnectionInfo.h"
#include "ConnectionString.h"
#include "NetTuning.h"
#include "TrafficMask.h"

namespace QRN8 {
namespace Utility {

namespace {

const std::size_t READ_SIZE = 184320;

struct Registry {
    boost::mutex lock;
    std::map<std::string, boost::weak_ptr<TcpConnection>> connections;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

// ---- the shared connection ----

TcpConnection::TcpConnection(ILogger* logger, const std::string& connectionString, const std::string& name)
    : LoggerOwner(logger, name + " " + asio::addressStringToDisplay(connectionString)),
      connectionString_(connectionString),
      // Handlers are not meant to throw; one that does must not end the thread
      // while the connection still counts on it.
      worker_([this](const std::exception& e) {
          QRN8_LOG_ERROR(this->logger()) << " Unexpected exception in connection thread: " << e.what();
      }),
      socket_(worker_.context()), running_(false), reconnectTimer_(worker_.context()), buffer_(), firstPacket_(true) {
    QRN8_LOG_DEBUG(LoggerOwner::logger()) << " Creating";
}

TcpConnection::~TcpConnection() {
    QRN8_LOG_DEBUG(logger()) << " Destroying";
    stopConnection();
    QRN8_LOG_DEBUG(logger()) << " Destroyed";
}

bool TcpConnection::addClient(ITcpConnectionClient* client) {
    boost::mutex::scoped_lock lock(clientLock_);
    return clients_.insert(client).second && clients_.size() == 1;
}

bool TcpConnection::removeClient(ITcpConnectionClient* client) {
    boost::mutex::scoped_lock lock(clientLock_);
    clients_.erase(client);
    return clients_.empty();
}

bool TcpConnection::hasClient(const ITcpConnectionClient* client) {
    boost::mutex::scoped_lock lock(clientLock_);
    return clients_.count(const_cast<ITcpConnectionClient*>(client)) != 0;
}

void TcpConnection::startConnection() {
    QRN8_LOG_DEBUG(logger()) << " Start connection";
    running_ = true;
    firstPacket_ = true;
    // Armed before the thread runs, so the first attempt is made at once there.
    scheduleReconnect(Clock::duration::zero());
    worker_.start();
}

void TcpConnection::stopConnection() {
    if (!running_.exchange(false))
        return;
    QRN8_LOG_DEBUG(logger()) << " Stoping connection";
    // The socket and timer belong to the I/O thread; close them there.
    worker_.post([this] {
        boost::system::error_code ignored;
        reconnectTimer_.cancel();
        socket_.close(ignored);
    });
    worker_.stop();
    QRN8_LOG_DEBUG(logger()) << " Stopped connection";
}

void TcpConnection::scheduleReconnect(Clock::duration delay) {
    reconnectTimer_.expires_after(delay);
    reconnectTimer_.async_wait(
        boost::bind(&TcpConnection::onReconectTimer, shared_from_this(), boost::placeholders::_1));
}

void TcpConnection::onReconectTimer(const boost::system::error_code& error) {
    if (error || !running_)
        return;
    asio::ConnectionInfoPtr info = asio::parseConnectionInfo(connectionString_.c_str());
    if (!info) {
        QRN8_LOG_ERROR(logger()) << " Connection info is empty";
        scheduleReconnect(asio::tuning::tcpReconnectDelay());
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Connecting";
    boost::system::error_code ignored;
    socket_.close(ignored);
    socket_.async_connect(boost::asio::ip::tcp::endpoint(info->endpoint.address(), info->endpoint.port()),
                          boost::bind(&TcpConnection::onConnect, shared_from_this(), boost::placeholders::_1));
}

void TcpConnection::onConnect(const boost::system::error_code& error) {
    if (!running_)
        return;
    if (error) {
        QRN8_LOG_ERROR(logger()) << " Connecting finish with error : " << error.value() << "." << error.message();
        scheduleReconnect(asio::tuning::tcpReconnectDelay());
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Connected, start receive";
    startReceive();
}

void TcpConnection::startReceive() {
    socket_.async_read_some(buffer_.prepare(READ_SIZE), boost::bind(&TcpConnection::onRead, shared_from_this(),
                                                                    boost::placeholders::_1, boost::placeholders::_2));
}

void TcpConnection::dropAndReconnect() {
    buffer_.consume(buffer_.size());
    boost::system::error_code ignored;
    socket_.close(ignored);
    scheduleReconnect(asio::tuning::tcpReconnectDelay());
}

void TcpConnection::onRead(const boost::system::error_code& error, std::size_t bytes) {
    if (!running_)
        return;
    if (error) {
        QRN8_LOG_ERROR(logger()) << " Error in connection because of " << error.value() << "." << error.message();
        buffer_.consume(buffer_.size());
        scheduleReconnect(asio::tuning::tcpReconnectDelay());
        return;
    }
    buffer_.commit(bytes);
    if (firstPacket_) {
        firstPacket_ = false;
        QRN8_LOG_DEBUG(logger()) << " First packet from server received, size=" << bytes;
    }
    while (buffer_.size() > 0) {
        boost::mutex::scoped_lock lock(clientLock_);
        if (clients_.empty()) {
            buffer_.consume(buffer_.size());
            break;
        }
        std::size_t consumed = 0;
        std::string text;
        bool handled = false;
        const char* first = static_cast<const char*>(buffer_.data().data());
        const std::pair<const char*, const char*> data(first, first + buffer_.size());
        for (ITcpConnectionClient* client : clients_) {
            if (client->processReceived(data, consumed, text)) {
                handled = true;
                break;
            }
        }
        if (consumed == 0) {
            // Clients wait for more; keep the bytes, but not without bound.
            const std::size_t limit = asio::tuning::tcpConnectionBufferLimit();
            if (buffer_.size() >= limit) {
                lock.unlock();
                QRN8_LOG_ERROR(logger()) << " Received " << buffer_.size() << " bytes no client takes (limit " << limit
                                         << "), dropping connection";
                dropAndReconnect();
                return;
            }
            break;
        }
        buffer_.consume(std::min(consumed, buffer_.size()));
        if (!handled && !text.empty()) {
            QRN8_LOG_DEBUG(logger()) << " Received packet, that is not processed by any client. Packet: "
                                     << QRN8::asio::maskTraffic(text);
        }
    }
    startReceive();
}

// ---- clients ----

ITcpConnectionClient::ITcpConnectionClient() = default;

ITcpConnectionClient::ITcpConnectionClient(const ITcpConnectionClient& other)
    : connection_(other.connection_), connectionString_(other.connectionString_) {}

ITcpConnectionClient::ITcpConnectionClient(ITcpConnectionClient&& other) noexcept
    : connection_(other.connection_), connectionString_(other.connectionString_) {
    // A registered source keeps what it needs to stop.
    if (!other.isRegistered()) {
        other.connection_.reset();
        other.connectionString_.clear();
    }
}

ITcpConnectionClient& ITcpConnectionClient::operator=(const ITcpConnectionClient& other) {
    if (this != &other) {
        if (isRegistered())
            stop();
        connection_ = other.connection_;
        connectionString_ = other.connectionString_;
    }
    return *this;
}

ITcpConnectionClient& ITcpConnectionClient::operator=(ITcpConnectionClient&& other) noexcept {
    if (this != &other) {
        if (isRegistered())
            stop();
        connection_ = other.connection_;
        connectionString_ = other.connectionString_;
        if (!other.isRegistered()) {
            other.connection_.reset();
            other.connectionString_.clear();
        }
    }
    return *this;
}

ITcpConnectionClient::~ITcpConnectionClient() = default;

bool ITcpConnectionClient::isRegistered() const {
    return connection_ && connection_->hasClient(this);
}

bool ITcpConnectionClient::start(ILogger* logger, const std::string& connectionString, const std::string& name) {
    if (connection_)
        stop();
    Registry& shared = registry();
    boost::mutex::scoped_lock lock(shared.lock);
    auto found = shared.connections.find(connectionString);
    if (found != shared.connections.end())
        connection_ = found->second.lock();
    if (!connection_) {
        connection_.reset(new TcpConnection(logger, connectionString, name));
        shared.connections[connectionString] = connection_;
    }
    if (connection_->addClient(this))
        connection_->startConnection();
    connectionString_ = connectionString;
    return true;
}

void ITcpConnectionClient::stop() {
    if (!connection_)
        return;
    Registry& shared = registry();
    boost::mutex::scoped_lock lock(shared.lock);
    // The client lock is released before the thread is joined: an offer pass
    // waiting for it can finish, and the registry lock keeps starts out.
    if (connection_->removeClient(this)) {
        connection_->stopConnection();
        QRN8_LOG_DEBUG(connection_->logger()) << " Last connection client was stopped, remove connection";
        auto found = shared.connections.find(connectionString_);
        if (found != shared.connections.end()) {
            boost::shared_ptr<TcpConnection> entry = found->second.lock();
            if (!entry || entry == connection_)
                shared.connections.erase(found);
        }
    }
    connection_.reset();
}

} // namespace Utility
} // namespace QRN8
