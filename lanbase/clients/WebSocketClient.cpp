#include "WebSocketClient.h"

#include "LoggerHelper.h"
#include "WebSocketSession.h"

namespace QRN8 {
namespace Utility {

WebSocketClient::WebSocketClient(boost::asio::io_context& ioContext,
                                 const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& target,
                                 ILogger* logger, const RequestDecorator& requestDecorator)
    : ioContext_(ioContext), connection_(connection), target_(target), logger_(new Logger(this, logger)),
      requestDecorator_(requestDecorator) {
    if (connection_)
        logger_->setConnectionText(connection_->endpoint.address().to_string());
}

WebSocketClient::WebSocketClient(const WebSocketClient& other) = default;

ILogger* WebSocketClient::log() const {
    return logger_->logger() ? logger_.get() : nullptr;
}

WebSocketClient::WebSocketClient(WebSocketClient&& other)
    : ioContext_(other.ioContext_), session_(std::move(other.session_)), connection_(other.connection_),
      target_(other.target_), logger_(std::move(other.logger_)), requestDecorator_(std::move(other.requestDecorator_)) {
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::start(const Handler& onConnect, const Handler& onDisconnect, const MessageHandler& onMessage) {
    if (!connection_) {
        QRN8_LOG_ERROR(log()) << "No ConnectionInfo provided!";
        return;
    }
    if (!onConnect || !onDisconnect || !onMessage) {
        QRN8_LOG_ERROR(log()) << "Every handler must be callable; nothing started";
        return;
    }
    if (session_) {
        QRN8_LOG_DEBUG(log()) << "Already started!";
        return;
    }
    if (connection_->connectionType == asio::ConnectionInfo::Tls)
        session_ = std::make_shared<WssSession>(connection_, target_, ioContext_, logger_);
    else
        session_ = std::make_shared<WsSession>(connection_, target_, ioContext_, logger_);
    if (requestDecorator_)
        session_->setRequestDecorator(requestDecorator_);
    session_->run(onConnect, onDisconnect, onMessage);
}

void WebSocketClient::send(const char* data, unsigned size, MessageType type) const {
    if (!session_) {
        QRN8_LOG_DEBUG(log()) << "Nothing sent because need to init a client first!";
        return;
    }
    session_->write(data, size, type);
}

void WebSocketClient::stop() {
    if (!session_) {
        QRN8_LOG_DEBUG(log()) << "Already stopped!";
        return;
    }
    session_->close();
    session_.reset();
}

} // namespace Utility
} // namespace QRN8
