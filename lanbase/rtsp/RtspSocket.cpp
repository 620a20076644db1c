/*
 * Carries a byte stream to a peer through one socket interface, either over plain TCP or over TLS.
 * Both wrappers pass their work to asio and report through a handler, and the helpers above them
 * turn socket errors into exceptions or returned codes. On the TLS side a connect first prepares
 * certificate and trust, then joins TCP, then shakes hands, and the handler hears of success only
 * after the last step. The TLS stream is shared between the wrapper and its running operations,
 * because both connecting and closing put a new stream in its place.
 */
#include "RtspSocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "HttpHeadGrammar.h"
#include "TlsClient.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

// The bytes move into a shared vector and buffer_ points into it, so copies of this object share
// one storage and the view stays valid as long as one copy lives.
SharedConstBuffer::SharedConstBuffer(std::vector<char>&& bytes)
    : bytes_(boost::make_shared<std::vector<char>>(std::move(bytes))) {
    // An empty vector leaves buffer_ as it was default-built, so no pointer is taken from a vector
    // without storage.
    if (!bytes_->empty())
        buffer_ = boost::asio::const_buffer(bytes_->data(), bytes_->size());
}

// Gives the rest of a buffer after a partial write without copying bytes: with 100 bytes and
// offset 40 the view covers the last 60. Asio clamps the offset, so one past the end gives an
// empty view.
SharedConstBuffer::SharedConstBuffer(const SharedConstBuffer& whole, std::size_t offset)
    : bytes_(whole.bytes_), buffer_(whole.buffer_ + offset) {}

// Match condition for async_read_until, called again as data arrives until the second value is
// true.
std::pair<HeaderBlockEnd::iterator, bool> HeaderBlockEnd::operator()(iterator begin, iterator end) const {
    // Only the first limit bytes after begin are searched, so a terminator beyond them does not
    // count. A limit of 0 means unbounded.
    if (limit != 0 && static_cast<std::size_t>(end - begin) > limit)
        end = begin + static_cast<std::ptrdiff_t>(limit);
    std::pair<iterator, bool> found = findHeaderBlockEnd(begin, end);
    // Reaching the limit is reported as a match to stop the read. With limit 100 and 150 bytes
    // without a terminator, end was cut to 100 and the read finishes there with no error, so the
    // caller must check whether the block is really complete.
    if (!found.second && limit != 0 && static_cast<std::size_t>(end - begin) >= limit)
        return std::make_pair(end, true);
    return found;
}

ISocket::~ISocket() = default;

namespace {

// The pointer form of any_cast gives null for another type instead of throwing, so an option other
// than receive_buffer_size comes back as ERR_GENERAL and the socket is left alone.
boost::system::error_code setReceiveBuffer(boost::asio::ip::tcp::socket& socket, const boost::any& option) {
    const auto* size = boost::any_cast<boost::asio::socket_base::receive_buffer_size>(&option);
    if (size == nullptr)
        return makeErrorCode(ERR_GENERAL);
    boost::system::error_code error;
    socket.set_option(*size, error);
    return error;
}

// Throws system_error when the socket has no local endpoint, for example because it is closed.
boost::asio::ip::address_v4 localAddress(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    auto endpoint = socket.local_endpoint(error);
    if (error)
        throw boost::system::system_error(error, "local_endpoint");
    auto address = endpoint.address();
    // A dual-stack socket shows an IPv4 peer's connection as a v4-mapped IPv6 address; it is
    // unwrapped here. A genuine IPv6 address has no IPv4 form and ends in the exception below.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    if (!address.is_v4())
        throw boost::system::system_error(boost::asio::error::address_family_not_supported, "local_endpoint");
    return address.to_v4();
}

boost::asio::ip::tcp::endpoint remoteEndpoint(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    auto endpoint = socket.remote_endpoint(error);
    if (error)
        throw boost::system::system_error(error, "remote_endpoint");
    return endpoint;
}

void openSocket(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp& protocol) {
    boost::system::error_code error;
    socket.open(protocol, error);
    if (error)
        throw boost::system::system_error(error, "open");
}

} // namespace

// Plain TCP ------------------------------------------------------------------

TcpSocketWrapper::TcpSocketWrapper(boost::asio::io_context& context) : context_(context), socket_(context) {}

TcpSocketWrapper::~TcpSocketWrapper() = default;

void TcpSocketWrapper::open(const boost::asio::ip::tcp& protocol) {
    openSocket(socket_, protocol);
}

// Closing makes pending operations finish with operation_aborted, so their handlers still run
// after this returns.
void TcpSocketWrapper::close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
}

bool TcpSocketWrapper::is_open() const {
    return socket_.is_open();
}

boost::system::error_code TcpSocketWrapper::set_option(const boost::any& option) {
    return setReceiveBuffer(socket_, option);
}

void TcpSocketWrapper::async_connect(const boost::asio::ip::tcp::endpoint& endpoint, ConnectHandler handler) {
    socket_.async_connect(endpoint, std::move(handler));
}

void TcpSocketWrapper::async_read_some(boost::asio::mutable_buffer buffer, IoHandler handler) {
    socket_.async_read_some(buffer, std::move(handler));
}

// The lambda keeps a copy of the buffer, so the bytes outlive the write even if the caller drops
// its own. Fewer bytes than given may be written; n tells how many.
void TcpSocketWrapper::async_write_some(const SharedConstBuffer& buffer, IoHandler handler) {
    socket_.async_write_some(
        buffer, [buffer, handler](const boost::system::error_code& error, std::size_t n) { handler(error, n); });
}

// The streambuf is held by reference and must outlive the operation. The read ends once at least
// atLeast bytes have arrived, and may bring more.
void TcpSocketWrapper::async_read(boost::asio::streambuf& buffer, std::size_t atLeast, IoHandler handler) {
    boost::asio::async_read(socket_, buffer, boost::asio::transfer_at_least(atLeast), std::move(handler));
}

// The count given to the handler runs to the end of the match; the streambuf may already hold
// bytes beyond it, which belong to whatever follows the header block.
void TcpSocketWrapper::async_read_until(boost::asio::streambuf& buffer, HeaderBlockEnd condition, IoHandler handler) {
    boost::asio::async_read_until(socket_, buffer, condition, std::move(handler));
}

boost::asio::ip::address_v4 TcpSocketWrapper::local_address() const {
    return localAddress(socket_);
}

boost::asio::ip::tcp::endpoint TcpSocketWrapper::remote_endpoint() const {
    return remoteEndpoint(socket_);
}

boost::asio::io_context& TcpSocketWrapper::get_io_context() {
    return context_;
}

// TLS ------------------------------------------------------------------------

boost::system::error_code applyTlsTrust(boost::asio::ssl::context& context, SSL* connection, const TlsTrust& trust,
                                        const std::string& expectedHost, unsigned short port, ILogger* logger) {
    // Without a host name there is nothing to compare the certificate with, so the connection is
    // refused before any trust is set up.
    if (expectedHost.empty())
        return boost::asio::error::invalid_argument;
    // The system's store is the default: a self-signed camera is pinned on first use (the device's pin when the
    // rule is a device's). A named store is the only trust.
    if (trust.kind == TlsTrust::SystemDefault)
        return tls::trustPeer(connection, expectedHost, port,
                              trust.rule ? trust.rule(expectedHost) : tls::TrustOptions(), logger);
    // From here on trust.path is the only source. A kind that is neither folder nor pinned
    // certificate hands it to trustPeer as a file; the other two load it into the context here and
    // then go to judgePeer.
    tls::TrustOptions options;
    options.mode = tls::TrustMode::Verify;
    options.trustFile = trust.path;
    if (trust.kind != TlsTrust::CaFolder && trust.kind != TlsTrust::PinnedCertificate)
        return tls::trustPeer(connection, expectedHost, port, options, logger);
    // Loading into the context still reaches a connection created earlier, since OpenSSL verifies
    // against the context's store. A folder is only registered now, and its certificates are
    // looked up by hashed file name during verification.
    boost::system::error_code error;
    if (trust.kind == TlsTrust::CaFolder)
        context.add_verify_path(trust.path, error);
    else
        context.load_verify_file(trust.path, error);
    if (error)
        return error;
    // Normally a chain must end in a self-signed root. This flag lets the pinned certificate
    // itself be the trust anchor, even when another authority issued it. It is set on this
    // connection's parameters, not on the context.
    if (trust.kind == TlsTrust::PinnedCertificate)
        X509_VERIFY_PARAM_set_flags(::SSL_get0_param(connection), X509_V_FLAG_PARTIAL_CHAIN);
    return tls::judgePeer(connection, expectedHost, port, options, logger);
}

// No separator is inserted, so the library location has to end with one.
std::string SslSocketWrapper::clientCertificatePath() {
    return getCurrentSharedLibLocation() + "Lanbase.crt";
}

SslSocketWrapper::SslSocketWrapper(boost::asio::io_context& context, const TlsTrust& trust,
                                   const std::string& expectedHost, ILogger* logger)
    : context_(context), ssl_(std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tlsv12_client)),
      stream_(std::make_shared<Stream>(context, *ssl_)), trust_(trust), expectedHost_(expectedHost), logger_(logger) {}

// The shutdown started by close outlives this object, which works because its handler captures the
// stream and the context but never the wrapper.
SslSocketWrapper::~SslSocketWrapper() {
    close();
}

void SslSocketWrapper::open(const boost::asio::ip::tcp& protocol) {
    openSocket(stream_->next_layer(), protocol);
}

void SslSocketWrapper::close() {
    // The replacement stream made below has an unopened socket, so a second close, or the
    // destructor after a close, stops here.
    if (!stream_->next_layer().is_open())
        return;
    boost::system::error_code ignored;
    // Pending reads and writes end with operation_aborted before the shutdown begins.
    stream_->next_layer().cancel(ignored);
    // The close alert goes out without waiting for the peer's: the receiving
    // side is shut at once, so the shutdown ends as soon as the alert is
    // written and never holds the I/O thread. The old stream lives on in the
    // operation; the wrapper is closed from here on.
    std::shared_ptr<Stream> old = stream_;
    // Held by the handler as well, since the wrapper may be gone before the alert is written.
    std::shared_ptr<boost::asio::ssl::context> context = ssl_;
    // From this point is_open reports false, although the old socket closes only when the
    // shutdown's handler runs.
    stream_ = std::make_shared<Stream>(context_, *ssl_);
    old->async_shutdown([old, context](const boost::system::error_code&) {
        boost::system::error_code ignoredToo;
        old->next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignoredToo);
        old->next_layer().close(ignoredToo);
    });
    // Must come after async_shutdown has been started: it makes the wait for the peer's alert end
    // at once.
    old->next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_receive, ignored);
}

bool SslSocketWrapper::is_open() const {
    return stream_->next_layer().is_open();
}

boost::system::error_code SslSocketWrapper::set_option(const boost::any& option) {
    return setReceiveBuffer(stream_->next_layer(), option);
}

// Steps run in a fixed order: certificate, stream, trust. A failure in any of them is returned
// before the network is touched.
boost::system::error_code SslSocketWrapper::prepare(unsigned short port) {
    boost::system::error_code error;
    // OpenSSL copies the context's certificate into a connection when that is created, so loading
    // it after the stream is built would not affect the stream.
    ssl_->use_certificate_file(clientCertificatePath(), boost::asio::ssl::context::pem, error);
    if (error)
        return error;
    // A fresh stream for every connection, so no TLS state of an earlier one
    // is carried over.
    stream_ = std::make_shared<Stream>(context_, *ssl_);
    // Trust is set on the native handle of the new stream, so it has to be applied again for every
    // connection.
    return applyTlsTrust(*ssl_, stream_->native_handle(), trust_, expectedHost_, port, logger_);
}

void SslSocketWrapper::async_connect(const boost::asio::ip::tcp::endpoint& endpoint, ConnectHandler handler) {
    boost::system::error_code error = prepare(endpoint.port());
    if (error) {
        // Posted rather than called directly, so the handler never runs inside async_connect,
        // where the caller may still be setting up its state or holding a lock.
        boost::asio::post(context_, [handler, error]() { handler(error); });
        return;
    }
    std::shared_ptr<Stream> stream = stream_;
    // The new stream's socket is not open yet; asio opens it for the endpoint's protocol.
    stream->next_layer().async_connect(endpoint, [stream, handler](const boost::system::error_code& connected) {
        if (connected) {
            handler(connected);
            return;
        }
        // The handshake holds the stream too: a close meanwhile replaces the wrapper's and ends its shutdown first.
        stream->async_handshake(boost::asio::ssl::stream_base::client,
                                [stream, handler](const boost::system::error_code& shaken) { handler(shaken); });
    });
}

// Every operation holds its stream: a close replaces the wrapper's.
void SslSocketWrapper::async_read_some(boost::asio::mutable_buffer buffer, IoHandler handler) {
    std::shared_ptr<Stream> stream = stream_;
    stream->async_read_some(
        buffer, [stream, handler](const boost::system::error_code& error, std::size_t n) { handler(error, n); });
}

void SslSocketWrapper::async_write_some(const SharedConstBuffer& buffer, IoHandler handler) {
    std::shared_ptr<Stream> stream = stream_;
    // Both the stream and the bytes are captured, as encryption and sending may go on after the
    // caller has released them.
    stream->async_write_some(buffer, [stream, buffer, handler](const boost::system::error_code& error, std::size_t n) {
        handler(error, n);
    });
}

// Only the stream is kept alive here; the streambuf remains the caller's and must last until the
// handler runs.
void SslSocketWrapper::async_read(boost::asio::streambuf& buffer, std::size_t atLeast, IoHandler handler) {
    std::shared_ptr<Stream> stream = stream_;
    boost::asio::async_read(
        *stream, buffer, boost::asio::transfer_at_least(atLeast),
        [stream, handler](const boost::system::error_code& error, std::size_t n) { handler(error, n); });
}

// The condition sees decrypted bytes, so its limit and the reported count do not include TLS
// framing.
void SslSocketWrapper::async_read_until(boost::asio::streambuf& buffer, HeaderBlockEnd condition, IoHandler handler) {
    std::shared_ptr<Stream> stream = stream_;
    boost::asio::async_read_until(
        *stream, buffer, condition,
        [stream, handler](const boost::system::error_code& error, std::size_t n) { handler(error, n); });
}

boost::asio::ip::address_v4 SslSocketWrapper::local_address() const {
    // After a close this asks the unopened replacement socket and therefore throws, even while the
    // old one is still shutting down.
    return localAddress(stream_->next_layer());
}

boost::asio::ip::tcp::endpoint SslSocketWrapper::remote_endpoint() const {
    return remoteEndpoint(stream_->next_layer());
}

boost::asio::io_context& SslSocketWrapper::get_io_context() {
    return context_;
}

} // namespace Utility
} // namespace QRN8
