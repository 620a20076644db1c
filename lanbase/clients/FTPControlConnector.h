// The command channel of one FTP session: connect, send one command line at a
// time, read and sort the reply. Every outcome reaches the operation's handler
// once, posted to the I/O context.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>

#include "ILogger.h"

namespace QRN8 {
namespace Utility {
namespace detail {

class FTPControlConnector : public boost::enable_shared_from_this<FTPControlConnector> {
public:
    typedef boost::function<void(const boost::system::error_code&, const std::string&)> OperationHandler;

    FTPControlConnector(const boost::asio::ip::tcp::endpoint& endpoint, boost::asio::io_context& ioContext,
                        ILogger* logger, std::chrono::steady_clock::duration timeout);
    ~FTPControlConnector();
    FTPControlConnector(const FTPControlConnector&) = delete;
    FTPControlConnector& operator=(const FTPControlConnector&) = delete;

    // The handler gets the greeting's result.
    void connect(OperationHandler handler);
    // What a negative (4xx, 5xx) reply does to the connection: it ends the
    // session, or the command is one the session can do without.
    enum class Refusal { Closes, KeepsOpen };

    // The command goes out with CR LF; a text holding CR or LF is refused (10).
    void sendCommand(const std::string& command, OperationHandler handler, Refusal refusal = Refusal::Closes);
    void close();

private:
    void startTimer();
    void cancelTimer();
    void readReplyLine(bool multiLine);
    void handleConnect(const boost::system::error_code& error);
    void handleWrite(const boost::system::error_code& error);
    void handleReplyLine(const boost::system::error_code& error, std::size_t size, bool multiLine);
    void handleTimeOut(const boost::system::error_code& error);
    void reportHandler(const boost::system::error_code& error, const std::string& text);

    boost::asio::ip::tcp::endpoint endpoint_;
    boost::asio::io_context& ioContext_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    boost::asio::streambuf replyBuffer_;
    ILogger* logger_;
    OperationHandler handler_;
    Refusal refusal_ = Refusal::Closes;
    std::chrono::steady_clock::duration timeout_;
};

} // namespace detail
} // namespace Utility
} // namespace QRN8
