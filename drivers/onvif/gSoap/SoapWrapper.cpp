#include "onvif/gSoap/SoapWrapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <strings.h>
#include <unistd.h>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "ErrorCodes.h"
#include "onvif/gSoap/DigestSession.h"
#include "onvif/gSoap/TlsPeerCheck.h"
#include "onvif/soap/DigestHeaders.h"
#include "soapH.h"
#include "wsaapi.h"
#include "wsseapi.h"

extern SOAP_NMAC struct Namespace namespaces[];

namespace {

const char* const ANONYMOUS_REPLY_TO = "http://www.w3.org/2005/08/addressing/anonymous";
// None, Digest, Digest with a fresh challenge, UsernameToken.
const int MAX_REQUESTS_PER_CALL = 4;

[[noreturn]] void failConstruction(::soap*& context, const char* text) {
    if (context) {
        soap_end(context);
        soap_free(context);
        context = nullptr;
    }
    throw boost::system::system_error(QRN8::Utility::makeErrorCode(QRN8::ERR_INTERNAL), text);
}

http_da_data* digestPlugin(::soap* context) {
    return static_cast<http_da_data*>(soap_lookup_plugin(context, http_da_id));
}

void clearChallenge(::soap* context) {
    context->authrealm = nullptr;
    if (http_da_data* data = digestPlugin(context)) {
        data->nonce = nullptr;
        data->opaque = nullptr;
        data->qop = nullptr;
        data->alg = nullptr;
    }
}

} // namespace

SoapWrapper::SoapWrapper(const QRN8::asio::ConnectionInfoPtr& connection, const Logger& logger,
                         const std::string& endpoint, OnvifUtil::DigestSession* store, bool canonical,
                         bool useWsAddressing)
    : endpoint(endpoint), connection_(connection), logger_(logger), store_(store), useWsAddressing_(useWsAddressing) {
    soap_ = soap_new();
    if (connection_)
        logger_.setConnectionText(connection_->endpoint.address().to_string());
    if (!soap_)
        failConstruction(soap_, "Failed to create gSOAP runtime engine context");
    soap_set_namespaces(soap_, namespaces);
    if (canonical)
        soap_set_omode(soap_, SOAP_XML_CANONICAL);
    soap_->recv_timeout = soap_->send_timeout = OnvifUtil::SOAP_TIMEOUT_SECONDS;
    soap_->connect_timeout = soap_->accept_timeout = OnvifUtil::SOAP_TIMEOUT_SECONDS;
    soap_->recv_maxlength = OnvifUtil::MAX_ANSWER_LENGTH;
    // A device that closes its end while a request is written must give an error, not a SIGPIPE that ends the host.
    soap_->socket_flags = MSG_NOSIGNAL;
    if (soap_register_plugin(soap_, http_da) != SOAP_OK)
        failConstruction(soap_, "Can't register HTTP digest plugin for gSoap framework!");
    serialiseDigestHeaders(soap_);
    if (useWsAddressing_ && soap_register_plugin(soap_, soap_wsa) != SOAP_OK)
        failConstruction(soap_, "Can't register WS-Addressing plugin for gSoap framework!");
    clearChallenge(soap_);
    if (store_) {
        auto stored = store_->get();
        digest_ = stored.first;
        authMode_ = stored.second;
    }
    soap_->user = this;
    runtimeOpen_ = soap_->fopen;
    soap_->fopen = connectedOpen;
    if (store_)
        tls_ = store_->tlsPolicy();
    if (endpoint.compare(0, 8, "https://") == 0)
        setUpTls();
    send_ = soap_->fsend;
    soap_->fsend = trafficSend;
    receive_ = soap_->frecv;
    soap_->frecv = trafficReceive;
    parse_ = soap_->fparse;
    soap_->fparse = parseResponse;
    parseHeader_ = soap_->fparsehdr;
    soap_->fparsehdr = parseHeader;
    beginReceive_ = soap_->fprepareinitrecv;
    soap_->fprepareinitrecv = beginReceive;
    closeSocket_ = soap_->fclosesocket;
    soap_->fclosesocket = closeSocket;
}

int SoapWrapper::closeSocket(::soap* context, SOAP_SOCKET socket) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    if (self->store_ && self->callSocket_ == static_cast<int>(socket)) {
        self->store_->leaveCall(self->callSocket_);
        self->callSocket_ = -1;
    }
    if (self->group_ && self->groupSocket_ == static_cast<int>(socket)) {
        self->group_->leave(self->groupSocket_);
        self->groupSocket_ = -1;
    }
    return self->closeSocket_(context, socket);
}

bool SoapWrapper::enterCall() {
    if (!soap_valid_socket(soap_->socket))
        return !callsAborted();
    const int socket = static_cast<int>(soap_->socket);
    if (store_ && callSocket_ != socket) {
        if (callSocket_ >= 0)
            store_->leaveCall(callSocket_);
        callSocket_ = -1;
        if (!store_->enterCall(socket))
            return false;
        callSocket_ = socket;
    }
    if (group_ && groupSocket_ != socket) {
        if (groupSocket_ >= 0)
            group_->leave(groupSocket_);
        groupSocket_ = -1;
        if (!group_->enter(socket))
            return false;
        groupSocket_ = socket;
    }
    return !callsAborted();
}

bool SoapWrapper::callsAborted() const {
    return (store_ && store_->callsAborted()) || (group_ && group_->aborted());
}

void SoapWrapper::leaveGroup() {
    if (group_ && groupSocket_ >= 0)
        group_->leave(groupSocket_);
    groupSocket_ = -1;
    group_.reset();
}

bool SoapWrapper::callExpired() const {
    return std::chrono::steady_clock::now() >= callDeadline_;
}

int SoapWrapper::leftOfCall(int configured) const {
    const long long left =
        std::chrono::duration_cast<std::chrono::microseconds>(callDeadline_ - std::chrono::steady_clock::now()).count();
    const long long wanted = configured > 0   ? configured * 1000000LL
                             : configured < 0 ? -static_cast<long long>(configured)
                                              : std::numeric_limits<long long>::max();
    const long long cut = std::max(1LL, std::min({wanted, left, static_cast<long long>(INT_MAX)}));
    return -static_cast<int>(cut);
}

int SoapWrapper::beginReceive(::soap* context) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    self->receivedText_.clear();
    return self->beginReceive_ ? self->beginReceive_(context) : SOAP_OK;
}

// Kept as they come from the socket (the runtime's own receive hook sees the body twice): an HTTP answer still has
// its head and, when chunked, its chunk lines.
std::string SoapWrapper::receivedText() const {
    const std::string& raw = receivedText_;
    if (raw.compare(0, 5, "HTTP/") != 0)
        return raw;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return std::string();
    std::string head = raw.substr(0, headEnd);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = headEnd + 4;
    if (head.find("transfer-encoding: chunked") == std::string::npos)
        return raw.substr(at);
    std::string body;
    while (at < raw.size()) {
        const std::size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos)
            break;
        std::size_t size = 0;
        try {
            size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
        } catch (const std::exception&) {
            break;
        }
        if (size == 0 || lineEnd + 2 + size > raw.size())
            break;
        body.append(raw, lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return body;
}

SoapWrapper::~SoapWrapper() {
    if (store_ && callSocket_ >= 0)
        store_->leaveCall(callSocket_);
    callSocket_ = -1;
    leaveGroup();
    http_da_release(soap_, &digest_.info());
    soap_destroy(soap_);
    soap_end(soap_);
    // The TLS context is the device's; the runtime would free it.
    if (soap_->ctx == tlsContext_.get())
        soap_->ctx = nullptr;
    soap_free(soap_);
}

int SoapWrapper::doInvokeRequest(const std::function<int()>& call) {
    callDeadline_ = std::chrono::steady_clock::now() + callLimit_;
    group_ = OnvifUtil::CallGroup::current();
    recvTimeout_ = soap_->recv_timeout;
    sendTimeout_ = soap_->send_timeout;
    connectTimeout_ = soap_->connect_timeout;
    inCall_ = true;
    int result = runRequests(call);
    inCall_ = false;
    soap_->recv_timeout = recvTimeout_;
    soap_->send_timeout = sendTimeout_;
    soap_->connect_timeout = connectTimeout_;
    // Only a call that ended on the way, not one the device answered.
    const bool cut = soap_->error == SOAP_EOF || soap_->error == SOAP_TCP_ERROR;
    if (result != SOAP_OK && cut && callsAborted())
        soap_->errnum = ECANCELED;
    else if (result != SOAP_OK && cut && callExpired())
        soap_->errnum = ETIMEDOUT;
    // The group's Stop must never meet a socket a later, unrelated call of this binding talks on.
    leaveGroup();
    return result;
}

int SoapWrapper::runRequests(const std::function<int()>& call) {
    AuthMode mode = authMode_;
    const bool fallbackAllowed = mode == AuthMode::None && connection_ && !connection_->login.empty();
    int digestAttempts = 0;
    // The record answers a challenge of this call, not one an earlier binding stored.
    bool freshChallenge = false;
    int result = SOAP_OK;
    for (int request = 0; request < MAX_REQUESTS_PER_CALL; ++request) {
        if (callsAborted() || callExpired()) {
            soap_->error = SOAP_TCP_ERROR;
            return soap_->error;
        }
        soap_->connect_timeout = leftOfCall(connectTimeout_);
        soap_->recv_timeout = leftOfCall(recvTimeout_);
        soap_->send_timeout = leftOfCall(sendTimeout_);
        if (digest_.hasRealm()) {
            http_da_restore(soap_, &digest_.info());
            // The plug-in counts per context; the device's store counts for all its bindings.
            if (store_ && mode == AuthMode::HttpDigest) {
                http_da_data* data = digestPlugin(soap_);
                if (const unsigned long count = store_->takeNonceCount(digest_.info().nonce); count && data)
                    data->nc = count;
            }
        }
        if (mode == AuthMode::UsernameToken)
            soap_wsse_add_UsernameTokenDigest(soap_, nullptr, connection_->login.c_str(),
                                              connection_->password().c_str());
        else if (mode == AuthMode::HttpDigest)
            ++digestAttempts;
        if (useWsAddressing_ && !wsaAction.empty()) {
            if (soap_wsa_request(soap_, soap_wsa_rand_uuid(soap_), endpoint.c_str(), wsaAction.c_str()) != SOAP_OK ||
                soap_wsa_add_ReplyTo(soap_, ANONYMOUS_REPLY_TO) != SOAP_OK) {
                QRN8_LOG_ERROR(&logger_) << "Onvif: Could not set WS-Addressing header for action - " << wsaAction;
            }
        }
        if (!extraHeaderElements.empty() && soap_->header) {
            soap_->header->__sizeExtra = static_cast<int>(extraHeaderElements.size());
            soap_->header->__extra =
                static_cast<char**>(soap_malloc(soap_, sizeof(char*) * extraHeaderElements.size()));
            for (std::size_t i = 0; i < extraHeaderElements.size(); ++i)
                soap_->header->__extra[i] = soap_strdup(soap_, extraHeaderElements[i].c_str());
        }
        tlsRefused_ = false;
        staleChallenge_ = false;
        result = call();
        finishLogging(1);
        finishLogging(0);
        if (tlsRefused_)
            return result; // nothing was sent; another try meets the same certificate
        if (soap_->header) {
            _wsse__Security* security = soap_->header->wsse__Security;
            soap_default_SOAP_ENV__Header(soap_, soap_->header);
            soap_->header->wsse__Security = security;
        }
        if (result == SOAP_OK) {
            if (mode != authMode_ || digestAttempts > 1) {
                authMode_ = mode;
                if (store_) {
                    http_da_data* data = digestPlugin(soap_);
                    store_->set(mode == AuthMode::HttpDigest ? digest_ : OnvifUtil::DigestRecord(), mode,
                                data ? data->nc : 1);
                }
            }
            return SOAP_OK;
        }
        if (mode != AuthMode::None && credentialsRefused(result, mode, freshChallenge))
            refuse(mode);
        // The token is the last scheme; a refused one is not sent again. A token request carries no Digest
        // record: one that failed would otherwise go out once more beside it.
        const auto toToken = [&](bool allowed) {
            if (!allowed || refused(AuthMode::UsernameToken))
                return false;
            if (mode == AuthMode::HttpDigest)
                dropDigest();
            mode = AuthMode::UsernameToken;
            return true;
        };
        if (result == 401 && (mode == AuthMode::None || mode == AuthMode::HttpDigest)) {
            http_da_data* data = digestPlugin(soap_);
            const bool challenged = connection_ && soap_->authrealm && data && data->nonce;
            if (mode == AuthMode::HttpDigest && (digestAttempts > 1 || refused(AuthMode::HttpDigest))) {
                if (toToken(true))
                    continue;
            } else if (challenged && !refused(AuthMode::HttpDigest)) {
                mode = AuthMode::HttpDigest;
                adoptChallenge();
                freshChallenge = true;
                continue;
            } else if (fallbackAllowed && !challenged && !refused(AuthMode::UsernameToken)) {
                QRN8_LOG_WARNING(&logger_)
                    << "Onvif: device did not return realm for digest auth. Fall back to WS-User token authorization.";
                mode = AuthMode::UsernameToken;
                continue;
            } else if (toToken(fallbackAllowed)) {
                continue;
            }
            return result;
        }
        if (mode == AuthMode::None && toToken(fallbackAllowed))
            continue;
        return result;
    }
    return result;
}

// A 401 to Digest credentials is a refusal only when they answered this call's own challenge and the new one
// does not call the nonce stale: a stored nonce the device has dropped is answered once more.
bool SoapWrapper::credentialsRefused(int result, AuthMode mode, bool freshChallenge) const {
    if (result == 401)
        return mode != AuthMode::HttpDigest || (freshChallenge && !staleChallenge_);
    return OnvifUtil::isNotAuthorizedFault(soap_);
}

void SoapWrapper::dropDigest() {
    soap_->userid = nullptr;
    soap_->passwd = nullptr;
    clearChallenge(soap_);
    digest_.clear();
}

// With a store the device's connect attempt decides what a refusal costs; a wrapper of its own keeps it.
void SoapWrapper::refuse(AuthMode mode) {
    if (store_)
        store_->refuse(mode);
    else
        refused_ |= 1u << static_cast<unsigned>(mode);
}

bool SoapWrapper::refused(AuthMode mode) const {
    return (refused_ & (1u << static_cast<unsigned>(mode))) != 0 || (store_ && store_->refused(mode));
}

// The record is saved anew from the challenge this answer carried.
void SoapWrapper::adoptChallenge() {
    const std::string realm = soap_->authrealm;
    digest_.clear();
    http_da_save(soap_, &digest_.info(), realm.c_str(), connection_->login.c_str(), connection_->password().c_str());
}

// Each answer names its own challenge: the plug-in keeps a challenge only for a realm it does not hold yet.
int SoapWrapper::parseResponse(::soap* context) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    clearChallenge(context);
    self->staleChallenge_ = false;
    return self->parse_(context);
}

int SoapWrapper::parseHeader(::soap* context, const char* key, const char* value) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    if (key && value && ::strcasecmp(key, "WWW-Authenticate") == 0 && OnvifUtil::challengeIsStale(value))
        self->staleChallenge_ = true;
    return self->parseHeader_(context, key, value);
}

int SoapWrapper::trafficSend(::soap* context, const char* bytes, size_t length) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    if (self->inCall_) {
        if (!self->enterCall() || self->callExpired())
            return SOAP_EOF;
        context->send_timeout = self->leftOfCall(self->sendTimeout_);
    }
    self->processLogging(1, bytes, length);
    return self->send_(context, bytes, length);
}

size_t SoapWrapper::trafficReceive(::soap* context, char* bytes, size_t length) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    if (self->inCall_) {
        if (!self->enterCall() || self->callExpired())
            return 0;
        context->recv_timeout = self->leftOfCall(self->recvTimeout_);
    }
    size_t received = self->receive_(context, bytes, length);
    if (self->keepReceived_ && received > 0)
        self->receivedText_.append(bytes, received);
    // The request is out once its answer comes.
    self->finishLogging(1);
    if (received > 0)
        self->processLogging(0, bytes, received);
    return received;
}

void SoapWrapper::processLogging(int direction, const char* bytes, size_t length) {
    if ((direction != 0 && direction != 1) || (direction == 0 && !receivedLogged_))
        return;
    bool& unseen = direction == 1 ? sentUnseen_ : receivedUnseen_;
    QRN8::asio::TrafficMask& mask = direction == 1 ? sentMask_ : receivedMask_;
    QRN8::ILogger* target = logger_.logger();
    if (!target || target->GetLogLevel() != QRN8::LOG_LEVEL_DEBUG) {
        unseen = true;
        return;
    }
    // Blocks went by unmasked: the mask knows where it stands again only at the start of a message.
    if (unseen) {
        const std::string head(bytes, std::min<size_t>(length, 5));
        if (head != "POST " && head != "HTTP/")
            return;
        mask = QRN8::asio::TrafficMask();
        unseen = false;
    }
    const std::string masked = mask.apply(bytes, length);
    QRN8_LOG_DEBUG(&logger_) << (direction == 1 ? "gSOAP sent:\n" : "gSOAP received:\n")
                             << QRN8::LoggerDetail::prepareBuffer(masked, "\t\t");
}

// A word held back at the end of a message is written then, not at the front of the next one.
void SoapWrapper::finishLogging(int direction) {
    QRN8::asio::TrafficMask& mask = direction == 1 ? sentMask_ : receivedMask_;
    const std::string rest = mask.finish();
    (direction == 1 ? sentUnseen_ : receivedUnseen_) = false;
    if (rest.empty() || (direction == 0 && !receivedLogged_))
        return;
    QRN8::ILogger* target = logger_.logger();
    if (!target || target->GetLogLevel() != QRN8::LOG_LEVEL_DEBUG)
        return;
    QRN8_LOG_DEBUG(&logger_) << (direction == 1 ? "gSOAP sent:\n" : "gSOAP received:\n")
                             << QRN8::LoggerDetail::prepareBuffer(rest, "\t\t");
}

// The handshake itself checks nothing: the certificate is judged once it is in, before the first request byte.
// The context carries only the trust store, so the device's bindings share one per trust file.
void SoapWrapper::setUpTls() {
    const bool ownStore = !tls_.trustFile.empty();
    // The system's store comes from the process's shared one: the runtime would load it again for every context.
    const unsigned short flags = SOAP_SSL_NO_AUTHENTICATION | SOAP_SSL_NO_DEFAULT_CA_PATH;
    const auto build = [&]() -> ssl_ctx_st* {
        if (soap_ssl_client_context(soap_, flags, nullptr, nullptr, ownStore ? tls_.trustFile.c_str() : nullptr,
                                    nullptr, nullptr) != SOAP_OK ||
            !soap_->ctx)
            return nullptr;
        if (!ownStore) {
            X509_STORE* system = QRN8::tls::sharedTrustStore(std::string());
            if (system) {
                SSL_CTX_set1_cert_store(soap_->ctx, system);
                X509_STORE_free(system);
            }
        }
        // OpenSSL writes to gSOAP's socket itself: an interrupted call's alert must not raise SIGPIPE.
        QRN8::tls::sendWithoutSigpipe(soap_->ctx);
        return std::exchange(soap_->ctx, nullptr);
    };
    if (store_) {
        tlsContext_ = store_->tlsContext(tls_.trustFile, build);
    } else if (ssl_ctx_st* built = build()) {
        tlsContext_.reset(built, SSL_CTX_free);
    }
    if (!tlsContext_)
        failConstruction(soap_, "Can't set up TLS for gSoap framework!");
    // As the runtime's set-up leaves the context; the wrapper's destructor hands the shared one back.
    soap_->ctx = tlsContext_.get();
    soap_->ssl_flags = SOAP_SSL_CLIENT | flags;
    soap_->cafile = ownStore ? tls_.trustFile.c_str() : nullptr;
    tlsOpen_ = soap_->fopen;
    soap_->fopen = checkedOpen;
}

SOAP_SOCKET SoapWrapper::checkedOpen(::soap* context, const char* endpoint, const char* host, int port) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    SOAP_SOCKET opened = self->tlsOpen_(context, endpoint, host, port);
    if (!soap_valid_socket(opened) || !context->ssl || self->acceptPeer(host, port))
        return opened;
    self->tlsRefused_ = true;
    SSL_free(context->ssl);
    context->ssl = nullptr;
    ::close(opened);
    if (context->socket == opened)
        context->socket = SOAP_INVALID_SOCKET;
    soap_set_receiver_error(context, "TLS", "The device's certificate was refused", SOAP_SSL_ERROR);
    return SOAP_INVALID_SOCKET;
}

SOAP_SOCKET SoapWrapper::connectedOpen(::soap* context, const char* endpoint, const char* host, int port) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    if ((context->omode & SOAP_IO_UDP) || !endpoint || std::strncmp(endpoint, "soap.udp:", 9) == 0)
        return self->runtimeOpen_(context, endpoint, host, port);
    return self->openConnection(host, port, std::strncmp(endpoint, "https:", 6) == 0);
}

SOAP_SOCKET SoapWrapper::openConnection(const char* host, int port, bool tls) {
    if (soap_valid_socket(soap_->socket)) {
        soap_->fclosesocket(soap_, soap_->socket);
        soap_->socket = SOAP_INVALID_SOCKET;
    }
    // The runtime's time-out: seconds, negative microseconds, 0 none. One deadline covers connect and handshake.
    const int timeout = soap_->connect_timeout;
    const auto deadline =
        timeout == 0 ? std::chrono::steady_clock::time_point::max()
                     : std::chrono::steady_clock::now() + (timeout > 0 ? std::chrono::microseconds(timeout * 1000000LL)
                                                                       : std::chrono::microseconds(-timeout));
    if (tls && !soap_->ctx)
        return failOpen(-1, 0, "TLS was not set up", SOAP_SSL_ERROR);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The name the device was reached by goes to the address the connect resolved it to; TLS still sends and
    // checks the name.
    std::string resolved;
    if (host && connection_ && !connection_->hostName.empty() &&
        ::strcasecmp(host, connection_->hostName.c_str()) == 0) {
        resolved = connection_->endpoint.address().to_string();
        hints.ai_flags = AI_NUMERICHOST;
    }
    addrinfo* found = nullptr;
    if (!host ||
        ::getaddrinfo(resolved.empty() ? host : resolved.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
        !found)
        return failOpen(-1, 0, "Host not found", SOAP_TCP_ERROR);
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
    int error = 0;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        const int socket =
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (socket < 0) {
            error = errno;
            continue;
        }
        soap_->socket = socket;
        if (!enterCall())
            return failOpen(socket, ECANCELED, "The call was aborted", SOAP_TCP_ERROR);
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        error = connectSocket(socket, address->ai_addr, address->ai_addrlen, deadline);
        if (error == 0) {
            if (tls && (error = handshake(socket, host, port, deadline)) != 0)
                return failOpen(socket, error == EPROTO ? 0 : error, "SSL_connect error", SOAP_SSL_ERROR);
            // As the runtime leaves it: non-blocking while its time-outs apply.
            if (soap_->recv_timeout == 0 && soap_->send_timeout == 0)
                ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
            return socket;
        }
        if (error == ECANCELED || error == ETIMEDOUT || !address->ai_next)
            return failOpen(socket, error, "connect failed", SOAP_TCP_ERROR);
        soap_->fclosesocket(soap_, socket);
        soap_->socket = SOAP_INVALID_SOCKET;
    }
    return failOpen(-1, error, "connect failed", SOAP_TCP_ERROR);
}

int SoapWrapper::connectSocket(int socket, const sockaddr* address, socklen_t length,
                               std::chrono::steady_clock::time_point deadline) {
    if (::connect(socket, address, length) == 0)
        return callsAborted() ? ECANCELED : 0;
    if (errno != EINPROGRESS)
        return errno;
    // An abort from here on shuts the connecting socket down, which wakes the wait.
    const int waited = awaitSocket(socket, POLLOUT, deadline);
    if (waited != 0)
        return waited;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return callsAborted() ? ECANCELED : error;
}

// The runtime's handshake, on this deadline and cut by the abort; EPROTO for a refusal of the TLS layer.
int SoapWrapper::handshake(int socket, const char* host, int port, std::chrono::steady_clock::time_point deadline) {
    SSL* ssl = SSL_new(soap_->ctx);
    if (!ssl || SSL_set_fd(ssl, socket) != 1) {
        SSL_free(ssl);
        return EPROTO;
    }
    soap_->ssl = ssl;
    soap_->imode |= SOAP_ENC_SSL;
    soap_->omode |= SOAP_ENC_SSL;
    // The name for virtual hosts; an address is no name.
    in6_addr numeric;
    if (::inet_pton(AF_INET, host, &numeric) != 1 && ::inet_pton(AF_INET6, host, &numeric) != 1)
        SSL_set_tlsext_host_name(ssl, host);
    if (soap_->session && soap_->session_port == port && std::strcmp(soap_->session_host, host) == 0)
        SSL_set_session(ssl, soap_->session);
    ERR_clear_error();
    for (;;) {
        if (callsAborted())
            return ECANCELED;
        const int result = SSL_connect(ssl);
        if (result == 1)
            return 0;
        const int reason = SSL_get_error(ssl, result);
        ERR_clear_error();
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
            return callsAborted() ? ECANCELED : EPROTO;
        const int waited = awaitSocket(socket, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
        if (waited != 0)
            return waited;
    }
}

int SoapWrapper::awaitSocket(int socket, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (callsAborted())
            return ECANCELED;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return ETIMEDOUT;
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        pollfd ready{socket, events, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(milliseconds, INT_MAX)));
        if (polled < 0 && errno != EINTR)
            return errno;
        if (polled > 0)
            return callsAborted() ? ECANCELED : 0;
    }
}

SOAP_SOCKET SoapWrapper::failOpen(int socket, int error, const char* detail, int soapError) {
    if (soap_->ssl) {
        SSL_free(soap_->ssl);
        soap_->ssl = nullptr;
    }
    if (socket >= 0) {
        soap_->fclosesocket(soap_, socket);
        if (soap_->socket == socket)
            soap_->socket = SOAP_INVALID_SOCKET;
    }
    soap_set_receiver_error(soap_, error == ETIMEDOUT ? "Timeout" : "Connection failed", detail, soapError);
    soap_->errnum = error;
    return SOAP_INVALID_SOCKET;
}

bool SoapWrapper::acceptPeer(const char* host, int port) {
    X509* certificate = SSL_get1_peer_certificate(soap_->ssl);
    const bool chainVerified = certificate && SSL_get_verify_result(soap_->ssl) == X509_V_OK;
    const bool accepted = OnvifUtil::acceptPeerCertificate(certificate, chainVerified, host ? host : "",
                                                           static_cast<unsigned short>(port), tls_, &logger_);
    X509_free(certificate);
    return accepted;
}

void SoapWrapper::setMulticastInterface(const std::string& address) {
    multicastInterface_ = address;
    if (!address.empty() && !savedOpen_) {
        savedOpen_ = soap_->fopen;
        soap_->fopen = wsMulticastOpen;
    } else if (address.empty() && savedOpen_) {
        soap_->fopen = savedOpen_;
        savedOpen_ = nullptr;
    }
}

SOAP_SOCKET SoapWrapper::wsMulticastOpen(::soap* context, const char* endpoint, const char* host, int port) {
    auto* self = static_cast<SoapWrapper*>(context->user);
    if (!self || !self->savedOpen_ || !host)
        return SOAP_INVALID_SOCKET;
    SOAP_SOCKET opened = self->savedOpen_(context, endpoint, host, port);
    if (!soap_valid_socket(opened))
        return opened;
    try {
        namespace ip = boost::asio::ip;
        boost::asio::io_context io;
        ip::udp::socket socket(io);
        socket.assign(ip::udp::v4(), opened);
        const ip::address_v4 local = ip::make_address_v4(self->multicastInterface_);
        socket.bind(ip::udp::endpoint(local, 0));
        // Both on the interface itself: a join "on any interface" fails where no default route exists.
        socket.set_option(ip::multicast::outbound_interface(local));
        socket.set_option(ip::multicast::join_group(ip::make_address_v4(host), local));
        int duplicate = ::dup(socket.native_handle());
        if (duplicate < 0)
            throw boost::system::system_error(errno, boost::system::system_category(), "dup");
        ip::udp::socket handed(io);
        handed.assign(ip::udp::v4(), duplicate);
        return handed.release();
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(&self->logger_) << "ONVIF Search asio error while working with udp socket: " << e.what();
        return SOAP_INVALID_SOCKET;
    }
}

namespace OnvifUtil {

namespace {

// The subcode values of the context's fault, outermost first, without creating a fault.
std::vector<std::string> faultSubcodes(::soap* context) {
    std::vector<std::string> values;
    if (!context->fault)
        return values;
    if (context->fault->SOAP_ENV__Code) {
        for (SOAP_ENV__Code* code = context->fault->SOAP_ENV__Code->SOAP_ENV__Subcode; code;
             code = code->SOAP_ENV__Subcode)
            if (code->SOAP_ENV__Value)
                values.emplace_back(code->SOAP_ENV__Value);
    } else if (context->fault->faultcode) {
        values.emplace_back(context->fault->faultcode);
    }
    return values;
}

} // namespace

bool isNotAuthorizedFault(::soap* context) {
    if (!context)
        return false;
    if (context->status == 401 || context->error == 401)
        return true;
    const std::vector<std::string> subcodes = faultSubcodes(context);
    if (subcodes.empty())
        return false;
    ::soap* parser = soap_new();
    if (!parser)
        return false;
    soap_set_namespaces(parser, namespaces);
    bool refused = false;
    for (const std::string& subcode : subcodes) {
        wsse__FaultcodeEnum security;
        ter__Error onvif;
        if ((soap_s2wsse__FaultcodeEnum(parser, subcode.c_str(), &security) == SOAP_OK &&
             security == wsse__FailedAuthentication) ||
            (soap_s2ter__Error(parser, subcode.c_str(), &onvif) == SOAP_OK && onvif == ter__NotAuthorized)) {
            refused = true;
            break;
        }
    }
    soap_end(parser);
    soap_free(parser);
    return refused;
}

bool isTransportFailure(::soap* context) {
    const int e = context->error;
    return soap_tcp_error_check(e) || soap_http_error_check(e) || isNotAuthorizedFault(context);
}

boost::system::error_code makeErrorCode(::soap* context) {
    if (!context || context->error == SOAP_OK)
        return boost::system::error_code(0, boost::system::system_category());
    if (context->errnum != 0)
        return boost::system::error_code(context->errnum, boost::system::system_category());
    if (isNotAuthorizedFault(context))
        return QRN8::Utility::makeErrorCode(QRN8::ERR_AUTHORIZATION_FAILED);
    // A negative time-out counts microseconds.
    if (context->error == SOAP_EOF && context->recv_timeout != 0)
        return boost::system::error_code(ETIMEDOUT, boost::system::system_category());
    if (context->error == SOAP_EOF)
        return boost::asio::error::eof;
    return QRN8::Utility::makeErrorCode(QRN8::ERR_UNKNOWN);
}

std::ostream& operator<<(std::ostream& out, const SoapFault& fault) {
    ::soap* context = fault.context;
    if (!context)
        return out;
    const char** code = soap_faultcode(context);
    if (!code || !*code)
        soap_set_fault(context);
    if (context->fault && context->fault->SOAP_ENV__Code) {
        const SOAP_ENV__Code* top = context->fault->SOAP_ENV__Code;
        if (top->SOAP_ENV__Value)
            out << top->SOAP_ENV__Value;
        for (const SOAP_ENV__Code* sub = top->SOAP_ENV__Subcode; sub; sub = sub->SOAP_ENV__Subcode)
            out << "/" << (sub->SOAP_ENV__Value ? sub->SOAP_ENV__Value : "");
    } else if (context->fault && context->fault->faultcode) {
        out << context->fault->faultcode;
    }
    const char* text = soap_fault_string(context);
    if (text && *text)
        out << ": \"" << text << "\" ";
    const char* detail = soap_fault_detail(context);
    if (detail && *detail)
        out << " (" << detail << ")";
    return out;
}

bool challengeIsStale(const char* value) {
    const char* p = value;
    const auto blanks = [&p] {
        while (*p == ' ' || *p == '\t')
            ++p;
    };
    const auto token = [&p] {
        const char* begin = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '=' && *p != ',')
            ++p;
        return std::string(begin, p);
    };
    const auto same = [](const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; };
    while (*p) {
        blanks();
        const std::string name = token();
        blanks();
        if (*p != '=') {
            if (name.empty() && *p)
                ++p; // a separator; a word without '=' is a scheme name
            continue;
        }
        ++p;
        blanks();
        std::string text;
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p) {
                if (*p == '\\' && p[1])
                    ++p;
                text += *p;
            }
            if (*p)
                ++p;
        } else {
            text = token();
        }
        if (same(name, "stale") && same(text, "true"))
            return true;
    }
    return false;
}

int parseXsdBoolean(::soap* context, std::string text, bool& out) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return soap_s2bool(context, text.c_str(), &out);
}

void installSslLocking() {}
void removeSslLocking() {}

} // namespace OnvifUtil
