// What worked to authenticate at one device, shared by all its SOAP bindings so a
// new binding authenticates on its first request, and the sockets of the device's
// calls in progress. Memory only: never written to a file or a log.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "httpda.h"

struct ssl_ctx_st;

namespace OnvifUtil {

// The values the store keeps.
enum class AuthMode { None = 0, UsernameToken = 2, HttpDigest = 3 };

// The digest plug-in's saved state: realm, user id, password, nonce, opaque, qop and algorithm, each optional.
// A copy duplicates every present text; the holder frees its texts.
class DigestRecord {
public:
    DigestRecord() = default;
    DigestRecord(const DigestRecord& other);
    DigestRecord& operator=(const DigestRecord& other);
    ~DigestRecord();

    // Frees the texts; every one absent afterwards.
    void clear();
    bool hasRealm() const { return info_.authrealm != nullptr; }
    http_da_info& info() { return info_; }
    const http_da_info& info() const { return info_; }

private:
    http_da_info info_{};
};

// How an HTTPS device's certificate is checked: "pin" accepts a certificate that verifies, else the one the
// host named or, without one, the first one seen; "verify" accepts only one that verifies.
enum class TlsVerification { Pin, Verify };

struct TlsPolicy {
    TlsVerification mode = TlsVerification::Pin;
    std::string trustFile;   // PEM; empty: OpenSSL's default trust store
    std::string fingerprint; // SHA-256 the host expects; empty: pin on first use
    std::string device = {}; // the host the device is reached by: its one pin scope, whatever hosts its services name
};

// The SOAP calls of one channel (or one probe), so that its Stop and Destroy end them as a disconnect ends the
// device's: every binding used inside a scope of the group registers the socket of its call in progress here, and
// abort shuts those sockets down (never closes them: the calling thread owns them) and fails every call that would
// begin, until allow.
//
// Threading: a scope belongs to the thread that opened it; abort, allow and aborted come from any thread.
class CallGroup : public std::enable_shared_from_this<CallGroup> {
public:
    // Makes the group the calling thread's for its life: the calls made meanwhile belong to it. Scopes nest.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<CallGroup> group);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<CallGroup> group_;
        CallGroup* outer_;
    };

    // The group of the calling thread's innermost scope; null outside every scope.
    static std::shared_ptr<CallGroup> current();

    // The socket a call of the group now talks on; false once the group is aborted, and the call gives up.
    bool enter(int socket);
    // Before the socket is closed, so an abort never meets a number the system has handed out again.
    void leave(int socket);
    void abort();
    void allow();
    bool aborted() const;

private:
    mutable std::mutex lock_;
    std::vector<int> sockets_;
    bool aborted_ = false;
};

class DigestSession {
public:
    std::pair<DigestRecord, AuthMode> get() const;
    // nextNonceCount: the first count not yet sent with the record's nonce (1 for a fresh challenge).
    void set(const DigestRecord& record, AuthMode mode, unsigned long nextNonceCount = 1);
    // Clears the digest record and the mode; the TLS policy and the refused schemes stay.
    void reset();
    // A scheme whose answer refused the credentials within a connect attempt is not tried again by any binding of
    // the device until the next attempt forgets it: a camera may lock the account after a few failed logins. Once
    // the attempt has ended a refusal is its caller's alone: cameras also refuse an operation above the account's
    // level, and that must not cost the device a scheme that works.
    void refuse(AuthMode mode);
    bool refused(AuthMode mode) const;
    // Forgets the refusals and records them again until endAttempt. A store outside a device records always.
    void beginAttempt();
    void endAttempt();
    // The nonce count for the next request with the given nonce, never handed out twice; 0 when the store holds
    // another nonce. A server refuses a count it has seen, so every binding of the device draws from here.
    unsigned long takeNonceCount(const char* nonce);

    TlsPolicy tlsPolicy() const;
    // Also forgets the shared TLS context: each connect attempt reads the trust store anew.
    void setTlsPolicy(const TlsPolicy& policy);
    // The TLS client context of the device's https bindings for the trust file (empty: OpenSSL's default store):
    // `build` makes it the first time, and every later binding takes that one. Loading a trust store costs tens of
    // ms, hundreds under the sanitizers, which a binding made at a channel's start would add to its Stop. A context
    // holds no state of a connection; what a certificate must meet is judged per connection after the handshake.
    // Null when the build fails.
    std::shared_ptr<ssl_ctx_st> tlsContext(const std::string& trustFile, const std::function<ssl_ctx_st*()>& build);

    // The socket a call of the device now talks on; false once the calls are aborted, and the call gives up.
    bool enterCall(int socket);
    // Before the socket is closed, so an abort never meets a number the system has handed out again.
    void leaveCall(int socket);
    // Shuts down the socket of every call in progress (never closes it: its call's thread owns it) and fails the
    // calls that would begin, until allowCalls: a disconnect waits for no device that holds its answer.
    void abortCalls();
    void allowCalls();
    bool callsAborted() const;

private:
    mutable std::mutex lock_;
    DigestRecord record_;
    AuthMode mode_ = AuthMode::None;
    unsigned long nonceCount_ = 1;
    unsigned refused_ = 0; // bit per AuthMode value
    bool attempt_ = true;  // refusals are recorded
    TlsPolicy tls_;
    // Held while a context is built, so concurrent bindings build one; never taken with lock_ held.
    std::mutex tlsLock_;
    std::string tlsTrust_;
    std::shared_ptr<ssl_ctx_st> tlsContext_;
    // The device's calls: a group no scope names, which a disconnect shuts down.
    std::shared_ptr<CallGroup> calls_ = std::make_shared<CallGroup>();
};

} // namespace OnvifUtil
