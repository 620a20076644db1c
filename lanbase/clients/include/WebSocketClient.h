// The asynchronous WebSocket client over TCP or TLS. Every start makes one
// session that resolves, connects, shakes hands (retrying once with Basic or
// Digest after a 401), then reads whole messages until it fails or is stopped.
// Handlers run on a thread of the I/O context.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "ConnectionInfo.h"
#include "ILogger.h"
#include "LanbaseExport.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
namespace beast {
namespace http {
struct empty_body;
template <class Allocator> class basic_fields;
template <bool isRequest, class Body, class Fields> class message;
} // namespace http
} // namespace beast
} // namespace boost

namespace QRN8 {

namespace LoggerDetail {
class TraitsConnectionInfo;
} // namespace LoggerDetail
template <class Traits> class LoggerDecorator;

namespace Utility {

class WebSocketSessionBase;

// boost::beast::http::request<boost::beast::http::empty_body>
using WebSocketHandshakeRequest = boost::beast::http::message<true, boost::beast::http::empty_body,
                                                              boost::beast::http::basic_fields<std::allocator<char>>>;

class LANBASE_API WebSocketClient {
public:
    // Fixed to int: on output every value other than Binary counts as Text.
    enum MessageType : int { Binary = 0, Text = 1 };
    typedef std::function<void(const boost::system::error_code&)> Handler;
    typedef std::function<void(const char*, unsigned, MessageType)> MessageHandler;
    typedef std::function<void(WebSocketHandshakeRequest&)> RequestDecorator;
    typedef LoggerDecorator<LoggerDetail::TraitsConnectionInfo> Logger;

    // The target is the path of the WebSocket address. The decorator may add
    // or replace any field of the opening handshake.
    WebSocketClient(boost::asio::io_context& ioContext, const boost::shared_ptr<asio::ConnectionInfo>& connection,
                    const std::string& target, ILogger* logger,
                    const RequestDecorator& requestDecorator = RequestDecorator());
    WebSocketClient(const WebSocketClient& other);
    WebSocketClient(WebSocketClient&& other);
    // A running session is not closed: it goes on until it fails or its context stops.
    ~WebSocketClient();

    // onConnect: once per connection sequence; onDisconnect: a failed read or
    // write, or the outcome of the closing handshake; onMessage: each whole
    // message, valid during the call.
    void start(const Handler& onConnect, const Handler& onDisconnect, const MessageHandler& onMessage);
    // Copies the message; messages go out one at a time, in order. Any thread.
    void send(const char* data, unsigned size, MessageType type) const;
    // Closing handshake with 1000; the session is forgotten at once.
    void stop();

private:
    // The decorated logger, or null when there is nothing behind it.
    ILogger* log() const;

    boost::asio::io_context& ioContext_;
    std::shared_ptr<WebSocketSessionBase> session_;
    boost::shared_ptr<asio::ConnectionInfo> connection_;
    std::string target_;
    boost::shared_ptr<Logger> logger_;
    RequestDecorator requestDecorator_;
};

} // namespace Utility
} // namespace QRN8
