#include "FTPControlConnector.h"

#include <memory>
#include <vector>

#include <boost/asio/placeholders.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "FtpReplies.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {
namespace detail {

FTPControlConnector::FTPControlConnector(const boost::asio::ip::tcp::endpoint& endpoint,
                                         boost::asio::io_context& ioContext, ILogger* logger,
                                         std::chrono::steady_clock::duration timeout)
    : endpoint_(endpoint), ioContext_(ioContext), socket_(ioContext), timer_(ioContext),
      replyBuffer_(MAX_FTP_REPLY_LINE), logger_(logger), timeout_(timeout) {}

FTPControlConnector::~FTPControlConnector() {
    if (handler_) {
        QRN8_LOG_WARNING(logger_) << "Uncalled user handler detected!";
        handler_.clear();
    }
    boost::system::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
}

void FTPControlConnector::startTimer() {
    timer_.expires_after(timeout_);
    timer_.async_wait(
        boost::bind(&FTPControlConnector::handleTimeOut, shared_from_this(), boost::asio::placeholders::error));
}

void FTPControlConnector::cancelTimer() {
    timer_.cancel();
}

void FTPControlConnector::handleTimeOut(const boost::system::error_code& error) {
    if (error)
        return;
    QRN8_LOG_ERROR(logger_) << "FTP operation time out. Closing command socket.";
    boost::system::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
}

void FTPControlConnector::connect(OperationHandler handler) {
    handler_ = handler;
    refusal_ = Refusal::Closes;
    startTimer();
    boost::system::error_code error;
    socket_.open(endpoint_.protocol(), error);
    if (error) {
        // A failure to start is still a failure of this connection attempt.
        QRN8_LOG_ERROR(logger_) << "Socket async connect failed: " << error.message();
        cancelTimer();
        reportHandler(error, std::string());
        return;
    }
    socket_.async_connect(endpoint_, boost::bind(&FTPControlConnector::handleConnect, shared_from_this(),
                                                 boost::asio::placeholders::error));
}

void FTPControlConnector::handleConnect(const boost::system::error_code& error) {
    if (error) {
        reportHandler(error, std::string());
        return;
    }
    startTimer();
    readReplyLine(false);
}

void FTPControlConnector::sendCommand(const std::string& command, OperationHandler handler, Refusal refusal) {
    handler_ = handler;
    refusal_ = refusal;
    if (command.find_first_of("\r\n") != std::string::npos) {
        reportHandler(makeErrorCode(ERR_INVALID_PARAMETERS), std::string());
        return;
    }
    auto bytes = boost::make_shared<std::vector<char>>(command.begin(), command.end());
    bytes->push_back('\r');
    bytes->push_back('\n');
    startTimer();
    auto self = shared_from_this();
    boost::asio::async_write(
        socket_, boost::asio::buffer(*bytes),
        [self, bytes](const boost::system::error_code& error, std::size_t) { self->handleWrite(error); });
}

void FTPControlConnector::handleWrite(const boost::system::error_code& error) {
    cancelTimer();
    if (error) {
        reportHandler(error, std::string());
        return;
    }
    // The first line of a reply is not timed: a command may take as long as the server needs.
    readReplyLine(false);
}

void FTPControlConnector::readReplyLine(bool multiLine) {
    boost::asio::async_read_until(socket_, replyBuffer_, '\n',
                                  boost::bind(&FTPControlConnector::handleReplyLine, shared_from_this(),
                                              boost::asio::placeholders::error,
                                              boost::asio::placeholders::bytes_transferred, multiLine));
}

void FTPControlConnector::handleReplyLine(const boost::system::error_code& error, std::size_t size, bool multiLine) {
    if (error == boost::asio::error::not_found) {
        // The buffer is full and still holds no line feed.
        QRN8_LOG_ERROR(logger_) << "FTP server reply line exceeds " << MAX_FTP_REPLY_LINE << " bytes";
        close();
        reportHandler(makeErrorCode(ERR_INTERNAL), std::string());
        return;
    }
    if (error) {
        reportHandler(error, std::string());
        return;
    }
    cancelTimer();
    const char* begin = static_cast<const char*>(replyBuffer_.data().data());
    const std::string raw(begin, size);
    replyBuffer_.consume(size);

    FtpReplyLine line;
    const bool recognised = parseFtpReplyLine(raw.data(), raw.data() + raw.size(), line);
    if ((recognised && line.separator == '-') || (!recognised && multiLine)) {
        startTimer();
        readReplyLine(true);
        return;
    }
    if (!recognised) {
        QRN8_LOG_ERROR(logger_) << "Unexpected response from ftp server : " << raw;
        close();
        reportHandler(makeErrorCode(ERR_INTERNAL), std::string());
        return;
    }
    switch (line.code[0]) {
    case '1':
        readReplyLine(false);
        return;
    case '4':
    case '5': {
        // A tolerated refusal is the caller's to report; the connection goes on.
        if (refusal_ == Refusal::Closes) {
            QRN8_LOG_ERROR(logger_) << "FTP server reply with negative completion code : " << raw;
            close();
        }
        const bool refused = line.code == "430" || line.code == "530";
        reportHandler(makeErrorCode(refused ? long(ERR_AUTHORIZATION_FAILED) : 512L), line.text);
        return;
    }
    default:
        reportHandler(makeErrorCode(ERR_OK), line.text);
    }
}

void FTPControlConnector::close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
}

void FTPControlConnector::reportHandler(const boost::system::error_code& error, const std::string& text) {
    if (!handler_) {
        QRN8_LOG_WARNING(logger_) << "Operation handler is empty.";
        return;
    }
    boost::asio::post(ioContext_, boost::bind(handler_, error, text));
    handler_.clear();
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
