#include "BlockingRtspSession.h"

#include <regex>
#include <sstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>

#include "HttpConstants.h"
#include "HttpHeadGrammar.h"
#include "RtspCommon.h"
#include "RtspConstants.h"
#include "RtspSocket.h"

namespace QRN8 {
namespace http {

HttpError::HttpError(int code, const std::string& reason) : std::runtime_error(reason), code_(code) {}

IInterleavedChannelHandler::~IInterleavedChannelHandler() = default;

namespace {

void throwUnlessSuccess(const HttpResponse& response) {
    if (!isSuccessStatus(response.code()))
        throw HttpError(response.code(), response.reason());
}

// The frame at input's begin after skipping to the first '$'; nothing while
// it is incomplete.
bool nextFrame(InterleavedRange& input, unsigned& channel, InterleavedRange& payload) {
    const char* magic = std::find(input.begin(), input.end(), RTSP_INTERLEAVED_MAGIC);
    input = InterleavedRange(magic, input.end());
    if (input.size() < 4)
        return false;
    channel = static_cast<unsigned char>(input.begin()[1]);
    std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(input.begin()[2])) << 8 |
                         static_cast<unsigned char>(input.begin()[3]);
    if (input.size() < length + 4)
        return false;
    payload = InterleavedRange(input.begin() + 4, input.begin() + 4 + length);
    input = InterleavedRange(payload.end(), input.end());
    return true;
}

} // namespace

InterleavedRange RTSPDeInterleavingFilter::process(InterleavedRange& input) {
    unsigned channel = 0;
    InterleavedRange payload;
    if (!nextFrame(input, channel, payload))
        return InterleavedRange(input.begin(), input.begin());
    auto found = handlers_.find(channel);
    if (found != handlers_.end() && found->second)
        found->second->onPayload(payload);
    return payload;
}

void RTSPDeInterleavingFilter::registerHandler(unsigned channel, std::shared_ptr<IInterleavedChannelHandler> handler) {
    handlers_[channel] = std::move(handler);
}

InterleavedRange RTSPInterleavedFilter::process(InterleavedRange& input) {
    unsigned channel = 0;
    InterleavedRange payload;
    if (!nextFrame(input, channel, payload))
        return InterleavedRange(input.begin(), input.begin());
    if (channel != channel_)
        return InterleavedRange(payload.begin() - 4, payload.begin() - 4);
    return payload;
}

// The blocking session ---------------------------------------------------------

template <class Start> void RTSPSession::runWithLimit(Start start) {
    boost::optional<boost::system::error_code> result;
    boost::asio::deadline_timer limit(context_);
    bool expired = false;
    limit.expires_from_now(boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count()));
    limit.async_wait([&](const boost::system::error_code& error) {
        if (!error && !result) {
            expired = true;
            boost::system::error_code ignored;
            socket_.close(ignored);
        }
    });
    start([&](const boost::system::error_code& error) {
        result = error;
        limit.cancel();
    });
    context_.restart();
    context_.run();
    if (expired)
        throw boost::system::system_error(boost::system::error_code(boost::asio::error::timed_out));
    if (result && *result)
        throw boost::system::system_error(*result);
}

RTSPSession::RTSPSession(boost::asio::io_context& context, boost::shared_ptr<asio::ConnectionInfo> connection,
                         const std::string& path)
    : context_(context), socket_(context), buffer_(MAX_HEAD + MAX_BODY), url_(path) {
    if (!connection)
        throw std::runtime_error("No connection");
    boost::asio::ip::tcp::endpoint endpoint(connection->endpoint.address(), RTSP_PORT);
    runWithLimit([&](auto done) { socket_.async_connect(endpoint, done); });

    throwUnlessSuccess(*sendRTPRequest(RTSP_METHOD_OPTIONS, request_.headers(), url_));

    request_.headers().add(HTTP_HEADER_ACCEPT, CONTENT_TYPE_SDP);
    boost::shared_ptr<HttpResponse> described = sendRTPRequest(RTSP_METHOD_DESCRIBE, request_.headers(), url_);
    throwUnlessSuccess(*described);
    int length = described->contentLength();
    if (length < 0)
        throw std::runtime_error("No content length");
    if (static_cast<std::size_t>(length) > MAX_BODY)
        throw std::runtime_error("Content length too large");
    if (buffer_.size() < static_cast<std::size_t>(length)) {
        std::size_t missing = static_cast<std::size_t>(length) - buffer_.size();
        runWithLimit([&](auto done) {
            boost::asio::async_read(socket_, buffer_, boost::asio::transfer_at_least(missing),
                                    [done](const boost::system::error_code& error, std::size_t) { done(error); });
        });
    }
    sdp_.assign(1, Utility::SDP::SessionDescription());
    const char* first = static_cast<const char*>(buffer_.data().data());
    if (!Utility::SDP::parseSDP(first, first + length, sdp_.front()))
        sdp_.clear();
    buffer_.consume(static_cast<std::size_t>(length));
    request_.headers().remove(HTTP_HEADER_ACCEPT);

    std::string setupPath = url_;
    if (setupPath.empty() || setupPath.back() != '/')
        setupPath += "/";
    setupPath += "trackID=1";
    request_.headers().add(HTTP_HEADER_TRANSPORT, "RTP/AVP/TCP;unicast;interleaved=0-1");
    boost::shared_ptr<HttpResponse> setup = sendRTPRequest(RTSP_METHOD_SETUP, request_.headers(), setupPath);
    throwUnlessSuccess(*setup);
    const std::string& session = setup->headers().get(HTTP_HEADER_SESSION);
    std::string id;
    int timeout = 0;
    if (!session.empty() && parseSessionHeader(session, id, timeout))
        request_.headers().add(HTTP_HEADER_SESSION, id);
    parseTransportHeader(setup->headers().get(HTTP_HEADER_TRANSPORT));
    request_.headers().remove(HTTP_HEADER_TRANSPORT);

    throwUnlessSuccess(*sendRTPRequest(RTSP_METHOD_PLAY, request_.headers(), url_));
}

RTSPSession::~RTSPSession() {
    try {
        sendRTPRequest(RTSP_METHOD_TEARDOWN, request_.headers(), url_);
    } catch (...) {
    }
}

boost::shared_ptr<HttpResponse> RTSPSession::sendRTPRequest(const std::string& method, const HttpHeaders& headers,
                                                            const std::string& path) {
    std::ostringstream text;
    text << method << " rtsp://" << socket_.remote_endpoint().address().to_string() << path << " RTSP/1.0\r\n"
         << "CSeq: " << ++cseq_ << "\r\n";
    for (const auto& header : headers.headers())
        if (!header.second.empty())
            text << header.first << ": " << header.second << "\r\n";
    text << "\r\n";
    HttpRequest check(method, path);
    check.headers() = headers;
    if (!isSendableHead(check))
        throw std::runtime_error("Request would split on the wire");
    std::string bytes = text.str();
    runWithLimit([&](auto done) {
        boost::asio::async_write(socket_, boost::asio::buffer(bytes),
                                 [done](const boost::system::error_code& error, std::size_t) { done(error); });
    });
    std::size_t headLength = 0;
    Utility::HeaderBlockEnd end;
    end.limit = MAX_HEAD;
    runWithLimit([&](auto done) {
        boost::asio::async_read_until(socket_, buffer_, end,
                                      [done, &headLength](const boost::system::error_code& error, std::size_t n) {
                                          headLength = n;
                                          done(error);
                                      });
    });
    const char* first = static_cast<const char*>(buffer_.data().data());
    const char* last = first + headLength;
    Utility::StatusLine status;
    auto response = boost::make_shared<HttpResponse>();
    if (!Utility::parseStatusLine(first, last, status) ||
        !Utility::parseHeaders(first, last, response->headers().headers()))
        throw std::runtime_error("Unparsable RTSP response");
    *response = status;
    buffer_.consume(headLength);
    return response;
}

void RTSPSession::parseTransportHeader(const std::string& value) {
    if (value.empty())
        return;
    static const std::regex pattern("interleaved=([0-9]+)-[0-9]+");
    std::smatch match;
    if (std::regex_search(value, match, pattern))
        channel_ = boost::lexical_cast<unsigned>(match[1].str());
}

} // namespace http
} // namespace QRN8
