#include "RtspSession.h"

#include <algorithm>
#include <sstream>

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "RtpFilter.h"
#include "RtspCommon.h"
#include "RtspConstants.h"
#include "StreamParsersDynamic.h"
#include "TrafficMask.h"
#include "Url.h"

namespace QRN8 {
namespace Utility {

namespace {

const std::size_t MAX_RESPONSE_HEAD = 64 * 1024;
const std::size_t MAX_UDP_BUFFER = 64 * 1024;
const int MAX_AUTHORISATION_REPEATS = 3;
const int MAX_PORT_ATTEMPTS = 64;
// The framework code a session ends with on an RTCP BYE.
const long RTCP_GOODBYE = 264;

std::string errorText(const boost::system::error_code& error) {
    return error.message() + ". " + error.category().name() + ":" + std::to_string(error.value());
}

boost::system::error_code generic(boost::system::errc::errc_t value) {
    return boost::system::errc::make_error_code(value);
}

// Nothing that would split the request on the wire; methods and URIs carry
// no blanks either.
bool sendable(const std::string& text, bool noBlanks) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0' || (noBlanks && (c == ' ' || c == '\t')))
            return false;
    return true;
}

bool isStepHandler(const RTSPClient::Session::CallerHandler& handler) {
    return boost::get<RTSPClient::StepHandler>(&handler) != nullptr;
}

} // namespace

boost::posix_time::time_duration keepAlivePeriod(int sessionTimeout, boost::posix_time::time_duration slack) {
    const boost::posix_time::time_duration shortest = boost::posix_time::seconds(1);
    // Short time-outs leave no room for a fixed slack.
    if (sessionTimeout <= 10)
        return std::max<boost::posix_time::time_duration>(shortest,
                                                          boost::posix_time::milliseconds(sessionTimeout * 500));
    // A slack as long as the time-out must not make the timer spin.
    return std::max<boost::posix_time::time_duration>(shortest, boost::posix_time::seconds(sessionTimeout) - slack);
}

#define END_SESSION(error, reason) endSession((error), __LINE__, __func__, (reason))

RTSPClient::Session::Session(const std::shared_ptr<Settings>& settings, SessionHandler handler, const std::string& url,
                             int steps, const std::string& user, const std::string& password, bool digestOnly)
    : m_settings(settings), m_handler(std::move(handler)), m_socket(new TcpSocketWrapper(settings->ioContext)),
      m_connectTimer(settings->ioContext), m_keepAliveTimer(settings->ioContext),
      m_readBuffer(settings->maxResponseBody + MAX_RESPONSE_HEAD + 70000), m_url(url), m_user(user),
      m_password(password), m_steps(steps & ALL_STEPS), m_transport(settings->transportProtocol),
      m_digestOnly(digestOnly) {}

RTSPClient::Session::~Session() {
    if (m_handler) {
        SessionHandler handler = std::move(m_handler);
        boost::system::error_code result = m_firstError;
        boost::asio::post(m_settings->ioContext, [handler, result]() { handler(result); });
    }
}

// Connection -------------------------------------------------------------------

void RTSPClient::Session::connect(const boost::asio::ip::tcp::endpoint& endpoint, ISocket* socket) {
    if (m_settings->logger->connectionText().empty())
        m_settings->logger->setConnectionText(endpoint.address().to_string());
    startTrackTimer(m_connectTimer, m_settings->rtspRequestsTimeout, "connect timeout");
    bool tls = false;
    if (m_transport == SSL_TCP) {
        m_transport = TCP;
        tls = true;
    } else if (m_transport == RTSP_OVER_HTTPS) {
        tls = true;
    }
    if (m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS) {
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
        m_rtspOverHttpRequester = boost::make_shared<http::RTSPoverHTTP>(
            m_settings->ioContext, m_url, m_user, m_password, m_cseq,
            [self](const boost::system::error_code& error) { self->handleTunnel(error); },
            m_settings->persistentHeaders.headers(), tls, logger());
        m_rtspOverHttpRequester->setTlsTrust(m_settings->tlsTrust);
        m_rtspOverHttpRequester->start();
        return;
    }
    if (socket != nullptr) {
        m_socket.reset(socket);
    } else if (tls) {
        UrlInfo parsed;
        std::string host = endpoint.address().to_string();
        if (parseUrl(m_url, parsed) && !parsed.host.empty())
            host = hostWithoutBrackets(parsed.host);
        m_socket.reset(new SslSocketWrapper(m_settings->ioContext, m_settings->tlsTrust, host));
    } else {
        m_socket.reset(new TcpSocketWrapper(m_settings->ioContext));
    }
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
    if (m_closing)
        return;
    connectionReady();
}

void RTSPClient::Session::handleTunnel(const boost::system::error_code& error) {
    if (error) {
        END_SESSION(error, nullptr);
        return;
    }
    if (m_ended || !m_rtspOverHttpRequester)
        return;
    boost::system::error_code ignored;
    m_connectTimer.cancel(ignored);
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
    handleReadGeneric(boost::system::error_code(), 0);
    if (!m_requests.empty()) {
        std::list<RequestPtr> queued;
        queued.swap(m_requests);
        for (const RequestPtr& request : queued)
            postRequest(request);
    } else {
        nextDefaultStep(CallerHandler(boost::none), http::HttpHeaders());
    }
}

// Requests ---------------------------------------------------------------------

void RTSPClient::Session::postRequest(RequestPtr request) {
    if (m_closing) {
        m_rtspOverHttpRequester.reset();
        QRN8_LOG_DEBUG(logger()) << "Ignoring post request " << request->method << " because shutting down.";
        // Never inside the caller's call.
        boost::shared_ptr<Session> self = shared_from_this();
        boost::asio::post(m_settings->ioContext, [self, request]() {
            self->callRequestHandler(boost::asio::error::operation_aborted, request, Body());
        });
        return;
    }
    if (!m_connected) {
        m_requests.push_back(request);
        return;
    }
    if (!m_sessionId.empty() && request->headers.headers().count(http::HTTP_HEADER_SESSION) == 0)
        request->headers.headers().emplace(http::HTTP_HEADER_SESSION, m_sessionId);
    std::string uri = request->uri;
    if (uri.empty()) {
        uri = m_url;
        UrlInfo parsed;
        if (parseUrl(m_url, parsed)) {
            std::size_t proxy = parsed.path.find("rtspproxy");
            if (proxy != std::string::npos) {
                std::string path = parsed.path;
                path.erase(proxy, 9);
                uri = (parsed.scheme ? *parsed.scheme : std::string("rtsp")) + "://" + parsed.host + path;
            }
        }
    }
    request->headers.headers().erase(http::RTSP_HEADER_CSEQ);
    bool valid = sendable(request->method, true) && !request->method.empty() && sendable(uri, true) &&
                 sendable(request->version, true);
    for (const auto& header : request->headers.headers())
        valid = valid && sendable(header.first, true) && sendable(header.second, false);
    if (!valid) {
        QRN8_LOG_ERROR(logger()) << "Request " << (sendable(request->method, true) ? request->method : "?")
                                 << " refused: its method, URI or a header value would split the request";
        boost::shared_ptr<Session> self = shared_from_this();
        boost::asio::post(m_settings->ioContext, [self, request]() {
            self->callRequestHandler(makeErrorCode(ERR_INVALID_PARAMETERS), request, Body());
        });
        return;
    }
    m_requests.push_back(request);
    request->cseq = ++m_cseq;
    startRequestTimer(request);
    if (m_authorizer) {
        try {
            std::string value = m_authorizer->generateAuthHeader(request->method, uri, m_user, m_password);
            if (!value.empty()) {
                request->headers.headers().erase(http::HTTP_HEADER_AUTHORIZATION);
                request->headers.headers().emplace(http::HTTP_HEADER_AUTHORIZATION, value);
            }
        } catch (const std::exception& error) {
            QRN8_LOG_WARNING(logger()) << "generateAuthHeader return error: " << error.what();
        }
    }
    std::ostringstream head;
    std::ostringstream logged;
    head << request->method << " " << uri << " " << request->version << "\r\n"
         << "CSeq: " << request->cseq << "\r\n";
    logged << head.str();
    for (const auto& header : request->headers.headers()) {
        if (header.second.empty())
            continue;
        head << header.first << ": " << header.second << "\r\n";
        bool secret = !http::detail::icaseless()(header.first, http::HTTP_HEADER_AUTHORIZATION) &&
                      !http::detail::icaseless()(http::HTTP_HEADER_AUTHORIZATION, header.first);
        logged << header.first << ": " << (secret ? std::string("*****") : header.second) << "\r\n";
    }
    head << "\r\n";
    std::string text = head.str();
    request->requestText.consume(request->requestText.size());
    std::ostream(&request->requestText) << text;
    QRN8_LOG_DEBUG(logger()) << "Sending request:\n"
                             << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(logged.str()), "\t\t");
    boost::shared_ptr<Session> self = shared_from_this();
    writeControl(
        std::vector<char>(text.begin(), text.end()),
        [self](const boost::system::error_code& error, std::size_t bytes) { self->handlePostRequest(error, bytes); });
}

void RTSPClient::Session::startRequestTimer(RequestPtr request) {
    boost::posix_time::time_duration timeout =
        request->method == http::RTSP_METHOD_TEARDOWN ? m_settings->teardownTimeout : m_settings->rtspRequestsTimeout;
    boost::system::error_code error;
    request->timer.expires_from_now(timeout, error);
    if (error) {
        QRN8_LOG_WARNING(logger()) << "Failed to set timer: " << errorText(error);
    }
    boost::shared_ptr<Session> self = shared_from_this();
    request->timer.async_wait(
        [self, request](const boost::system::error_code& waited) { self->handleRequestTimeout(waited, request); });
}

void RTSPClient::Session::handleRequestTimeout(const boost::system::error_code& error, RequestPtr request) {
    if (error)
        return;
    auto found = std::find(m_requests.begin(), m_requests.end(), request);
    if (found == m_requests.end())
        return;
    m_requests.erase(found);
    QRN8_LOG_ERROR(logger()) << " Timeout of request " << request->method;
    callRequestHandler(generic(boost::system::errc::timed_out), request, Body());
}

void RTSPClient::Session::handlePostRequest(const boost::system::error_code& error, std::size_t) {
    if (error) {
        QRN8_LOG_ERROR(logger()) << "Failed to send request: " << errorText(error);
        END_SESSION(error, nullptr);
    }
}

void RTSPClient::Session::callRequestHandler(const boost::system::error_code& error, RequestPtr request, Body body) {
    boost::system::error_code ignored;
    request->timer.cancel(ignored);
    if (request->responseHandler != nullptr)
        (this->*(request->responseHandler))(error, request, body);
    else
        END_SESSION(error, nullptr);
}

void RTSPClient::Session::writeControl(std::vector<char>&& bytes, ISocket::IoHandler done) {
    m_writes.emplace_back(SharedConstBuffer(std::move(bytes)), std::move(done));
    if (!m_writing)
        writeNext();
}

void RTSPClient::Session::writeNext() {
    if (m_writes.empty() || !m_socket->is_open()) {
        m_writing = false;
        if (!m_writes.empty()) {
            auto pending = std::move(m_writes);
            m_writes.clear();
            for (auto& write : pending)
                if (write.second)
                    write.second(boost::asio::error::not_connected, 0);
        }
        return;
    }
    m_writing = true;
    boost::shared_ptr<Session> self = shared_from_this();
    if (m_rtspOverHttpRequester) {
        const SharedConstBuffer& front = m_writes.front().first;
        m_rtspOverHttpRequester->writeData(std::vector<char>(front.data(), front.data() + front.size()),
                                           [self](const boost::system::error_code& error, unsigned int) {
                                               if (self->m_writes.empty()) {
                                                   self->m_writing = false;
                                                   return;
                                               }
                                               ISocket::IoHandler done = std::move(self->m_writes.front().second);
                                               std::size_t size = self->m_writes.front().first.size();
                                               self->m_writes.pop_front();
                                               if (done)
                                                   done(error, error ? 0 : size);
                                               if (error) {
                                                   self->m_writing = false;
                                                   return;
                                               }
                                               self->writeNext();
                                           });
        return;
    }
    m_socket->async_write_some(m_writes.front().first, [self](const boost::system::error_code& error, std::size_t n) {
        if (self->m_writes.empty()) {
            self->m_writing = false;
            return;
        }
        auto& front = self->m_writes.front();
        if (!error && n < front.first.size()) {
            front.first = SharedConstBuffer(front.first, n);
            self->writeNext();
            return;
        }
        ISocket::IoHandler done = std::move(front.second);
        self->m_writes.pop_front();
        if (error) {
            auto rest = std::move(self->m_writes);
            self->m_writes.clear();
            self->m_writing = false;
            if (done)
                done(error, n);
            for (auto& write : rest)
                if (write.second)
                    write.second(error, 0);
            return;
        }
        if (done)
            done(error, n);
        self->writeNext();
    });
}

void RTSPClient::Session::endSession(const boost::system::error_code& error, int line, const char* function,
                                     const char* reason) {
    // The first call decides, also for a connection that never opened.
    if (m_ended)
        return;
    m_ended = true;
    if (error) {
        if (ILogger* target = LoggerDetail::admit(logger(), LOG_LEVEL_ERROR)) {
            LoggerDetail::LogLine entry(target, LOG_LEVEL_ERROR, __FILE__, static_cast<unsigned>(line), function,
                                        false);
            entry.stream() << " Ending RTSP session with error (code " << error.value() << "): " << error.message()
                           << ":";
            if (reason != nullptr)
                entry.stream() << " Reason : " << reason;
        }
    }
    if (!m_tracks.empty())
        m_tracks.front()->filter.logLastFrameStatistic();
    m_socket->close();
    if (!m_closing) {
        m_firstError = error;
        m_closing = true;
    }
    m_connected = false;
    boost::system::error_code ignored;
    for (const auto& track : m_tracks) {
        // What a track's links held back leaves now, when it is complete.
        if (!m_sinksGone)
            track->filter.endOfStream();
        if (track->rtpSocket)
            track->rtpSocket->close(ignored);
        if (track->rtcpSocket)
            track->rtcpSocket->close(ignored);
        track->rtpTimer.cancel(ignored);
        track->rtcpTimer.stop();
    }
    std::list<RequestPtr> queued;
    queued.swap(m_requests);
    for (const RequestPtr& request : queued)
        callRequestHandler(boost::asio::error::operation_aborted, request, Body());
    m_connectTimer.cancel(ignored);
    m_keepAliveTimer.stop();
    m_rtspOverHttpRequester.reset();
}

// Reading the control connection ------------------------------------------------

namespace {

const char* inputBegin(const boost::asio::streambuf& buffer) {
    return static_cast<const char*>(buffer.data().data());
}

// The header's number; absent, empty or not wholly an unsigned decimal that
// fits 32 bits gives nothing.
boost::optional<std::uint32_t> numericHeader(const http::HttpHeaders& headers, const std::string& name) {
    auto found = headers.headers().find(name);
    if (found == headers.headers().end() || found->second.empty() || found->second.size() > 10)
        return boost::none;
    std::uint64_t value = 0;
    for (char c : found->second) {
        if (c < '0' || c > '9')
            return boost::none;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFFFFFull)
        return boost::none;
    return static_cast<std::uint32_t>(value);
}

} // namespace

void RTSPClient::Session::postGeneric() {
    boost::shared_ptr<Session> self = shared_from_this();
    boost::asio::post(m_settings->ioContext, [self]() { self->handleReadGeneric(boost::system::error_code(), 0); });
}

void RTSPClient::Session::handleReadGeneric(const boost::system::error_code& error, std::size_t) {
    if (error) {
        END_SESSION(error, nullptr);
        return;
    }
    if (m_ended)
        return;
    boost::shared_ptr<Session> self = shared_from_this();
    std::size_t available = m_readBuffer.size();
    if (available < 4) {
        m_inlineFrameCount = 0;
        if (m_readBuffer.size() + 4096 > m_readBuffer.max_size()) {
            END_SESSION(makeErrorCode(ERR_CONNECTION), "read buffer is full");
            return;
        }
        auto space = m_readBuffer.prepare(4096);
        m_socket->async_read_some(boost::asio::mutable_buffer(space.data(), space.size()),
                                  [self](const boost::system::error_code& read, std::size_t n) {
                                      if (!read)
                                          self->m_readBuffer.commit(n);
                                      self->handleReadGeneric(read, n);
                                  });
        return;
    }
    if (m_restoringStream) {
        findCorrectRtspMagic();
        return;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(inputBegin(m_readBuffer));
    if (data[0] == '$') {
        std::size_t frame = 4 + (static_cast<std::size_t>(data[2]) << 8 | data[3]);
        if (frame > available) {
            m_inlineFrameCount = 0;
            m_socket->async_read(
                m_readBuffer, frame - available,
                [self](const boost::system::error_code& read, std::size_t n) { self->handleReadPacket(read, n); });
        } else if (m_inlineFrameCount <= 10) {
            ++m_inlineFrameCount;
            handleReadPacket(boost::system::error_code(), 0);
        } else {
            m_inlineFrameCount = 0;
            boost::asio::post(m_settings->ioContext,
                              [self]() { self->handleReadPacket(boost::system::error_code(), 0); });
        }
        return;
    }
    m_inlineFrameCount = 0;
    HeaderBlockEnd end;
    end.limit = MAX_RESPONSE_HEAD;
    m_socket->async_read_until(m_readBuffer, end, [self](const boost::system::error_code& read, std::size_t n) {
        self->handleReadResponse(read, n);
    });
}

void RTSPClient::Session::handleReadResponse(const boost::system::error_code& error, std::size_t bytes) {
    if (error) {
        END_SESSION(error == boost::asio::error::not_found ? makeErrorCode(ERR_CONNECTION) : error, nullptr);
        return;
    }
    if (m_ended)
        return;
    const char* begin = inputBegin(m_readBuffer);
    const char* end = begin + std::min(bytes, m_readBuffer.size());
    QRN8_LOG_DEBUG(logger()) << "Received server response:\n"
                             << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(begin, end), "\t\t");

    // A head that did not end within the limit.
    bool complete =
        bytes >= 2 && end[-1] == '\n' && (end[-2] == '\n' || (bytes >= 3 && end[-2] == '\r' && end[-3] == '\n'));
    if (!complete) {
        QRN8_LOG_ERROR(logger()) << "Response head exceeds " << MAX_RESPONSE_HEAD << " bytes";
        END_SESSION(makeErrorCode(ERR_CONNECTION), "oversized response head");
        return;
    }
    StatusLine status;
    http::HttpHeaders headers;
    const char* cursor = begin;
    bool parsed = parseStatusLine(cursor, end, status) && parseHeaders(cursor, end, headers.headers());
    boost::optional<std::uint32_t> length;
    if (parsed && headers.headers().count(http::HTTP_HEADER_CONTENT_LENGTH) != 0) {
        length = numericHeader(headers, http::HTTP_HEADER_CONTENT_LENGTH);
        // A length that is not a plain number leaves the body's end unknown.
        if (!length)
            parsed = false;
    }
    if (!parsed) {
        if (!m_settings->restoringTcpStream) {
            QRN8_LOG_ERROR(logger()) << "Failed to parse response. Restoring rtsp/tcp stream is disabled, connection "
                                        "will be dropped at client side.";
            END_SESSION(makeErrorCode(ERR_CONNECTION), nullptr);
            return;
        }
        if (ILogger* target = LoggerDetail::admit(logger(), LOG_LEVEL_WARNING)) {
            std::ostringstream text;
            text << "Failed to parse response. "
                 << "Last correct RTP sequences is ";
            for (const auto& track : m_tracks)
                if (track->lastRtpSequence != 0)
                    text << "[channel:" << track->rtpChannel << " sequence:" << track->lastRtpSequence << "]";
            QRN8_LOG_WARNING(target) << text.str();
        }
        m_restoringStream = true;
        handleReadGeneric(boost::system::error_code(), 0);
        return;
    }
    m_readBuffer.consume(bytes);
    bool cseqPresent = headers.headers().count(http::RTSP_HEADER_CSEQ) != 0;
    std::uint32_t cseq = numericHeader(headers, http::RTSP_HEADER_CSEQ).value_or(0);

    RequestPtr request;
    auto found = std::find_if(m_requests.begin(), m_requests.end(),
                              [cseq](const RequestPtr& waiting) { return waiting->cseq == cseq; });
    if (cseqPresent && found != m_requests.end()) {
        request = *found;
        m_requests.erase(found);
        m_unmatchedResponses = 0;
    } else if (!cseqPresent && m_requests.size() == 1) {
        request = m_requests.front();
        m_requests.clear();
        m_unmatchedResponses = 0;
    } else if (!m_requests.empty()) {
        request = boost::make_shared<RequestData>(m_settings->ioContext);
        request->responseHandler = &Session::ignoreResponse;
        request->cseq = cseq;
        m_unmatchedResponses = 0;
        QRN8_LOG_WARNING(logger()) << "Request with cseq " << cseq
                                   << " is not found in queue. Generating dummy. Do nothing because we do not send "
                                      "any requests.";
    } else {
        if (++m_unmatchedResponses > 100) {
            QRN8_LOG_ERROR(logger()) << "No requests in queue. Error occurred to often. Closing connection!";
            END_SESSION(makeErrorCode(ERR_CONNECTION), nullptr);
            return;
        }
        request = boost::make_shared<RequestData>(m_settings->ioContext);
        request->responseHandler = &Session::ignoreResponse;
        request->cseq = cseq;
        QRN8_LOG_WARNING(logger())
            << "No requests in queue. Generating dummy. Do nothing because we do not send any requests.";
    }
    request->statusLine = status;
    request->responseHeaders = std::move(headers);
    request->contentLength = length.value_or(0);
    if (request->contentLength > m_settings->maxResponseBody) {
        QRN8_LOG_ERROR(logger()) << "Response body of " << request->contentLength << " bytes exceeds "
                                 << m_settings->maxResponseBody;
        END_SESSION(makeErrorCode(ERR_CONNECTION), "oversized response body");
        // Out of the queue already: its handler still gets the outcome.
        callRequestHandler(makeErrorCode(ERR_CONNECTION), request, Body());
        return;
    }
    if (m_readBuffer.size() < request->contentLength) {
        boost::shared_ptr<Session> self = shared_from_this();
        m_socket->async_read(m_readBuffer, request->contentLength - m_readBuffer.size(),
                             [self, request](const boost::system::error_code& read, std::size_t) {
                                 self->processRTSPMessage(read, request);
                             });
        return;
    }
    processRTSPMessage(boost::system::error_code(), request);
}

void RTSPClient::Session::processRTSPMessage(const boost::system::error_code& error, RequestPtr request) {
    if (error || m_ended) {
        END_SESSION(error ? error : boost::system::error_code(boost::asio::error::operation_aborted), nullptr);
        // Out of the queue already: its handler still gets the outcome.
        callRequestHandler(error ? error : boost::system::error_code(boost::asio::error::operation_aborted), request,
                           Body());
        return;
    }
    const char* begin = inputBegin(m_readBuffer);
    Body body(begin, begin + request->contentLength);
    int code = request->statusLine.code;
    if (http::isSuccessStatus(code)) {
        callRequestHandler(boost::system::error_code(), request, body);
        m_readBuffer.consume(request->contentLength);
        handleReadGeneric(boost::system::error_code(), 0);
        return;
    }
    boost::system::error_code status(code, http::get_http_category());
    if (code == 401 && request->responseHandler != &Session::ignoreResponse &&
        request->authorisationRepeats < MAX_AUTHORISATION_REPEATS &&
        http::updateHttpAuthorizer(m_authorizer, request->responseHeaders.headers(), m_digestOnly, logger())) {
        ++request->authorisationRepeats;
        QRN8_LOG_INFO(logger()) << "Changing authorization scheme to " << m_authorizer->getAuthMetod()
                                << " for request " << request->method;
        m_readBuffer.consume(request->contentLength);
        boost::system::error_code ignored;
        request->timer.cancel(ignored);
        postRequest(request);
        handleReadGeneric(boost::system::error_code(), 0);
        return;
    }
    QRN8_LOG_DEBUG(logger()) << "Received RTSP response with error: " << code
                             << (request->statusLine.reason ? " " + *request->statusLine.reason : std::string("--"))
                             << "\n"
                             << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(body.begin(), body.end()), "\t\t");
    callRequestHandler(status, request, body);
    m_readBuffer.consume(request->contentLength);
    handleReadGeneric(boost::system::error_code(), 0);
}

void RTSPClient::Session::findCorrectRtspMagic() {
    const char* begin = inputBegin(m_readBuffer);
    std::size_t available = m_readBuffer.size();
    const char* magic = static_cast<const char*>(std::memchr(begin, '$', available));
    if (magic != begin) {
        m_readBuffer.consume(magic == nullptr ? available : static_cast<std::size_t>(magic - begin));
        postGeneric();
        return;
    }
    unsigned channel = static_cast<unsigned char>(begin[1]);
    bool known = std::any_of(m_tracks.begin(), m_tracks.end(),
                             [channel](const boost::shared_ptr<MediaTrack>& t) {
                                 return t->rtpChannel == static_cast<int>(channel);
                             }) ||
                 std::any_of(m_tracks.begin(), m_tracks.end(), [channel](const boost::shared_ptr<MediaTrack>& t) {
                     return t->rtpChannel >= 0 && t->rtpChannel + 1 == static_cast<int>(channel);
                 });
    if (!known) {
        m_readBuffer.consume(1);
        postGeneric();
        return;
    }
    std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(begin[2])) << 8 | static_cast<unsigned char>(begin[3]);
    std::size_t needed = 4 + length + 1;
    if (available < needed) {
        boost::shared_ptr<Session> self = shared_from_this();
        m_socket->async_read(
            m_readBuffer, needed - available,
            [self](const boost::system::error_code& read, std::size_t n) { self->handleReadGeneric(read, n); });
        return;
    }
    if (begin[4 + length] == '$') {
        m_restoringStream = false;
        unsigned sequence = length >= 4 ? (static_cast<unsigned>(static_cast<unsigned char>(begin[6])) << 8 |
                                           static_cast<unsigned char>(begin[7]))
                                        : 0;
        QRN8_LOG_WARNING(logger()) << "RTSP(TCP) stream restored from RTP seq = " << sequence;
        handleReadGeneric(boost::system::error_code(), 0);
        return;
    }
    m_readBuffer.consume(1);
    postGeneric();
}

void RTSPClient::Session::handleReadPacket(const boost::system::error_code& error, std::size_t) {
    if (error) {
        END_SESSION(error, nullptr);
        return;
    }
    if (m_ended)
        return;
    const char* begin = inputBegin(m_readBuffer);
    std::size_t available = m_readBuffer.size();
    unsigned channel = static_cast<unsigned char>(begin[1]);
    std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(begin[2])) << 8 | static_cast<unsigned char>(begin[3]);
    if (available < length + 4) {
        QRN8_LOG_WARNING(logger()) << "Invalid size was calculated. m_readBuffer = " << available
                                   << ",  packetHeader->length = " << length;
    }
    Body payload(begin + 4, begin + std::min(available, length + 4));
    MediaTrack* rtp = nullptr;
    MediaTrack* rtcp = nullptr;
    for (const auto& track : m_tracks)
        if (rtp == nullptr && track->rtpChannel == static_cast<int>(channel))
            rtp = track.get();
    if (rtp == nullptr)
        for (const auto& track : m_tracks)
            if (rtcp == nullptr && track->rtpChannel >= 0 && track->rtpChannel + 1 == static_cast<int>(channel))
                rtcp = track.get();
    if (rtp != nullptr) {
        if (payload.size() >= 4)
            rtp->lastRtpSequence = static_cast<std::uint16_t>(static_cast<unsigned char>(payload.begin()[2]) << 8 |
                                                              static_cast<unsigned char>(payload.begin()[3]));
        processRTPPacket(rtp, payload);
    } else if (rtcp != nullptr) {
        processRTCPPacket(rtcp, payload, true);
    } else {
        QRN8_LOG_DEBUG(logger()) << "Failed to find track for channel " << channel;
    }
    m_readBuffer.consume(std::min(available, length + 4));
    handleReadGeneric(boost::system::error_code(), 0);
}

// Default steps ----------------------------------------------------------------

RTSPClient::Session::RequestPtr RTSPClient::Session::makeRequest(const std::string& method,
                                                                 Request::ResponseHandler responseHandler,
                                                                 const CallerHandler& handler) {
    Request request(method, responseHandler, m_settings, handler);
    return request.m_data;
}

void RTSPClient::Session::runDefaultSteps(int steps, StepHandler handler, const http::HttpHeaders& playHeaders) {
    if (!handler) {
        QRN8_LOG_ERROR(logger()) << "Default steps without a handler are refused";
        return;
    }
    if (m_steps != 0 || m_stepsAwaited != 0) {
        boost::asio::post(m_settings->ioContext,
                          [handler]() { handler(generic(boost::system::errc::operation_in_progress), StepResult()); });
        return;
    }
    m_steps = steps & ALL_STEPS;
    nextDefaultStep(CallerHandler(handler), playHeaders);
}

bool RTSPClient::Session::nextDefaultStep(const CallerHandler& handler, const http::HttpHeaders& playHeaders) {
    static const int order[] = {STEP_OPTIONS, STEP_DESCRIBE, STEP_SETUP, STEP_PLAY};
    for (int step : order) {
        if ((m_steps & step) == 0)
            continue;
        m_steps &= ~step;
        if (step == STEP_SETUP) {
            setupNextTrack(handler);
            return true;
        }
        RequestPtr request;
        if (step == STEP_OPTIONS) {
            request = makeRequest(http::RTSP_METHOD_OPTIONS, &Session::handleOptionsRequest, handler);
        } else if (step == STEP_DESCRIBE) {
            request = makeRequest(http::RTSP_METHOD_DESCRIBE, &Session::handleDescribeRequest, handler);
            request->headers.headers().emplace(http::HTTP_HEADER_ACCEPT, http::CONTENT_TYPE_SDP);
        } else {
            request = makeRequest(http::RTSP_METHOD_PLAY, &Session::handlePlayRequest, handler);
            request->headers.headers().erase(http::RTSP_HEADER_RANGE);
            request->headers.headers().emplace(http::RTSP_HEADER_RANGE, m_settings->rangeLive);
            for (const auto& header : playHeaders.headers()) {
                request->headers.headers().erase(header.first);
                request->headers.headers().insert(header);
            }
        }
        m_stepsAwaited = 1;
        postRequest(request);
        return true;
    }
    return false;
}

void RTSPClient::Session::processDefaultStepError(const boost::system::error_code& error, RequestPtr request) {
    m_stepsAwaited = 0;
    // The sequence stops here; a later run may start it again.
    m_steps = 0;
    if (isStepHandler(request->handler))
        postStepResult(request->handler, error, StepResult());
    else
        END_SESSION(error, nullptr);
}

void RTSPClient::Session::postStepResult(const CallerHandler& handler, const boost::system::error_code& error,
                                         StepResult result) {
    const StepHandler* step = boost::get<StepHandler>(&handler);
    if (step == nullptr || !*step)
        return;
    StepHandler copy = *step;
    boost::shared_ptr<Session> self = shared_from_this();
    boost::asio::post(m_settings->ioContext, [self, copy, error, result]() { copy(error, result); });
}

void RTSPClient::Session::handleOptionsRequest(const boost::system::error_code& error, RequestPtr request, Body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    auto found = request->responseHeaders.headers().find("Public");
    if (found == request->responseHeaders.headers().end()) {
        QRN8_LOG_WARNING(logger()) << " Can't find Public header in OPTIONS response ";
    } else {
        // Runs of commas and blanks separate; one at either end leaves an
        // empty token there.
        std::vector<std::string> tokens;
        std::string token;
        bool inSeparator = false;
        for (char c : found->second) {
            if (c == ',' || c == ' ') {
                if (!inSeparator) {
                    tokens.push_back(token);
                    token.clear();
                    inSeparator = true;
                }
            } else {
                token += c;
                inSeparator = false;
            }
        }
        tokens.push_back(token);
        std::string& command = m_settings->keepAliveCommand;
        if (std::find(tokens.begin(), tokens.end(), command) == tokens.end()) {
            QRN8_LOG_WARNING(logger()) << " Device does not support selected keepAlive method " << command;
            for (const std::string& candidate : tokens) {
                if (candidate == http::RTSP_METHOD_GET_PARAMETER || candidate == http::RTSP_METHOD_OPTIONS) {
                    QRN8_LOG_WARNING(logger()) << " Trying to use " << candidate << " as a keepAlive";
                    command = candidate;
                    break;
                }
            }
        }
    }
    if (!nextDefaultStep(request->handler, http::HttpHeaders()))
        postStepResult(request->handler, boost::system::error_code(), StepResult());
}

namespace {
bool onlyBlanks(const char* begin, const char* end) {
    for (const char* c = begin; c != end; ++c)
        if (!(*c == ' ' || *c == '\t' || *c == '\n' || *c == '\v' || *c == '\f' || *c == '\r'))
            return false;
    return true;
}
} // namespace

bool parseMediaDescriptions(const char* first, const char* last, std::vector<SDP::MediaDescription>& out,
                            ILogger* logger) {
    const char* media = nullptr;
    std::size_t size = static_cast<std::size_t>(last - first);
    if (size >= 3) {
        for (const char* c = first; c + 2 < last; ++c)
            if (c[0] == '\n' && c[1] == 'm' && c[2] == '=') {
                media = c + 1;
                break;
            }
    }
    if (media == nullptr && size >= 2 && first[0] == 'm' && first[1] == '=')
        media = first;
    if (media == nullptr) {
        QRN8_LOG_ERROR(logger) << "Couldn't find media description in SDP. SDP body:\n"
                               << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(first, last), "\t\t");
        return false;
    }
    const char* cursor = media;
    if (SDP::parseMediaDescription(cursor, last, out))
        return true;
    QRN8_LOG_ERROR(logger) << "Couldn't parse media description. Parsed part:\n"
                           << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(first, cursor), "\t\t")
                           << "\nUnparsed part:\n"
                           << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(cursor, last), "\t\t");
    return false;
}

void RTSPClient::Session::handleDescribeRequest(const boost::system::error_code& error, RequestPtr request, Body body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    const std::string& base = request->responseHeaders.get(http::HTTP_HEADER_CONTENT_BASE);
    if (!base.empty() && base != "*")
        m_url = base;
    QRN8_LOG_DEBUG(logger()) << "Received SDP:\n"
                             << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(body.begin(), body.end()), "\t\t");
    m_sdp = SDP::SessionDescription();
    const char* cursor = body.begin();
    bool parsed = SDP::parseSDP(cursor, body.end(), m_sdp);
    if (parsed) {
        parsed = onlyBlanks(cursor, body.end());
        if (!parsed)
            while (cursor != body.end() && onlyBlanks(cursor, cursor + 1))
                ++cursor;
    }
    if (!parsed) {
        QRN8_LOG_DEBUG(logger()) << "Couldn't parse SDP. Parsed part:\n"
                                 << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(body.begin(), cursor), "\t\t")
                                 << "\nUnparsed part:\n"
                                 << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(cursor, body.end()), "\t\t");
    }
    if (m_steps == 0) {
        if (parsed) {
            postStepResult(request->handler, boost::system::error_code(), StepResult(m_sdp));
            return;
        }
        std::vector<SDP::MediaDescription> descriptions;
        if (!parseMediaDescriptions(body.begin(), body.end(), descriptions, logger())) {
            if (isStepHandler(request->handler))
                postStepResult(request->handler, generic(boost::system::errc::invalid_argument), StepResult(m_sdp));
            else
                END_SESSION(generic(boost::system::errc::invalid_argument), nullptr);
            return;
        }
        m_sdp.mediaDescriptions = descriptions;
        postStepResult(request->handler, boost::system::error_code(), StepResult(m_sdp));
        return;
    }
    if (parsed && !m_sdp.mediaDescriptions.empty()) {
        initializeTracksFromSDP();
    } else {
        std::vector<SDP::MediaDescription> descriptions;
        if (!parseMediaDescriptions(body.begin(), body.end(), descriptions, logger())) {
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return;
        }
        initializeTracksFromMediaDescription(descriptions);
    }
    if (m_tracks.empty()) {
        QRN8_LOG_INFO(logger()) << "No tracks to play. Ending session.";
        END_SESSION(boost::asio::error::eof, nullptr);
        return;
    }
    nextDefaultStep(request->handler, http::HttpHeaders());
}

void RTSPClient::Session::handlePlayRequest(const boost::system::error_code& error, RequestPtr request, Body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    startKeepAliveTimer();
    for (const auto& track : m_tracks)
        startTrackTimer(track->rtpTimer, m_settings->trackRtpTimeout(track->control), "first rtp timeout");
    postStepResult(request->handler, boost::system::error_code(), StepResult());
}

void RTSPClient::Session::handlePauseRequest(const boost::system::error_code& error, RequestPtr request, Body body) {
    const RequestHandler* handler = boost::get<RequestHandler>(&request->handler);
    if (error) {
        if (handler != nullptr && *handler)
            (*handler)(error, request->responseHeaders, body);
        END_SESSION(error, nullptr);
        return;
    }
    QRN8_LOG_DEBUG(logger()) << "Process PAUSE response";
    boost::system::error_code ignored;
    for (const auto& track : m_tracks)
        track->rtpTimer.cancel(ignored);
    startKeepAliveTimer();
    if (handler != nullptr && *handler)
        (*handler)(boost::system::error_code(), request->responseHeaders, body);
}

void RTSPClient::Session::handleUserRequest(const boost::system::error_code& error, RequestPtr request, Body body) {
    const RequestHandler* handler = boost::get<RequestHandler>(&request->handler);
    if (handler != nullptr && *handler)
        (*handler)(error, request->responseHeaders, body);
}

void RTSPClient::Session::sendPauseRequest(RequestHandler handler) {
    if (!m_connected) {
        if (handler)
            boost::asio::post(m_settings->ioContext,
                              [handler]() { handler(boost::asio::error::not_connected, http::HttpHeaders(), Body()); });
        END_SESSION(boost::system::error_code(), nullptr);
        return;
    }
    postRequest(makeRequest(http::RTSP_METHOD_PAUSE, &Session::handlePauseRequest, CallerHandler(handler)));
}

void RTSPClient::Session::sendTeardownRequest(const boost::system::error_code& reason) {
    if (!m_connected) {
        END_SESSION(reason, nullptr);
        return;
    }
    postRequest(makeRequest(http::RTSP_METHOD_TEARDOWN, &Session::handleTearDownRequest, CallerHandler(boost::none)));
    m_closing = true;
    if (!m_firstError)
        m_firstError = reason;
}

void RTSPClient::Session::handleTearDownRequest(const boost::system::error_code&, RequestPtr, Body) {
    END_SESSION(boost::system::error_code(), nullptr);
}

void RTSPClient::Session::ignoreResponse(const boost::system::error_code&, RequestPtr, Body) {}

void RTSPClient::Session::startKeepAliveTimer() {
    if (m_sessionTimeout <= 0 || m_settings->keepAliveCommand.empty())
        return;
    boost::shared_ptr<Session> self = shared_from_this();
    m_keepAliveTimer.start(
        keepAlivePeriod(m_sessionTimeout, m_settings->keepAliveSlack),
        PeriodicTimer::CheckedAction([self](const boost::system::error_code& error) { self->sendKeepAlive(error); }));
}

void RTSPClient::Session::sendKeepAlive(const boost::system::error_code& error) {
    if (error || m_closing)
        return;
    postRequest(makeRequest(m_settings->keepAliveCommand, &Session::ignoreResponse, CallerHandler(boost::none)));
}

// Tracks -------------------------------------------------------------------------

void RTSPClient::Session::initializeTracksFromSDP() {
    std::vector<SDP::MediaTrack> tracks;
    if (!SDP::getMediaTracksFromSDP(m_sdp, tracks)) {
        QRN8_LOG_ERROR(logger()) << "Failed to process SDP.";
        return;
    }
    bool video = false;
    bool audio = false;
    for (const SDP::MediaTrack& track : tracks) {
        if (m_settings->setupOnlyOneTrack && (video || audio))
            break;
        if (!initializeMediaTrack(track).expired()) {
            video = video || track.media == "video";
            audio = audio || track.media == "audio";
        } else {
            QRN8_LOG_WARNING(logger()) << "Following track is not used: " << track.media << "/"
                                       << track.format.encodingName << ".";
        }
    }
    if (m_settings->videoSinkParams && !video) {
        QRN8_LOG_ERROR(logger()) << "Not video track was initialized";
    }
    if (m_settings->audioSinkParams && !audio) {
        QRN8_LOG_ERROR(logger()) << "Not audio track was initialized";
    }
}

void RTSPClient::Session::initializeTracksFromMediaDescription(const std::vector<SDP::MediaDescription>& descriptions) {
    std::vector<SDP::MediaTrack> tracks;
    if (!SDP::getMediaTracksFromMediaDescription(descriptions, tracks)) {
        QRN8_LOG_ERROR(logger()) << "Failed to process media descriptions.";
        return;
    }
    for (const SDP::MediaTrack& track : tracks)
        initializeMediaTrack(track);
}

boost::weak_ptr<RTSPClient::MediaTrack> RTSPClient::Session::initializeMediaTrack(const SDP::MediaTrack& track) {
    TrackInitializer initializer(track, m_settings);
    if (m_settings->trackInitializer) {
        if (m_settings->trackInitializer(track, initializer.filter())) {
            QRN8_LOG_INFO(logger()) << "Set up with custom track initializer. Track: " << track.control;
            return addTrack(std::move(initializer));
        }
        QRN8_LOG_WARNING(logger()) << "Custom track initializer failed";
        // The codec path starts from an empty chain.
        initializer.filter().reset();
    }
    if (track.media == SDP::VIDEO_MEDIA_DESCRIPTION && m_settings->videoSinkParams) {
        QRN8_LOG_INFO(logger()) << "Setting up video track: " << track.control;
        if (initializeVideoFilter(track, initializer.filter(), VideoSinkVariant(*m_settings->videoSinkParams),
                                  m_settings->videoStatisticCallback, logger()))
            return addTrack(std::move(initializer));
        QRN8_LOG_ERROR(logger()) << "Unknown codec " << track.format.encodingName << " in track " << track.control;
        return boost::weak_ptr<MediaTrack>();
    }
    if (track.media == SDP::AUDIO_MEDIA_DESCRIPTION && m_settings->audioSinkParams) {
        QRN8_LOG_INFO(logger()) << "Setting up audio track: " << track.control;
        if (initializeAudioFilter(track, initializer.filter(), AudioSinkVariant(*m_settings->audioSinkParams)))
            return addTrack(std::move(initializer));
        QRN8_LOG_ERROR(logger()) << "Unknown codec " << track.format.encodingName << " in track " << track.control;
        return boost::weak_ptr<MediaTrack>();
    }
    // Nothing could fill the chain; said here, since a track added by the
    // owner passes no other line.
    QRN8_LOG_WARNING(logger()) << "No track initializer and no " << track.media
                               << " sink parameters, track not set up: " << track.media << "/"
                               << track.format.encodingName << " " << track.control;
    return boost::weak_ptr<MediaTrack>();
}

boost::weak_ptr<RTSPClient::MediaTrack> RTSPClient::Session::addTrack(TrackInitializer&& initializer) {
    boost::shared_ptr<MediaTrack> track = std::move(initializer.m_track);
    if (!track)
        return boost::weak_ptr<MediaTrack>();
    if (RTPFilter* rtp = track->filter.findFilter<RTPFilter>()) {
        rtp->setReceptionStats(&track->stats);
        if (!rtp->timeStampGenerator()) {
            RTPReceptionStats* stats = &track->stats;
            rtp->setTimeStampGenerator([stats](std::uint32_t rtpTime) { return stats->handleRtpTime(rtpTime); });
        }
    } else {
        QRN8_LOG_ERROR(logger()) << "Could not set statistics collection for track: " << track->control;
    }
    m_tracks.push_back(track);
    return track;
}

// SETUP --------------------------------------------------------------------------

bool RTSPClient::Session::setupNextTrack(const CallerHandler& handler) {
    auto next = std::find_if(m_tracks.begin(), m_tracks.end(),
                             [](const boost::shared_ptr<MediaTrack>& track) { return !track->setUp; });
    if (next == m_tracks.end()) {
        if (!nextDefaultStep(handler, http::HttpHeaders()))
            postStepResult(handler, boost::system::error_code(), StepResult());
        return false;
    }
    boost::shared_ptr<MediaTrack> track = *next;
    RequestPtr request = makeRequest(http::RTSP_METHOD_SETUP, &Session::handleSetupRequest, handler);
    request->track = track;
    if ((m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS) && isHttpUrl(track->control))
        request->uri = track->control;
    else if (isRtspUrl(track->control))
        request->uri = track->control;
    else
        joinUrl(request->uri, m_url, track->control);
    std::string transport;
    if (m_transport == UDP) {
        if (!openSockets(*track)) {
            END_SESSION(boost::asio::error::address_in_use, nullptr);
            return false;
        }
        transport = "RTP/AVP;unicast;client_port=" + std::to_string(track->rtpSocket->local_endpoint().port()) + "-" +
                    std::to_string(track->rtcpSocket->local_endpoint().port());
    } else if (m_transport == MULTICAST) {
        transport = "RTP/AVP;multicast";
    } else {
        // Channels travel in one byte; 255 is never asked for.
        if (m_nextInterleavedChannel + 1 > 254) {
            QRN8_LOG_ERROR(logger()) << "No interleaved channel pair left for track " << track->control;
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return false;
        }
        transport = "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(m_nextInterleavedChannel) + "-" +
                    std::to_string(m_nextInterleavedChannel + 1);
        m_nextInterleavedChannel += 2;
    }
    request->headers.headers().emplace(http::HTTP_HEADER_TRANSPORT, transport);
    if (m_settings->blocksizeForSetupStep != 0)
        request->headers.headers().emplace(http::RTSP_HEADER_BLOCKSIZE,
                                           std::to_string(m_settings->blocksizeForSetupStep));
    m_stepsAwaited = 1;
    postRequest(request);
    return true;
}

struct RTSPClient::Session::UdpReadHandler {
    typedef void (Session::*Handler)(MediaTrack*, Body, bool);

    UdpReadHandler(boost::shared_ptr<Session> session, Handler handler, MediaTrack* track, std::vector<char>* buffer,
                   boost::asio::ip::udp::socket* socket, const boost::asio::ip::udp::endpoint& server, bool open,
                   bool unicast)
        : session(std::move(session)), handler(handler), track(track), buffer(buffer), socket(socket),
          sender(std::make_shared<boost::asio::ip::udp::endpoint>()), server(server.address()), unicast(unicast) {
        boost::system::error_code error;
        auto local = socket->local_endpoint(error);
        if (open && server.port() != 0 && (error || local.address() != server.address())) {
            static const unsigned char opening[4] = {0xCE, 0xFA, 0xED, 0xFE};
            boost::system::error_code ignored;
            socket->send_to(boost::asio::buffer(opening), server, 0, ignored);
        }
    }

    void receive() { socket->async_receive_from(boost::asio::buffer(*buffer), *sender, MSG_TRUNC, *this); }

    void operator()(const boost::system::error_code& error, std::size_t n) {
        if (error == boost::asio::error::connection_refused) {
            receive();
            return;
        }
        if (error) {
            session->endSession(error, __LINE__, "QRN8::Utility::UDPReadHandler::operator()", nullptr);
            return;
        }
        if (n > buffer->size()) {
            // Cut short: lost; the next one of that size fits.
            buffer->resize(std::min(buffer->size() * 2, MAX_UDP_BUFFER));
            receive();
            return;
        }
        bool fromServer = sender->address() == server;
        // Unicast media comes from the server only.
        if (n > 0 && (!unicast || fromServer))
            (session.get()->*handler)(track, Body(buffer->data(), buffer->data() + n), fromServer);
        if (!session->m_ended)
            receive();
    }

    boost::shared_ptr<Session> session;
    Handler handler;
    MediaTrack* track;
    std::vector<char>* buffer;
    boost::asio::ip::udp::socket* socket;
    std::shared_ptr<boost::asio::ip::udp::endpoint> sender;
    boost::asio::ip::address server;
    bool unicast;
};

void RTSPClient::Session::handleSetupRequest(const boost::system::error_code& error, RequestPtr request, Body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    boost::shared_ptr<MediaTrack> track = request->track;
    if (m_sessionId.empty()) {
        int timeout = m_sessionTimeout;
        std::string id;
        if (!http::parseSessionHeader(request->responseHeaders.get(http::HTTP_HEADER_SESSION), id, timeout)) {
            QRN8_LOG_ERROR(logger()) << "SETUP reply without a usable Session header";
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return;
        }
        m_sessionId = id;
        m_sessionTimeout = timeout;
    }
    int channel = -1;
    int clientPort = -1;
    int serverPort = -1;
    boost::optional<unsigned int> ssrc;
    boost::optional<std::string> destination;
    const std::string& transportHeader = request->responseHeaders.get(http::HTTP_HEADER_TRANSPORT);
    if (transportHeader.empty() ||
        !http::parseTransportHeaderEx(transportHeader, channel, clientPort, ssrc, destination, serverPort, logger())) {
        QRN8_LOG_ERROR(logger()) << "SETUP reply without a usable Transport header";
        processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
        return;
    }
    if (channel >= 0) {
        bool taken = std::any_of(m_tracks.begin(), m_tracks.end(), [&](const boost::shared_ptr<MediaTrack>& other) {
            return other != track && other->rtpChannel >= 0 &&
                   (other->rtpChannel == channel || other->rtpChannel + 1 == channel ||
                    other->rtpChannel == channel + 1);
        });
        if (channel > 254 || taken) {
            QRN8_LOG_ERROR(logger()) << "Unusable interleaved channel " << channel << " for track " << track->control;
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return;
        }
    }
    if (m_settings->validateSsrc && ssrc) {
        if (RTPFilter* rtp = track->filter.findFilter<RTPFilter>()) {
            rtp->synchronizationSource(*ssrc);
            rtp->setInitEmptySsrc(m_settings->initEmptySsrc);
        }
    }
    track->setUp = true;
    bool tunnel = m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS;
    try {
        if (tunnel) {
            if (channel >= 0)
                track->rtpChannel = channel;
        } else if (channel >= 0) {
            track->rtpChannel = channel;
            m_transport = TCP;
        } else if (clientPort < 0 && destination) {
            m_transport = MULTICAST;
            boost::asio::ip::address group = boost::asio::ip::make_address(*destination);
            auto family = group.is_v4() ? boost::asio::ip::udp::v4() : boost::asio::ip::udp::v6();
            unsigned short port = static_cast<unsigned short>(serverPort);
            track->serverAddress = group;
            if (track->receives()) {
                track->rtpSocket.reset(new boost::asio::ip::udp::socket(m_settings->ioContext));
                track->rtpSocket->open(family);
                track->rtpSocket->set_option(boost::asio::socket_base::reuse_address(true));
                track->rtpSocket->bind(boost::asio::ip::udp::endpoint(
                    group.is_v4() ? boost::asio::ip::address(boost::asio::ip::address_v4::any())
                                  : boost::asio::ip::address(boost::asio::ip::address_v6::any()),
                    port));
                if (group.is_v4())
                    track->rtpSocket->set_option(
                        boost::asio::ip::multicast::join_group(group.to_v4(), m_socket->local_address()));
                else
                    track->rtpSocket->set_option(
                        boost::asio::ip::multicast::join_group(group.to_v6(), group.to_v6().scope_id()));
                if (m_settings->udpReceiveBufferSize != 0)
                    track->rtpSocket->set_option(boost::asio::socket_base::receive_buffer_size(
                        static_cast<int>(m_settings->udpReceiveBufferSize)));
                track->rtpBuffer.resize(4096);
                UdpReadHandler(shared_from_this(), &Session::processRTPPacketFrom, track.get(), &track->rtpBuffer,
                               track->rtpSocket.get(), boost::asio::ip::udp::endpoint(group, port), true, false)
                    .receive();
            }
            track->rtcpSocket.reset(new boost::asio::ip::udp::socket(m_settings->ioContext));
            track->rtcpSocket->open(family);
            boost::asio::ip::udp::endpoint rtcp(group, static_cast<unsigned short>(port + 1));
            track->rtcpSocket->connect(rtcp);
            track->rtcpBuffer.resize(4096);
            UdpReadHandler(shared_from_this(), &Session::processRTCPPacket, track.get(), &track->rtcpBuffer,
                           track->rtcpSocket.get(), rtcp, true, false)
                .receive();
        } else {
            m_transport = UDP;
            boost::asio::ip::address server = m_socket->remote_endpoint().address();
            track->serverAddress = server;
            if (!track->rtpSocket || !track->rtcpSocket) {
                if (!openSockets(*track)) {
                    processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
                    return;
                }
            }
            // Without a server port the track only receives.
            bool hasPort = serverPort > 0 && serverPort < 65535;
            boost::asio::ip::udp::endpoint rtpEndpoint(server, hasPort ? static_cast<unsigned short>(serverPort) : 0);
            boost::asio::ip::udp::endpoint rtcpEndpoint(server,
                                                        hasPort ? static_cast<unsigned short>(serverPort + 1) : 0);
            if (hasPort) {
                boost::system::error_code connected;
                track->rtcpSocket->connect(rtcpEndpoint, connected);
                if (connected) {
                    QRN8_LOG_WARNING(logger()) << "Cannot connect to RTCP/UDP socket with code: " << connected.value()
                                               << ". " << connected.message();
                }
                if (track->sends()) {
                    track->rtpSocket->connect(rtpEndpoint, connected);
                    if (connected) {
                        QRN8_LOG_WARNING(logger())
                            << "Cannot connect to RTP/UDP socket with code: " << connected.value() << ". "
                            << connected.message();
                    }
                }
            }
            if (m_settings->udpReceiveBufferSize != 0 && track->receives())
                track->rtpSocket->set_option(
                    boost::asio::socket_base::receive_buffer_size(static_cast<int>(m_settings->udpReceiveBufferSize)));
            track->rtpBuffer.resize(4096);
            track->rtcpBuffer.resize(4096);
            UdpReadHandler(shared_from_this(), &Session::processRTPPacketFrom, track.get(), &track->rtpBuffer,
                           track->rtpSocket.get(), rtpEndpoint, hasPort && track->receives(), true)
                .receive();
            UdpReadHandler(shared_from_this(), &Session::processRTCPPacket, track.get(), &track->rtcpBuffer,
                           track->rtcpSocket.get(), rtcpEndpoint, hasPort, true)
                .receive();
        }
    } catch (const boost::system::system_error& failure) {
        QRN8_LOG_ERROR(logger()) << "Failed to set UDP socket parameters: " << failure.what() << ". "
                                 << failure.code().category().name() << ":" << failure.code().value();
        processDefaultStepError(failure.code(), request);
        return;
    }
    if (!tunnel) {
        MediaTrack* reported = track.get();
        boost::weak_ptr<Session> weak = shared_from_this();
        track->rtcpTimer.start(m_settings->rtcpReportPeriod, PeriodicTimer::Action([weak, reported]() {
                                   if (boost::shared_ptr<Session> self = weak.lock())
                                       self->sendReceiverReport(*reported);
                               }));
    }
    setupNextTrack(request->handler);
}

bool RTSPClient::Session::openSockets(MediaTrack& track) {
    std::vector<std::unique_ptr<boost::asio::ip::udp::socket>> rejected;
    auto closeRejected = [&rejected]() {
        boost::system::error_code ignored;
        for (auto& socket : rejected)
            socket->close(ignored);
    };
    try {
        for (int attempt = 0; attempt < MAX_PORT_ATTEMPTS; ++attempt) {
            std::unique_ptr<boost::asio::ip::udp::socket> rtp(new boost::asio::ip::udp::socket(m_settings->ioContext));
            rtp->open(boost::asio::ip::udp::v4());
            rtp->bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(), 0));
            unsigned short port = rtp->local_endpoint().port();
            if (port % 2 != 0 || port == 65534) {
                rejected.push_back(std::move(rtp));
                continue;
            }
            std::unique_ptr<boost::asio::ip::udp::socket> rtcp(new boost::asio::ip::udp::socket(m_settings->ioContext));
            rtcp->open(boost::asio::ip::udp::v4());
            boost::system::error_code bound;
            rtcp->bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(),
                                                      static_cast<unsigned short>(port + 1)),
                       bound);
            if (bound) {
                rejected.push_back(std::move(rtp));
                rejected.push_back(std::move(rtcp));
                continue;
            }
            track.rtpSocket = std::move(rtp);
            track.rtcpSocket = std::move(rtcp);
            closeRejected();
            return true;
        }
        QRN8_LOG_ERROR(logger()) << "Error preparing UDP sockets: no even/odd port pair in " << MAX_PORT_ATTEMPTS
                                 << " attempts. " << errorText(boost::asio::error::address_in_use);
    } catch (const boost::system::system_error& failure) {
        QRN8_LOG_ERROR(logger()) << "Error preparing UDP sockets: " << failure.what() << ". "
                                 << failure.code().category().name() << ":" << failure.code().value();
    }
    closeRejected();
    return false;
}

// RTP and RTCP ---------------------------------------------------------------------

void RTSPClient::Session::processRTPPacketFrom(MediaTrack* track, Body packet, bool) {
    processRTPPacket(track, packet);
}

void RTSPClient::Session::processRTPPacket(MediaTrack* track, Body packet) {
    if (m_settings->useRtpReorderer) {
        for (const auto& due : track->reorderer.process(packet)) {
            Body range(due->data(), due->data() + due->size());
            track->filter.filter(range);
        }
    } else {
        Body range = packet;
        track->filter.filter(range);
    }
    startTrackTimer(track->rtpTimer, m_settings->trackRtpTimeout(track->control), "rtp timeout");
}

void RTSPClient::Session::processRTCPPacket(MediaTrack* track, Body packet, bool fromServer) {
    // Reports of other group members neither feed the statistics nor end the
    // session with a goodbye.
    if (!fromServer)
        return;
    std::size_t before = packet.size();
    ByteRange range(packet.begin(), packet.end());
    if (!track->stats.processSRPacket(range)) {
        QRN8_LOG_ERROR(logger()) << "processSRPacket returns false, data size before = " << before
                                 << ", after = " << range.size();
    }
    if (track->stats.getGoodbyeStatus()) {
        END_SESSION(makeErrorCode(RTCP_GOODBYE), "Received RTCP BYE packet.");
        return;
    }
    sendReceiverReport(*track);
}

void RTSPClient::Session::sendReceiverReport(MediaTrack& track) {
    std::vector<std::uint8_t> packet;
    generateReportPrefix(packet, track.ssrc);
    generateReportBlock(packet, track.stats);
    generateSDES(packet, m_settings->rtcpCname, track.ssrc);
    sendRTCPPacket(track, packet);
}

void RTSPClient::Session::sendRTCPPacket(MediaTrack& track, const std::vector<std::uint8_t>& packet) {
    if (track.rtpChannel >= 0) {
        if (m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS || m_ended)
            return;
        std::vector<char> frame;
        frame.reserve(packet.size() + 4);
        frame.push_back('$');
        frame.push_back(static_cast<char>((track.rtpChannel + 1) & 0xFF));
        frame.push_back(static_cast<char>((packet.size() >> 8) & 0xFF));
        frame.push_back(static_cast<char>(packet.size() & 0xFF));
        frame.insert(frame.end(), packet.begin(), packet.end());
        writeControl(std::move(frame), ISocket::IoHandler());
    } else if (track.rtcpSocket) {
        boost::system::error_code error;
        track.rtcpSocket->remote_endpoint(error);
        if (error)
            return;
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(packet);
        track.rtcpSocket->async_send(boost::asio::buffer(*bytes),
                                     [bytes](const boost::system::error_code&, std::size_t) {});
    } else {
        QRN8_LOG_ERROR(logger()) << "RTCP socket is not valid.";
    }
}

void RTSPClient::Session::startTrackTimer(boost::asio::deadline_timer& timer, boost::posix_time::time_duration timeout,
                                          const char* name) {
    if (m_closing)
        return;
    boost::system::error_code ignored;
    timer.expires_from_now(timeout, ignored);
    boost::shared_ptr<Session> self = shared_from_this();
    timer.async_wait([self, name](const boost::system::error_code& error) { self->handleSessionTimeout(error, name); });
}

void RTSPClient::Session::handleSessionTimeout(const boost::system::error_code& error, const char* name) {
    if (error)
        return;
    END_SESSION(generic(boost::system::errc::timed_out), name);
}

void RTSPClient::Session::sendPacket(boost::shared_ptr<MediaTrack> track, std::vector<char>&& frame,
                                     boost::function<void(const boost::system::error_code&)> handler) {
    if (track->rtpChannel < 0) {
        boost::system::error_code connected;
        if (track->rtpSocket)
            track->rtpSocket->remote_endpoint(connected);
        if (!track->rtpSocket || connected) {
            boost::asio::post(m_settings->ioContext, [handler]() {
                if (handler)
                    handler(boost::asio::error::not_connected);
            });
            return;
        }
        auto bytes = std::make_shared<std::vector<char>>(std::move(frame));
        track->rtpSocket->async_send(boost::asio::buffer(*bytes),
                                     [bytes, handler](const boost::system::error_code& error, std::size_t) {
                                         if (handler)
                                             handler(error);
                                     });
        return;
    }
    writeControl(std::move(frame), [handler](const boost::system::error_code& error, std::size_t) {
        if (handler)
            handler(error);
    });
}

} // namespace Utility
} // namespace QRN8
