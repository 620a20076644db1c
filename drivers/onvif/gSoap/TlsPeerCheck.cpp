#include "onvif/gSoap/TlsPeerCheck.h"

#include <cctype>
#include <memory>
#include <mutex>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "LoggerHelper.h"
#include "onvif/gSoap/SoapWrapper.h"

namespace OnvifUtil {

namespace {

std::string compact(const std::string& fingerprint) {
    std::string out;
    for (char c : fingerprint)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool namesHost(X509* certificate, const std::string& host) {
    return X509_check_ip_asc(certificate, host.c_str(), 0) == 1 ||
           X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr) == 1;
}

// What the verify callback of one handshake needs; reached through the connection's ex_data slot.
struct Judge {
    std::string host;
    TlsPolicy policy;
    DigestSession* store;
    QRN8::ILogger* logger;
    bool chainFailed = false;
    bool decided = false;
    bool accepted = false;
};

int judgeIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The slot that owns each connection's judge. Its free callback lives in this plug-in's code, and OpenSSL's
// table of callbacks outlives the plug-in: the slot is given back when the plug-in goes, or the next SSL_free
// anywhere in the host would call into unloaded code.
std::mutex holderLock;
int holderSlot = -1;

void freeHolder(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::shared_ptr<Judge>*>(pointer);
}

int holderIndex() {
    std::lock_guard<std::mutex> guard(holderLock);
    if (holderSlot < 0)
        holderSlot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeHolder);
    return holderSlot;
}

int verifyCallback(int preverified, X509_STORE_CTX* store) {
    SSL* connection = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    Judge* judge = connection ? static_cast<Judge*>(SSL_get_ex_data(connection, judgeIndex())) : nullptr;
    if (!judge)
        return 0;
    if (X509_STORE_CTX_get_error_depth(store) > 0) {
        // The chain is judged with the certificate at depth 0.
        if (!preverified)
            judge->chainFailed = true;
        return 1;
    }
    if (!judge->decided) {
        X509* certificate = X509_STORE_CTX_get_current_cert(store);
        judge->accepted = acceptPeerCertificate(certificate, preverified && !judge->chainFailed, judge->host,
                                                judge->policy, judge->store, judge->logger);
        judge->decided = true;
    }
    return judge->accepted ? 1 : 0;
}

} // namespace

bool acceptPeerCertificate(const void* x509, bool chainVerified, const std::string& host, const TlsPolicy& policy,
                           DigestSession* store, QRN8::ILogger* logger) {
    X509* certificate = static_cast<X509*>(const_cast<void*>(x509));
    const std::string fingerprint = certificate ? sha256Fingerprint(certificate) : "none";
    const bool present = certificate != nullptr;
    if (present && chainVerified && namesHost(certificate, host))
        return true;
    if (policy.mode == TlsVerification::Verify) {
        QRN8_LOG_ERROR(logger) << "Onvif: TLS certificate of " << host << " refused: SHA-256 " << fingerprint
                               << " does not verify against "
                               << (policy.trustFile.empty() ? "the default trust store" : policy.trustFile);
        return false;
    }
    std::string expected = policy.fingerprint;
    if (expected.empty() && present) {
        bool first = false;
        if (store) {
            expected = store->pin(fingerprint, first);
        } else {
            expected = fingerprint;
            first = true;
        }
        if (first) {
            QRN8_LOG_WARNING(logger) << "Onvif: TLS certificate of " << host
                                     << " does not verify; pinned on first use: SHA-256 " << fingerprint;
        }
    }
    if (present && compact(expected) == compact(fingerprint))
        return true;
    QRN8_LOG_ERROR(logger) << "Onvif: TLS certificate of " << host << " refused: SHA-256 " << fingerprint
                           << ", expected " << (expected.empty() ? "a certificate" : expected);
    return false;
}

TlsPeerCheck makeTlsPeerCheck(const std::string& host, const TlsPolicy& policy, DigestSession* store,
                              QRN8::ILogger* logger) {
    return [host, policy, store, logger](boost::asio::ssl::context& context, TlsStream& stream) {
        boost::system::error_code error;
        if (policy.trustFile.empty())
            context.set_default_verify_paths(error);
        else
            context.load_verify_file(policy.trustFile, error);
        if (error)
            return error;
        // One judge per handshake: the stream is renewed for every TLS connection and owns it from here.
        auto judge = std::make_shared<Judge>(Judge{host, policy, store, logger});
        SSL* connection = stream.native_handle();
        auto* held = new std::shared_ptr<Judge>(judge);
        if (SSL_set_ex_data(connection, holderIndex(), held) != 1) {
            delete held;
            return boost::system::error_code(boost::asio::error::no_memory);
        }
        SSL_set_ex_data(connection, judgeIndex(), judge.get());
        SSL_set_verify(connection, SSL_VERIFY_PEER, verifyCallback);
        return boost::system::error_code();
    };
}

void releaseTlsPeerChecks() {
    std::lock_guard<std::mutex> guard(holderLock);
    if (holderSlot < 0)
        return;
    CRYPTO_free_ex_index(CRYPTO_EX_INDEX_SSL, holderSlot);
    holderSlot = -1;
}

} // namespace OnvifUtil
