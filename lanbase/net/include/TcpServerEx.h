// Listening TCP servers shared by clients of one process: one server per local
// port, each client claiming one remote IPv4 address on it. Every connection
// from that address becomes a session handed to its client, which reads through
// callbacks and writes back through the session. Each server runs its network
// work on an I/O context and a worker thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "LanbaseExport.h"
#include "LoggerHelper.h"
#include "Worker.h"

namespace QRN8 {
namespace TcpServerEx {

class Server;
class Session;

// Implemented by the users of a server. Callbacks run on the server's worker
// thread, one at a time; from them a client may use send, stopRead and
// getSocket of a session, but must not register, unregister, start or stop.
class LANBASE_API IClient {
public:
    IClient() = default;
    IClient(const IClient&) = default;
    IClient& operator=(const IClient&) = default;

    // data: every unconsumed byte of the session, valid during the call. Returns
    // how many bytes at its front were consumed; 0 waits for more.
    virtual std::size_t onDataReceived(const boost::iterator_range<const char*>& data,
                                       const boost::shared_ptr<Session>& session) = 0;
    // The session's reading ended (peer closed, error); rest: the bytes left.
    virtual void onConnectionClose(const boost::iterator_range<const char*>& rest,
                                   const boost::shared_ptr<Session>& session);

protected:
    ~IClient() = default;
};

// Registers client for connections from address on port, creating and starting
// that port's server on first use; a failure is logged only.
LANBASE_API void startForClient(unsigned short port, ILogger* logger, const std::string& address, IClient* client);
// Unregisters the client of address on port; the last one destroys the server
// before the call returns.
LANBASE_API void stopForClient(unsigned short port, const std::string& address);

class LANBASE_API Server : boost::noncopyable, public LoggerOwner {
public:
    // Opens, binds and listens on the IPv4 wildcard address; nothing is accepted
    // before the first registration. Throws boost::system::system_error named
    // after the failing step ("open", "set_option", "bind", "listen").
    Server(unsigned short port, ILogger* logger);
    ~Server() override;

    // One client per address; a second registration of an address is refused.
    void registerClient(const std::string& address, IClient* client);
    // Closes the address's sessions without telling the client; after it
    // returns the client is not called again. True when no client is left.
    bool unregisterClient(const std::string& address);
    boost::asio::io_context& service() { return worker_.context(); }

private:
    friend class Session;
    using ClientEntry = std::pair<IClient*, std::vector<boost::shared_ptr<Session>>>;

    void start();
    void stop();
    void listen();
    void onAccept(const boost::system::error_code& error, const boost::shared_ptr<Session>& session);
    void addClientSession(const std::string& address, unsigned short port, const boost::shared_ptr<Session>& session);
    void delClientSession(const std::string& address, unsigned short port, const boost::shared_ptr<Session>& session);
    void stopClientSessions(const std::string& address, ClientEntry& entry);
    std::string clientMapToString() const;

    Utility::Worker worker_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<int> active_;
    mutable boost::shared_mutex clientLock_;
    std::map<std::string, ClientEntry> clients_;
    // Accept errors are retried after a growing pause instead of at once.
    boost::asio::steady_timer retryTimer_;
    unsigned int acceptFailures_;
};

// One accepted connection. A client that keeps session pointers releases them
// before it stops its server: a session must not outlive its server.
class LANBASE_API Session : boost::noncopyable, public boost::enable_shared_from_this<Session>, public LoggerOwner {
public:
    explicit Session(Server* server);
    ~Session() override;

    void startRead(IClient* client, const std::string& address, unsigned short port);
    // Closes the socket; a pending read ends without a callback.
    void stopRead();
    // Writes all of data, which the caller keeps alive and unchanged until the
    // handler (required) has run with the result. Each call writes at once.
    void send(const std::string& data, boost::function<void(boost::system::error_code)> handler);
    boost::asio::basic_stream_socket<boost::asio::ip::tcp>& getSocket() { return socket_; }

private:
    friend class Server;

    void readData(IClient* client);
    void handleRead(const boost::system::error_code& error, unsigned int bytes, IClient* client);
    void closeSocket();

    Server* server_;
    boost::asio::ip::tcp::socket socket_;
    std::string address_;
    unsigned short port_;
    std::atomic<int> started_;
    boost::asio::streambuf buffer_;
    // Set under the server's client lock when the client unregisters.
    bool detached_;
};

} // namespace TcpServerEx
} // namespace QRN8
