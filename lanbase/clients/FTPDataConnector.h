// The data channel of one passive-mode transfer: connect to the announced
// port, read until the server closes, hand the whole content over in one call.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>

#include "ILogger.h"

namespace QRN8 {
namespace Utility {
namespace detail {

class FTPDataConnector : public boost::enable_shared_from_this<FTPDataConnector> {
public:
    typedef boost::function<void(const char*, unsigned int)> DataHandler;
    typedef boost::function<void(const boost::system::error_code&)> CompletionHandler;

    // The time-out bounds the connection attempt and every pause between two
    // chunks of data; a transfer past maxSize ends with message_size.
    FTPDataConnector(boost::asio::io_context& ioContext, DataHandler dataHandler, ILogger* logger,
                     std::chrono::steady_clock::duration timeout, std::size_t maxSize);
    ~FTPDataConnector();
    FTPDataConnector(const FTPDataConnector&) = delete;
    FTPDataConnector& operator=(const FTPDataConnector&) = delete;

    void connect(const boost::asio::ip::address& address, unsigned short port, CompletionHandler handler);
    // Delivers the content, then completes with the end-of-file code on a clean close.
    void readData(CompletionHandler handler);
    void close();

private:
    void startTimer();
    void readChunk(CompletionHandler handler);
    void handleConnect(const boost::system::error_code& error, CompletionHandler handler);
    void handleRead(const boost::system::error_code& error, std::size_t size, CompletionHandler handler);
    void handleTimeOut(const boost::system::error_code& error);

    boost::asio::io_context& ioContext_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    DataHandler dataHandler_;
    std::vector<char> buffer_;
    std::size_t received_ = 0;
    ILogger* logger_;
    std::chrono::steady_clock::duration timeout_;
    std::size_t maxSize_;
};

} // namespace detail
} // namespace Utility
} // namespace QRN8
