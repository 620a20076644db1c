// The connection holder of one asynchronous HTTP request, the steps that the
// request operations run on it (connect, send, read the head, read the body,
// read events), their match conditions for read-until, the step lists and
// codes maps, and the request contexts. Modules with operations of their own
// instantiate the steps over contexts derived from SocketHolderContext.
//
// Every step runs on the thread that runs the context's I/O context; one
// thread per operation (see AsyncComplexOperation.h).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <boost/weak_ptr.hpp>

#include "AsyncComplexOperation.h"
#include "AsyncHttp.h"
#include "ChunkSizeLine.h"
#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "HttpAuthorizer.h"
#include "HttpConstants.h"
#include "HttpHeadGrammar.h"
#include "HttpMessages.h"
#include "LanbaseExport.h"
#include "LoggerHelper.h"
#include "TlsChecks.h"

namespace QRN8 {
namespace http {

// A response head may not grow beyond this.
constexpr std::size_t MAX_ASYNC_HEAD_SIZE = 64 * 1024;
// Requests repeated after 401 answers that installed another authorizer.
constexpr unsigned int MAX_AUTHORIZATION_RESTARTS = 3;
// A chunk size line (with the white space before it) longer than this is
// taken as no size line.
constexpr std::size_t MAX_CHUNK_SIZE_LINE = 4096;
// A body of known length takes at most this much memory before its bytes
// come; beyond it, the body doubles as the bytes fill it.
constexpr std::size_t MAX_BODY_FIRST_BLOCK = 8 * 1024 * 1024;

// The codes of the steps, the same meanings on every platform.
namespace codes {
inline boost::system::error_code stepTimedOut() {
    return boost::asio::error::timed_out;
}
// A count that is no count, a chunk without its size line, a chunk above the cap.
inline boost::system::error_code badCount() {
    return boost::asio::error::invalid_argument;
}
inline boost::system::error_code unsupportedTransferCoding() {
    return boost::system::error_code(ENODATA, boost::system::system_category());
}
// A head, body or event above its cap.
inline boost::system::error_code tooLarge() {
    return boost::asio::error::message_size;
}
inline boost::system::error_code framework(long code) {
    return Utility::makeErrorCode(code);
}
} // namespace codes

// Connection holder of one request: plain socket or TLS stream (made on the
// first TLS connect, renewed for every new TLS connection), the read buffer,
// the authorizer and the device's record.
struct LANBASE_API SocketHolderContext {
    explicit SocketHolderContext(boost::asio::io_context& io);
    SocketHolderContext(const SocketHolderContext&) = delete;
    SocketHolderContext& operator=(const SocketHolderContext&) = delete;
    ~SocketHolderContext();

    const boost::shared_ptr<asio::ConnectionInfo>& getConnectionInfo() const { return connectionInfo; }
    // Stores the record and puts its default authorizer in place; not null.
    void setConnectionInfo(boost::shared_ptr<asio::ConnectionInfo> info);
    std::string getAuthMetod() const;
    // Host (the endpoint's address when the request has none) and Authorization.
    void prepareHeaders(HttpRequest& request);
    bool updateAuthorizer(const HttpResponse& response);

    // The TLS context and a stream on it, made when missing.
    SslStream& tlsStream();
    // A fresh stream for a new TLS connection: a closed one cannot handshake again.
    SslStream& renewTlsStream();

    boost::asio::io_context& ioContext;
    boost::asio::ip::tcp::socket socket;
    boost::asio::streambuf readBuffer;
    boost::optional<boost::asio::ssl::context> sslContext;
    boost::optional<SslStream> sslSocket;
    ILogger* logger;
    boost::shared_ptr<IHttpAuthorizer> authorizer;
    boost::shared_ptr<asio::ConnectionInfo> connectionInfo;
    // Sent as the TLS server name; empty for devices known by address.
    std::string serverName;
    // When set, the certificate checks of every new TLS connection of this
    // holder (server name included) instead of the process-wide settings.
    boost::function<boost::system::error_code(boost::asio::ssl::context&, SslStream&)> tlsChecks;
    unsigned int authorizationRestarts;
    std::size_t maxBodySize;
};

// The TLS stream of a context; for SocketHolderContext made on first use.
// Context types without one return makeFakeSocket().
LANBASE_API SslStream& getSslSocket(SocketHolderContext& context);
// The open TLS stream of a context, or null.
inline SslStream* openSslSocket(SocketHolderContext& context) {
    return context.sslSocket && context.sslSocket->lowest_layer().is_open() ? &*context.sslSocket : nullptr;
}
// One process-wide TLS stream that is never connected: "this context has none".
LANBASE_API SslStream& makeFakeSocket();

namespace detail {

// The setup of every new TLS connection: "Lanbase.crt" from beside the library
// into the context (the TLS library's error, logged, when it is missing or no
// PEM certificate), a fresh stream, then the server name and the certificate
// checks of the process-wide settings (the trust rule of TlsClient.h).
LANBASE_API boost::system::error_code prepareTlsConnection(SocketHolderContext& context,
                                                           const asio::TcpEndpoint& endpoint);
// The server name a request gives: its Host field, or the host of an
// absolute target, when that is a name and not an address.
LANBASE_API std::string serverNameOf(const HttpRequest& request);
// Decimal count, optional leading '+', 32 bits.
LANBASE_API bool parseCount(const std::string& text, unsigned int& count);
// A Content-Length value as a count within the body cap, else the code to fail with.
inline boost::system::error_code parseBodyLength(const std::string& length, std::size_t maxBodySize,
                                                 unsigned int& count) {
    if (!parseCount(length, count))
        return codes::badCount();
    if (count > maxBodySize)
        return codes::tooLarge();
    return boost::system::error_code();
}
LANBASE_API bool isEndOfStream(const boost::system::error_code& code);

inline const std::string* requestBodyOf(const SocketHolderContext&) {
    return nullptr;
}

// After a complete body: bytes still buffered are no answer of the next
// request, so they go with a kept (TLS) connection; a plain one is new for
// every request anyway.
inline void dropAfterBody(SocketHolderContext& context) {
    if (context.readBuffer.size() == 0)
        return;
    context.readBuffer.consume(context.readBuffer.size());
    if (openSslSocket(context))
        handleTimeout(context);
}

inline const char* bufferData(const boost::asio::streambuf& buffer) {
    return static_cast<const char*>(buffer.data().data());
}

// Runs f with the open connection: the plain socket, else the TLS stream.
template <class Context, class F> bool withOpenStream(Context& context, F&& f) {
    if (context.socket.is_open()) {
        f(context.socket);
        return true;
    }
    if (SslStream* tls = openSslSocket(context)) {
        f(*tls);
        return true;
    }
    return false;
}

} // namespace detail

typedef boost::asio::buffers_iterator<boost::asio::streambuf::const_buffers_type> BufferIterator;

// End of a response head: LF, any number of CR, LF.
struct LANBASE_API HeadReadMatch {
    typedef std::pair<BufferIterator, bool> result_type;
    result_type operator()(BufferIterator begin, BufferIterator end) const;
};

// One whole chunk (size line and data). The counters receive the chunk size
// and the size line's length (0: no size line parsed yet). With a cap, a size
// line that cannot be one (bad byte, too long) matches at once with length 0,
// and a size above the cap matches right after its line.
class LANBASE_API ChunkReadMatch {
public:
    typedef std::pair<BufferIterator, bool> result_type;
    ChunkReadMatch(unsigned int& chunkSize, unsigned int& headerSize);
    ChunkReadMatch(unsigned int& chunkSize, unsigned int& headerSize, unsigned int maxChunkSize);
    result_type operator()(BufferIterator begin, BufferIterator end) const;

private:
    unsigned int* chunkSize_;
    unsigned int* headerSize_;
    unsigned int maxChunkSize_;
    bool capped_;
};

// End of an event block: as a head, else the first CR CR.
struct LANBASE_API EventReadMatch {
    typedef std::pair<BufferIterator, bool> result_type;
    result_type operator()(BufferIterator begin, BufferIterator end) const;
};

// Ends a read without a match once the buffer holds `limit` bytes, and says so.
template <class Match> struct LimitedMatch {
    typedef typename Match::result_type result_type;
    Match match;
    const boost::asio::streambuf* buffer;
    std::size_t limit;
    bool* overflow;
    result_type operator()(BufferIterator begin, BufferIterator end) const {
        result_type result = match(begin, end);
        if (!result.second && buffer->size() >= limit) {
            *overflow = true;
            return result_type(end, true);
        }
        return result;
    }
};

// Step 0: the TCP connection, or the TLS connection with the client
// certificate; an open TLS connection is kept.
struct Connect {
    template <class Context, class Handler> void operator()(Context& context, Handler handler) const {
        boost::shared_ptr<asio::ConnectionInfo> info = context.connectionInfo;
        boost::system::error_code error;
        if (!info) {
            handler(codes::framework(ERR_CONNECTION));
            return;
        }
        if (info->connectionType == asio::ConnectionInfo::Plain) {
            // What an earlier answer left goes with its connection.
            context.readBuffer.consume(context.readBuffer.size());
            if (SslStream* tls = openSslSocket(context))
                tls->lowest_layer().close(error);
            if (context.socket.is_open()) {
                context.socket.close(error);
                if (error) {
                    handler(error);
                    return;
                }
            }
            context.socket.open(info->endpoint.protocol(), error);
            if (error) {
                handler(error);
                return;
            }
            context.socket.async_connect(info->endpoint,
                                         [handler, info](const boost::system::error_code& code) { handler(code); });
            return;
        }
        if (info->connectionType != asio::ConnectionInfo::Tls) {
            handler(codes::framework(ERR_INVALID_PARAMETERS));
            return;
        }
        SslStream& current = getSslSocket(context);
        if (&current == &makeFakeSocket()) {
            handler(codes::framework(ERR_HOST_UNREACHABLE));
            return;
        }
        if (current.lowest_layer().is_open()) {
            // Bytes the device sent unasked since the last answer make the
            // kept connection one answer behind: a new one starts.
            if (context.readBuffer.size() == 0 && current.lowest_layer().available(error) == 0 && !error) {
                handler(boost::system::error_code());
                return;
            }
            handleTimeout(context);
        }
        context.readBuffer.consume(context.readBuffer.size());
        if (context.socket.is_open())
            context.socket.close(error);
        error = detail::prepareTlsConnection(context, info->endpoint);
        if (!error)
            context.sslSocket->lowest_layer().open(info->endpoint.protocol(), error);
        if (error) {
            handler(error);
            return;
        }
        SslStream& stream = *context.sslSocket;
        stream.lowest_layer().async_connect(info->endpoint, [&stream, handler](const boost::system::error_code& code) {
            if (code) {
                handler(code);
                return;
            }
            stream.async_handshake(boost::asio::ssl::stream_base::client, handler);
        });
    }
};

// Step 1: Host, Authorization and, with a body, Content-Length; then the head
// and the body in one write.
struct SendRequest {
    HttpRequest request;

    template <class Context, class Handler> void operator()(Context& context, Handler handler) {
        boost::shared_ptr<boost::asio::streambuf> buffer = boost::make_shared<boost::asio::streambuf>();
        try {
            context.prepareHeaders(request);
            using detail::requestBodyOf;
            const std::string* body = requestBodyOf(context);
            if (body)
                request.headers().set(HTTP_HEADER_CONTENT_LENGTH, std::to_string(body->size()));
            if (!isSendableHead(request)) {
                handler(codes::framework(ERR_INVALID_PARAMETERS));
                return;
            }
            std::ostream out(buffer.get());
            out << request;
            if (body)
                out.write(body->data(), static_cast<std::streamsize>(body->size()));
        } catch (const boost::system::system_error& e) {
            handler(e.code());
            return;
        } catch (const std::exception&) {
            handler(codes::framework(ERR_GENERAL));
            return;
        }
        if (!detail::withOpenStream(context, [&](auto& stream) {
                boost::asio::async_write(
                    stream, *buffer,
                    [buffer, handler](const boost::system::error_code& code, std::size_t) { handler(code); });
            }))
            handler(codes::framework(ERR_CONNECTION));
    }
};

// Step 2: the response head; repeats the request (change-step 1) after a 401
// that brought another authorizer, and once after a TLS connection that
// ended before the head.
struct ReadResponse {
    bool restartedAfterEnd = false;
    bool headOverflow = false;
    std::vector<char> drainBuffer;

    template <class Context, class Handler> void operator()(Context& context, Handler handler) {
        headOverflow = false;
        LimitedMatch<HeadReadMatch> match{HeadReadMatch(), &context.readBuffer, MAX_ASYNC_HEAD_SIZE, &headOverflow};
        if (!detail::withOpenStream(context, [&](auto& stream) {
                boost::asio::async_read_until(
                    stream, context.readBuffer, match,
                    [this, &context, handler](const boost::system::error_code& code, std::size_t) {
                        if (code)
                            complete(context, handler, code);
                        else if (headOverflow)
                            complete(context, handler, codes::tooLarge());
                        else
                            complete(context, handler, parseHead(context));
                    });
            })) {
            QRN8_LOG_AS(context.logger, LOG_LEVEL_ERROR, "QRN8::http::ReadResponse::operator ()")
                << " ReadResponse - no sockets are opened";
            complete(context, handler, codes::framework(ERR_NETWORK_DOWN));
        }
    }

    template <class Context> static boost::system::error_code parseHead(Context& context) {
        const char* begin = detail::bufferData(context.readBuffer);
        const char* end = begin + context.readBuffer.size();
        const char* cursor = begin;
        Utility::StatusLine line;
        const bool parsed = Utility::parseStatusLine(cursor, end, line) &&
                            Utility::parseHeaders(cursor, end, context.response.headers().headers());
        context.readBuffer.consume(static_cast<std::size_t>(cursor - begin));
        if (!parsed)
            return codes::framework(ERR_CONNECTION);
        context.response = line;
        const int status = context.response.code();
        if (isSuccessStatus(status))
            return boost::system::error_code();
        return boost::system::error_code(status, get_http_category());
    }

    template <class Context, class Handler>
    void complete(Context& context, Handler handler, const boost::system::error_code& code) {
        if (code.category() == get_http_category() && code.value() == 401) {
            const bool digestOnly =
                context.connectionInfo && context.connectionInfo->authorizationMode == asio::ConnectionInfo::DigestOnly;
            if (context.authorizationRestarts < MAX_AUTHORIZATION_RESTARTS &&
                updateHttpAuthorizer(context.authorizer, context.response, digestOnly, nullptr)) {
                ++context.authorizationRestarts;
                drain(context, handler);
                return;
            }
            handler(code);
            return;
        }
        if (detail::isEndOfStream(code) && openSslSocket(context) && !restartedAfterEnd) {
            context.resetResponse();
            handleTimeout(context);
            restartedAfterEnd = true;
            handler(detail::changeStep(1));
            return;
        }
        handler(code);
    }

    // The 401 body goes before the request is repeated.
    template <class Context, class Handler> void drain(Context& context, Handler handler) {
        const std::string length = context.response.headers().get(HTTP_HEADER_CONTENT_LENGTH);
        if (length.empty()) {
            context.resetResponse();
            // Where such a body ends is unknown: a kept TLS connection would
            // read its rest as the next head.
            if (openSslSocket(context))
                handleTimeout(context);
            handler(detail::changeStep(1));
            return;
        }
        unsigned int count = 0;
        if (const boost::system::error_code error = detail::parseBodyLength(length, context.maxBodySize, count)) {
            handler(error);
            return;
        }
        const std::size_t buffered = context.readBuffer.size();
        context.resetResponse();
        context.readBuffer.consume(buffered);
        if (count <= buffered) {
            handler(detail::changeStep(1));
            return;
        }
        drainRest(context, handler, count - buffered);
    }

    template <class Context, class Handler> void drainRest(Context& context, Handler handler, std::size_t remaining) {
        drainBuffer.resize(4096);
        const std::size_t part = std::min(remaining, drainBuffer.size());
        if (!detail::withOpenStream(context, [&](auto& stream) {
                boost::asio::async_read(
                    stream, boost::asio::buffer(drainBuffer.data(), part),
                    [this, &context, handler, remaining](const boost::system::error_code& code, std::size_t n) {
                        if (code)
                            handler(code);
                        else if (n >= remaining) {
                            std::vector<char>().swap(drainBuffer);
                            handler(detail::changeStep(1));
                        } else
                            drainRest(context, handler, remaining - n);
                    });
            }))
            handler(codes::framework(ERR_CONNECTION));
    }
};

// Step 3: chunked body (change-step 2), no coding (change-step 1), or failure.
struct CheckTransferEncoding {
    template <class Context, class Handler> void operator()(Context& context, Handler handler) const {
        const std::string& coding = context.response.headers().get(HTTP_HEADER_TRANSFER_ENCODING);
        if (coding == "chunked")
            handler(detail::changeStep(2));
        else if (!coding.empty())
            handler(codes::unsupportedTransferCoding());
        else
            handler(detail::changeStep(1));
    }
};

// Step 4: a chunked body, chunk by chunk, up to the zero chunk's size line.
// Only the size line waits in the read buffer: the chunk's data goes from the
// socket straight into the body, which grows as bytes arrive (a chunk's size
// is announced, not proven), so a large chunk is held once and copied once.
struct ReadChunkedBody {
    unsigned int chunkSize = 0;
    unsigned int headerSize = 0;
    // Bytes of the body in place, and the body's size once this chunk is in.
    std::size_t filled = 0;
    std::size_t chunkEnd = 0;

    template <class Context, class Handler> void operator()(Context& context, Handler handler) {
        context.body.clear();
        readChunk(context, handler);
    }

    template <class Context, class Handler> void readChunk(Context& context, Handler handler) {
        chunkSize = 0;
        headerSize = 0;
        // A cap of 0 ends the read right after the size line.
        if (!detail::withOpenStream(context, [&](auto& stream) {
                boost::asio::async_read_until(
                    stream, context.readBuffer, ChunkReadMatch(chunkSize, headerSize, 0),
                    [this, &context, handler](const boost::system::error_code& code, std::size_t) {
                        sizeLineRead(context, handler, code);
                    });
            }))
            handler(codes::framework(ERR_CONNECTION));
    }

    template <class Context, class Handler>
    void sizeLineRead(Context& context, Handler handler, const boost::system::error_code& code) {
        if (code) {
            handler(code);
            return;
        }
        if (headerSize == 0 || chunkSize > maxChunk(context)) {
            handler(codes::badCount());
            return;
        }
        if (chunkSize == 0) {
            // The trailer is not read, so the rest of this connection's bytes
            // cannot be told from it: a kept connection goes with them.
            context.readBuffer.consume(context.readBuffer.size());
            if (openSslSocket(context))
                handleTimeout(context);
            handler(boost::system::error_code());
            return;
        }
        if (context.body.size() + chunkSize > context.maxBodySize) {
            handler(codes::tooLarge());
            return;
        }
        context.readBuffer.consume(headerSize);
        const std::size_t buffered = std::min<std::size_t>(context.readBuffer.size(), chunkSize);
        const char* data = detail::bufferData(context.readBuffer);
        context.body.insert(context.body.end(), data, data + buffered);
        context.readBuffer.consume(buffered);
        filled = context.body.size();
        chunkEnd = filled + (chunkSize - buffered);
        if (filled == chunkEnd) {
            readChunk(context, handler);
            return;
        }
        if (!detail::withOpenStream(context, [&](auto& stream) { readData(stream, context, handler); }))
            handler(codes::framework(ERR_CONNECTION));
    }

    // The rest of the chunk; a failure leaves the bytes that came in the body.
    template <class Stream, class Context, class Handler>
    void readData(Stream& stream, Context& context, Handler handler) {
        if (filled == context.body.size())
            context.body.resize(std::min(chunkEnd, filled + std::max<std::size_t>(filled, 65536)));
        stream.async_read_some(
            boost::asio::buffer(context.body.data() + filled, context.body.size() - filled),
            [this, &stream, &context, handler](const boost::system::error_code& code, std::size_t n) {
                filled += n;
                if (code) {
                    context.body.resize(filled);
                    handler(code);
                } else if (filled < chunkEnd) {
                    readData(stream, context, handler);
                } else {
                    readChunk(context, handler);
                }
            });
    }

    template <class Context> static unsigned int maxChunk(const Context& context) {
        return static_cast<unsigned int>(std::min<std::size_t>(context.maxBodySize, 0xFFFFFFFFu));
    }
};

// Step 5: after the last chunk, the end (change-step -2).
struct FinishRequest {
    template <class Context, class Handler> void operator()(Context&, Handler handler) const {
        handler(detail::changeStep(-2));
    }
};

// Step 6: a body by Content-Length, none for 204, else until the server closes.
// A body of known length is exactly that long: what follows it in the buffer
// goes with the connection.
struct ReadBody {
    std::size_t filled = 0;

    template <class Context, class Handler> void operator()(Context& context, Handler handler) {
        const std::string length = context.response.headers().get(HTTP_HEADER_CONTENT_LENGTH);
        if (!length.empty()) {
            unsigned int count = 0;
            if (const boost::system::error_code error = detail::parseBodyLength(length, context.maxBodySize, count)) {
                handler(error);
                return;
            }
            const char* data = detail::bufferData(context.readBuffer);
            const std::size_t buffered = std::min<std::size_t>(context.readBuffer.size(), count);
            if (buffered == count) {
                context.body.assign(data, data + buffered);
                context.readBuffer.consume(buffered);
                detail::dropAfterBody(context);
                handler(boost::system::error_code());
                return;
            }
            context.body.clear();
            context.body.resize(std::max(buffered, std::min<std::size_t>(count, MAX_BODY_FIRST_BLOCK)));
            std::copy(data, data + buffered, context.body.begin());
            context.readBuffer.consume(buffered);
            filled = buffered;
            if (!detail::withOpenStream(context,
                                        [&](auto& stream) { readToLength(stream, context, handler, count); })) {
                handOver(context);
                handler(codes::framework(ERR_CONNECTION));
            }
            return;
        }
        if (context.response.code() == 204) {
            detail::dropAfterBody(context);
            handler(boost::system::error_code());
            return;
        }
        if (!detail::withOpenStream(context, [&](auto& stream) { readToEnd(stream, context, handler); }))
            handler(codes::framework(ERR_CONNECTION));
    }

    // The rest of a body of known length, straight from the socket into the
    // body; it doubles when full, up to the length.
    template <class Stream, class Context, class Handler>
    void readToLength(Stream& stream, Context& context, Handler handler, std::size_t count) {
        if (filled == context.body.size())
            context.body.resize(std::min(count, 2 * filled));
        stream.async_read_some(
            boost::asio::buffer(context.body.data() + filled, context.body.size() - filled),
            [this, &stream, &context, handler, count](const boost::system::error_code& code, std::size_t n) {
                filled += n;
                if (!code && filled < count) {
                    readToLength(stream, context, handler, count);
                    return;
                }
                if (filled < count)
                    handOver(context);
                handler(code);
            });
    }

    // A failure hands over only the bytes that came, in a vector of their size.
    template <class Context> void handOver(Context& context) {
        std::vector<char>(context.body.begin(), context.body.begin() + static_cast<std::ptrdiff_t>(filled))
            .swap(context.body);
    }

    template <class Stream, class Context, class Handler>
    void readToEnd(Stream& stream, Context& context, Handler handler) {
        stream.async_read_some(
            context.readBuffer.prepare(65536),
            [this, &stream, &context, handler](const boost::system::error_code& code, std::size_t n) {
                context.readBuffer.commit(n);
                if (context.readBuffer.size() > context.maxBodySize) {
                    takeAll(context);
                    handler(codes::tooLarge());
                    return;
                }
                if (!code) {
                    readToEnd(stream, context, handler);
                    return;
                }
                takeAll(context);
                handler(code == boost::asio::error::eof ? boost::system::error_code() : code);
            });
    }

    // The connection ended: everything buffered is the body.
    template <class Context> static void takeAll(Context& context) {
        const char* data = detail::bufferData(context.readBuffer);
        context.body.assign(data, data + context.readBuffer.size());
        context.readBuffer.consume(context.readBuffer.size());
    }
};

// Event stream step 3: from now on every wait is limited by the stream
// time-out; without one (0 or less) the 10 s stay.
struct SetStreamTimeout {
    template <class Context, class Handler> void operator()(Context& context, Handler handler) const {
        if (context.owningOperation && context.streamTimeout > 0)
            context.owningOperation->stepTimeout = boost::posix_time::seconds(context.streamTimeout);
        handler(boost::system::error_code());
    }
};

// Event stream step 4: one event block to the caller's handler, then the next
// (change-step 1); the server's close ends the stream with success.
struct ReadEvent {
    bool overflow = false;

    template <class Context, class Handler> void operator()(Context& context, Handler handler) {
        overflow = false;
        LimitedMatch<EventReadMatch> match{EventReadMatch(), &context.readBuffer, context.maxBodySize, &overflow};
        if (!detail::withOpenStream(context, [&](auto& stream) {
                boost::asio::async_read_until(
                    stream, context.readBuffer, match,
                    [this, &context, handler](const boost::system::error_code& code, std::size_t n) {
                        delivered(context, handler, code, n);
                    });
            }))
            handler(codes::framework(ERR_CONNECTION));
    }

    template <class Context, class Handler>
    void delivered(Context& context, Handler handler, const boost::system::error_code& code, std::size_t n) {
        if (code == boost::asio::error::eof) {
            handler(boost::system::error_code());
            return;
        }
        if (code) {
            handler(code);
            return;
        }
        if (overflow) {
            handler(codes::tooLarge());
            return;
        }
        const char* data = detail::bufferData(context.readBuffer);
        context.body.assign(data, data + n);
        context.handler(boost::system::error_code(), context.body, HttpResponse());
        context.body.clear();
        context.readBuffer.consume(n);
        handler(detail::changeStep(1));
    }
};

// Feeds a filter chain with what arrives: each run reads once (at most
// readSize bytes) into the read buffer, offers the chain every buffered byte it
// has not consumed yet (its process(range) returns the part it leaves) and asks
// to run again (change-step 1), so the step time-out counts per read. The
// chain is the context's member at Member. After a response head the body is
// what is offered: with a Content-Length exactly that many bytes, then the step
// ends with success; a chunked body fails as an unsupported coding. The end
// of the connection and socket errors end it with their code, and so does a
// chain with an error() that reports one. One operation reads one stream;
// reset() prepares the step for the next.
template <class Context, class Chain, Chain Context::*Member> struct FilterReader {
    typedef boost::iterator_range<const char*> Range;

    std::size_t readSize = 65536;

    void reset() {
        measured_ = false;
        bounded_ = false;
        bodyLeft_ = 0;
        window_ = 0;
    }

    template <class Handler> void operator()(Context& context, Handler handler) {
        if (!measured_) {
            measured_ = true;
            if (const boost::system::error_code error = measure(context)) {
                handler(error);
                return;
            }
        }
        if (bounded_ && bodyLeft_ == 0 && window_ == 0) {
            handler(boost::system::error_code());
            return;
        }
        if (context.readBuffer.size() > window_ && (!bounded_ || bodyLeft_ > 0)) {
            offer(context, handler);
            return;
        }
        if (!detail::withOpenStream(context, [&](auto& stream) {
                stream.async_read_some(context.readBuffer.prepare(readSize),
                                       [this, &context, handler](const boost::system::error_code& code, std::size_t n) {
                                           context.readBuffer.commit(n);
                                           if (n == 0)
                                               handler(code ? code
                                                            : boost::system::error_code(boost::asio::error::eof));
                                           else
                                               offer(context, handler);
                                       });
            }))
            handler(codes::framework(ERR_CONNECTION));
    }

private:
    boost::system::error_code measure(Context& context) {
        if (context.response.code() == 0)
            return boost::system::error_code();
        if (!context.response.headers().get(HTTP_HEADER_TRANSFER_ENCODING).empty())
            return codes::unsupportedTransferCoding();
        const std::string& length = context.response.headers().get(HTTP_HEADER_CONTENT_LENGTH);
        if (length.empty())
            return boost::system::error_code();
        std::uint64_t count = 0;
        for (char c : length) {
            if (c < '0' || c > '9' || count > (UINT64_MAX - 9) / 10)
                return codes::badCount();
            count = count * 10 + static_cast<unsigned>(c - '0');
        }
        bounded_ = true;
        bodyLeft_ = count;
        return boost::system::error_code();
    }

    // Bytes past a counted body stay in the buffer, unoffered.
    template <class Handler> void offer(Context& context, Handler handler) {
        std::size_t fresh = context.readBuffer.size() - window_;
        if (bounded_ && fresh > bodyLeft_)
            fresh = static_cast<std::size_t>(bodyLeft_);
        window_ += fresh;
        if (bounded_)
            bodyLeft_ -= fresh;
        const char* data = detail::bufferData(context.readBuffer);
        Chain& chain = context.*Member;
        const Range rest = chain.process(Range(data, data + window_));
        const std::size_t consumed = window_ - static_cast<std::size_t>(rest.size());
        context.readBuffer.consume(consumed);
        window_ -= consumed;
        if (const boost::system::error_code failure = failureOf(chain, 0)) {
            handler(failure);
            return;
        }
        if (bounded_ && bodyLeft_ == 0) {
            window_ = 0;
            handler(boost::system::error_code());
            return;
        }
        handler(detail::changeStep(1));
    }

    // A chain with error() ends the step once it fails: what it cannot take would pile up.
    template <class C> static auto failureOf(const C& chain, int) -> decltype(chain.error()) { return chain.error(); }
    template <class C> static boost::system::error_code failureOf(const C&, long) {
        return boost::system::error_code();
    }

    bool measured_ = false;
    bool bounded_ = false;
    std::uint64_t bodyLeft_ = 0;
    std::size_t window_ = 0;
};

struct AsyncRequestSteps
    : std::tuple<Connect, SendRequest, ReadResponse, CheckTransferEncoding, ReadChunkedBody, FinishRequest, ReadBody> {
    typedef std::tuple<Connect, SendRequest, ReadResponse, CheckTransferEncoding, ReadChunkedBody, FinishRequest,
                       ReadBody>
        Tuple;
};

struct SseSteps : std::tuple<Connect, SendRequest, ReadResponse, SetStreamTimeout, ReadEvent> {
    typedef std::tuple<Connect, SendRequest, ReadResponse, SetStreamTimeout, ReadEvent> Tuple;
};

struct AsyncRequestCodesMap {
    typedef std::tuple<Translate<2, 1, 0>, Translate<3, 2, 4>, Translate<3, 1, 6>> Tuple;
};

struct SseCodesMap {
    typedef std::tuple<Translate<2, 1, 0>, Translate<4, 1, 4>> Tuple;
};

namespace detail {

struct LANBASE_API AsyncGetExContext : SocketHolderContext {
    AsyncGetExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler);
    ~AsyncGetExContext();
    // Before a request or a repeat: head and body go. Buffered bytes stay
    // with the connection (a new one starts without them).
    void resetResponse();

    HttpResponse response;
    std::vector<char> body;
    AsyncRequestHandler handler;
};

struct LANBASE_API AsyncPostExContext : AsyncGetExContext {
    AsyncPostExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler,
                       const std::string& bodyText);
    ~AsyncPostExContext();

    std::string requestBody;
};

inline const std::string* requestBodyOf(const AsyncPostExContext& context) {
    return &context.requestBody;
}

struct LANBASE_API AsyncSseExContext : AsyncGetExContext {
    AsyncSseExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler);
    ~AsyncSseExContext();

    int streamTimeout;
    AsyncSseExOperation* owningOperation;
};

// The completion of a request operation: the caller's handler with the final
// code, the body and the head. Holds the operation until it has run.
// Held by the operation's own completion, so it holds the operation weakly: a loop that never runs again (a
// channel ended on its own worker) must not leave the pair keeping each other. The posted completion keeps it.
template <class Op> struct AsyncExHandlerWrapper {
    boost::weak_ptr<Op> weak;
    void operator()(const boost::system::error_code& code) const {
        boost::shared_ptr<Op> operation = weak.lock();
        if (!operation)
            return;
        // After a failure the bytes buffered are no answer of their own.
        if (code)
            operation->readBuffer.consume(operation->readBuffer.size());
        operation->handler(code, operation->body, operation->response);
    }
};

} // namespace detail

template <class Op> class BaseCancellation : public ICancellation {
public:
    explicit BaseCancellation(const boost::shared_ptr<Op>& op) : operation(op) {}
    void cancel() override {
        if (boost::shared_ptr<Op> op = operation.lock())
            boost::asio::post(op->ioContext, [op]() { op->cancelOperation(); });
    }

    boost::weak_ptr<Op> operation;
};

} // namespace http
} // namespace QRN8
