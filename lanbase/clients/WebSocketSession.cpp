#include "WebSocketSession.h"

#include <algorithm>
#include <locale>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "AsyncHttp.h"
#include "AsyncHttpSteps.h"
#include "ErrorCodes.h"
#include "HttpConstants.h"
#include "TlsClient.h"

namespace QRN8 {
namespace Utility {

namespace websocket = boost::beast::websocket;
namespace bhttp = boost::beast::http;

WebSocketSessionBase::WebSocketSessionBase(const boost::shared_ptr<asio::ConnectionInfo>& connection,
                                           const std::string& target, boost::asio::io_context& ioContext,
                                           const boost::shared_ptr<WebSocketClient::Logger>& logger)
    : addressText_(connection->endpoint.address().to_string()), port_(connection->endpoint.port()), target_(target),
      login_(connection->login), password_(connection->password()), ioContext_(ioContext), logger_(logger),
      resolver_(ioContext) {}

WebSocketSessionBase::~WebSocketSessionBase() = default;

ILogger* WebSocketSessionBase::log() const {
    // Without a logger behind the prefix no line is even composed.
    return logger_->logger() ? logger_.get() : nullptr;
}

void WebSocketSessionBase::run(const Handler& onConnect, const Handler& onDisconnect, const MessageHandler& onMessage) {
    QRN8_LOG_DEBUG(log()) << "Running";
    closing_ = false;
    onConnect_ = onConnect;
    onDisconnect_ = onDisconnect;
    onMessage_ = onMessage;
    connect();
}

bool WebSocketSessionBase::needsAuthorization() const {
    return handshakeAnswer_.result_int() == 401 && !authorizer_ &&
           handshakeAnswer_.find(bhttp::field::www_authenticate) != handshakeAnswer_.end();
}

void WebSocketSessionBase::updateAutrhozationScheme() {
    const std::string challenge(handshakeAnswer_[bhttp::field::www_authenticate]);
    const std::string lower = boost::algorithm::to_lower_copy(challenge, std::locale());
    if (lower.find("digest") != std::string::npos) {
        QRN8_LOG_DEBUG(log()) << "A remote device required authorization. Try DIGEST authorization";
        authorizer_ = boost::make_shared<http::DigestAuthorizer>(challenge, nullptr);
    } else if (lower.find("basic") != std::string::npos) {
        QRN8_LOG_DEBUG(log()) << "A remote device required authorization. Try BASIC authorization";
        authorizer_ = boost::make_shared<http::BasicAuthorizer>();
    } else {
        QRN8_LOG_DEBUG(log())
            << "A remote device required authorization, but failed to determine authorization scheme!";
        authorizer_ = boost::make_shared<http::EmptyAuthorizer>();
    }
}

void WebSocketSessionBase::decorate(WebSocketHandshakeRequest& request) const {
    if (authorizer_) {
        const std::string value = authorizer_->generateAuthHeader(http::HTTP_METHOD_GET, target_, login_, password_);
        if (!value.empty())
            request.set(bhttp::field::authorization, value);
    }
    if (requestDecorator_)
        requestDecorator_(request);
    if (request.find(bhttp::field::user_agent) == request.end())
        request.set(bhttp::field::user_agent, "Boost.Beast/181");
}

template <class Derived, class Stream> void BasicWebSocketSession<Derived, Stream>::connect() {
    auto me = self();
    resolver_.async_resolve(
        addressText_, std::to_string(port_),
        [me](const boost::system::error_code& error, boost::asio::ip::tcp::resolver::results_type results) {
            me->handleResolve(error, results);
        });
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::failConnect(const char* step, const char* handler,
                                                         const boost::system::error_code& error) {
    // A stop ends the sequence whatever the step reported.
    const boost::system::error_code code = closing_ ? boost::asio::error::operation_aborted : error;
    QRN8_LOG_AS(log(), tls::failureLevel(code), function(handler).c_str())
        << step << " finished with errc and msg: " << code.value() << " " << code.message();
    if (onConnect_)
        onConnect_(code);
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::handleResolve(const boost::system::error_code& error,
                                                           boost::asio::ip::tcp::resolver::results_type results) {
    if (error || closing_) {
        failConnect("Resolve", "handleResolve", error);
        return;
    }
    // Every attempt gets a fresh stream: a TLS stream cannot be used twice.
    derived().newStream();
    auto me = self();
    boost::asio::async_connect(derived().lowest(), results,
                               [me](const boost::system::error_code& connected, const boost::asio::ip::tcp::endpoint&) {
                                   me->handleConnect(connected);
                               });
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::handleConnect(const boost::system::error_code& error) {
    if (error || closing_) {
        failConnect("Connect", "handleConnect", error);
        return;
    }
    auto me = self();
    derived().secure([me](const boost::system::error_code& secured) {
        if (secured || me->closing_) {
            me->failConnect("SSL handshake", "handleSslHandshake", secured);
            return;
        }
        me->handshake();
    });
}

template <class Derived, class Stream> void BasicWebSocketSession<Derived, Stream>::handshake() {
    // The stream belongs to the session, so the session outlives the decorator.
    stream_->set_option(
        websocket::stream_base::decorator([this](WebSocketHandshakeRequest& request) { decorate(request); }));
    handshakeAnswer_ = {};
    auto me = self();
    stream_->async_handshake(handshakeAnswer_, addressText_, target_,
                             [me](const boost::system::error_code& error) { me->handleHandshake(error); });
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::handleHandshake(const boost::system::error_code& error) {
    if (error && !closing_ && needsAuthorization()) {
        try {
            updateAutrhozationScheme();
        } catch (const std::exception& refused) {
            QRN8_LOG_AS(log(), LOG_LEVEL_ERROR, function("handleHandshake").c_str())
                << "Authorization challenge refused: " << refused.what();
            if (onConnect_)
                onConnect_(makeErrorCode(ERR_AUTHORIZATION_FAILED));
            return;
        }
        run(onConnect_, onDisconnect_, onMessage_);
        return;
    }
    if (error || closing_) {
        failConnect("WSHandshake", "handleHandshake", error);
        return;
    }
    open_ = true;
    if (onConnect_)
        onConnect_(boost::system::error_code());
    read();
    writeNext();
}

template <class Derived, class Stream> void BasicWebSocketSession<Derived, Stream>::read() {
    auto me = self();
    stream_->async_read(
        readBuffer_, [me](const boost::system::error_code& error, std::size_t size) { me->handleRead(error, size); });
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::handleRead(const boost::system::error_code& error, std::size_t size) {
    if (closing_) {
        QRN8_LOG_AS(log(), LOG_LEVEL_DEBUG, function("handleRead").c_str()) << "Operation cancelled";
        return;
    }
    if (error) {
        open_ = false;
        QRN8_LOG_AS(log(), LOG_LEVEL_ERROR, function("handleRead").c_str())
            << "Read finished with an error errc and msg: " << error.value() << " " << error.message();
        if (onDisconnect_)
            onDisconnect_(error);
        return;
    }
    const char* data = static_cast<const char*>(readBuffer_.data().data());
    if (onMessage_)
        onMessage_(data, static_cast<unsigned>(size),
                   stream_->got_binary() ? WebSocketClient::Binary : WebSocketClient::Text);
    readBuffer_.consume(size);
    read();
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::write(const char* data, unsigned size, MessageType type) {
    auto me = self();
    Outgoing message{std::string(data, size), type};
    boost::asio::post(ioContext_, [me, message]() {
        if (!me->open_) {
            QRN8_LOG_AS(me->log(), LOG_LEVEL_ERROR, me->function("write").c_str()) << "Write error";
            if (me->onDisconnect_)
                me->onDisconnect_(boost::asio::error::not_connected);
            return;
        }
        me->outgoing_.push_back(message);
        me->writeNext();
    });
}

template <class Derived, class Stream> void BasicWebSocketSession<Derived, Stream>::writeNext() {
    if (writing_ || outgoing_.empty() || closing_ || !open_)
        return;
    writing_ = true;
    const Outgoing& next = outgoing_.front();
    stream_->binary(next.type == WebSocketClient::Binary);
    auto me = self();
    stream_->async_write(boost::asio::buffer(next.bytes),
                         [me](const boost::system::error_code& error, std::size_t) { me->handleWrite(error); });
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::handleWrite(const boost::system::error_code& error) {
    writing_ = false;
    outgoing_.pop_front();
    if (closing_) {
        QRN8_LOG_AS(log(), LOG_LEVEL_DEBUG, function("handleWrite").c_str()) << "Operation cancelled";
        return;
    }
    if (error) {
        QRN8_LOG_AS(log(), LOG_LEVEL_ERROR, function("handleWrite").c_str()) << "Write error";
        if (onDisconnect_)
            onDisconnect_(error);
        return;
    }
    writeNext();
}

template <class Derived, class Stream> void BasicWebSocketSession<Derived, Stream>::close() {
    auto me = self();
    boost::asio::post(ioContext_, [me]() {
        QRN8_LOG_AS(me->log(), LOG_LEVEL_DEBUG, me->function("close").c_str()) << "Closing";
        me->closing_ = true;
        if (me->open_) {
            me->stream_->async_close(websocket::close_code::normal,
                                     [me](const boost::system::error_code& error) { me->handleClose(error); });
            return;
        }
        // Still connecting: nothing to close by handshake; the pending step ends aborted.
        if (me->onDisconnect_)
            me->onDisconnect_(boost::asio::error::not_connected);
        me->resolver_.cancel();
        if (me->stream_) {
            boost::system::error_code ignored;
            me->derived().lowest().close(ignored);
        }
    });
}

template <class Derived, class Stream>
void BasicWebSocketSession<Derived, Stream>::handleClose(const boost::system::error_code& error) {
    open_ = false;
    if (onDisconnect_)
        onDisconnect_(error);
}

WsSession::WsSession(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& target,
                     boost::asio::io_context& ioContext, const boost::shared_ptr<WebSocketClient::Logger>& logger)
    : BasicWebSocketSession(connection, target, ioContext, logger) {}

void WsSession::newStream() {
    stream_.reset(new websocket::stream<boost::asio::ip::tcp::socket>(ioContext_));
}

WssSession::WssSession(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& target,
                       boost::asio::io_context& ioContext, const boost::shared_ptr<WebSocketClient::Logger>& logger)
    : BasicWebSocketSession(connection, target, ioContext, logger),
      sslContext_(boost::asio::ssl::context::sslv23_client), endpoint_(connection->endpoint),
      host_(connection->host()) {}

void WssSession::newStream() {
    stream_.reset(
        new websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>(ioContext_, sslContext_));
}

void WssSession::secure(std::function<void(const boost::system::error_code&)> next) {
    // The same rule as HTTPS requests to the same devices.
    auto& tls = stream_->next_layer();
    const boost::system::error_code error = tls::trustPeer(tls.native_handle(), host_, endpoint_.port(),
                                                           http::trustOptionsOf(http::getAsyncHttpSettings()), log());
    if (error) {
        next(error);
        return;
    }
    auto me = std::static_pointer_cast<WssSession>(shared_from_this());
    tls.async_handshake(boost::asio::ssl::stream_base::client,
                        [me, next](const boost::system::error_code& shaken) { next(shaken); });
}

template class BasicWebSocketSession<WsSession, boost::asio::ip::tcp::socket>;
template class BasicWebSocketSession<WssSession, boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

} // namespace Utility
} // namespace QRN8
