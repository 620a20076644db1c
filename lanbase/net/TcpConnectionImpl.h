// The connection shared by the clients of one connection string: a private I/O
// context and thread, connect, reconnect and read.
#pragma once

#include <atomic>
#include <chrono>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/thread/mutex.hpp>

#include "LoggerHelper.h"
#include "TcpConnection.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

class TcpConnection : boost::noncopyable, public LoggerOwner, public boost::enable_shared_from_this<TcpConnection> {
public:
    TcpConnection(ILogger* logger, const std::string& connectionString, const std::string& name);
    ~TcpConnection() override;

    void startConnection();
    void stopConnection();

    // Under the client lock. addClient: true when the set went from empty to
    // one; removeClient: true when it is empty afterwards.
    bool addClient(ITcpConnectionClient* client);
    bool removeClient(ITcpConnectionClient* client);
    bool hasClient(const ITcpConnectionClient* client);

    const std::string& connectionString() const { return connectionString_; }

private:
    using Clock = std::chrono::steady_clock;

    void onReconectTimer(const boost::system::error_code& error);
    void onConnect(const boost::system::error_code& error);
    void onRead(const boost::system::error_code& error, std::size_t bytes);
    void startReceive();
    void scheduleReconnect(Clock::duration delay);
    void dropAndReconnect();

    const std::string connectionString_;
    Worker worker_;
    boost::asio::ip::tcp::socket socket_;
    std::atomic<bool> running_;
    boost::asio::steady_timer reconnectTimer_;
    boost::asio::streambuf buffer_;
    bool firstPacket_;
    boost::mutex clientLock_;
    std::set<ITcpConnectionClient*> clients_;
};

} // namespace Utility
} // namespace QRN8
