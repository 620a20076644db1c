/*
 * Keeps a device's authentication state, its shared TLS context and the sockets of its running
 * calls. Bindings read the record and mode with get, draw nonce counts from takeNonceCount, and
 * store what worked with set. One mutex guards that state and another the TLS context, so a slow
 * context build does not hold up authentication. Socket tracking is forwarded to a CallGroup with
 * its own lock; Scope separately marks a group as the current thread's.
 */
#include "onvif/gSoap/DigestSession.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <openssl/ssl.h>

namespace OnvifUtil {

namespace {

// Null stays null, so an absent text remains distinct from an empty one; strdup's memory matches
// the free in release.
char* duplicate(const char* text) {
    return text ? ::strdup(text) : nullptr;
}

void release(char*& text) {
    std::free(text);
    text = nullptr;
}

// Does not own the group: the innermost Scope's shared_ptr keeps it alive while this points to it.
thread_local CallGroup* groupOnThread = nullptr;

} // namespace

DigestRecord::DigestRecord(const DigestRecord& other) {
    *this = other;
}

DigestRecord& DigestRecord::operator=(const DigestRecord& other) {
    // Without this check, clear would free the very texts about to be copied.
    if (this == &other)
        return *this;
    clear();
    info_.authrealm = duplicate(other.info_.authrealm);
    info_.userid = duplicate(other.info_.userid);
    info_.passwd = duplicate(other.info_.passwd);
    info_.nonce = duplicate(other.info_.nonce);
    info_.opaque = duplicate(other.info_.opaque);
    info_.qop = duplicate(other.info_.qop);
    info_.alg = duplicate(other.info_.alg);
    return *this;
}

DigestRecord::~DigestRecord() {
    clear();
}

void DigestRecord::clear() {
    release(info_.authrealm);
    release(info_.userid);
    if (info_.passwd) {
        std::memset(info_.passwd, 0, std::strlen(info_.passwd));
        release(info_.passwd);
    }
    release(info_.nonce);
    release(info_.opaque);
    release(info_.qop);
    release(info_.alg);
}

std::pair<DigestRecord, AuthMode> DigestSession::get() const {
    std::lock_guard<std::mutex> lock(lock_);
    return {record_, mode_};
}

void DigestSession::set(const DigestRecord& record, AuthMode mode, unsigned long nextNonceCount) {
    std::lock_guard<std::mutex> lock(lock_);
    // Compared before record_ is overwritten. With the count at 7, storing the same nonce with 5
    // keeps 7, so no count is reused; a different nonce takes 5.
    const bool sameNonce =
        record_.info().nonce && record.info().nonce && std::strcmp(record_.info().nonce, record.info().nonce) == 0;
    // Another binding may have drawn further on the same nonce meanwhile.
    nonceCount_ = sameNonce ? std::max(nonceCount_, nextNonceCount) : nextNonceCount;
    record_ = record;
    mode_ = mode;
}

unsigned long DigestSession::takeNonceCount(const char* nonce) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!nonce || !record_.info().nonce || std::strcmp(nonce, record_.info().nonce) != 0)
        return 0;
    return nonceCount_++;
}

void DigestSession::reset() {
    std::lock_guard<std::mutex> lock(lock_);
    record_.clear();
    mode_ = AuthMode::None;
    nonceCount_ = 1;
}

// One bit per mode: UsernameToken (2) sets 4, HttpDigest (3) sets 8, both together 12.
void DigestSession::refuse(AuthMode mode) {
    std::lock_guard<std::mutex> lock(lock_);
    if (attempt_)
        refused_ |= 1u << static_cast<unsigned>(mode);
}

bool DigestSession::refused(AuthMode mode) const {
    std::lock_guard<std::mutex> lock(lock_);
    return (refused_ & (1u << static_cast<unsigned>(mode))) != 0;
}

void DigestSession::beginAttempt() {
    std::lock_guard<std::mutex> lock(lock_);
    refused_ = 0;
    attempt_ = true;
}

void DigestSession::endAttempt() {
    std::lock_guard<std::mutex> lock(lock_);
    attempt_ = false;
}

TlsPolicy DigestSession::tlsPolicy() const {
    std::lock_guard<std::mutex> lock(lock_);
    return tls_;
}

void DigestSession::setTlsPolicy(const TlsPolicy& policy) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        tls_ = policy;
    }
    // The block above has already released lock_, so the two mutexes are never held together.
    // Bindings still holding the old context keep it alive through their shared_ptr.
    std::lock_guard<std::mutex> lock(tlsLock_);
    tlsContext_.reset();
}

std::shared_ptr<ssl_ctx_st> DigestSession::tlsContext(const std::string& trustFile,
                                                      const std::function<ssl_ctx_st*()>& build) {
    // Held across build, which therefore must not call tlsContext or setTlsPolicy on this store. A
    // failed build leaves the cached context and its trust file as they were.
    std::lock_guard<std::mutex> lock(tlsLock_);
    if (!tlsContext_ || tlsTrust_ != trustFile) {
        ssl_ctx_st* built = build();
        if (!built)
            return nullptr;
        tlsContext_.reset(built, SSL_CTX_free);
        tlsTrust_ = trustFile;
    }
    return tlsContext_;
}

bool DigestSession::enterCall(int socket) {
    return calls_->enter(socket);
}

void DigestSession::leaveCall(int socket) {
    calls_->leave(socket);
}

void DigestSession::abortCalls() {
    calls_->abort();
}

void DigestSession::allowCalls() {
    calls_->allow();
}

bool DigestSession::callsAborted() const {
    return calls_->aborted();
}

// The previous group is saved before the body replaces it, so nested scopes must end in reverse
// order of opening.
CallGroup::Scope::Scope(std::shared_ptr<CallGroup> group) : group_(std::move(group)), outer_(groupOnThread) {
    groupOnThread = group_.get();
}

CallGroup::Scope::~Scope() {
    groupOnThread = outer_;
}

std::shared_ptr<CallGroup> CallGroup::current() {
    return groupOnThread ? groupOnThread->shared_from_this() : nullptr;
}

bool CallGroup::enter(int socket) {
    std::lock_guard<std::mutex> lock(lock_);
    // Tested under the lock abort takes: a call either registers first and gets shut down, or sees
    // the flag and is turned away.
    if (aborted_)
        return false;
    if (std::find(sockets_.begin(), sockets_.end(), socket) == sockets_.end())
        sockets_.push_back(socket);
    return true;
}

void CallGroup::leave(int socket) {
    std::lock_guard<std::mutex> lock(lock_);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
}

void CallGroup::abort() {
    std::lock_guard<std::mutex> lock(lock_);
    aborted_ = true;
    // The sockets stay listed until their calls leave; allow clears the flag but revives none of
    // them.
    for (int socket : sockets_)
        ::shutdown(socket, SHUT_RDWR);
}

void CallGroup::allow() {
    std::lock_guard<std::mutex> lock(lock_);
    aborted_ = false;
}

bool CallGroup::aborted() const {
    std::lock_guard<std::mutex> lock(lock_);
    return aborted_;
}

} // namespace OnvifUtil
