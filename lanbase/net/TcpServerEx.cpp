#include "TcpServerEx.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "Listening.h"
#include "NetTuning.h"

namespace QRN8 {
namespace TcpServerEx {

namespace {

const std::size_t READ_SIZE = 184320;
const char* const LISTEN_NAME = "QRN8::TcpServerEx::Server::listen";

struct PortTable {
    boost::mutex lock;
    std::map<unsigned short, boost::shared_ptr<Server>> servers;
};

PortTable& portTable() {
    static PortTable table;
    return table;
}

bool casFlag(std::atomic<int>& flag, int from, int to) {
    return flag.compare_exchange_strong(from, to);
}

} // namespace

void IClient::onConnectionClose(const boost::iterator_range<const char*>&, const boost::shared_ptr<Session>&) {}

// ---- the port table ----

void startForClient(unsigned short port, ILogger* logger, const std::string& address, IClient* client) {
    PortTable& table = portTable();
    boost::mutex::scoped_lock lock(table.lock);
    boost::shared_ptr<Server>& server = table.servers[port];
    if (!server) {
        try {
            server.reset(new Server(port, logger));
        } catch (const std::exception& e) {
            table.servers.erase(port);
            QRN8_LOG_ERROR(logger) << "Can't create TCP Server with port: " << e.what();
            return;
        }
    }
    server->registerClient(address, client);
}

void stopForClient(unsigned short port, const std::string& address) {
    PortTable& table = portTable();
    boost::mutex::scoped_lock lock(table.lock);
    auto found = table.servers.find(port);
    if (found != table.servers.end() && found->second->unregisterClient(address))
        table.servers.erase(found);
}

// ---- server ----

Server::Server(unsigned short port, ILogger* logger)
    : LoggerOwner(logger, "Server " + std::to_string(port)),
      // Callbacks are not meant to throw; one that does must not end the thread.
      worker_([this](const std::exception& e) {
          QRN8_LOG_ERROR(this->logger()) << " Unexpected exception in server thread: " << e.what();
      }),
      acceptor_(worker_.context()), active_(0), retryTimer_(worker_.context()), acceptFailures_(0) {
    asio::openListeningAcceptor(acceptor_, port);
    QRN8_LOG_INFO(LoggerOwner::logger()) << " Create server, max_connection="
                                         << boost::asio::socket_base::max_listen_connections;
}

Server::~Server() {
    stop();
    QRN8_LOG_INFO(logger()) << " Destroy server";
}

void Server::registerClient(const std::string& address, IClient* client) {
    QRN8_LOG_INFO(logger()) << " Register client [" << client << "] for " << address;
    boost::unique_lock<boost::shared_mutex> lock(clientLock_);
    if (clients_.count(address) != 0) {
        QRN8_LOG_ERROR(logger()) << " This client [" << client << "] has already registered";
        return;
    }
    clients_[address] = ClientEntry(client, std::vector<boost::shared_ptr<Session>>());
    QRN8_LOG_INFO(logger()) << " Clients after reg: " << clientMapToString();
    if (clients_.size() == 1)
        start();
}

bool Server::unregisterClient(const std::string& address) {
    QRN8_LOG_INFO(logger()) << " UnRegister client for " << address;
    boost::unique_lock<boost::shared_mutex> lock(clientLock_);
    auto found = clients_.find(address);
    if (found != clients_.end()) {
        stopClientSessions(address, found->second);
        clients_.erase(found);
    }
    QRN8_LOG_INFO(logger()) << " Clients after unreg: " << clientMapToString();
    return clients_.empty();
}

void Server::start() {
    QRN8_LOG_DEBUG(logger()) << " Start tcp server, active=" << active_.load();
    if (!casFlag(active_, 0, 1))
        return;
    listen();
    worker_.start();
}

void Server::stop() {
    QRN8_LOG_DEBUG(logger()) << " Stop tcp server, active=" << active_.load();
    if (!casFlag(active_, 1, 0))
        return;
    // The acceptor and timer belong to the worker thread; close them there.
    worker_.post([this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        retryTimer_.cancel();
    });
    {
        boost::unique_lock<boost::shared_mutex> lock(clientLock_);
        for (auto& entry : clients_)
            stopClientSessions(entry.first, entry.second);
        clients_.clear();
    }
    worker_.stop();
    QRN8_LOG_DEBUG(logger()) << " Tcp server stopped";
}

void Server::listen() {
    if (active_ != 1) {
        QRN8_LOG_DEBUG(logger()) << " listen canceled";
        return;
    }
    boost::shared_ptr<Session> session(new Session(this));
    acceptor_.async_accept(session->socket_,
                           [this, session](const boost::system::error_code& error) { onAccept(error, session); });
}

void Server::onAccept(const boost::system::error_code& error, const boost::shared_ptr<Session>& session) {
    if (!error) {
        acceptFailures_ = 0;
        boost::system::error_code endpointError;
        const boost::asio::ip::tcp::endpoint peer = session->socket_.remote_endpoint(endpointError);
        if (endpointError) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, LISTEN_NAME) << " can't get endPoint - " << endpointError.message();
        } else {
            addClientSession(peer.address().to_string(), peer.port(), session);
        }
        listen();
        return;
    }
    if (active_ != 1) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, LISTEN_NAME)
            << " finishing accepting on destroy with " << error.value() << "." << error.message();
        listen();
        return;
    }
    // A lasting error (out of descriptors) would otherwise be retried in a spin.
    const std::chrono::milliseconds delay = asio::retryAcceptLater(retryTimer_, acceptFailures_, [this] { listen(); });
    QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, LISTEN_NAME)
        << " can't accept connection - " << error.value() << "." << error.message() << ", retrying in " << delay.count()
        << " ms";
}

void Server::addClientSession(const std::string& address, unsigned short port,
                              const boost::shared_ptr<Session>& session) {
    boost::unique_lock<boost::shared_mutex> lock(clientLock_);
    auto found = clients_.find(address);
    if (found == clients_.end()) {
        QRN8_LOG_WARNING(logger()) << " can't find client for address - " << address;
        return;
    }
    std::vector<boost::shared_ptr<Session>>& sessions = found->second.second;
    sessions.push_back(session);
    QRN8_LOG_DEBUG(logger()) << " Add session [" << session.get() << ", remote port " << port << "] for " << address
                             << ", all sessions=" << sessions.size();
    session->startRead(found->second.first, address, port);
}

void Server::delClientSession(const std::string& address, unsigned short port,
                              const boost::shared_ptr<Session>& session) {
    boost::unique_lock<boost::shared_mutex> lock(clientLock_);
    auto found = clients_.find(address);
    if (found == clients_.end()) {
        QRN8_LOG_WARNING(logger()) << " can't find client for address - " << address;
        return;
    }
    std::vector<boost::shared_ptr<Session>>& sessions = found->second.second;
    auto listed = std::find(sessions.begin(), sessions.end(), session);
    if (listed == sessions.end()) {
        QRN8_LOG_ERROR(logger()) << " can't remote session [" << session.get() << "] for for address - " << address;
        return;
    }
    sessions.erase(listed);
}

void Server::stopClientSessions(const std::string& address, ClientEntry& entry) {
    if (entry.second.empty())
        return;
    QRN8_LOG_DEBUG(logger()) << " UnRegister client for " << address
                             << " with active session(s): " << entry.second.size();
    for (const boost::shared_ptr<Session>& session : entry.second) {
        session->detached_ = true;
        if (casFlag(session->started_, 1, 0))
            session->closeSocket();
    }
}

std::string Server::clientMapToString() const {
    std::ostringstream text;
    text << "{ ";
    for (const auto& entry : clients_)
        text << entry.first << "; ";
    text << "}";
    return text.str();
}

// ---- session ----

Session::Session(Server* server)
    : LoggerOwner(static_cast<LoggerOwner*>(server), "port ?"), server_(server), socket_(server->service()), port_(0),
      started_(0), detached_(false) {}

Session::~Session() {
    if (started_ == 1) {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }
}

void Session::closeSocket() {
    // The socket belongs to the worker thread: close it there, at once when
    // already on it.
    boost::shared_ptr<Session> self = shared_from_this();
    boost::asio::dispatch(server_->service(), [self] {
        boost::system::error_code ignored;
        self->socket_.close(ignored);
    });
}

void Session::startRead(IClient* client, const std::string& address, unsigned short port) {
    if (!casFlag(started_, 0, 1)) {
        QRN8_LOG_ERROR(logger()) << " Attempt start read for started session";
        return;
    }
    address_ = address;
    port_ = port;
    ownPrefix_ = "from " + address + ":" + std::to_string(port);
    updatePrefix();
    readData(client);
}

void Session::stopRead() {
    if (casFlag(started_, 1, 0))
        closeSocket();
}

void Session::send(const std::string& data, boost::function<void(boost::system::error_code)> handler) {
    boost::shared_ptr<Session> self = shared_from_this();
    const char* bytes = data.data();
    const std::size_t size = data.size();
    boost::asio::dispatch(server_->service(), [self, bytes, size, handler] {
        boost::asio::async_write(
            self->socket_, boost::asio::buffer(bytes, size),
            [self, handler](const boost::system::error_code& error, std::size_t) { handler(error); });
    });
}

void Session::readData(IClient* client) {
    boost::shared_ptr<Session> self = shared_from_this();
    socket_.async_read_some(buffer_.prepare(READ_SIZE),
                            [self, client](const boost::system::error_code& error, std::size_t bytes) {
                                self->handleRead(error, static_cast<unsigned int>(bytes), client);
                            });
}

void Session::handleRead(const boost::system::error_code& error, unsigned int bytes, IClient* client) {
    // This side closed the socket (unregistration, stopRead, server stop).
    if (error == boost::asio::error::operation_aborted)
        return;
    boost::shared_lock<boost::shared_mutex> lock(server_->clientLock_);
    buffer_.commit(bytes);
    if (client == nullptr) {
        QRN8_LOG_ERROR(logger()) << " Unexpected situation, empty client";
        return;
    }
    // Bytes that arrived just before the client unregistered are not its own any more.
    if (detached_)
        return;
    boost::shared_ptr<Session> self = shared_from_this();
    auto unconsumed = [this] {
        const char* first = static_cast<const char*>(buffer_.data().data());
        return boost::iterator_range<const char*>(first, first + buffer_.size());
    };
    while (buffer_.size() > 0) {
        const std::size_t consumed = client->onDataReceived(unconsumed(), self);
        if (consumed == 0)
            break;
        buffer_.consume(std::min(consumed, buffer_.size()));
    }
    bool ended = static_cast<bool>(error);
    if (!ended && buffer_.size() >= asio::tuning::serverSessionBufferLimit()) {
        QRN8_LOG_ERROR(logger()) << " Unconsumed bytes reached the limit of "
                                 << asio::tuning::serverSessionBufferLimit() << ", closing session";
        if (casFlag(started_, 1, 0))
            closeSocket();
        ended = true;
    }
    if (!ended) {
        readData(client);
        return;
    }
    client->onConnectionClose(unconsumed(), self);
    buffer_.consume(buffer_.size());
    lock.unlock();
    server_->delClientSession(address_, port_, self);
}

} // namespace TcpServerEx
} // namespace QRN8
