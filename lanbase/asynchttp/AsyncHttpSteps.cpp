#include "AsyncHttpSteps.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include <boost/asio/ssl/host_name_verification.hpp>

#include "AsyncHttp.h"
#include "Utility.h"
#include "ClientCertificate.h"

namespace QRN8 {
namespace http {

namespace {

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}

AsyncHttpSettings& settingsStore() {
    static AsyncHttpSettings settings;
    return settings;
}

std::string endpointText(const asio::TcpEndpoint& endpoint) {
    const boost::asio::ip::address address = endpoint.address();
    const std::string text = address.to_string();
    return (address.is_v6() ? "[" + text + "]" : text) + ":" + std::to_string(endpoint.port());
}

bool isAddress(const std::string& host) {
    boost::system::error_code error;
    boost::asio::ip::make_address(host, error);
    return !error;
}

// "host", "host:port", "[v6]:port" -> the host part.
std::string hostOf(const std::string& authority) {
    if (authority.empty() || authority[0] == '[')
        return std::string();
    const std::string::size_type colon = authority.find(':');
    if (colon != std::string::npos && authority.find(':', colon + 1) != std::string::npos)
        return std::string(); // a bare IPv6 address
    return authority.substr(0, colon);
}

} // namespace

void setAsyncHttpSettings(const AsyncHttpSettings& settings) {
    std::lock_guard<std::mutex> guard(settingsLock());
    settingsStore() = settings;
}

AsyncHttpSettings getAsyncHttpSettings() {
    std::lock_guard<std::mutex> guard(settingsLock());
    return settingsStore();
}

SocketHolderContext::SocketHolderContext(boost::asio::io_context& io)
    : ioContext(io), socket(io), logger(nullptr), authorizationRestarts(0),
      maxBodySize(getAsyncHttpSettings().maxBodySize) {}

// OpenSSL 3 frees a thread's error state by itself; nothing to release here.
SocketHolderContext::~SocketHolderContext() = default;

void SocketHolderContext::setConnectionInfo(boost::shared_ptr<asio::ConnectionInfo> info) {
    connectionInfo = info;
    authorizer.reset(connectionInfo->createDefaultAuthorizer());
}

std::string SocketHolderContext::getAuthMetod() const {
    return authorizer ? authorizer->getAuthMetod() : std::string();
}

void SocketHolderContext::prepareHeaders(HttpRequest& request) {
    request.host(connectionInfo->endpoint);
    authorizer->generateAuthHeader(request, connectionInfo->login, connectionInfo->password());
}

bool SocketHolderContext::updateAuthorizer(const HttpResponse& response) {
    return updateHttpAuthorizer(authorizer, response,
                                connectionInfo->authorizationMode == asio::ConnectionInfo::DigestOnly, nullptr);
}

SslStream& SocketHolderContext::tlsStream() {
    if (!sslContext)
        sslContext.emplace(boost::asio::ssl::context::sslv23);
    if (!sslSocket)
        sslSocket.emplace(ioContext, *sslContext);
    return *sslSocket;
}

SslStream& SocketHolderContext::renewTlsStream() {
    if (!sslContext)
        sslContext.emplace(boost::asio::ssl::context::sslv23);
    sslSocket.reset();
    sslSocket.emplace(ioContext, *sslContext);
    return *sslSocket;
}

SslStream& getSslSocket(SocketHolderContext& context) {
    return context.tlsStream();
}

SslStream& makeFakeSocket() {
    struct Placeholder {
        boost::asio::io_context io;
        boost::asio::ssl::context context{boost::asio::ssl::context::sslv23};
        SslStream stream{io, context};
    };
    static Placeholder placeholder;
    return placeholder.stream;
}

bool handleTimeout(SocketHolderContext& context) {
    boost::system::error_code ignored;
    if (context.socket.is_open()) {
        context.socket.close(ignored);
        return true;
    }
    if (SslStream* tls = openSslSocket(context)) {
        // Send our close-notify but do not wait for the device's: a device
        // that neither answers nor closes must not hold this thread.
        SSL_set_shutdown(tls->native_handle(), SSL_RECEIVED_SHUTDOWN);
        tls->lowest_layer().non_blocking(true, ignored);
        tls->shutdown(ignored);
        tls->lowest_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        tls->lowest_layer().close(ignored);
        return true;
    }
    return false;
}

namespace detail {

const char* change_step_category_impl::name() const noexcept {
    return "Lanbase.http.changestep";
}

std::string change_step_category_impl::message(int) const {
    return "Internal error: invalid step specified";
}

const boost::system::error_category& change_step_category() {
    static const change_step_category_impl category;
    return category;
}

std::string& clientCertificateFileOverride() {
    static std::string path;
    return path;
}

std::string clientCertificateFile() {
    const std::string& override = clientCertificateFileOverride();
    return override.empty() ? Utility::getCurrentSharedLibLocation() + "Lanbase.crt" : override;
}

boost::system::error_code loadClientCertificate(boost::asio::ssl::context& context, ILogger* logger) {
    const std::string file = clientCertificateFile();
    boost::system::error_code error;
    context.use_certificate_file(file, boost::asio::ssl::context::pem, error);
    if (error) {
        QRN8_LOG_ERROR(logger) << " TLS client certificate \"" << file << "\" cannot be loaded: " << error.message();
    }
    return error;
}

boost::system::error_code configureTlsStream(boost::asio::ssl::context& context, SslStream& stream,
                                             const std::string& serverName, const asio::TcpEndpoint& endpoint) {
    const AsyncHttpSettings settings = getAsyncHttpSettings();
    boost::system::error_code error;
    if (!serverName.empty() && SSL_set_tlsext_host_name(stream.native_handle(), serverName.c_str()) != 1)
        return boost::system::error_code(static_cast<int>(ERR_get_error()), boost::asio::error::get_ssl_category());
    switch (settings.verification) {
    case TlsVerification::Accept:
        stream.set_verify_mode(boost::asio::ssl::verify_none, error);
        break;
    case TlsVerification::SystemTrust:
        context.set_default_verify_paths(error);
        if (!error)
            stream.set_verify_mode(boost::asio::ssl::verify_peer | boost::asio::ssl::verify_fail_if_no_peer_cert,
                                   error);
        if (!error)
            stream.set_verify_callback(boost::asio::ssl::host_name_verification(
                                           serverName.empty() ? endpoint.address().to_string() : serverName),
                                       error);
        break;
    case TlsVerification::PinnedCertificate:
        context.load_verify_file(settings.pinnedCertificateFile, error);
        if (!error)
            stream.set_verify_mode(boost::asio::ssl::verify_peer | boost::asio::ssl::verify_fail_if_no_peer_cert,
                                   error);
        break;
    }
    return error;
}

void noteTlsEndpoint(const asio::TcpEndpoint& endpoint, ILogger* logger) {
    const AsyncHttpSettings settings = getAsyncHttpSettings();
    if (settings.verification != TlsVerification::Accept)
        return;
    ILogger* target = LoggerDetail::admit(logger, LOG_LEVEL_WARNING) ? logger : settings.warningLogger;
    if (!LoggerDetail::admit(target, LOG_LEVEL_WARNING))
        return;
    static std::mutex lock;
    static std::set<std::string> warned;
    const std::string text = endpointText(endpoint);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!warned.insert(text).second)
            return;
    }
    QRN8_LOG_WARNING(target) << " TLS certificate of " << text << " accepted without verification";
}

std::string serverNameOf(const HttpRequest& request) {
    std::string host = hostOf(request.headers().get(HTTP_HEADER_HOST));
    if (host.empty()) {
        const std::string& uri = request.uri();
        const std::string::size_type scheme = uri.find("://");
        if (scheme != std::string::npos) {
            const std::string::size_type start = scheme + 3;
            std::string authority = uri.substr(start, uri.find_first_of("/?#", start) - start);
            const std::string::size_type at = authority.rfind('@');
            if (at != std::string::npos)
                authority.erase(0, at + 1);
            host = hostOf(authority);
        }
    }
    return host.empty() || isAddress(host) ? std::string() : host;
}

bool parseCount(const std::string& text, unsigned int& count) {
    std::string::size_type i = (!text.empty() && text[0] == '+') ? 1 : 0;
    if (i >= text.size())
        return false;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    count = static_cast<unsigned int>(value);
    return true;
}

bool isEndOfStream(const boost::system::error_code& code) {
    return code == boost::asio::error::eof || code == boost::asio::ssl::error::stream_truncated;
}

AsyncGetExContext::AsyncGetExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler)
    : SocketHolderContext(io), handler(requestHandler) {}

AsyncGetExContext::~AsyncGetExContext() = default;

void AsyncGetExContext::resetResponse() {
    readBuffer.consume(readBuffer.size());
    response = HttpResponse();
    body.clear();
}

AsyncPostExContext::AsyncPostExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler,
                                       const std::string& bodyText)
    : AsyncGetExContext(io, requestHandler), requestBody(bodyText) {}

AsyncPostExContext::~AsyncPostExContext() = default;

AsyncSseExContext::AsyncSseExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler)
    : AsyncGetExContext(io, requestHandler), streamTimeout(0), owningOperation(nullptr) {}

AsyncSseExContext::~AsyncSseExContext() = default;

} // namespace detail

HeadReadMatch::result_type HeadReadMatch::operator()(BufferIterator begin, BufferIterator end) const {
    bool armed = false;
    BufferIterator lineFeed = begin;
    for (BufferIterator it = begin; it != end; ++it) {
        const char c = *it;
        if (armed) {
            if (c == '\n')
                return result_type(it + 1, true);
            if (c == '\r')
                continue;
            armed = false;
        }
        if (c == '\n') {
            armed = true;
            lineFeed = it;
        }
    }
    // An armed match resumes at its LF, so CRs that came in this read still count.
    return result_type(armed ? lineFeed : end, false);
}

ChunkReadMatch::ChunkReadMatch(unsigned int& chunkSize, unsigned int& headerSize)
    : chunkSize_(&chunkSize), headerSize_(&headerSize), maxChunkSize_(0xFFFFFFFFu), capped_(false) {
    chunkSize = 0;
    headerSize = 0;
}

ChunkReadMatch::ChunkReadMatch(unsigned int& chunkSize, unsigned int& headerSize, unsigned int maxChunkSize)
    : chunkSize_(&chunkSize), headerSize_(&headerSize), maxChunkSize_(maxChunkSize), capped_(true) {
    chunkSize = 0;
    headerSize = 0;
}

ChunkReadMatch::result_type ChunkReadMatch::operator()(BufferIterator begin, BufferIterator end) const {
    if (begin == end)
        return result_type(begin, false);
    BufferIterator position = begin;
    if (*headerSize_ == 0) {
        BufferIterator lineEnd = begin;
        const ChunkSizeLineResult parsed = parseChunkSizeLine(begin, end, *chunkSize_, lineEnd);
        if (parsed != ChunkSizeLineResult::Complete) {
            // With a cap, what can never become a size line ends the read now.
            if (capped_ &&
                (parsed == ChunkSizeLineResult::Invalid || static_cast<std::size_t>(end - begin) > MAX_CHUNK_SIZE_LINE))
                return result_type(begin, true);
            return result_type(begin, false);
        }
        *headerSize_ = static_cast<unsigned int>(lineEnd - begin);
        position = lineEnd;
        if (capped_ && *chunkSize_ > maxChunkSize_)
            return result_type(position, true);
    }
    if (static_cast<std::size_t>(end - position) < *chunkSize_)
        return result_type(position, false);
    return result_type(position + static_cast<std::ptrdiff_t>(*chunkSize_), true);
}

EventReadMatch::result_type EventReadMatch::operator()(BufferIterator begin, BufferIterator end) const {
    const result_type head = HeadReadMatch()(begin, end);
    if (head.second)
        return head;
    // LF LF and CR LF CR LF already end a head: CR CR is what is left.
    for (BufferIterator it = begin; it != end; ++it) {
        if (*it != '\r')
            continue;
        BufferIterator next = it + 1;
        if (next != end && *next == '\r')
            return result_type(next + 1, true);
    }
    const BufferIterator back = (end - begin) > 3 ? end - 3 : begin;
    return result_type(std::min(head.first, back), false);
}

namespace {

bool isCredentialName(std::string name) {
    static const std::set<std::string> names = {
        "user",     "username",     "usr",    "login",   "loginuse",   "loginpas", "pass",
        "password", "passwd",       "pwd",    "psw",     "passphrase", "auth",     "authorization",
        "token",    "access_token", "apikey", "api_key", "key",        "secret",   "signature"};
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return names.count(name) != 0;
}

} // namespace

std::string targetToDisplay(const std::string& target) {
    std::string text = target;
    const std::string::size_type scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::string::size_type start = scheme + 3;
        const std::string::size_type end = text.find_first_of("/?#", start);
        const std::string::size_type at = text.substr(start, end - start).rfind('@');
        if (at != std::string::npos)
            text.replace(start, at, "***");
    }
    const std::string::size_type query = text.find('?');
    if (query == std::string::npos)
        return text;
    std::string::size_type end = text.find('#', query);
    if (end == std::string::npos)
        end = text.size();
    std::string::size_type position = query + 1;
    while (position < end) {
        std::string::size_type next = text.find_first_of("&;", position);
        if (next == std::string::npos || next > end)
            next = end;
        const std::string::size_type equals = text.find('=', position);
        if (equals != std::string::npos && equals < next &&
            isCredentialName(text.substr(position, equals - position))) {
            const std::string::size_type length = next - equals - 1;
            text.replace(equals + 1, length, "***");
            end = end - length + 3;
            next = equals + 4;
        }
        position = next + 1;
    }
    return text;
}

} // namespace http
} // namespace QRN8
