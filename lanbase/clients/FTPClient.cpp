#include "FtpClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "FtpReplies.h"
#include "FtpSessionStates.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

// Carries one listNames call: the bytes of the listing and the caller's handler.
class NameListCallbackAdapter : public boost::enable_shared_from_this<NameListCallbackAdapter> {
public:
    explicit NameListCallbackAdapter(FtpClient::NamesHandler handler) : handler_(handler) {}

    void appendData(const char* data, unsigned int size) { listing_.append(data, size); }
    void deliverNames(const boost::system::error_code& error) {
        if (!handler_)
            return;
        handler_(error, error ? std::vector<std::string>() : detail::splitNameList(listing_));
    }

private:
    FtpClient::NamesHandler handler_;
    std::string listing_;
};

FtpClient::FtpClient(boost::shared_ptr<asio::ConnectionInfo> connectionInfo, boost::asio::io_context& ioContext,
                     ILogger* logger)
    : connectionInfo_(connectionInfo), ioContext_(ioContext), logger_(logger), timeout_(asio::DEFAULT_CONNECT_TIMEOUT),
      maxTransferSize_(DEFAULT_MAX_TRANSFER_SIZE) {}

FtpClient::FtpClient(const FtpClient& other)
    : boost::enable_shared_from_this<FtpClient>(), connectionInfo_(other.connectionInfo_), ioContext_(other.ioContext_),
      logger_(other.logger_), session_(other.session_), timeout_(other.timeout_),
      maxTransferSize_(other.maxTransferSize_) {}

FtpClient::FtpClient(FtpClient&& other)
    : boost::enable_shared_from_this<FtpClient>(), connectionInfo_(std::move(other.connectionInfo_)),
      ioContext_(other.ioContext_), logger_(other.logger_), session_(std::move(other.session_)),
      timeout_(other.timeout_), maxTransferSize_(other.maxTransferSize_) {}

FtpClient::~FtpClient() = default;

void FtpClient::listNames(const std::string& path, NamesHandler handler) {
    auto adapter = boost::make_shared<NameListCallbackAdapter>(handler);
    DataHandler data =
        boost::bind(&NameListCallbackAdapter::appendData, adapter, boost::placeholders::_1, boost::placeholders::_2);
    CompletionHandler done = boost::bind(&NameListCallbackAdapter::deliverNames, adapter, boost::placeholders::_1);
    boost::asio::post(
        ioContext_, boost::bind(&FtpClient::scheduleComplexOperation, shared_from_this(), "NLST " + path, done, data));
}

void FtpClient::retrieve(const std::string& path, CompletionHandler handler, DataHandler dataHandler) {
    boost::asio::post(ioContext_, boost::bind(&FtpClient::scheduleComplexOperation, shared_from_this(), "RETR " + path,
                                              handler, dataHandler));
}

void FtpClient::cancel() {
    boost::asio::post(ioContext_, boost::bind(&FtpClient::doCancel, shared_from_this()));
}

void FtpClient::scheduleComplexOperation(const std::string& command, CompletionHandler handler,
                                         DataHandler dataHandler) {
    if (!connectionInfo_) {
        QRN8_LOG_ERROR(logger_) << " Empty connection info passed.";
        if (handler)
            boost::asio::post(ioContext_, boost::bind(handler, makeErrorCode(ERR_INVALID_PARAMETERS)));
        return;
    }
    if (session_ && !session_->isFailed()) {
        if (session_->isReady()) {
            session_->setHandlers(handler, dataHandler);
            session_->processEvent(detail::EventDoComplexOperation{command});
            return;
        }
        QRN8_LOG_ERROR(logger_) << "Could not process ftp command: " << command
                                << " now, another command is already processing.";
        if (handler)
            boost::asio::post(ioContext_, boost::bind(handler, boost::system::errc::make_error_code(
                                                                   boost::system::errc::operation_in_progress)));
        return;
    }
    session_ =
        boost::make_shared<detail::FtpSessionStates>(connectionInfo_, ioContext_, logger_, timeout_, maxTransferSize_);
    session_->start();
    session_->processEvent(detail::EventDoConnect());
    session_->setHandlers(handler, dataHandler);
    session_->processEvent(detail::EventDoComplexOperation{command});
}

void FtpClient::doCancel() {
    if (session_)
        session_->processEvent(detail::EventError{makeErrorCode(12)});
}

boost::shared_ptr<asio::ConnectionInfo> setDefaultFtpPort(boost::shared_ptr<asio::ConnectionInfo> info) {
    if (!info)
        return info;
    auto copy = boost::make_shared<asio::ConnectionInfo>(*info);
    copy->endpoint.port(21);
    return copy;
}

} // namespace Utility
} // namespace QRN8
