#include "TlsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <boost/asio/ssl/error.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "LoggerHelper.h"

namespace QRN8 {
namespace tls {

namespace {

std::string compact(const std::string& fingerprint) {
    std::string out;
    for (char c : fingerprint)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isAddress(const std::string& host) {
    in6_addr numeric;
    return ::inet_pton(AF_INET, host.c_str(), &numeric) == 1 || ::inet_pton(AF_INET6, host.c_str(), &numeric) == 1;
}

// An address is named only by an IP-address entry: never by a DNS entry or the common name that spells it.
bool namesHost(X509* certificate, const std::string& host) {
    if (isAddress(host))
        return X509_check_ip_asc(certificate, host.c_str(), 0) == 1;
    return X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr) == 1;
}

std::string endpointText(const std::string& host, unsigned short port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The pins of this process: scope -> fingerprint. The first call for a scope pins the one given.
std::string pinFor(const std::string& scope, const std::string& fingerprint, bool& first) {
    static std::mutex lock;
    static std::map<std::string, std::string> pins;
    std::lock_guard<std::mutex> guard(lock);
    auto inserted = pins.emplace(scope, fingerprint);
    first = inserted.second;
    return inserted.first->second;
}

std::atomic<ILogger*> fallback{nullptr};

// The trust stores of this process, one a source: loading the system's store parses every certificate it holds,
// far more work than the handshake it serves, and every connection asks for one. A source is read again once its
// file changed; the system's store is the bundle and folder OpenSSL's environment names at the time.
class TrustStores {
public:
    // A new reference to the store, or null when the trust file cannot be loaded.
    X509_STORE* get(const std::string& trustFile) {
        const std::string file = trustFile.empty() ? defaultFile() : trustFile;
        const std::string key = trustFile.empty() ? "system " + file + " " + defaultFolder() : "file " + trustFile;
        const std::string stamp = fileStamp(file);
        std::lock_guard<std::mutex> guard(lock_);
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->key != key)
                continue;
            if (entry->stamp == stamp) {
                entries_.splice(entries_.begin(), entries_, entry);
                X509_STORE_up_ref(entry->store.get());
                return entry->store.get();
            }
            entries_.erase(entry);
            break;
        }
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
        const int loaded = !store              ? 0
                           : trustFile.empty() ? X509_STORE_set_default_paths(store.get())
                                               : X509_STORE_load_file(store.get(), trustFile.c_str());
        if (loaded != 1) {
            // What the failed load queued is not the next handshake's error.
            ERR_clear_error();
            return nullptr;
        }
        entries_.push_front(Entry{key, stamp, std::move(store)});
        if (entries_.size() > MAX_STORES)
            entries_.pop_back();
        X509_STORE_up_ref(entries_.front().store.get());
        return entries_.front().store.get();
    }

private:
    struct Entry {
        std::string key;
        std::string stamp;
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store;
    };
    static constexpr std::size_t MAX_STORES = 16;

    static std::string fromEnvironment(const char* name, const char* otherwise) {
        const char* value = std::getenv(name);
        return value ? value : otherwise;
    }
    static std::string defaultFile() {
        return fromEnvironment(X509_get_default_cert_file_env(), X509_get_default_cert_file());
    }
    static std::string defaultFolder() {
        return fromEnvironment(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
    }
    // Size and modification time; empty for a file that is not there.
    static std::string fileStamp(const std::string& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            return std::string();
        return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec);
    }

    std::mutex lock_;
    std::list<Entry> entries_;
};

TrustStores& trustStores() {
    static TrustStores* stores = new TrustStores;
    return *stores;
}

// What the verify callback of one handshake needs, owned by the connection.
struct Judge {
    std::string host;
    unsigned short port;
    TrustOptions options;
    ILogger* logger;
    bool chainFailed = false;
    bool decided = false;
    bool decidedVerified = false;
    bool accepted = false;
};

void freeJudge(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<Judge*>(pointer);
}

int judgeIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeJudge);
    return index;
}

// OpenSSL calls on after its depth-0 call when a later check fails (name constraints come after the signatures),
// so no answer is final until the verification ends: every call is answered, and one given to a chain that still
// verified is taken back by the first failure after it.
int verifyCallback(int preverified, X509_STORE_CTX* store) {
    SSL* connection = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    Judge* judge = connection ? static_cast<Judge*>(SSL_get_ex_data(connection, judgeIndex())) : nullptr;
    if (!judge)
        return 0;
    if (!preverified)
        judge->chainFailed = true;
    // The chain is judged with the certificate at depth 0.
    if (!judge->decided && X509_STORE_CTX_get_error_depth(store) > 0)
        return 1;
    if (!judge->decided || (judge->decidedVerified && judge->chainFailed)) {
        judge->decidedVerified = !judge->chainFailed;
        judge->accepted = acceptCertificate(X509_STORE_CTX_get0_cert(store), judge->decidedVerified, judge->host,
                                            judge->port, judge->options, judge->logger);
        judge->decided = true;
    }
    return judge->accepted ? 1 : 0;
}

// A filter over the socket BIO that OpenSSL made: reads go to it, writes go to its descriptor with MSG_NOSIGNAL.
int quietWrite(BIO* filter, const char* data, int length) {
    BIO_clear_retry_flags(filter);
    int socket = -1;
    if (BIO_get_fd(BIO_next(filter), &socket) < 0 || socket < 0)
        return -1;
    const ssize_t sent = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            BIO_set_retry_write(filter);
        return -1;
    }
    return static_cast<int>(sent);
}

int quietRead(BIO* filter, char* data, int length) {
    const int read = BIO_read(BIO_next(filter), data, length);
    BIO_clear_retry_flags(filter);
    BIO_copy_next_retry(filter);
    return read;
}

long quietControl(BIO* filter, int command, long number, void* pointer) {
    BIO* next = BIO_next(filter);
    return next ? BIO_ctrl(next, command, number, pointer) : 0;
}

int quietCreate(BIO* filter) {
    BIO_set_init(filter, 1);
    return 1;
}

int quietDestroy(BIO*) {
    return 1;
}

BIO_METHOD* quietMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_FILTER, "socket writes without SIGPIPE");
        if (made) {
            BIO_meth_set_write(made, quietWrite);
            BIO_meth_set_read(made, quietRead);
            BIO_meth_set_ctrl(made, quietControl);
            BIO_meth_set_create(made, quietCreate);
            BIO_meth_set_destroy(made, quietDestroy);
        }
        return made;
    }();
    return method;
}

// At the start of the first handshake, before OpenSSL wrote a byte, the socket BIO goes under the filter. Its
// maker may hold a pointer to it: it stays alive in the chain until the connection is freed.
void quietOnHandshake(const SSL* constConnection, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    SSL* connection = const_cast<SSL*>(constConnection);
    BIO* socket = SSL_get_rbio(connection);
    if (!socket || socket != SSL_get_wbio(connection) || BIO_method_type(socket) != BIO_TYPE_SOCKET || !quietMethod())
        return;
    BIO* filter = BIO_new(quietMethod());
    if (!filter)
        return;
    BIO_up_ref(socket); // the chain's reference; SSL_set_bio gives back the connection's
    BIO_push(filter, socket);
    SSL_set_bio(connection, filter, filter);
}

} // namespace

std::string sha256Fingerprint(const x509_st* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return std::string();
    static const char* const HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        if (i)
            out += ':';
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

bool refusedByRule(const boost::system::error_code& error) {
    return error.category() == boost::asio::error::get_ssl_category() &&
           ERR_GET_REASON(static_cast<unsigned long>(error.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED;
}

int failureLevel(const boost::system::error_code& error) {
    return refusedByRule(error) ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR;
}

void setFallbackLogger(ILogger* logger) {
    fallback = logger;
}

ILogger* fallbackLogger() {
    return fallback;
}

bool acceptCertificate(x509_st* certificate, bool chainVerified, const std::string& host, unsigned short port,
                       const TrustOptions& options, ILogger* logger) {
    if (!logger)
        logger = fallback;
    const std::string fingerprint = certificate ? sha256Fingerprint(certificate) : "none";
    const std::string endpoint = endpointText(host, port);
    if (certificate && chainVerified && namesHost(certificate, host))
        return true;
    if (options.mode == TrustMode::Verify) {
        QRN8_LOG_ERROR(logger) << " TLS certificate of " << endpoint << " refused: SHA-256 " << fingerprint
                               << " does not verify against "
                               << (options.trustFile.empty() ? "the system's trust store" : options.trustFile);
        return false;
    }
    std::string expected = options.fingerprint;
    if (expected.empty() && certificate) {
        bool first = false;
        expected = pinFor(options.pinScope.empty() ? endpoint : options.pinScope, fingerprint, first);
        if (first) {
            QRN8_LOG_WARNING(logger) << " TLS certificate of " << endpoint
                                     << " does not verify; pinned on first use: SHA-256 " << fingerprint;
        }
    }
    if (certificate && compact(expected) == compact(fingerprint))
        return true;
    QRN8_LOG_ERROR(logger) << " TLS certificate of " << endpoint << " refused: SHA-256 " << fingerprint << ", expected "
                           << (expected.empty() ? "a certificate" : expected);
    return false;
}

boost::system::error_code judgePeer(ssl_st* connection, const std::string& host, unsigned short port,
                                    const TrustOptions& options, ILogger* logger) {
    auto judge = std::make_unique<Judge>(Judge{host, port, options, logger});
    if (!connection)
        return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    // The name for virtual hosts, the one the certificate is checked by; an address is no name.
    if (!host.empty() && !isAddress(host) && SSL_set_tlsext_host_name(connection, host.c_str()) != 1)
        return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    std::unique_ptr<Judge> earlier(static_cast<Judge*>(SSL_get_ex_data(connection, judgeIndex())));
    if (SSL_set_ex_data(connection, judgeIndex(), judge.get()) != 1) {
        earlier.release();
        return boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
    }
    judge.release();
    // Every certificate reaches the callback, which alone decides.
    SSL_set_verify(connection, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, verifyCallback);
    return boost::system::error_code();
}

x509_store_st* sharedTrustStore(const std::string& trustFile) {
    return trustStores().get(trustFile);
}

boost::system::error_code trustPeer(ssl_st* connection, const std::string& host, unsigned short port,
                                    const TrustOptions& options, ILogger* logger) {
    if (!connection || !SSL_get_SSL_CTX(connection))
        return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    X509_STORE* store = trustStores().get(options.trustFile);
    if (!store) {
        QRN8_LOG_ERROR(logger) << " TLS trust file \"" << options.trustFile << "\" cannot be loaded";
        return boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    }
    // The connection's own verify store: the context, which other connections share, is left as it is.
    const long set = SSL_set1_verify_cert_store(connection, store);
    X509_STORE_free(store);
    if (set != 1)
        return boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
    return judgePeer(connection, host, port, options, logger);
}

void sendWithoutSigpipe(ssl_ctx_st* context) {
    if (context)
        SSL_CTX_set_info_callback(context, quietOnHandshake);
}

} // namespace tls
} // namespace QRN8
