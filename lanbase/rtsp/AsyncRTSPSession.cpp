#include "AsyncRTSPSession.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "AsyncHttpSteps.h"
#include "ErrorCodes.h"
#include "HttpAuthorizer.h"
#include "HttpConstants.h"
#include "RtspCommon.h"
#include "RtspSocket.h"

namespace QRN8 {
namespace http {

namespace {

const long FAILED_STEP = 256;

boost::system::error_code failedStep() {
    return Utility::makeErrorCode(FAILED_STEP);
}

// A request target taken from the peer: no blanks, no control characters.
bool isSendableTarget(const std::string& target) {
    if (target.empty())
        return false;
    for (unsigned char c : target)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

// The path of an absolute URL: "rtsp://", the authority, then "/..." (at
// least two characters for a track); none when the pattern does not match.
bool pathOfUrl(const std::string& url, std::size_t least, std::string& path) {
    static const std::string scheme = "rtsp://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    std::size_t slash = url.find('/', scheme.size());
    if (slash == std::string::npos || slash == scheme.size())
        return false;
    std::size_t end = url.find_first_of("\r\n\f", slash);
    std::string found = url.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
    if (found.size() < least)
        return false;
    path = found;
    return true;
}

} // namespace

boost::asio::ssl::stream<boost::asio::ip::tcp::socket>& getSslSocket(AsyncRTSPContext&) {
    return makeFakeSocket();
}

AsyncRTSPSession::AsyncRTSPSession(boost::asio::io_context& context, boost::shared_ptr<asio::ConnectionInfo> connection,
                                   const std::string& path, int port)
    : m_context(context), m_socket(context), m_endpoint(boost::asio::ip::tcp::v4(), static_cast<unsigned short>(port)),
      m_path(path), m_connection(std::move(connection)) {
    if (m_connection)
        m_authorizer.reset(m_connection->createDefaultAuthorizer());
}

AsyncRTSPSession::~AsyncRTSPSession() = default;

void AsyncRTSPSession::send(const std::string& method, const std::string& target, ReplyStep step,
                            bool closeAfterWrite) {
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    try {
        HttpRequest request(method, target);
        request.headers() = m_requestTemplate.headers();
        if (m_authorizer && m_connection) {
            std::string value =
                m_authorizer->generateAuthHeader(method, target, m_connection->login, m_connection->password());
            if (!value.empty())
                request.headers().set(HTTP_HEADER_AUTHORIZATION, value);
        }
        if (!isSendableHead(request))
            throw std::runtime_error("request head would split");
        boost::asio::ip::address peer = m_socket.remote_endpoint().address();
        std::string host = peer.is_v6() ? "[" + peer.to_string() + "]" : peer.to_string();
        std::ostream out(&m_writeBuffer);
        out << method << " rtsp://" << host << target << " RTSP/1.0\r\n"
            << "CSeq: " << ++m_cseq << "\r\n"
            << request.headers();
    } catch (const std::exception&) {
        m_writeBuffer.consume(m_writeBuffer.size());
        if (step)
            step(failedStep());
        else if (closeAfterWrite)
            handleTeardownRequest();
        return;
    }
    boost::asio::async_write(m_socket, m_writeBuffer,
                             [self, step, closeAfterWrite](const boost::system::error_code& error, std::size_t) {
                                 self->m_writeBuffer.consume(self->m_writeBuffer.size());
                                 if (!step) {
                                     if (closeAfterWrite)
                                         self->handleTeardownRequest();
                                     return;
                                 }
                                 if (error) {
                                     step(error);
                                     return;
                                 }
                                 Utility::HeaderBlockEnd end;
                                 end.limit = MAX_HEAD;
                                 boost::asio::async_read_until(
                                     self->m_socket, self->m_readBuffer, end,
                                     [self, step](const boost::system::error_code& read, std::size_t) { step(read); });
                             });
}

bool AsyncRTSPSession::readReply(HttpResponse& response) {
    // A head that has not ended within the cap is no reply.
    Utility::HeaderBlockEnd unlimited;
    auto begin = boost::asio::buffers_begin(m_readBuffer.data());
    auto end = begin + static_cast<std::ptrdiff_t>(std::min(m_readBuffer.size(), MAX_HEAD));
    if (m_readBuffer.size() >= MAX_HEAD && !unlimited(begin, end).second) {
        m_readBuffer.consume(m_readBuffer.size());
        return false;
    }
    std::istream in(&m_readBuffer);
    in >> response;
    return true;
}

void AsyncRTSPSession::connect(Callback callback) {
    if (!m_connection) {
        boost::asio::post(m_context, [callback]() { callback(failedStep(), 0); });
        return;
    }
    m_endpoint.address(m_connection->endpoint.address());
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    m_socket.async_connect(
        m_endpoint, [self, callback](const boost::system::error_code& error) { self->handleConnect(error, callback); });
}

void AsyncRTSPSession::handleConnect(const boost::system::error_code& error, Callback callback) {
    if (error) {
        callback(error, 0);
        return;
    }
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    send(RTSP_METHOD_OPTIONS, m_path,
         [self, callback](const boost::system::error_code& e) { self->handleOptionsRequest(e, callback); });
}

void AsyncRTSPSession::handleOptionsRequest(const boost::system::error_code& error, Callback callback) {
    HttpResponse response;
    if (!readReply(response)) {
        callback(failedStep(), 0);
        return;
    }
    if (updateHttpAuthorizer(m_authorizer, response, m_connection->isDigestOnlyAuthorization(), nullptr)) {
        boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
        send(RTSP_METHOD_OPTIONS, m_path,
             [self, callback](const boost::system::error_code& e) { self->handleOptionsRequest(e, callback); });
        return;
    }
    if (error || !isSuccessStatus(response.code())) {
        callback(error, response.code());
        return;
    }
    m_requestTemplate.headers().set(HTTP_HEADER_ACCEPT, CONTENT_TYPE_SDP);
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    send(RTSP_METHOD_DESCRIBE, m_path,
         [self, callback](const boost::system::error_code& e) { self->handleDescribeRequest(e, callback); });
}

void AsyncRTSPSession::handleDescribeRequest(const boost::system::error_code& error, Callback callback) {
    HttpResponse response;
    if (!readReply(response)) {
        callback(failedStep(), 0);
        return;
    }
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    if (updateHttpAuthorizer(m_authorizer, response, m_connection->isDigestOnlyAuthorization(), nullptr)) {
        send(RTSP_METHOD_DESCRIBE, m_path,
             [self, callback](const boost::system::error_code& e) { self->handleDescribeRequest(e, callback); });
        return;
    }
    if (error || !isSuccessStatus(response.code())) {
        callback(error, response.code());
        return;
    }
    const int length = response.contentLength();
    if (length < 0 || static_cast<std::size_t>(length) > MAX_BODY) {
        callback(failedStep(), response.code());
        return;
    }
    // The path is in place before the caller hears of the description.
    const std::string& base = response.headers().get(HTTP_HEADER_CONTENT_BASE);
    std::string path;
    if (!base.empty() && pathOfUrl(base, 2, path)) {
        if (!isSendableTarget(path)) {
            callback(failedStep(), response.code());
            return;
        }
        m_path = path;
    }
    const std::size_t wanted = static_cast<std::size_t>(length);
    if (m_readBuffer.size() < wanted) {
        boost::asio::async_read(m_socket, m_readBuffer, boost::asio::transfer_at_least(wanted - m_readBuffer.size()),
                                [self, wanted, callback](const boost::system::error_code& read, std::size_t) {
                                    self->handleSDPData(wanted, read, callback);
                                });
        return;
    }
    handleSDPData(wanted, error, callback);
}

void AsyncRTSPSession::handleSDPData(std::size_t length, const boost::system::error_code& error, Callback callback) {
    m_sdp.resize(1);
    const std::size_t available = std::min(length, m_readBuffer.size());
    std::string body(boost::asio::buffers_begin(m_readBuffer.data()),
                     boost::asio::buffers_begin(m_readBuffer.data()) + static_cast<std::ptrdiff_t>(available));
    const char* cursor = body.data();
    const char* last = body.data() + body.size();
    if (!Utility::SDP::parseSDP(cursor, last, m_sdp.front())) {
        m_sdp.clear();
    } else {
        while (cursor != last && std::isspace(static_cast<unsigned char>(*cursor)))
            ++cursor;
        if (cursor != last)
            m_sdp.clear();
    }
    m_readBuffer.consume(available);
    m_requestTemplate.headers().remove(HTTP_HEADER_ACCEPT);
    callback(error, 200);
}

void AsyncRTSPSession::setupTCP(const std::string& trackUrl, int channel, SetupCallback callback) {
    m_requestTemplate.headers().set(HTTP_HEADER_TRANSPORT,
                                    "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                                        std::to_string(channel + 1));
    setupRTSP(trackUrl, std::move(callback));
}

void AsyncRTSPSession::setupUDP(const std::string& trackUrl, int port, SetupCallback callback) {
    m_requestTemplate.headers().set(HTTP_HEADER_TRANSPORT, "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" +
                                                               std::to_string(port + 1));
    setupRTSP(trackUrl, std::move(callback));
}

void AsyncRTSPSession::setupRTSP(const std::string& trackUrl, SetupCallback callback) {
    std::string target;
    if (Utility::isRtspUrl(trackUrl)) {
        if (!pathOfUrl(trackUrl, 2, target))
            target = trackUrl;
    } else {
        Utility::joinUrl(target, m_path, trackUrl);
    }
    if (!isSendableTarget(target)) {
        boost::asio::post(m_context, [callback]() { callback(failedStep(), 0, -1, -1); });
        return;
    }
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    send(RTSP_METHOD_SETUP, target,
         [self, callback](const boost::system::error_code& e) { self->handleSetupRequest(e, callback); });
}

void AsyncRTSPSession::handleSetupRequest(const boost::system::error_code& error, SetupCallback callback) {
    HttpResponse response;
    if (!readReply(response)) {
        callback(failedStep(), 0, -1, -1);
        return;
    }
    if (error || !isSuccessStatus(response.code())) {
        callback(error, response.code(), -1, -1);
        return;
    }
    if (!parseSessionHeader(response.headers().get(HTTP_HEADER_SESSION), m_sessionId, m_timeout)) {
        callback(failedStep(), response.code(), -1, -1);
        return;
    }
    int interleaved = -1;
    int clientPort = -1;
    if (!parseTransportHeader(response.headers().get(HTTP_HEADER_TRANSPORT), interleaved, clientPort, nullptr)) {
        callback(failedStep(), response.code(), -1, -1);
        return;
    }
    m_requestTemplate.headers().set(HTTP_HEADER_SESSION, m_sessionId);
    m_requestTemplate.headers().remove(HTTP_HEADER_TRANSPORT);
    callback(error, response.code(), clientPort, interleaved);
}

void AsyncRTSPSession::play(Callback callback) {
    sendRequest(RTSP_METHOD_PLAY, std::move(callback));
}

void AsyncRTSPSession::sendRequest(const std::string& method, Callback callback) {
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    send(method, m_path, [self, callback](const boost::system::error_code& e) { self->handleRequest(e, callback); });
}

void AsyncRTSPSession::sendRequest(const std::string& method) {
    send(method, m_path, ReplyStep());
}

void AsyncRTSPSession::handleRequest(const boost::system::error_code& error, Callback callback) {
    HttpResponse response;
    if (!readReply(response)) {
        callback(failedStep(), 0);
        return;
    }
    callback(error, response.code());
}

void AsyncRTSPSession::teardown(Callback callback) {
    boost::shared_ptr<AsyncRTSPSession> self = shared_from_this();
    send(RTSP_METHOD_TEARDOWN, m_path,
         [self, callback](const boost::system::error_code& e) { self->handleTeardownRequest(e, callback); });
}

void AsyncRTSPSession::teardown() {
    send(RTSP_METHOD_TEARDOWN, m_path, ReplyStep(), true);
}

void AsyncRTSPSession::handleTeardownRequest(const boost::system::error_code& error, Callback callback) {
    boost::system::error_code ignored;
    m_socket.close(ignored);
    handleRequest(error, std::move(callback));
}

void AsyncRTSPSession::handleTeardownRequest() {
    boost::system::error_code ignored;
    m_socket.close(ignored);
}

} // namespace http
} // namespace QRN8
