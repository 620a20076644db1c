// Reading the control connection: the loop that tells responses from
// interleaved frames, response heads and bodies, and their matching to the
// waiting requests.
#include "RtspSession.h"

#include <algorithm>
#include <sstream>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "RtspConstants.h"
#include "RtspSessionShared.h"
#include "TrafficMask.h"

namespace QRN8 {
namespace Utility {

namespace {

const int MAX_AUTHORISATION_REPEATS = 3;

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

using namespace RtspSessionShared;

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

} // namespace Utility
} // namespace QRN8
