// A listening TCP server for peers that connect, push one block and are done:
// each connection is read until at least 2,500 bytes have arrived, everything
// read is handed to the message handler in one call, and the connection is
// closed. Runs on the host's I/O context and owns no thread.
//
// Destroy the server on a thread that runs its context, or after the context
// has stopped: its completions run there and must not meet the destructor.
#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class TcpMetadataSession;

class LANBASE_API TcpMessageServer {
public:
    // All bytes received on one connection (2,500 to 4,999), valid during the call.
    using MessageHandler = boost::function<void(const char* data, unsigned int size)>;

    // Listens on the IPv4 wildcard address. Throws boost::system::system_error
    // named after the failing step: "open", "set_option", "bind" or "listen".
    TcpMessageServer(boost::asio::io_context& context, unsigned short port, ILogger* logger, MessageHandler handler);
    TcpMessageServer(const TcpMessageServer&) = delete;
    TcpMessageServer& operator=(const TcpMessageServer&) = delete;
    // Stops accepting and stops every open session.
    ~TcpMessageServer();

    ILogger* getLogger() const { return logger_; }

private:
    void startAccept();
    void handleAccept(const boost::system::error_code& error, boost::shared_ptr<TcpMetadataSession> session);

    boost::asio::ip::tcp::acceptor acceptor_;
    ILogger* logger_;
    boost::asio::io_context& context_;
    MessageHandler handler_;
    boost::signals2::signal<void()> sessionSignal_;
    // Accept errors are retried after a growing pause instead of at once.
    boost::asio::steady_timer retryTimer_;
    unsigned int acceptFailures_;
    // Completions that outlive the server find this expired and touch nothing.
    std::shared_ptr<int> alive_;
};

} // namespace Utility
} // namespace QRN8
