#include "HttpSession.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "ChunkSize.h"
#include "ConnectionInfo.h"
#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HeadEnd.h"
#include "HttpAuthorizer.h"
#include "LoggerHelper.h"
#include "StringUtils.h"
#include "TlsClient.h"

namespace QRN8 {

namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;
typedef std::function<void(const error_code&)> StepHandler;

boost::asio::io_context& contextOf(tcp::socket& socket) {
    return static_cast<boost::asio::io_context&>(
        boost::asio::query(socket.get_executor(), boost::asio::execution::context));
}

void throwIf(const error_code& error, const char* what) {
    if (error)
        throw boost::system::system_error(error, what);
}

error_code protocolError() {
    return error_code(EPROTO, boost::system::system_category());
}

void refuseUnsendable(const http::HttpRequest& request) {
    if (!http::isSendableHead(request))
        throw boost::system::system_error(Utility::makeErrorCode(ERR_INVALID_PARAMETERS),
                                          "request head holds CR, LF or NUL");
}

// One step on the context: the operation races a deadline timer; the timer
// closes the socket when it fires first.
error_code runTimed(boost::asio::io_context& io, const boost::posix_time::time_duration& limit,
                    const std::function<void()>& closeSocket, const std::function<void(StepHandler)>& start) {
    boost::asio::deadline_timer timer(io);
    error_code result;
    bool done = false;
    timer.expires_from_now(limit);
    timer.async_wait([&](const error_code& error) {
        if (error == boost::asio::error::operation_aborted || done)
            return;
        done = true;
        result = boost::asio::error::timed_out;
        closeSocket();
    });
    start([&](const error_code& error) {
        if (!done) {
            done = true;
            result = error;
        }
        error_code ignored;
        timer.cancel(ignored);
    });
    io.restart();
    io.run();
    return result;
}

// Parses the head bytes that the last read ended with and removes them from
// the buffer; what follows stays for the body.
boost::shared_ptr<http::HttpResponse> takeHead(boost::asio::streambuf& buffer, std::size_t headSize, bool overflow) {
    if (overflow)
        throw boost::system::system_error(boost::asio::error::message_size, "response head too large");
    const char* data = static_cast<const char*>(buffer.data().data());
    std::istringstream in(std::string(data, headSize));
    buffer.consume(headSize);
    boost::shared_ptr<http::HttpResponse> response = boost::make_shared<http::HttpResponse>();
    in >> *response;
    return response;
}

template <class Stream>
boost::shared_ptr<http::HttpResponse>
readHead(boost::asio::io_context& io, Stream& stream, boost::asio::streambuf& buffer,
         const boost::posix_time::time_duration& limit, const std::function<void()>& closeSocket) {
    bool overflow = false;
    std::size_t headSize = 0;
    error_code error = runTimed(io, limit, closeSocket, [&](StepHandler done) {
        boost::asio::async_read_until(stream, buffer, http::detail::HeadEnd(http::MAX_RESPONSE_HEAD_SIZE, overflow),
                                      [&headSize, done](const error_code& e, std::size_t n) {
                                          headSize = n;
                                          done(e);
                                      });
    });
    throwIf(error, "read response head");
    return takeHead(buffer, headSize, overflow);
}

std::string headText(const http::HttpRequest& request) {
    std::ostringstream out;
    out << request;
    return out.str();
}

// The last transfer coding named is chunked.
bool isChunked(const std::string& codings) {
    std::string last =
        codings.substr(codings.find_last_of(',') == std::string::npos ? 0 : codings.find_last_of(',') + 1);
    std::string::size_type first = last.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    return boost::algorithm::iequals(last.substr(first, last.find_last_not_of(" \t") + 1 - first), "chunked");
}

// Follows the chunked framing of a body as its bytes arrive, to find where it
// ends: the empty line after the trailer. Nothing is decoded.
class ChunkedEnd {
public:
    // Looks at what data[0, size) holds beyond the bytes seen before; true
    // once the end is there.
    bool scan(const char* data, std::size_t size) {
        while (state_ != State::Done && state_ != State::Broken) {
            if (state_ == State::Data) {
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, size - position_));
                position_ += take;
                remaining_ -= take;
                if (remaining_ > 0)
                    return false;
                state_ = State::SizeLine;
                continue;
            }
            // A head that came without body bytes leaves nothing (and no buffer) to look at.
            if (position_ >= size)
                return false;
            const void* lf = std::memchr(data + position_, '\n', size - position_);
            if (lf == nullptr) {
                // A line that never ends is no framing we can follow.
                if (size - position_ > (state_ == State::Trailer ? http::MAX_RESPONSE_HEAD_SIZE : 1024))
                    state_ = State::Broken;
                return false;
            }
            const std::size_t lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            const std::size_t lineStart = position_;
            const std::size_t textEnd = lineEnd > lineStart && data[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
            position_ = lineEnd + 1;
            if (state_ == State::Trailer) {
                if (textEnd == lineStart)
                    state_ = State::Done;
                continue;
            }
            std::uint32_t value = 0;
            if (!http::detail::parseChunkSize(data + lineStart, data + textEnd, value)) {
                state_ = State::Broken;
                return false;
            }
            if (value == 0) {
                state_ = State::Trailer;
            } else {
                state_ = State::Data;
                remaining_ = value + 2; // the data and its CR LF
            }
        }
        return state_ == State::Done;
    }
    // The size of the body, once scan said it is there.
    std::size_t end() const { return position_; }
    bool broken() const { return state_ == State::Broken; }

private:
    enum class State { SizeLine, Data, Trailer, Done, Broken };

    State state_ = State::SizeLine;
    std::size_t position_ = 0;
    std::uint64_t remaining_ = 0;
};

bool statusAllowsBody(int code) {
    return !(code >= 100 && code <= 199) && code != 204 && code != 304;
}

} // namespace

namespace asio {

void timedConnect(tcp::socket& socket, const tcp::endpoint& endpoint, const boost::posix_time::time_duration& limit,
                  ILogger* logger) {
    boost::asio::io_context& io = contextOf(socket);
    boost::asio::deadline_timer timer(io);
    bool fired = false, connected = false;
    error_code connectError;
    timer.expires_from_now(limit);
    timer.async_wait([&](const error_code& error) {
        if (error == boost::asio::error::operation_aborted || connected)
            return;
        fired = true;
        error_code ignored;
        socket.close(ignored);
    });
    try {
        socket.async_connect(endpoint, [&](const error_code& error) {
            connected = true;
            connectError = error;
            error_code ignored;
            timer.cancel(ignored);
        });
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger) << "Socket async connect failed: " << error.what();
    }
    io.restart();
    while (io.run_one()) {
    }
    if (fired)
        throw boost::system::system_error(boost::asio::error::timed_out, "connect");
    throwIf(connectError, "connect");
}

boost::shared_ptr<http::HttpResponse> connectHTTP(tcp::socket& socket, boost::asio::streambuf& buffer,
                                                  const http::HttpRequest& request, const tcp::endpoint& endpoint,
                                                  const boost::posix_time::time_duration& limit) {
    timedConnect(socket, endpoint, limit, nullptr);
    http::sendRequest(socket, request, limit);
    auto close = [&socket] {
        error_code ignored;
        socket.close(ignored);
    };
    return readHead(contextOf(socket), socket, buffer, limit, close);
}

boost::shared_ptr<http::HttpResponse> connectHTTP(tcp::socket& socket, boost::asio::streambuf& buffer,
                                                  const std::string& uri, boost::shared_ptr<ConnectionInfo> connection,
                                                  const boost::posix_time::time_duration& limit) {
    if (!connection)
        throw boost::system::system_error(boost::asio::error::connection_aborted, "no connection information");
    http::HttpRequest request(http::HTTP_METHOD_GET, uri);
    request.host(*connection);
    boost::shared_ptr<http::IHttpAuthorizer> authorizer(connection->createDefaultAuthorizer());
    authorizer->generateAuthHeader(request, connection->login, connection->password());
    boost::shared_ptr<http::HttpResponse> response = connectHTTP(socket, buffer, request, connection->endpoint, limit);
    if (http::updateHttpAuthorizer(authorizer, *response, connection->isDigestOnlyAuthorization(), nullptr)) {
        authorizer->generateAuthHeader(request, connection->login, connection->password());
        error_code ignored;
        socket.close(ignored);
        buffer.consume(buffer.size());
        return connectHTTP(socket, buffer, request, connection->endpoint, limit);
    }
    return response;
}

} // namespace asio

namespace http {

void sendRequest(tcp::socket& socket, const HttpRequest& request, const boost::posix_time::time_duration& limit) {
    refuseUnsendable(request);
    std::string head = headText(request);
    error_code error = runTimed(
        contextOf(socket), limit,
        [&socket] {
            error_code ignored;
            socket.close(ignored);
        },
        [&](StepHandler done) {
            boost::asio::async_write(socket, boost::asio::buffer(head),
                                     [done](const error_code& e, std::size_t) { done(e); });
        });
    throwIf(error, "send request");
}

const int HttpSession::HTTP_PORT = 80;

struct HttpSession::Impl {
    typedef boost::asio::ssl::stream<tcp::socket> TlsStream;

    explicit Impl(boost::shared_ptr<asio::ConnectionInfo> info)
        : connection(info), authorizer(info->createDefaultAuthorizer()), socket(io),
          tls(info->connectionType == asio::ConnectionInfo::Tls) {}

    ~Impl() { close(); }

    bool isOpen() const { return tls ? (tlsStream && tlsStream->lowest_layer().is_open()) : socket.is_open(); }

    void close() {
        error_code ignored;
        if (tlsStream)
            tlsStream->lowest_layer().close(ignored);
        tlsStream.reset();
        socket.close(ignored);
        buffer.consume(buffer.size());
    }

    std::function<void()> closer() {
        return [this] {
            error_code ignored;
            if (tlsStream)
                tlsStream->lowest_layer().close(ignored);
            socket.close(ignored);
        };
    }

    void prepareTls() {
        if (tlsContext)
            return;
        tlsContext.reset(new boost::asio::ssl::context(boost::asio::ssl::context::sslv23_client));
        tlsContext->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                                boost::asio::ssl::context::no_sslv3);
    }

    void connect() {
        if (!tls) {
            asio::timedConnect(socket, connection->endpoint, timeout, nullptr);
            return;
        }
        prepareTls();
        tlsStream.reset(new TlsStream(io, *tlsContext));
        tls::TrustOptions trust;
        if (!trustFile.empty()) {
            trust.mode = tls::TrustMode::Verify;
            trust.trustFile = trustFile;
        }
        throwIf(
            tls::trustPeer(tlsStream->native_handle(), connection->host(), connection->endpoint.port(), trust, logger),
            "TLS trust");
        asio::timedConnect(tlsStream->next_layer(), connection->endpoint, timeout, nullptr);
        error_code error = runTimed(io, timeout, closer(), [&](StepHandler done) {
            tlsStream->async_handshake(boost::asio::ssl::stream_base::client, done);
        });
        throwIf(error, "TLS handshake");
    }

    template <class Buffers> void write(const Buffers& buffers, const char* what) {
        error_code error = runTimed(io, timeout, closer(), [&](StepHandler done) {
            auto handler = [done](const error_code& e, std::size_t) { done(e); };
            if (tls)
                boost::asio::async_write(*tlsStream, buffers, handler);
            else
                boost::asio::async_write(socket, buffers, handler);
        });
        throwIf(error, what);
    }

    // Reads into the free tail of data; n receives the bytes read.
    error_code readSome(char* data, std::size_t size, bool exactly, const boost::posix_time::time_duration& limit,
                        std::size_t& n) {
        n = 0;
        return runTimed(io, limit, closer(), [&](StepHandler done) {
            auto handler = [&n, done](const error_code& e, std::size_t read) {
                n = read;
                done(e);
            };
            boost::asio::mutable_buffer target(data, size);
            if (exactly) {
                if (tls)
                    boost::asio::async_read(*tlsStream, target, handler);
                else
                    boost::asio::async_read(socket, target, handler);
            } else {
                if (tls)
                    tlsStream->async_read_some(target, handler);
                else
                    socket.async_read_some(target, handler);
            }
        });
    }

    boost::shared_ptr<HttpResponse> readResponseHead() {
        if (tls)
            return readHead(io, *tlsStream, buffer, timeout, closer());
        return readHead(io, socket, buffer, timeout, closer());
    }

    // The body of one response, under one deadline (the session time-out)
    // however the bytes come: by Content-Length, chunked (kept as received,
    // up to the trailer's empty line) or until the connection ends. The
    // vector grows as bytes arrive, never to more than the cap.
    void readHttpContent(std::vector<char>& body, const HttpResponse& response) {
        const bool chunked = isChunked(response.headers().get(HTTP_HEADER_TRANSFER_ENCODING));
        const bool hasLength = !chunked && !response.headers().get(HTTP_HEADER_CONTENT_LENGTH).empty();
        const int length = chunked ? -1 : response.contentLength();
        if (hasLength && length < 0)
            throw boost::system::system_error(protocolError(), "invalid Content-Length");
        if (length >= 0 && static_cast<std::size_t>(length) > maxBody)
            throw boost::system::system_error(boost::asio::error::message_size, "response body too large");
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(timeout.total_microseconds());
        // With a known length only the body's own bytes are taken from the
        // buffer; more would belong to the next response.
        std::size_t have = buffer.size();
        if (length >= 0)
            have = std::min(have, static_cast<std::size_t>(length));
        const char* data = static_cast<const char*>(buffer.data().data());
        body.assign(data, data + have);
        buffer.consume(have);
        ChunkedEnd chunks;
        // True once the bytes so far hold the whole body; what follows a
        // chunked body goes back to the buffer for the next response. Framing
        // that cannot be followed (a damaged size line) fails the request, as
        // the asynchronous client fails it. The scanner is a parameter: a
        // closure of the class's member may not hold a type of the source's
        // anonymous namespace.
        auto complete = [&](ChunkedEnd& chunks) {
            if (length >= 0)
                return have >= static_cast<std::size_t>(length);
            if (!chunked)
                return false;
            if (!chunks.scan(body.data(), have)) {
                if (chunks.broken()) {
                    body.resize(have);
                    throw boost::system::system_error(boost::asio::error::invalid_argument, "bad chunk size line");
                }
                return false;
            }
            buffer.sputn(body.data() + chunks.end(), static_cast<std::streamsize>(have - chunks.end()));
            have = chunks.end();
            return true;
        };
        const std::size_t limit = length >= 0 ? static_cast<std::size_t>(length) : maxBody;
        while (!complete(chunks)) {
            if (have == body.size()) {
                if (have >= limit) {
                    body.resize(have);
                    throw boost::system::system_error(boost::asio::error::message_size, "response body too large");
                }
                body.resize(std::min(limit, have + std::max<std::size_t>(have, 65536)));
            }
            auto left = deadline - std::chrono::steady_clock::now();
            boost::posix_time::time_duration wait = boost::posix_time::microseconds(
                std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
            if (length < 0 && !chunked)
                wait = std::min(wait, closeTimeout);
            std::size_t n = 0;
            error_code error = left.count() > 0 ? readSome(body.data() + have, body.size() - have, false, wait, n)
                                                : error_code(boost::asio::error::timed_out);
            have += n;
            const bool ended = error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated ||
                               (!error && n == 0);
            if (ended && length < 0 && !chunked)
                break;
            if (ended)
                error = boost::asio::error::eof;
            if (error) {
                body.resize(have);
                throwIf(error, "read response body");
            }
        }
        body.resize(have);
    }

    boost::shared_ptr<HttpResponse> cycle(std::vector<char>* body, const std::string* data, bool wait) {
        for (int attempt = 0;; ++attempt) {
            if (cancelled)
                throw boost::system::system_error(boost::asio::error::operation_aborted, "request cancelled");
            if (authorizer)
                authorizer->generateAuthHeader(request, connection->login, connection->password());
            request.host(*connection);
            refuseUnsendable(request);
            boost::shared_ptr<HttpResponse> response = boost::make_shared<HttpResponse>();
            try {
                if (!isOpen())
                    connect();
                std::string head = headText(request);
                write(boost::asio::buffer(head), "send request");
                if (data && !data->empty())
                    write(boost::asio::buffer(*data), "send request data");
                if (wait) {
                    response = readResponseHead();
                    // With keep-alive an unread body would be taken for the
                    // next head, so it is read even when nobody wants it.
                    std::vector<char> scratch;
                    std::vector<char>* target = body ? body : (keepAlive ? &scratch : nullptr);
                    if (target && statusAllowsBody(response->code()))
                        readHttpContent(*target, *response);
                    if (attempt < MAX_AUTHORIZATION_RETRIES &&
                        updateHttpAuthorizer(authorizer, *response, connection->isDigestOnlyAuthorization(), nullptr)) {
                        close();
                        continue;
                    }
                }
                if (!keepAlive)
                    close();
                return response;
            } catch (...) {
                close();
                throw;
            }
        }
    }

    boost::shared_ptr<asio::ConnectionInfo> connection;
    boost::shared_ptr<IHttpAuthorizer> authorizer;
    HttpRequest request;
    boost::posix_time::time_duration timeout = boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count());
    boost::posix_time::time_duration closeTimeout = boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count());
    bool keepAlive = false;
    std::size_t maxBody = DEFAULT_MAX_BODY_SIZE;
    std::string trustFile;
    ILogger* logger = nullptr;
    boost::asio::io_context io;
    tcp::socket socket;
    bool tls;
    std::atomic<bool> cancelled{false};
    std::unique_ptr<boost::asio::ssl::context> tlsContext;
    std::unique_ptr<TlsStream> tlsStream;
    boost::asio::streambuf buffer;
};

namespace {

boost::shared_ptr<asio::ConnectionInfo> required(boost::shared_ptr<asio::ConnectionInfo> connection) {
    if (!connection)
        throw boost::system::system_error(boost::asio::error::invalid_argument, "no connection information");
    return connection;
}

} // namespace

HttpSession::HttpSession(boost::shared_ptr<asio::ConnectionInfo> connection) : impl_(new Impl(required(connection))) {}

HttpSession::~HttpSession() = default;

HttpSession& HttpSession::header(const std::string& name, const std::string& value) {
    impl_->request.headers().add(name, value);
    return *this;
}

HttpSession& HttpSession::keepAlive(bool on) {
    impl_->keepAlive = on;
    return *this;
}

HttpSession& HttpSession::timeout(const boost::posix_time::time_duration& limit) {
    impl_->timeout = limit;
    return *this;
}

HttpSession& HttpSession::maxBodySize(std::size_t bytes) {
    impl_->maxBody = bytes;
    return *this;
}

HttpSession& HttpSession::closeReadTimeout(const boost::posix_time::time_duration& limit) {
    impl_->closeTimeout = limit;
    return *this;
}

HttpSession& HttpSession::logger(ILogger* logger) {
    impl_->logger = logger;
    return *this;
}

HttpSession& HttpSession::trustFile(const std::string& pemFile) {
    impl_->trustFile = pemFile;
    impl_->tlsContext.reset();
    return *this;
}

// The closing runs on the calling thread's context, inside the step in progress or at the next one.
void HttpSession::cancel() {
    impl_->cancelled = true;
    boost::asio::post(impl_->io, impl_->closer());
}

boost::shared_ptr<HttpResponse> HttpSession::get(const std::string& uri, std::vector<char>* body) {
    impl_->request.method(HTTP_METHOD_GET).uri(uri);
    // A Content-Length left from an earlier POST would announce a body.
    impl_->request.headers().remove(HTTP_HEADER_CONTENT_LENGTH);
    return impl_->cycle(body, nullptr, true);
}

void HttpSession::get(const std::string& uri, NoWaitResponse) {
    impl_->request.method(HTTP_METHOD_GET).uri(uri);
    impl_->request.headers().remove(HTTP_HEADER_CONTENT_LENGTH);
    impl_->cycle(nullptr, nullptr, false);
}

boost::shared_ptr<HttpResponse> HttpSession::post(const std::string& uri, const std::string& data,
                                                  std::vector<char>* body) {
    impl_->request.method(HTTP_METHOD_POST).uri(uri);
    impl_->request.headers().set(HTTP_HEADER_CONTENT_LENGTH, std::to_string(data.size()));
    return impl_->cycle(body, &data, true);
}

void HttpSession::post(const std::string& uri, const std::string& data, NoWaitResponse) {
    impl_->request.method(HTTP_METHOD_POST).uri(uri);
    impl_->request.headers().set(HTTP_HEADER_CONTENT_LENGTH, std::to_string(data.size()));
    impl_->cycle(nullptr, &data, false);
}

long httpGet(boost::shared_ptr<asio::ConnectionInfo> connection, const std::string& url, ILogger* logger,
             boost::posix_time::seconds timeout) {
    if (!connection)
        return ERR_CONNECTION;
    try {
        HttpSession session(connection);
        session.timeout(timeout).logger(logger);
        return translateResponseError(session.get(url, nullptr));
    } catch (const boost::system::system_error& error) {
        QRN8_LOG_ERROR(logger) << "System error with ip [" << connection->endpoint.address().to_string()
                               << "] with url \"" << asio::targetToDisplay(url)
                               << "\", code:" << error.code().category().name() << ":" << error.code().value();
        return Utility::translateSystemError(error.code());
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger) << "Error with ip [" << connection->endpoint.address().to_string() << "] with url \""
                               << asio::targetToDisplay(url) << "\", code:" << error.what();
        return ERR_GENERAL;
    }
}

long httpPost(boost::shared_ptr<asio::ConnectionInfo> connection, const std::string& url, const std::string& data,
              ILogger* logger, HttpHeaders* headers) {
    if (!connection)
        return ERR_CONNECTION;
    try {
        HttpSession session(connection);
        session.logger(logger);
        if (headers)
            for (const HttpHeaders::Map::value_type& entry : headers->headers())
                session.header(entry.first, entry.second);
        return translateResponseError(session.post(url, data, nullptr));
    } catch (const boost::system::system_error& error) {
        QRN8_LOG_ERROR(logger) << error.code().category().name() << ":" << error.code().value();
        return Utility::translateSystemError(error.code());
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger) << error.what();
        return ERR_GENERAL;
    }
}

} // namespace http
} // namespace QRN8
