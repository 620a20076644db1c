// Requests on the control connection: checking, numbering, authorising and
// writing them one at a time, and their time-outs.
#include "RtspSession.h"

#include <algorithm>
#include <sstream>

#include <boost/asio/post.hpp>

#include "ErrorCodes.h"
#include "RtspConstants.h"
#include "RtspSessionShared.h"
#include "TrafficMask.h"
#include "Url.h"

namespace QRN8 {
namespace Utility {

namespace {

// Nothing that would split the request on the wire; methods and URIs carry
// no blanks either.
bool sendable(const std::string& text, bool noBlanks) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0' || (noBlanks && (c == ' ' || c == '\t')))
            return false;
    return true;
}

} // namespace

using namespace RtspSessionShared;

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

RTSPClient::Session::RequestPtr RTSPClient::Session::makeRequest(const std::string& method,
                                                                 Request::ResponseHandler responseHandler,
                                                                 const CallerHandler& handler) {
    Request request(method, responseHandler, m_settings, handler);
    return request.m_data;
}

} // namespace Utility
} // namespace QRN8
