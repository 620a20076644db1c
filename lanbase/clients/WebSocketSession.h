// The sessions of the WebSocket client: the shared sequence (resolve,
// connect, handshake with one authorization retry, read loop, queued writes,
// close) over a plain TCP stream or a TLS one.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/shared_ptr.hpp>

#include "ConnectionInfo.h"
#include "HttpAuthorizer.h"
#include "LoggerHelper.h"
#include "WebSocketClient.h"

namespace QRN8 {
namespace Utility {

class WebSocketSessionBase : public std::enable_shared_from_this<WebSocketSessionBase> {
public:
    typedef WebSocketClient::Handler Handler;
    typedef WebSocketClient::MessageHandler MessageHandler;
    typedef WebSocketClient::MessageType MessageType;

    WebSocketSessionBase(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& target,
                         boost::asio::io_context& ioContext, const boost::shared_ptr<WebSocketClient::Logger>& logger);
    virtual ~WebSocketSessionBase();

    virtual void run(const Handler& onConnect, const Handler& onDisconnect, const MessageHandler& onMessage);
    // Posted: any thread may call them.
    virtual void write(const char* data, unsigned size, MessageType type) = 0;
    virtual void close() = 0;
    virtual void connect() = 0;

    void setRequestDecorator(const WebSocketClient::RequestDecorator& decorator) { requestDecorator_ = decorator; }

protected:
    bool needsAuthorization() const;
    void updateAutrhozationScheme();
    // The handshake decorator: Authorization, the caller's, the default User-Agent.
    void decorate(WebSocketHandshakeRequest& request) const;
    ILogger* log() const;

    std::string addressText_;
    unsigned short port_;
    std::string target_;
    std::string login_;
    std::string password_;
    boost::asio::io_context& ioContext_;
    boost::shared_ptr<WebSocketClient::Logger> logger_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::shared_ptr<http::IHttpAuthorizer> authorizer_;
    boost::beast::http::response<boost::beast::http::string_body> handshakeAnswer_;
    boost::asio::streambuf readBuffer_;
    bool closing_ = false;
    Handler onConnect_;
    Handler onDisconnect_;
    MessageHandler onMessage_;
    WebSocketClient::RequestDecorator requestDecorator_;
};

// The sequence over one stream type; the plain and TLS sessions add how the
// stream is made and connected.
template <class Derived, class Stream> class BasicWebSocketSession : public WebSocketSessionBase {
public:
    using WebSocketSessionBase::WebSocketSessionBase;

    void write(const char* data, unsigned size, MessageType type) override;
    void close() override;
    void connect() override;

protected:
    void handleResolve(const boost::system::error_code& error, boost::asio::ip::tcp::resolver::results_type results);
    void handleConnect(const boost::system::error_code& error);
    void handshake();
    void handleHandshake(const boost::system::error_code& error);
    void read();
    void handleRead(const boost::system::error_code& error, std::size_t size);
    void writeNext();
    void handleWrite(const boost::system::error_code& error);
    void handleClose(const boost::system::error_code& error);
    // onConnect with the error after its log line, or the abort of a stopped sequence.
    void failConnect(const char* step, const char* handler, const boost::system::error_code& error);
    std::string function(const char* name) const { return std::string(Derived::NAME) + "::" + name; }
    std::shared_ptr<Derived> self() { return std::static_pointer_cast<Derived>(shared_from_this()); }
    Derived& derived() { return static_cast<Derived&>(*this); }

    std::unique_ptr<boost::beast::websocket::stream<Stream>> stream_;
    bool open_ = false;
    bool writing_ = false;
    struct Outgoing {
        std::string bytes;
        MessageType type;
    };
    std::deque<Outgoing> outgoing_;
};

class WsSession : public BasicWebSocketSession<WsSession, boost::asio::ip::tcp::socket> {
public:
    static constexpr const char* NAME = "QRN8::Utility::WsSession";
    WsSession(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& target,
              boost::asio::io_context& ioContext, const boost::shared_ptr<WebSocketClient::Logger>& logger);

    void newStream();
    boost::asio::ip::tcp::socket& lowest() { return stream_->next_layer(); }
    // No TLS: the opening handshake follows the connection.
    void secure(std::function<void(const boost::system::error_code&)> next) { next(boost::system::error_code()); }
};

class WssSession : public BasicWebSocketSession<WssSession, boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> {
public:
    static constexpr const char* NAME = "QRN8::Utility::WssSession";
    WssSession(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& target,
               boost::asio::io_context& ioContext, const boost::shared_ptr<WebSocketClient::Logger>& logger);

    void newStream();
    boost::asio::ip::tcp::socket& lowest() { return stream_->next_layer().next_layer(); }
    // The TLS handshake, with the certificate checks of the HTTP client's settings.
    void secure(std::function<void(const boost::system::error_code&)> next);

private:
    boost::asio::ssl::context sslContext_;
    asio::TcpEndpoint endpoint_;
    std::string host_; // the name or address the certificate is checked by
};

} // namespace Utility
} // namespace QRN8
