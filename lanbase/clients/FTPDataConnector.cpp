#include "FTPDataConnector.h"

#include <algorithm>

#include <boost/asio/placeholders.hpp>
#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>

#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {
namespace detail {

namespace {
constexpr std::size_t FIRST_CHUNK = 128;
constexpr std::size_t LARGEST_CHUNK = 64 * 1024;
} // namespace

FTPDataConnector::FTPDataConnector(boost::asio::io_context& ioContext, DataHandler dataHandler, ILogger* logger,
                                   std::chrono::steady_clock::duration timeout, std::size_t maxSize)
    : ioContext_(ioContext), socket_(ioContext), timer_(ioContext), dataHandler_(dataHandler), logger_(logger),
      timeout_(timeout), maxSize_(maxSize) {}

FTPDataConnector::~FTPDataConnector() {
    dataHandler_.clear();
    timer_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void FTPDataConnector::startTimer() {
    timer_.expires_after(timeout_);
    timer_.async_wait(
        boost::bind(&FTPDataConnector::handleTimeOut, shared_from_this(), boost::asio::placeholders::error));
}

void FTPDataConnector::handleTimeOut(const boost::system::error_code& error) {
    if (error)
        return;
    boost::system::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    dataHandler_.clear();
}

void FTPDataConnector::connect(const boost::asio::ip::address& address, unsigned short port,
                               CompletionHandler handler) {
    const boost::asio::ip::tcp::endpoint endpoint(address, port);
    boost::system::error_code error;
    socket_.open(endpoint.protocol(), error);
    if (error) {
        // Reported like a refused connection, so the operation does not hang.
        QRN8_LOG_ERROR(logger_) << "Socket async connect failed: " << error.message();
        boost::asio::post(ioContext_, boost::bind(handler, error));
        return;
    }
    startTimer();
    socket_.async_connect(endpoint, boost::bind(&FTPDataConnector::handleConnect, shared_from_this(),
                                                boost::asio::placeholders::error, handler));
}

void FTPDataConnector::handleConnect(const boost::system::error_code& error, CompletionHandler handler) {
    timer_.cancel();
    handler(error);
}

void FTPDataConnector::readData(CompletionHandler handler) {
    buffer_.resize(FIRST_CHUNK);
    received_ = 0;
    readChunk(handler);
}

void FTPDataConnector::readChunk(CompletionHandler handler) {
    if (buffer_.size() == received_)
        buffer_.resize(std::min(buffer_.size() * 2, received_ + LARGEST_CHUNK));
    startTimer();
    socket_.async_read_some(boost::asio::buffer(buffer_.data() + received_, buffer_.size() - received_),
                            boost::bind(&FTPDataConnector::handleRead, shared_from_this(),
                                        boost::asio::placeholders::error, boost::asio::placeholders::bytes_transferred,
                                        handler));
}

void FTPDataConnector::handleRead(const boost::system::error_code& error, std::size_t size, CompletionHandler handler) {
    timer_.cancel();
    received_ += size;
    if (received_ > maxSize_) {
        close();
        handler(boost::asio::error::message_size);
        return;
    }
    if (error) {
        if (dataHandler_ && received_ > 0 && error == boost::asio::error::eof)
            dataHandler_(buffer_.data(), static_cast<unsigned int>(received_));
        handler(error);
        return;
    }
    readChunk(handler);
}

void FTPDataConnector::close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    dataHandler_.clear();
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
