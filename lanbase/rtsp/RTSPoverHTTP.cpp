/*
 * Carries RTSP over two HTTP connections: the GET side brings the server's data in, the POST side
 * takes Base64-encoded requests out, and one random cookie sent on both ties them together. The
 * constructor prepares both requests from one connection record; start() runs the GET operation,
 * whose success starts the POST operation, whose success marks the tunnel usable. From then on
 * takeReadConnection() lends the GET side to the caller as a socket, while write() sends on the
 * POST side. The result of the setup goes out once, through the initialize handler.
 */
#include "RTSPoverHTTP.h"

#include <openssl/rand.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>

#include "AsyncComplexOperation.h"
#include "AsyncHttpSteps.h"
#include "Base64.h"
#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpConstants.h"
#include "TlsClient.h"
#include "Url.h"

namespace QRN8 {
namespace http {
// The tunnel's operations, which RTSPoverHTTP::Operations holds: a member of the class may not use types of the
// source's anonymous namespace.
namespace rtspOverHttp {

// One value for all tunnels of the process. It is read when a wait is armed, so a change does not
// touch a wait that is already running.
boost::posix_time::time_duration postAnswerWait = boost::posix_time::milliseconds(500);

// State that the steps of one operation share. The GET and the POST side have one each, so neither
// sees the other's buffer or response.
struct TunnelContext : SocketHolderContext {
    explicit TunnelContext(boost::asio::io_context& io) : SocketHolderContext(io) {}
    // Buffered bytes go together with the old response; otherwise the rest of an earlier answer
    // could be taken for the start of the next one.
    void resetResponse() {
        readBuffer.consume(readBuffer.size());
        response = HttpResponse();
    }
    HttpResponse response;
};

// Looks for an answer on the POST connection for a while; none means the
// server keeps quiet, which is how most do. The read goes through the TLS
// layer, so records that carry no answer (TLS 1.3 session tickets) are not
// taken for one.
struct WaitForResponse {
    // Made on the first run, because the io_context is known only from the context passed in. The
    // read handler shares it, so it can cancel the timer even if this step object is gone.
    std::shared_ptr<boost::asio::deadline_timer> timer;
    template <class Context, class Handler> void operator()(Context& context, Handler handler) {
        if (!timer)
            timer = std::make_shared<boost::asio::deadline_timer>(context.ioContext);
        std::shared_ptr<boost::asio::deadline_timer> waiting = timer;
        // A cancelled read ends with operation_aborted whoever cancelled it. This flag, set just
        // before the timer's own cancel, tells the deadline from a cancel that came from outside.
        auto expired = std::make_shared<bool>(false);
        Context* target = &context;
        // The read goes into the context's own buffer, so the first bytes of an answer stay there
        // after this step instead of being lost with a local buffer.
        auto space = context.readBuffer.prepare(1024);
        bool reading = detail::withOpenStream(context, [&](auto& stream) {
            stream.async_read_some(
                space, [target, waiting, expired, handler](const boost::system::error_code& error, std::size_t n) {
                    // Stops the deadline first, so that a timer still pending does not later
                    // cancel other work on the same socket.
                    waiting->cancel();
                    target->readBuffer.commit(n);
                    // Received bytes count before the deadline: with n above zero the step
                    // succeeds even if the timer has expired. Only an empty read aborted by the
                    // deadline becomes a step change; an empty read without an error is passed on
                    // as end of file.
                    if (n > 0)
                        handler(boost::system::error_code());
                    else if (*expired && error == boost::asio::error::operation_aborted)
                        handler(detail::changeStep(-2));
                    else
                        handler(error ? error : boost::asio::error::eof);
                });
        });
        // No open stream means that no read was started, so the timer is not armed and the handler
        // gets its single call here.
        if (!reading) {
            handler(codes::framework(ERR_CONNECTION));
            return;
        }
        timer->expires_from_now(postAnswerWait);
        // The handler's copy holds the operation until the wait is over.
        timer->async_wait([target, expired, handler](const boost::system::error_code& waited) {
            if (waited)
                return;
            *expired = true;
            // The flag is set by now, so the read handler will see the deadline as the cause. An
            // SSL stream has no cancel of its own, hence the call on its lowest layer.
            boost::system::error_code ignored;
            if (target->socket.is_open())
                target->socket.cancel(ignored);
            else if (SslStream* tls = openSslSocket(*target))
                tls->lowest_layer().cancel(ignored);
        });
    }
};

// The tuple's order is the order of the steps. The constructor reaches the request with
// std::get<1>, so SendRequest has to stay second here and in PostSteps.
struct GetSteps : std::tuple<Connect, SendRequest, ReadResponse> {
    typedef std::tuple<Connect, SendRequest, ReadResponse> Tuple;
};
struct GetCodesMap {
    typedef std::tuple<Translate<2, 1, 0>> Tuple;
};
// Differs from the GET list by the bounded wait before ReadResponse; without it a server that does
// not answer the POST would hold up the whole setup.
struct PostSteps : std::tuple<Connect, SendRequest, WaitForResponse, ReadResponse> {
    typedef std::tuple<Connect, SendRequest, WaitForResponse, ReadResponse> Tuple;
};
struct PostCodesMap {
    typedef std::tuple<Translate<3, 1, 0>> Tuple;
};

// An operation is its own context: the code below casts it to TunnelContext and uses its socket
// and readBuffer directly.
typedef AsyncComplexOperation<GetSteps, TunnelContext, GetCodesMap> GetOperation;
typedef AsyncComplexOperation<PostSteps, TunnelContext, PostCodesMap> PostOperation;

} // namespace rtspOverHttp

namespace {

using rtspOverHttp::GetOperation;
using rtspOverHttp::GetSteps;
using rtspOverHttp::PostOperation;
using rtspOverHttp::PostSteps;
using rtspOverHttp::TunnelContext;

// Writes 16 random bytes as 32 lower-case hex digits, high half first, so 0x3F becomes "3f". It
// runs in the constructor's initializer list, so a failure of the random source throws out of the
// construction rather than giving a predictable cookie.
std::string randomCookie() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        throw std::runtime_error("no random bytes for the session cookie");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Makes a copy for the log in which a line starting with "authorization:", in any letter case,
// loses its value. Other lines are copied unchanged, and the text that is sent is not touched.
std::string maskAuthorization(const std::string& text) {
    std::string masked;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        // The piece keeps its line feed, so joining the pieces gives the text back. A last line
        // without one runs to the end of the text.
        std::string line = text.substr(position, end == std::string::npos ? std::string::npos : end - position + 1);
        std::string lower = line.substr(0, 14);
        // std::tolower is undefined for negative values other than EOF, which a plain char may
        // hold; hence the cast to unsigned char.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A line shorter than 14 characters cannot compare equal and is copied as it is.
        masked += lower.compare(0, 14, "authorization:") == 0 ? std::string("Authorization: *****\r\n") : line;
        if (end == std::string::npos)
            break;
        position = end + 1;
    }
    return masked;
}

// The GET connection as the session's control connection: reads from it;
// the session writes through the tunnel's POST side.
class TunnelReadSocket : public Utility::ISocket {
public:
    // Shares ownership of the GET operation, so the connection can outlive the RTSPoverHTTP object
    // that opened it.
    explicit TunnelReadSocket(boost::shared_ptr<GetOperation> get) : get_(std::move(get)) {}
    ~TunnelReadSocket() override { close(); }
    void open(const boost::asio::ip::tcp&) override {}
    void close() override { handleTimeout(*get_); }
    // The connection is either in the plain socket or in the TLS stream, so both places are asked.
    bool is_open() const override { return get_->socket.is_open() || openSslSocket(*get_) != nullptr; }
    boost::system::error_code set_option(const boost::any&) override { return Utility::makeErrorCode(ERR_GENERAL); }
    // The connection is up before this object exists. The answer is posted, so the handler does
    // not run inside this call, just as with a real connect.
    void async_connect(const boost::asio::ip::tcp::endpoint&, ConnectHandler handler) override {
        boost::asio::post(get_->ioContext, [handler]() { handler(boost::asio::error::already_connected); });
    }
    void async_read_some(boost::asio::mutable_buffer buffer, IoHandler handler) override {
        // The copy in the completion handler keeps the operation and its stream alive until the
        // read ends, even if this object is deleted meanwhile. The two reads below do the same.
        auto get = get_;
        if (!detail::withOpenStream(*get_, [&](auto& stream) {
                stream.async_read_some(
                    buffer, [get, handler](const boost::system::error_code& e, std::size_t n) { handler(e, n); });
            }))
            fail(handler);
    }
    void async_write_some(const Utility::SharedConstBuffer&, IoHandler handler) override {
        boost::asio::post(get_->ioContext, [handler]() { handler(boost::asio::error::operation_not_supported, 0); });
    }
    // atLeast is only a minimum: the buffer may receive more, so the caller has to go by the count
    // passed to the handler.
    void async_read(boost::asio::streambuf& buffer, std::size_t atLeast, IoHandler handler) override {
        auto get = get_;
        if (!detail::withOpenStream(*get_, [&](auto& stream) {
                boost::asio::async_read(
                    stream, buffer, boost::asio::transfer_at_least(atLeast),
                    [get, handler](const boost::system::error_code& e, std::size_t n) { handler(e, n); });
            }))
            fail(handler);
    }
    // The count passed to the handler ends at the match, but the buffer may already hold bytes
    // beyond it, which belong to the next read.
    void async_read_until(boost::asio::streambuf& buffer, Utility::HeaderBlockEnd condition,
                          IoHandler handler) override {
        auto get = get_;
        if (!detail::withOpenStream(*get_, [&](auto& stream) {
                boost::asio::async_read_until(
                    stream, buffer, condition,
                    [get, handler](const boost::system::error_code& e, std::size_t n) { handler(e, n); });
            }))
            fail(handler);
    }
    boost::asio::ip::address_v4 local_address() const override {
        boost::system::error_code error;
        auto endpoint = lowest().local_endpoint(error);
        // An IPv6 endpoint comes without an error code, so address_family_not_supported is thrown
        // in its place.
        if (error || !endpoint.address().is_v4())
            throw boost::system::system_error(error ? error : boost::asio::error::address_family_not_supported,
                                              "local_endpoint");
        return endpoint.address().to_v4();
    }
    boost::asio::ip::tcp::endpoint remote_endpoint() const override {
        boost::system::error_code error;
        auto endpoint = lowest().remote_endpoint(error);
        if (error)
            throw boost::system::system_error(error, "remote_endpoint");
        return endpoint;
    }
    boost::asio::io_context& get_io_context() override { return get_->ioContext; }

private:
    // Finds the TCP socket under either kind of connection. With neither open it returns the
    // closed plain socket, whose endpoint calls then report an error.
    const boost::asio::ip::tcp::socket& lowest() const {
        if (get_->socket.is_open())
            return get_->socket;
        SslStream* tls = openSslSocket(*get_);
        return tls != nullptr ? tls->next_layer() : get_->socket;
    }
    // Used when a read finds no open stream. Posting keeps the handler from running before the
    // read call has returned.
    void fail(IoHandler handler) {
        boost::asio::post(get_->ioContext, [handler]() { handler(Utility::makeErrorCode(263), 0); });
    }
    boost::shared_ptr<GetOperation> get_;
};

} // namespace

struct RTSPoverHTTP::Operations {
    boost::shared_ptr<GetOperation> get;
    boost::shared_ptr<PostOperation> post;
    // Turns true only after both operations have succeeded. It opens takeReadConnection() and
    // write(), and tells the destructor that the GET side may now belong to a reader.
    bool usable = false;
};

void RTSPoverHTTP::setPostAnswerWait(boost::posix_time::time_duration wait) {
    rtspOverHttp::postAnswerWait = wait;
}

// Prepares both operations but sends nothing. A url or host that cannot be used is reported
// through the handler and leaves m_ready false, the operations null and start() without effect.
// Both url and headers are changed in place when headers holds a location entry.
RTSPoverHTTP::RTSPoverHTTP(boost::asio::io_context& context, std::string& url, const std::string& login,
                           const std::string& password, unsigned int cseq, InitializeHandler handler,
                           HttpHeaders::Map& headers, bool tls, ILogger* logger)
    : LoggerOwner(logger, std::string()), m_context(context), m_sessionCookie(randomCookie()),
      m_operations(std::make_shared<Operations>()), m_initializeHandler(std::move(handler)),
      m_getCSeq(std::to_string(cseq)) {
    QRN8_LOG_DEBUG(this->logger()) << " Created " << (tls ? "ssl" : "tcp") << " tunnel";
    Utility::UrlInfo parsed;
    if (!Utility::parseUrl(url, parsed)) {
        QRN8_LOG_ERROR(this->logger()) << " Invalid Rtsp url";
        callHandler(Utility::makeErrorCode(ERR_INVALID_PARAMETERS));
        return;
    }
    asio::ConnectionInfoPtr record = Utility::genConnectionInfo(parsed);
    if (!record) {
        QRN8_LOG_ERROR(this->logger()) << " Cannot generate ConnectionInfo, invalid Rtsp url host: \"" << parsed.host
                                       << "\"";
        callHandler(Utility::makeErrorCode(ERR_INVALID_PARAMETERS));
        return;
    }
    // A login in the url goes before the login and password arguments.
    if (record->login.empty()) {
        record->login = login;
        record->setPassword(password);
    }
    HttpHeaders::Map copy = headers;
    auto location = headers.find(HTTP_HEADER_XLOCATION);
    if (location != headers.end()) {
        std::string value = location->second;
        headers.erase(location);
        // Copied after the location entry is gone but before Authorization may be erased, so the
        // tunnel's own requests keep that header even when the caller's map loses it.
        copy = headers;
        if (value != parsed.path) {
            Utility::UrlInfo relocated;
            if (Utility::parseUrl(value, relocated) && relocated.scheme)
                url = value;
            else
                url = (parsed.scheme ? *parsed.scheme : std::string("rtsp")) + "://" + parsed.host + ":" +
                      std::to_string(parsed.port ? *parsed.port : record->endpoint.port()) + value;
            QRN8_LOG_DEBUG(this->logger()) << "change location to:\n" << asio::targetToDisplay(url);
            auto authorization = headers.find(HTTP_HEADER_AUTHORIZATION);
            if (authorization != headers.end())
                headers.erase(authorization);
        }
    }
    record->connectionType = tls ? asio::ConnectionInfo::Tls : asio::ConnectionInfo::Plain;
    record->authorizationMode = asio::ConnectionInfo::OnChallenge;
    // A port written in the url is kept. This has to come before setTlsTrust(), which copies the
    // port into the checks.
    if (tls && !parsed.port)
        record->endpoint.port(443);

    m_operations->get = boost::make_shared<GetOperation>(context);
    m_operations->post = boost::make_shared<PostOperation>(context);
    m_host = Utility::hostWithoutBrackets(parsed.host);
    for (TunnelContext* side : {static_cast<TunnelContext*>(m_operations->get.get()),
                                static_cast<TunnelContext*>(m_operations->post.get())}) {
        side->setConnectionInfo(record);
        // The address is thrown away; only the error matters, as it tells a name from a literal
        // address. TLS does not admit literal addresses as server names, so serverName is set for
        // names alone.
        boost::system::error_code notAddress;
        boost::asio::ip::make_address(m_host, notAddress);
        if (notAddress)
            side->serverName = m_host;
    }
    // Gives both sides checks with default trust. A later call replaces them if it comes before
    // start().
    setTlsTrust(Utility::TlsTrust());
    // Index 1 is the SendRequest step. The request is edited in place, so it has to be complete
    // before the steps run.
    HttpRequest& post = std::get<1>(static_cast<PostSteps::Tuple&>(m_operations->post->steps)).request;
    post.method(HTTP_METHOD_POST).uri(parsed.path.empty() ? "/" : parsed.path);
    for (const auto& header : copy)
        post.headers().headers().insert(header);
    // This header and the next two are erased before they are added, so that a value from the
    // caller cannot stay beside or instead of the tunnel's own.
    post.headers().headers().erase(HTTP_HEADER_XSESSIONCOOKIE);
    post.headers().headers().emplace(HTTP_HEADER_XSESSIONCOOKIE, m_sessionCookie);
    post.headers().headers().erase(HTTP_HEADER_PRAGMA);
    post.headers().headers().emplace(HTTP_HEADER_PRAGMA, "no-cache");
    post.headers().headers().erase(HTTP_HEADER_CACHE_CONTROL);
    post.headers().headers().emplace(HTTP_HEADER_CACHE_CONTROL, "no-cache");
    HttpRequest& get = std::get<1>(static_cast<GetSteps::Tuple&>(m_operations->get->steps)).request;
    get.method(HTTP_METHOD_GET).uri(post.uri());
    // Copied here so that the GET has the same cookie but not the content type and length, which
    // the POST gets further down.
    get.headers() = post.headers();
    get.headers().headers().emplace(HTTP_HEADER_ACCEPT, "application/x-rtsp-tunnelled");
    get.headers().headers().emplace("CSeq", m_getCSeq);
    get.headers().headers().emplace(HTTP_HEADER_HOST, parsed.host);
    post.headers().headers().emplace(HTTP_HEADER_CONTENT_TYPE, "application/x-rtsp-tunnelled");
    // A nominal length: write() goes on sending encoded units on this connection without counting
    // them against it.
    post.headers().headers().emplace(HTTP_HEADER_CONTENT_LENGTH, "32767");
    QRN8_LOG_DEBUG(this->logger()) << "GET request:\n\t\tGET " << QRN8::asio::targetToDisplay(get.uri())
                                   << " HTTP/1.1\n"
                                   << LoggerDetail::prepareBuffer(get.headers().toLogString(), "\t\t");
    m_ready = true;
}

// The POST side is shut down whenever it exists. The GET side is left alone once usable, because a
// TunnelReadSocket may hold it and closes it itself. After a failed construction both pointers are
// null.
RTSPoverHTTP::~RTSPoverHTTP() {
    QRN8_LOG_DEBUG(logger()) << "Destroying m_initialized=" << (m_initialized.load() ? 1 : 0);
    if (m_operations->post)
        handleTimeout(*m_operations->post);
    if (m_operations->get && !m_operations->usable)
        handleTimeout(*m_operations->get);
}

// Takes effect only before the handshake, so call it before start(). The checks own copies of
// trust, host and port but keep the logger as a plain pointer, so the logger must live as long as
// they can run.
void RTSPoverHTTP::setTlsTrust(const Utility::TlsTrust& trust) {
    if (!m_operations->get)
        return;
    std::string host = m_host;
    ILogger* log = logger();
    for (TunnelContext* side : {static_cast<TunnelContext*>(m_operations->get.get()),
                                static_cast<TunnelContext*>(m_operations->post.get())}) {
        const unsigned short port = side->connectionInfo->endpoint.port();
        side->tlsChecks = [trust, host, port, log](boost::asio::ssl::context& context, SslStream& stream) {
            return Utility::applyTlsTrust(context, stream.native_handle(), trust, host, port, log);
        };
    }
}

void RTSPoverHTTP::start() {
    // A failed construction already had its one report.
    if (!m_ready)
        return;
    // The weak pointer lets the owner drop the tunnel during setup; the callback then finds
    // nothing and ends quietly. shared_from_this() needs an owning shared_ptr, which is why this
    // work is not in the constructor.
    boost::weak_ptr<RTSPoverHTTP> weak = shared_from_this();
    m_operations->get->start(
        [weak](const boost::system::error_code& error) {
            if (boost::shared_ptr<RTSPoverHTTP> self = weak.lock())
                self->handleGetRequest(error);
        },
        0);
}

void RTSPoverHTTP::handleGetRequest(const boost::system::error_code& error) {
    if (error) {
        // One line: a viewer that shows only a line's first row showed nothing after the colon.
        QRN8_LOG(logger(), tls::failureLevel(error))
            << " GetRequest faled: " << error.value() << ", " << error.message();
        callHandler(error);
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " GetRequest finised";
    boost::weak_ptr<RTSPoverHTTP> weak = shared_from_this();
    m_operations->post->start(
        [weak](const boost::system::error_code& result) {
            if (boost::shared_ptr<RTSPoverHTTP> self = weak.lock()) {
                // Set before the report, so that the handler can call takeReadConnection() at
                // once.
                if (!result)
                    self->m_operations->usable = true;
                self->callHandler(result);
            }
        },
        0);
}

void RTSPoverHTTP::callHandler(const boost::system::error_code& error) {
    QRN8_LOG_DEBUG(logger()) << " Initialization is finished, m_initializeHandler=" << (m_initializeHandler ? 1 : 0)
                             << " ec=" << error.value();
    m_initialized.exchange(true);
    InitializeHandler handler;
    // The swap empties the member, so a second call reports nothing. It also drops what the
    // handler holds: the session's handler owns the session, which owns this tunnel, and that
    // circle would keep both alive.
    handler.swap(m_initializeHandler);
    if (handler)
        boost::asio::post(m_context, [handler, error]() { handler(error); });
}

// Hands over the GET connection, or null while the tunnel is not usable. The caller owns the
// returned object.
Utility::ISocket* RTSPoverHTTP::takeReadConnection(boost::asio::streambuf& leftover) {
    if (!m_operations->usable)
        return nullptr;
    boost::asio::streambuf& buffered = m_operations->get->readBuffer;
    // Bytes read past the GET answer already belong to the RTSP stream. With 40 of them buffered,
    // leftover grows by 40 and the GET buffer ends empty; if leftover has no room under its limit,
    // prepare() throws.
    std::size_t size = buffered.size();
    auto space = leftover.prepare(size);
    boost::asio::buffer_copy(space, buffered.data());
    leftover.commit(size);
    buffered.consume(size);
    return new TunnelReadSocket(m_operations->get);
}

void RTSPoverHTTP::postRequest(const std::string& request, WriteHandler handler) {
    write(request, std::move(handler), "Rtsp request: ");
}

void RTSPoverHTTP::writeData(const std::vector<char>& data, WriteHandler handler) {
    write(std::string(data.begin(), data.end()), std::move(handler), "Write data: ");
}

// Encodes one unit and sends it on the POST side; errors too reach the handler by a posted call.
// async_write may take several partial writes, so the caller has to wait for the handler before
// the next call, or two units could mix.
void RTSPoverHTTP::write(const std::string& text, WriteHandler handler, const std::string& kind) {
    boost::shared_ptr<PostOperation> post = m_operations->post;
    if (!post || !m_operations->usable) {
        QRN8_LOG_ERROR(logger()) << " PostConnector is closed. " << kind << "\"" << maskAuthorization(text) << "\"";
        boost::asio::post(m_context, [handler]() {
            if (handler)
                handler(Utility::makeErrorCode(ERR_INTERNAL), 0);
        });
        return;
    }
    if (post->connectionInfo && post->connectionInfo->connectionType == asio::ConnectionInfo::Tls) {
        QRN8_LOG_DEBUG(logger()) << " RTSPoverHTTP data:\n" << maskAuthorization(text);
    }
    // async_write only refers to the memory, so the handler shares the encoded text, and the
    // operation too, until the write is over.
    auto encoded = std::make_shared<std::string>(Base64::base64Encode(text));
    // The whole unit goes out before the next: Base64 cut short would
    // garble what follows.
    if (!detail::withOpenStream(*post, [&](auto& stream) {
            boost::asio::async_write(stream, boost::asio::buffer(*encoded),
                                     [post, encoded, handler](const boost::system::error_code& error, std::size_t n) {
                                         // The count is of encoded bytes, four for every three of
                                         // the request, so it must not be compared with the
                                         // request's own length.
                                         if (handler)
                                             handler(error, static_cast<unsigned int>(n));
                                     });
        })) {
        boost::asio::post(m_context, [handler]() {
            if (handler)
                handler(Utility::makeErrorCode(ERR_CONNECTION), 0);
        });
    }
}

} // namespace http
} // namespace QRN8
