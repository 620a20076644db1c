// The session's life from construction to a ready control connection:
// plain TCP, TLS or the HTTP tunnel.
#include "RtspSession.h"

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "RtspSessionShared.h"
#include "Url.h"

namespace QRN8 {
namespace Utility {

using namespace RtspSessionShared;

// Starts with a plain TCP wrapper so that m_socket is not null before connect() chooses the real
// one. The sum given to m_readBuffer is an upper limit, not memory taken now.
RTSPClient::Session::Session(const std::shared_ptr<Settings>& settings, SessionHandler handler, const std::string& url,
                             int steps, const std::string& user, const std::string& password, bool digestOnly)
    : m_settings(settings), m_handler(std::move(handler)), m_socket(new TcpSocketWrapper(settings->ioContext)),
      m_connectTimer(settings->ioContext), m_keepAliveTimer(settings->ioContext),
      m_readBuffer(settings->maxResponseBody + MAX_RESPONSE_HEAD + 70000), m_url(url), m_user(user),
      m_password(password), m_steps(steps & ALL_STEPS), m_transport(settings->transportProtocol),
      m_digestOnly(digestOnly) {}

RTSPClient::Session::~Session() {
    if (m_handler) {
        // A handler still present means that no result was reported yet. Handler and code are
        // moved or copied out, because the posted call runs after the members are gone.
        SessionHandler handler = std::move(m_handler);
        boost::system::error_code result = m_firstError;
        boost::asio::post(m_settings->ioContext, [handler, result]() { handler(result); });
    }
}

// Takes ownership of socket; null lets the session make its own. Direct connections end in
// handleConnect(), tunnels in handleTunnel(), and both go on to connectionReady().
void RTSPClient::Session::connect(const boost::asio::ip::tcp::endpoint& endpoint, ISocket* socket) {
    if (m_settings->logger->connectionText().empty())
        m_settings->logger->setConnectionText(endpoint.address().to_string());
    // Started before the paths part, so that the tunnel's setup runs under the timer as well.
    startTrackTimer(m_connectTimer, m_settings->rtspRequestsTimeout, "connect timeout");
    bool tls = false;
    // SSL_TCP is turned into TCP plus a local flag, so code that looks at m_transport afterwards
    // meets plain TCP.
    if (m_transport == SSL_TCP) {
        m_transport = TCP;
        tls = true;
    } else if (m_transport == RTSP_OVER_HTTPS) {
        tls = true;
    }
    if (m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS) {
        // Owning the socket here frees it on return, since the tunnel cannot use one supplied from
        // outside.
        std::unique_ptr<ISocket> supplied(socket);
        boost::shared_ptr<Session> self = shared_from_this();
        if (supplied) {
            boost::asio::post(m_settings->ioContext, [self]() {
                self->END_SESSION(boost::asio::error::invalid_argument, "Unsupported type of socket");
            });
            return;
        }
        // The tunnel makes both connections itself and takes CSeq 1.
        ++m_cseq;
        // m_url and the persistent headers are passed by reference, and the tunnel's constructor
        // may change both. The handler keeps the session alive until the tunnel has reported.
        m_rtspOverHttpRequester = boost::make_shared<http::RTSPoverHTTP>(
            m_settings->ioContext, m_url, m_user, m_password, m_cseq,
            [self](const boost::system::error_code& error) { self->handleTunnel(error); },
            m_settings->persistentHeaders.headers(), tls, logger());
        // Has to come before start(), as it replaces the default checks that the constructor
        // installed.
        m_rtspOverHttpRequester->setTlsTrust(m_settings->tlsTrust);
        m_rtspOverHttpRequester->start();
        return;
    }
    if (socket != nullptr) {
        m_socket.reset(socket);
    } else if (tls) {
        // The TLS checks should get the name from the url; the numeric address serves only when
        // the url yields no host.
        UrlInfo parsed;
        std::string host = endpoint.address().to_string();
        if (parseUrl(m_url, parsed) && !parsed.host.empty())
            host = hostWithoutBrackets(parsed.host);
        m_socket.reset(new SslSocketWrapper(m_settings->ioContext, m_settings->tlsTrust, host, logger()));
    } else {
        m_socket.reset(new TcpSocketWrapper(m_settings->ioContext));
    }
    // The size is set between open and connect, because TCP agrees on window scaling during the
    // handshake. A failure here is logged, and the connection goes on with the system's size.
    if (m_settings->tcpReceiveBufferSize != 0) {
        try {
            m_socket->open(endpoint.address().is_v4() ? boost::asio::ip::tcp::v4() : boost::asio::ip::tcp::v6());
            boost::system::error_code error = m_socket->set_option(boost::any(
                boost::asio::socket_base::receive_buffer_size(static_cast<int>(m_settings->tcpReceiveBufferSize))));
            if (error) {
                QRN8_LOG_WARNING(logger()) << "Failed to set buffer size: " << errorText(error);
            }
        } catch (const boost::system::system_error& error) {
            QRN8_LOG_WARNING(logger()) << "Failed to set buffer size: " << errorText(error.code());
        }
    }
    boost::shared_ptr<Session> self = shared_from_this();
    try {
        m_socket->async_connect(endpoint,
                                [self](const boost::system::error_code& error) { self->handleConnect(error); });
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger()) << "Socket async connect failed: " << error.what();
    }
}

void RTSPClient::Session::handleConnect(const boost::system::error_code& error) {
    if (error) {
        END_SESSION(error, nullptr);
        return;
    }
    boost::system::error_code ignored;
    m_connectTimer.cancel(ignored);
    // The session may have begun to close while the connect was under way; then it must not start
    // to read or send.
    if (m_closing)
        return;
    connectionReady();
}

void RTSPClient::Session::handleTunnel(const boost::system::error_code& error) {
    if (error) {
        END_SESSION(error, nullptr);
        return;
    }
    // The tunnel's report is posted, so it can arrive after the session has ended or let go of the
    // tunnel.
    if (m_ended || !m_rtspOverHttpRequester)
        return;
    boost::system::error_code ignored;
    m_connectTimer.cancel(ignored);
    // RTSP bytes that came in with the GET answer move into m_readBuffer before the first read, so
    // they stay ahead of what the socket brings next.
    ISocket* connection = m_rtspOverHttpRequester->takeReadConnection(m_readBuffer);
    if (connection == nullptr) {
        END_SESSION(makeErrorCode(ERR_CONNECTION), "tunnel without a connection");
        return;
    }
    m_socket.reset(connection);
    connectionReady();
}

void RTSPClient::Session::connectionReady() {
    m_connected = true;
    // Enters the read handler by hand, with no error and no new bytes, before any request goes
    // out.
    handleReadGeneric(boost::system::error_code(), 0);
    if (!m_requests.empty()) {
        // The queue is moved to a local list first, so the loop stays valid even if postRequest()
        // puts something into m_requests.
        std::list<RequestPtr> queued;
        queued.swap(m_requests);
        for (const RequestPtr& request : queued)
            postRequest(request);
    } else {
        nextDefaultStep(CallerHandler(boost::none), http::HttpHeaders());
    }
}

} // namespace Utility
} // namespace QRN8
