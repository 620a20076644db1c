/*
 * Runs a SOAP device inside the test process: the constructor binds a gSOAP context and starts the
 * accept loop, which gives a connection its own copied context and thread. Requests are served
 * under one serve lock, so operations take turns except while one waits and lets go of it. The
 * operations call authorize first, which fills the request record, checks credentials and may play
 * an injected answer; the record joins the log as the response status goes out. The destructor
 * raises the stop flag, wakes the waiters and joins the threads before it frees the master
 * context.
 */
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"

#include "TlsClient.h"
#include "httpda.h"
#include "onvif/soap/DigestHeaders.h"
#include "smdevp.h"
#include "wsseapi.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace OnvifFake {

namespace {

// The order matters: soap_destroy deletes the managed C++ objects, soap_end the remaining data of
// the context, and soap_free then releases the context itself.
void freeContext(soap* s) {
    soap_destroy(s);
    soap_end(s);
    soap_free(s);
}

} // namespace

// Capture files of all fakes of a process are numbered in one sequence.
std::atomic<unsigned> capturedInProcess{0};

// Stands in for the context's frecv and passes on to the callback the constructor saved. At the
// end of the input n is 0 and nothing is appended.
size_t FakeDevice::Impl::captureReceive(soap* s, char* buf, size_t len) {
    Connection* c = connectionOf(s);
    size_t n = c->device->receive(s, buf, len);
    c->received.append(buf, n);
    return n;
}

int FakeDevice::Impl::captureSend(soap* s, const char* buf, size_t len) {
    Connection* c = connectionOf(s);
    // Kept before the send, so the capture also holds bytes that the client did not get.
    c->sent.append(buf, len);
    return c->device->send(s, buf, len);
}

// Sends in pieces, the serve lock let go between them; the device's stop or a gone client ends the answer.
int FakeDevice::Impl::trickleSend(soap* s, const char* buf, size_t len) {
    Connection* c = connectionOf(s);
    Impl* d = c->device;
    const Injected& t = c->trickle;
    std::string out;
    // Until the blank line that ends the HTTP head has come, the bytes are held back and reported
    // as sent, because the padding has to go between head and body.
    if (!c->headSent) {
        c->head.append(buf, len);
        const size_t end = c->head.find("\r\n\r\n");
        if (end == std::string::npos)
            return SOAP_OK;
        out = c->head.substr(0, end + 4);
        // Writes the padding as HTTP chunks of spaces, each with its size in hexadecimal. Padding
        // 2500 with chunk 1000 gives 3E8, 3E8 and 1F4, that is 1000, 1000 and 500 bytes.
        for (size_t left = t.padding; left > 0;) {
            const size_t n = std::min(left, static_cast<size_t>(t.chunk));
            char size[32];
            std::snprintf(size, sizeof size, "%zX\r\n", n);
            out += size + std::string(n, ' ') + "\r\n";
            left -= n;
        }
        // What follows the head is already in chunked form, since injected() switches the output
        // to chunks when there is padding.
        out += c->head.substr(end + 4);
        c->headSent = true;
    } else {
        out.assign(buf, len);
    }
    // The answer goes out in slices of t.chunk bytes, which has to be above 0 for the loop to
    // advance. Ten bytes with chunk 4 go as 4, 4 and 2.
    for (size_t at = 0; at < out.size(); at += static_cast<size_t>(t.chunk)) {
        // The pause comes before the slice, the first one included. wait_for returns true when the
        // device stops, and SOAP_EOF then ends the answer early.
        if (d->eventsChanged.wait_for(*c->serving, std::chrono::milliseconds(t.intervalMs),
                                      [d] { return d->stopping.load(); }))
            return SOAP_EOF;
        // sendOn is the callback that was in place before the trickle, so a capture still sees the
        // slices.
        if (int rc = c->sendOn(s, out.data() + at, std::min(out.size() - at, static_cast<size_t>(t.chunk))))
            return rc;
    }
    return SOAP_OK;
}

// Writes the envelope of each direction, without its HTTP header, as <n>-<operation>-request/response.xml.
void FakeDevice::Impl::writeCapture(const Connection& c) {
    // A message without the blank line after its header is written whole.
    auto body = [](const std::string& m) {
        size_t p = m.find("\r\n\r\n");
        return p == std::string::npos ? m : m.substr(p + 4);
    };
    // "media2/GetProfiles" and the like name no folder: the service goes into the file name.
    std::string operation = c.current.operation.empty() ? "unknown" : c.current.operation;
    std::replace(operation.begin(), operation.end(), '/', '_');
    const std::string stem =
        captureDir + "/" + std::to_string(getpid()) + "-" + std::to_string(++capturedInProcess) + "-" + operation;
    std::ofstream(stem + "-request.xml", std::ios::binary) << body(c.received);
    std::ofstream(stem + "-response.xml", std::ios::binary) << body(c.sent);
}

// An HTTP client probing for the challenge (curl --digest) posts without a body first: answer it with the
// challenge instead of a parse fault.
int FakeDevice::Impl::challengeEmptyPost(soap* s) {
    // The saved parser runs first, because the tests below read the status, length and mode it
    // sets.
    auto* d = deviceOf(s);
    if (int rc = d->parseHeader(s))
        return rc;
    // A chunked request carries no length either, so a length of 0 means an empty body only when
    // the chunk flag is off.
    if (s->status == SOAP_POST && s->length == 0 && !(s->imode & SOAP_IO_CHUNK)) {
        // The operation needs a name here, since logResponse skips a record without one.
        connectionOf(s)->current.operation = "(empty)";
        connectionOf(s)->current.authentication = "none";
        // The digest plug-in builds its challenge from authrealm; returning 401 ends the request
        // before an envelope is looked for.
        s->authrealm = soap_strdup(s, d->world.realm.c_str());
        return 401;
    }
    return SOAP_OK;
}

// The runtime adds a Basic challenge to every 401; a UsernameToken-only device sends none.
int FakeDevice::Impl::dropChallenge(soap* s, const char* key, const char* value) {
    auto* d = deviceOf(s);
    // Returning SOAP_OK without passing the header on drops it while the response continues.
    // Header names are compared without regard to case.
    if (key && strcasecmp(key, "WWW-Authenticate") == 0)
        return SOAP_OK;
    return d->postHeader(s, key, value);
}

namespace {

// A UsernameToken's password without the replay check: plain text, or the
// digest Base64(SHA-1(nonce, created, password)).
bool tokenPasswordMatches(soap* s, const std::string& password) {
    const _wsse__UsernameToken* token = soap_wsse_UsernameToken(s, nullptr);
    if (!token || !token->Password || !token->Password->__item)
        return false;
    // A token without a type, or with another type than digest, is compared as plain text.
    if (!token->Password->Type || std::strcmp(token->Password->Type, wsse_PasswordDigestURI) != 0)
        return password == token->Password->__item;
    if (!token->Nonce || !token->Nonce->__item || !token->wsu__Created)
        return false;
    int nonceLength = 0;
    // With a null buffer gSOAP allocates the decoded nonce in the context. The digest is taken
    // over these raw bytes, not over their Base64 text.
    const char* nonce = soap_base642s(s, token->Nonce->__item, nullptr, 0, &nonceLength);
    char supplied[SOAP_SMD_SHA1_SIZE];
    int suppliedLength = 0;
    // A digest that does not decode to exactly the 20 bytes of a SHA-1 is refused before the
    // comparison.
    if (!nonce || !soap_base642s(s, token->Password->__item, supplied, sizeof supplied, &suppliedLength) ||
        suppliedLength != SOAP_SMD_SHA1_SIZE)
        return false;
    soap_smd_data context;
    char expected[SOAP_SMD_SHA1_SIZE];
    // The calls return nonzero on failure, so the chain stops at the first error and the token
    // counts as wrong. The order nonce, created, password is part of the digest's definition.
    if (soap_smd_init(s, &context, SOAP_SMD_DGST_SHA1, nullptr, 0) ||
        soap_smd_update(s, &context, nonce, static_cast<size_t>(nonceLength)) ||
        soap_smd_update(s, &context, token->wsu__Created, std::strlen(token->wsu__Created)) ||
        soap_smd_update(s, &context, password.data(), password.size()) ||
        soap_smd_final(s, &context, expected, nullptr))
        return false;
    return std::memcmp(expected, supplied, SOAP_SMD_SHA1_SIZE) == 0;
}

// Turns what an operation returned into the status for the log: SOAP_OK is 200, a value that
// already is an HTTP status, such as 401, stays, and another error is 400 for a Sender fault and
// 500 otherwise.
int httpStatus(soap* s, int status) {
    if (status == SOAP_OK)
        return 200;
    if (status >= 100 && status < 600)
        return status;
    const char** code = soap_faultcode(s);
    return code && *code && std::strstr(*code, "Sender") ? 400 : 500;
}

} // namespace

// Logs the request as its HTTP status goes out, before the client can read the answer.
int FakeDevice::Impl::logResponse(soap* s, int status, ULONG64 count) {
    Connection* c = connectionOf(s);
    auto* d = c->device;
    // An empty operation means there is nothing to log, as after an injected Close, which has
    // written its record itself.
    if (!c->current.operation.empty()) {
        // An injected status replaces the computed one both in the log and on the wire; 0 means
        // none was injected.
        c->current.status = c->injectedStatus ? c->injectedStatus : httpStatus(s, status);
        if (c->injectedStatus)
            status = c->injectedStatus;
        std::lock_guard<std::mutex> lock(d->mutex);
        d->log.push_back(c->current);
    }
    return d->sendResponse(s, status, count);
}

// The pointer leads into world.users, so it holds as long as that list is not changed. Null stands
// for a missing or unknown login.
const std::string* FakeDevice::Impl::passwordOf(const char* login) const {
    if (!login)
        return nullptr;
    for (const auto& u : world.users)
        if (u.first == login)
            return &u.second;
    return nullptr;
}

// Uses mutex and not the serve lock, because expireNonces runs on the test's thread.
bool FakeDevice::Impl::nonceExpired(const std::string& nonce) const {
    std::lock_guard<std::mutex> lock(mutex);
    return expiredNonces.count(nonce) != 0;
}

void FakeDevice::Impl::acceptNonce(const std::string& nonce) {
    std::lock_guard<std::mutex> lock(mutex);
    acceptedNonces.insert(nonce);
}

// A serviceBase replaces scheme, host and port together. Otherwise the port is the one read back
// after the bind, so this needs a finished constructor to be right.
std::string FakeDevice::Impl::url(const std::string& path) const {
    if (!world.serviceBase.empty())
        return world.serviceBase + path;
    return (world.tlsKeyFile.empty() ? "http://" : "https://") + address + ":" + std::to_string(port) + path;
}

void FakeDevice::Impl::run() {
    while (!stopping) {
        // Joins the threads that have finished on each turn, so the list of served connections
        // does not keep growing.
        reapConnections(false);
        {
            // At most MAX_CONNECTIONS at once; the next waits for one to end.
            std::unique_lock<std::mutex> lock(connectionsMutex);
            connectionEnded.wait(lock, [this] { return activeConnections < MAX_CONNECTIONS || stopping; });
            if (stopping)
                break;
        }
        SOAP_SOCKET s = soap_accept(master);
        if (!soap_valid_socket(s)) {
            // An errnum of 0 marks the accept time-out; another value is a real error and ends the
            // loop.
            if (stopping || master->errnum != 0)
                break;
            continue; // accept time-out: look at the stop flag again
        }
        // The peek needs readable bytes, so tunnels are looked for only without TLS. On true the
        // connection is dealt with: a relay works on its own duplicate, so this descriptor is
        // closed here.
        if (world.tlsKeyFile.empty() && world.rtspTunnel > 0 && relayTunnel(s)) {
            ::close(s);
            continue;
        }
        soap* c = soap_copy(master);
        master->socket = SOAP_INVALID_SOCKET; // the copy owns it now
        {
            std::lock_guard<std::mutex> lock(connectionsMutex);
            // Counted before the thread starts, so the limit holds on the next turn even if the
            // thread has not run yet.
            ++activeConnections;
        }
        // Shared between the thread and its entry in served, so the flag outlives whichever lets
        // go of it first.
        auto done = std::make_shared<std::atomic<bool>>(false);
        served.push_back(Served{std::thread([this, c, done] {
                                    // The context is freed before the count drops, so a waiting
                                    // accept gets its place only after this connection's resources
                                    // are gone. The done flag comes after that, and
                                    // reapConnections then joins without a long wait.
                                    serveConnection(c);
                                    freeContext(c);
                                    {
                                        std::lock_guard<std::mutex> lock(connectionsMutex);
                                        --activeConnections;
                                    }
                                    *done = true;
                                    connectionEnded.notify_all();
                                }),
                                done});
    }
    // Joins the connections still open, so once this thread has ended no connection thread is
    // left.
    reapConnections(true);
}

// Runs only on the accept thread, so served needs no lock. With all set, the join waits for
// threads that are still serving.
void FakeDevice::Impl::reapConnections(bool all) {
    for (auto it = served.begin(); it != served.end();) {
        if (all || *it->done) {
            it->thread.join();
            it = served.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeDevice::Impl::serveConnection(soap* c) {
    // Lives on this thread's stack, and c->user points to it, so the callbacks may use it only
    // while this method runs.
    Connection connection;
    connection.device = this;
    c->user = &connection;
    // A client that fails the TLS handshake gets no answer; the next one is served.
    if (!world.tlsKeyFile.empty() && soap_ssl_accept(c) != SOAP_OK)
        return;
    // Taken after the TLS handshake, so a slow handshake does not hold up other connections.
    std::unique_lock<std::mutex> serving(serveMutex);
    // Lets PullMessages, Renew and trickleSend wait on a condition variable with the very lock
    // this thread holds.
    connection.serving = &serving;
    serve(c);
    // The capture files are written without the lock, since they use nothing but this connection's
    // data.
    serving.unlock();
    if (!captureDir.empty())
        writeCapture(connection);
}

namespace {

// Waits at most a second for the request head, without taking it from the socket.
std::string peekHead(int socket) {
    char buffer[4096];
    // Ten rounds of up to 100 ms make up the second.
    for (int round = 0; round < 10; ++round) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        // MSG_PEEK leaves the bytes in the socket, so gSOAP can still read the request from its
        // start if it is no tunnel.
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_PEEK);
        if (n <= 0)
            return std::string();
        // A peek starts at the first byte again, so the head is built afresh in a round and not
        // appended to. A full buffer is returned even without the blank line.
        std::string head(buffer, static_cast<size_t>(n));
        if (head.find("\r\n\r\n") != std::string::npos || n == static_cast<ssize_t>(sizeof buffer))
            return head;
    }
    return std::string();
}

// Copies both ways until either side closes or the device stops; polls so the stop flag is seen.
void pump(int a, int b, const std::atomic<bool>& stopping) {
    char buffer[16384];
    while (!stopping) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(p, 2, 200) < 0)
            break;
        bool closed = false;
        for (int i = 0; i < 2 && !closed; ++i) {
            // Hang-ups and errors go through recv as well, which then reports the end of the
            // connection.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
            // Index 1 - i is the other side. A short send counts as closed, and MSG_NOSIGNAL keeps
            // a closed peer from raising SIGPIPE.
            closed = n <= 0 || ::send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
        }
        if (closed)
            break;
    }
    ::close(a);
    ::close(b);
}

} // namespace

// False means an ordinary request, to be served as usual; true means that the caller has to close
// the socket, whether or not the relay came about.
bool FakeDevice::Impl::relayTunnel(SOAP_SOCKET socket) {
    std::string head = peekHead(socket);
    // HTTP header names ignore case, so the head is lowered before the search.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    if (head.find("x-sessioncookie") == std::string::npos)
        return false;
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(world.rtspTunnel));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(upstream);
        return true; // refused: the client sees the connection close
    }
    {
        // The tunnel gets its log entry here, because it does not pass through logResponse.
        std::lock_guard<std::mutex> lock(mutex);
        RequestRecord r;
        r.operation = "rtspTunnel";
        r.authentication = "none";
        log.push_back(r);
    }
    // The relay closes both descriptors it is given, hence the duplicate: the accept loop closes
    // the original. stopping goes in by reference, which holds because the destructor joins the
    // relays.
    relays.emplace_back(pump, ::dup(socket), upstream, std::cref(stopping));
    return true;
}

void FakeDevice::Impl::serve(soap* c) {
    // The callbacks are set on this connection's copy, while the originals stay saved in the
    // device for the wrappers to call.
    c->fresponse = logResponse;
    // The request's bytes are kept for the operations that read what the parse does not keep.
    c->frecv = captureReceive;
    if (!captureDir.empty())
        c->fsend = captureSend;
    // Only where Digest is accepted does an empty post get a challenge.
    if (world.auth == "digest" || world.auth == "either")
        c->fparse = challengeEmptyPost;
    if (world.auth == "usernametoken")
        c->fposthdr = dropChallenge;
    soap_serve(c);
}

namespace {

const char* const kDiscoveryGroup = "239.255.255.250";
const int kDiscoveryPort = 3702;
// A UDP payload over IPv4 is at most 65507 bytes, so a datagram fits whole.
const size_t kMaxDatagram = 65536;
const char* const kAddressing2004 = "http://schemas.xmlsoap.org/ws/2004/08/addressing";

// Records the request and checks its credentials as the world asks.
int checkCredentials(soap* s, const char* operation, bool needsCredentials) {
    FakeDevice::Impl* d = deviceOf(s);
    RequestRecord& current = connectionOf(s)->current;
    // Filled in before the checks, so a refused request is logged with its operation and with none
    // as authentication.
    current.operation = operation;
    current.action = s->action ? s->action : "";
    current.authentication = "none";
    const std::string& mode = d->world.auth;
    const bool digest = mode == "digest" || mode == "either";
    const bool token = mode == "usernametoken" || mode == "either";
    // Without the right realm the Digest credentials are passed over and the request goes on to
    // the token check and then the 401.
    if (digest && s->authrealm && s->userid && d->world.realm == s->authrealm) {
        const std::string* password = d->passwordOf(s->userid);
        const auto* data = static_cast<http_da_data*>(soap_lookup_plugin(s, http_da_id));
        const std::string nonce = data && data->nonce ? data->nonce : "";
        // An expired nonce fails even with the right password, so the client is challenged again
        // and has to use a new one.
        if (password && !d->nonceExpired(nonce) && http_da_verify_post(s, password->c_str()) == SOAP_OK) {
            d->acceptNonce(nonce);
            current.authentication = "digest";
            return SOAP_OK;
        }
    }
    const bool hasToken = s->header && s->header->wsse__Security && s->header->wsse__Security->UsernameToken;
    if (token && hasToken) {
        if (const char* login = soap_wsse_get_Username(s)) {
            const std::string* password = d->passwordOf(login);
            // soap_wsse_verify_Password also refuses a nonce it has seen before; with
            // tokenReplayCheck off, tokenPasswordMatches compares the password alone, so a token
            // may come twice.
            const bool accepted =
                password && (d->world.tokenReplayCheck ? soap_wsse_verify_Password(s, password->c_str()) == SOAP_OK
                                                       : tokenPasswordMatches(s, *password));
            if (accepted) {
                current.authentication = "usernametoken";
                // gSOAP uses the same header for the response, so the request's Security element
                // is taken out of it.
                soap_wsse_delete_Security(s);
                return SOAP_OK;
            }
            soap_wsse_delete_Security(s);
            // A wrong token ends in a fault, not in a 401. This comes before the test of
            // needsCredentials, so an operation open to everyone also refuses a wrong token.
            return soap_wsse_fault(s, wsse__FailedAuthentication, nullptr);
        }
    }
    if (!needsCredentials || mode == "none")
        return SOAP_OK;
    // A challenge only where Digest would be accepted; a UsernameToken-only device answers a bare 401.
    s->authrealm = digest ? soap_strdup(s, d->world.realm.c_str()) : nullptr;
    return 401;
}

// A SOAP 1.2 fault with nested subcodes, outermost first.
int fault(soap* s, bool sender, const std::vector<std::string>& subcodes, const char* reason) {
    // An empty list gives a null subcode, so the fault then has its code and reason alone.
    const char* first = subcodes.empty() ? nullptr : subcodes.front().c_str();
    int rc = sender ? soap_sender_fault_subcode(s, first, reason, nullptr)
                    : soap_receiver_fault_subcode(s, first, reason, nullptr);
    // Starts at the first subcode, which the call above has set. If there is none, code is null
    // and the loop does not run.
    SOAP_ENV__Code* code = s->fault && s->fault->SOAP_ENV__Code ? s->fault->SOAP_ENV__Code->SOAP_ENV__Subcode : nullptr;
    // Hangs the next subcode below the last one. invalidArg with ter:NoProfile gives Sender, below
    // it ter:InvalidArgVal, and below that ter:NoProfile.
    for (size_t i = 1; code && i < subcodes.size(); ++i) {
        code->SOAP_ENV__Subcode = soap_new_SOAP_ENV__Code(s);
        code = code->SOAP_ENV__Subcode;
        code->SOAP_ENV__Value = soap_strdup(s, subcodes[i].c_str());
    }
    return rc;
}

// An injected answer for the operation, when the world has one: the result the operation returns.
bool injected(soap* s, const char* operation, int& result) {
    FakeDevice::Impl* d = deviceOf(s);
    Connection* c = connectionOf(s);
    auto it = d->world.inject.find(operation);
    if (it == d->world.inject.end())
        return false;
    // Lets that many requests pass first: with after at 2 the first two are answered normally and
    // the third gets the injection.
    if (it->second.after > 0) {
        d->change([&](World& w) { --w.inject[operation].after; });
        return false;
    }
    // A copy, because the entry may be erased just below and the rest of the function still needs
    // its values.
    const Injected a = it->second;
    // times counts the uses left, and the entry goes when it reaches 0. An entry that starts at 0
    // is not counted down and stays in force.
    if (a.times > 0)
        d->change([&](World& w) {
            if (--w.inject[operation].times == 0)
                w.inject.erase(operation);
        });
    switch (a.kind) {
    case Injected::Kind::Close: {
        soap_closesock(s);
        std::lock_guard<std::mutex> lock(d->mutex);
        d->log.push_back(c->current);
        c->current.operation.clear(); // logged here, with status 0: no response follows
        // SOAP_STOP tells gSOAP that the request is dealt with, so it writes no response of its
        // own.
        result = SOAP_STOP;
        return true;
    }
    case Injected::Kind::EmptyBody:
        result = soap_send_empty_response(s, 200) == SOAP_OK ? SOAP_STOP : s->error;
        return true;
    case Injected::Kind::Fault:
        break;
    case Injected::Kind::Trickle:
        // The operation answers; only the way its answer goes out changes.
        c->trickle = a;
        // Saves the callback in use, which may be captureSend, before trickleSend takes its place.
        c->sendOn = s->fsend;
        s->fsend = FakeDevice::Impl::trickleSend;
        // The padding is not part of the length gSOAP would announce, so the answer has to go out
        // in chunks.
        if (a.padding > 0)
            s->omode = (s->omode & ~SOAP_IO) | SOAP_IO_CHUNK;
        return false;
    }
    result = fault(s, a.code == "Sender", a.subcodes, a.reason.empty() ? nullptr : a.reason.c_str());
    // Read by logResponse, which puts it in place of the status the fault would get.
    c->injectedStatus = a.status;
    return true;
}

// The generated table with WS-Addressing 2004/08 on output, as WS-Discovery 2005/04 wants.
std::vector<Namespace> discoveryNamespaces(const Namespace* generated) {
    std::vector<Namespace> table;
    for (const Namespace* n = generated; n->id; ++n) {
        Namespace e = *n;
        // ns is the name written and in is a further name accepted when reading, so input with the
        // 2005/08 addressing is still understood.
        if (std::strcmp(e.id, "wsa5") == 0) {
            e.ns = kAddressing2004;
            e.in = "http://www.w3.org/2005/08/addressing";
        }
        table.push_back(e);
    }
    // gSOAP reads the table up to an entry with a null id, so this end mark is needed.
    table.push_back(Namespace{nullptr, nullptr, nullptr, nullptr});
    return table;
}

bool asksForUs(const wsdd__ProbeType* probe) {
    // A probe that names no types asks for any device.
    if (!probe || !probe->Types || !*probe->Types)
        return true;
    std::istringstream types(probe->Types);
    std::string t;
    while (types >> t) {
        // Cuts off the prefix: in dn:Device the colon is at 2, so the name starts at 3. Without a
        // colon npos + 1 wraps to 0 and the text stays whole.
        const std::string local = t.substr(t.find(':') + 1);
        if (local == "NetworkVideoTransmitter" || local == "Device")
            return true;
    }
    return false;
}

} // namespace

// Set by serveConnection; a context that serves no connection has no such pointer, which is why
// deviceOf tests for null.
Connection* connectionOf(soap* s) {
    return static_cast<Connection*>(s->user);
}

FakeDevice::Impl* deviceOf(soap* s) {
    Connection* c = connectionOf(s);
    return c ? c->device : nullptr;
}

// An operation calls this first and returns at once on a nonzero result. A service the world lacks
// is refused before the credentials are looked at.
int authorize(soap* s, const char* service, const char* operation, bool needsCredentials) {
    FakeDevice::Impl* d = deviceOf(s);
    if (!d->world.service(service)) {
        RequestRecord& current = connectionOf(s)->current;
        current.operation = operation;
        current.action = s->action ? s->action : "";
        current.authentication = "none";
        return soap_receiver_fault_subcode(s, "ter:ActionNotSupported", "Service not offered", nullptr);
    }
    // The credentials come before the injection, so a refused request does not use up an injected
    // answer.
    if (int rc = checkCredentials(s, operation, needsCredentials))
        return rc;
    int result = SOAP_OK;
    // injected() returns false for a trickled answer, so the operation then runs and fills in its
    // response as usual.
    return injected(s, operation, result) ? result : SOAP_OK;
}

int invalidArg(soap* s, const char* subcode, const char* reason) {
    return fault(s, true, {"ter:InvalidArgVal", subcode}, reason);
}

tt__OnvifVersion* version(soap* s, int major, int minor) {
    auto* v = soap_new_tt__OnvifVersion(s);
    v->Major = major;
    v->Minor = minor;
    return v;
}

void FakeDevice::Impl::openProbeSocket() {
    probeSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    // Lets more than one socket bind the discovery port, for instance when two fakes run at once.
    setsockopt(probeSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The receive gives up after one second, so answerProbes gets to look at the stop flag.
    timeval tv{1, 0};
    setsockopt(probeSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kDiscoveryPort);
    inet_pton(AF_INET, kDiscoveryGroup, &group.sin_addr);
    ip_mreq membership{};
    membership.imr_multiaddr = group.sin_addr;
    // Joins the group on the interface with the fake's own address.
    inet_pton(AF_INET, address.c_str(), &membership.imr_interface);
    if (::bind(probeSocket, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0 ||
        setsockopt(probeSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        // The error text is read before the close, which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(probeSocket);
        // A value below 0 tells the constructor that there is no socket to start the probe thread
        // for.
        probeSocket = -1;
        throw std::runtime_error("fake device: cannot join " + std::string(kDiscoveryGroup) + " on " + address + ": " +
                                 reason);
    }
}

// Answers each probe once, to its sender, with one ProbeMatch.
void FakeDevice::Impl::answerProbes() {
    std::vector<char> buffer(kMaxDatagram);
    while (!stopping) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(probeSocket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            continue; // time-out or shutdown: look at the stop flag again
        // With SOAP_XML_IGNORENS the namespaces are not compared, so a probe is read whichever
        // addressing version it uses.
        soap* in = soap_new1(SOAP_XML_IGNORENS);
        std::istringstream datagram(std::string(buffer.data(), static_cast<size_t>(n)));
        in->is = &datagram;
        struct __wsdd__Probe probe {};
        // A probe without a MessageID gets no answer, since the reply has to name it in RelatesTo.
        if (soap_recv___wsdd__Probe(in, &probe) == SOAP_OK && asksForUs(probe.wsdd__Probe) && in->header &&
            in->header->wsa5__MessageID) {
            soap* out = soap_new1(SOAP_IO_UDP);
            // out keeps a pointer into this table, so the vector has to live until out is freed at
            // the end of the block.
            auto table = discoveryNamespaces(master->namespaces);
            soap_set_namespaces(out, table.data());
            out->send_timeout = 1;
            soap_header(out);
            out->header->wsa5__MessageID = soap_strdup(out, soap_rand_uuid(out, "urn:uuid:"));
            out->header->wsa5__RelatesTo = soap_new_wsa5__RelatesToType(out);
            out->header->wsa5__RelatesTo->__item = soap_strdup(out, in->header->wsa5__MessageID);
            out->header->wsa5__To = soap_strdup(out, "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
            out->header->wsa5__Action =
                soap_strdup(out, "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches");
            wsdd__ProbeMatchType match{};
            soap_default_wsdd__ProbeMatchType(out, &match);
            match.wsa5__EndpointReference.Address = soap_strdup(out, endpointUuid.c_str());
            match.Types = soap_strdup(out, "dn:NetworkVideoTransmitter tds:Device");
            const std::string scopes = "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/" +
                                       world.model + " onvif://www.onvif.org/hardware/" + world.hardwareId;
            match.Scopes = soap_new_wsdd__ScopesType(out);
            match.Scopes->__item = soap_strdup(out, scopes.c_str());
            match.XAddrs = soap_strdup(out, url("/onvif/device_service").c_str());
            match.MetadataVersion = 1;
            wsdd__ProbeMatchesType matches{};
            // match lives on the stack, which is enough because the send below finishes before the
            // block ends.
            matches.__sizeProbeMatch = 1;
            matches.ProbeMatch = &match;
            char peer[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, peer, sizeof peer);
            // The reply goes to the address and port the datagram came from, not to the multicast
            // group.
            const std::string to = "soap.udp://" + std::string(peer) + ":" + std::to_string(ntohs(from.sin_port));
            soap_send___wsdd__ProbeMatches(out, to.c_str(),
                                           "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches", &matches);
            freeContext(out);
        }
        freeContext(in);
    }
}

FakeDevice::FakeDevice(World world, const std::string& address, int port) : impl_(std::make_unique<Impl>()) {
    impl_->world = std::move(world);
    // An empty list means the default services, so a world cannot ask for a device with none.
    if (impl_->world.services.empty())
        impl_->world.services = World::defaultServices();
    impl_->address = address;
    soap* m = soap_new1(SOAP_IO_DEFAULT);
    impl_->master = m;
    // Lets the port be bound again while old connections on it are still closing.
    m->bind_flags = SO_REUSEADDR;
    // A positive value is in seconds, so the accept loop looks at the stop flag at least that
    // often while it is idle.
    m->accept_timeout = 1;
    m->recv_timeout = m->send_timeout = 10;
    // An answer to a client that has gone must not end the test process with a SIGPIPE; the copies inherit it.
    m->socket_flags = MSG_NOSIGNAL;
    // The digest plug-in challenges every 401, so a UsernameToken-only device goes without it.
    const std::string& auth = impl_->world.auth;
    if (auth == "digest" || auth == "either") {
        soap_register_plugin(m, http_da);
        serialiseDigestHeaders(m);
    }
    soap_register_plugin(m, soap_wsse);
    // The fault text is read before the context is freed. The destructor does not run when a
    // constructor throws, so the context has to be released here.
    auto failWith = [m](const std::string& what) {
        std::ostringstream os;
        soap_stream_fault(m, os);
        freeContext(m);
        throw std::runtime_error("fake device: " + what + ": " + os.str());
    };
    const std::string& key = impl_->world.tlsKeyFile;
    // The fake asks no client for a certificate: loading the system's trust store would only cost each fake its
    // parse of every certificate in it.
    if (!key.empty() && soap_ssl_server_context(m, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, key.c_str(), nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr) != SOAP_OK)
        failWith("cannot use the TLS key file " + key);
    // The fake lives in the test's process: an answer to a client that has gone must not end it with SIGPIPE.
    if (!key.empty())
        QRN8::tls::sendWithoutSigpipe(m->ctx);
    // Key exchange on X25519 or P-256, as most cameras' stacks offer: a client whose system settings put P-384 first
    // would get it, which OpenSSL computes without its fast code (a seventh of an https row's CPU).
    if (!key.empty() && SSL_CTX_set1_groups_list(m->ctx, "X25519:P-256") != 1)
        failWith("cannot set the key exchange groups");
    // Saved after the plug-ins are registered, so the wrappers pass on to the callbacks the
    // plug-ins have put in place.
    impl_->sendResponse = m->fresponse;
    impl_->receive = m->frecv;
    impl_->send = m->fsend;
    impl_->parseHeader = m->fparse;
    impl_->postHeader = m->fposthdr;
    if (!soap_valid_socket(soap_bind(m, address.c_str(), port, 16)))
        failWith("cannot listen on " + address + ":" + std::to_string(port));
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    // With port 0 the system picks a free one, so the real number is read back from the socket.
    getsockname(m->master, reinterpret_cast<sockaddr*>(&sa), &len);
    impl_->port = ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
    impl_->endpointUuid = soap_rand_uuid(m, "urn:uuid:");
    if (const char* capture = std::getenv("ONVIF_FAKE_CAPTURE"))
        impl_->captureDir = capture;
    if (impl_->world.discovery) {
        // Joined before the threads start, so on failure there is nothing but the context to free.
        try {
            impl_->openProbeSocket();
        } catch (...) {
            freeContext(m);
            throw;
        }
    }
    // Started last, when the fields the threads read are set.
    impl_->thread = std::thread([this] { impl_->run(); });
    if (impl_->probeSocket >= 0)
        impl_->probeThread = std::thread([this] { impl_->answerProbes(); });
}

FakeDevice::~FakeDevice() {
    impl_->stopping = true;
    {
        // The stop flag is set before this lock is taken. A waiter has either seen it in its test
        // or is already waiting and gets the notify; without the lock it could miss both.
        std::lock_guard<std::mutex> lock(impl_->serveMutex);
        impl_->eventsChanged.notify_all();
    }
    {
        // The same for an accept loop that waits at the connection limit.
        std::lock_guard<std::mutex> lock(impl_->connectionsMutex);
        impl_->connectionEnded.notify_all();
    }
    ::shutdown(impl_->master->master, SHUT_RDWR);
    // The accept thread joins the connection threads before it ends, and after it no new relay can
    // be added, so the loop below sees them all.
    impl_->thread.join();
    for (auto& relay : impl_->relays)
        relay.join();
    if (impl_->probeThread.joinable()) {
        ::shutdown(impl_->probeSocket, SHUT_RDWR);
        impl_->probeThread.join();
        ::close(impl_->probeSocket);
    }
    // Freed after the joins, because the accept loop and answerProbes both read the master
    // context.
    freeContext(impl_->master);
}

int FakeDevice::port() const {
    return impl_->port;
}
std::string FakeDevice::deviceServiceUrl() const {
    return impl_->url("/onvif/device_service");
}
std::string FakeDevice::mediaServiceUrl() const {
    return impl_->url("/onvif/media_service");
}

std::vector<RequestRecord> FakeDevice::requests() const {
    // The log is in the order in which the statuses went out, and the caller gets a copy that
    // later requests do not change.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log;
}

void FakeDevice::expireNonces() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Expires the nonces accepted so far; one that is first accepted after this call keeps working
    // until the next call.
    impl_->expiredNonces.insert(impl_->acceptedNonces.begin(), impl_->acceptedNonces.end());
}

std::vector<Command> FakeDevice::commands() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->commands;
}

void recordCommand(soap* s, Command command) {
    FakeDevice::Impl* d = deviceOf(s);
    // Operations append here on connection threads while a test may read the list through
    // commands(), hence the lock.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->commands.push_back(std::move(command));
}

std::string FakeDevice::serviceUrl(const std::string& name) const {
    const Service* s = impl_->world.service(name); // the service list never changes
    // An unknown service gives an empty string, not an address with an empty path.
    return s ? impl_->url(s->path) : std::string();
}

World FakeDevice::world() const {
    std::lock_guard<std::mutex> lock(impl_->worldMutex);
    return impl_->world;
}

} // namespace OnvifFake

using OnvifFake::authorize;

// Every operation the fake does not play: env:Receiver with ter:ActionNotSupported, or with "answerUnplayed"
// the operation's response element as the skeleton defaults it.
int onvifFakeNotSupported(struct soap* s) {
    auto* d = OnvifFake::deviceOf(s);
    if (d) {
        OnvifFake::RequestRecord& current = OnvifFake::connectionOf(s)->current;
        // One name stands for the operations not played, so the action is what tells them apart in
        // the log. Neither credentials nor injected answers are looked at here.
        current.operation = "unsupported";
        current.action = s->action ? s->action : "";
        current.authentication = "none";
        if (d->world.answerUnplayed)
            return SOAP_OK;
    }
    return soap_receiver_fault_subcode(s, "ter:ActionNotSupported", "Action not supported", nullptr);
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__GetSystemDateAndTime(struct soap* s, _tds__GetSystemDateAndTime*,
                                                      _tds__GetSystemDateAndTimeResponse& r) {
    // Open without credentials, because a client needs the device's clock before it can make a
    // UsernameToken with a fitting creation time.
    if (int rc = authorize(s, "device", "GetSystemDateAndTime", false))
        return rc;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    auto* t = soap_new_tt__SystemDateTime(s);
    t->DateTimeType = tt__SetDateTimeType__Manual;
    t->DaylightSavings = false;
    t->UTCDateTime = soap_new_tt__DateTime(s);
    t->UTCDateTime->Date = soap_new_tt__Date(s);
    // tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    t->UTCDateTime->Date->Year = utc.tm_year + 1900;
    t->UTCDateTime->Date->Month = utc.tm_mon + 1;
    t->UTCDateTime->Date->Day = utc.tm_mday;
    t->UTCDateTime->Time = soap_new_tt__Time(s);
    t->UTCDateTime->Time->Hour = utc.tm_hour;
    t->UTCDateTime->Time->Minute = utc.tm_min;
    t->UTCDateTime->Time->Second = utc.tm_sec;
    r.SystemDateAndTime = t;
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__GetDeviceInformation(struct soap* s, _tds__GetDeviceInformation*,
                                                      _tds__GetDeviceInformationResponse& r) {
    if (int rc = authorize(s, "device", "GetDeviceInformation"))
        return rc;
    const auto& w = OnvifFake::deviceOf(s)->world;
    r.Manufacturer = w.manufacturer;
    r.Model = w.model;
    r.FirmwareVersion = w.firmwareVersion;
    r.SerialNumber = w.serialNumber;
    r.HardwareId = w.hardwareId;
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__GetHostname(struct soap* s, _tds__GetHostname*, _tds__GetHostnameResponse& r) {
    if (int rc = authorize(s, "device", "GetHostname"))
        return rc;
    r.HostnameInformation = soap_new_tt__HostnameInformation(s);
    r.HostnameInformation->FromDHCP = false;
    // The name is an optional field held by pointer, so its string is made in the context and then
    // assigned.
    r.HostnameInformation->Name = soap_new_std__string(s);
    *r.HostnameInformation->Name = OnvifFake::deviceOf(s)->world.hostname;
    return SOAP_OK;
}

// Every capability of a service the world has, listed or not, unless the world keeps it out.
SOAP_FMAC5 int SOAP_FMAC6 __tds__GetCapabilities(struct soap* s, _tds__GetCapabilities*,
                                                 _tds__GetCapabilitiesResponse& r) {
    if (int rc = authorize(s, "device", "GetCapabilities"))
        return rc;
    auto* d = OnvifFake::deviceOf(s);
    const OnvifFake::World& w = d->world;
    // Fills one capability if the world has the service and does not keep it out; otherwise the
    // pointer is left as it was. The result tells the caller whether the fields below it can be
    // set.
    auto address = [&](const char* name, auto*& capability, auto make) {
        const OnvifFake::Service* sv = w.service(name);
        if (!sv || !sv->capability)
            return false;
        capability = make(s, -1);
        capability->XAddr = d->url(sv->path);
        return true;
    };
    auto* c = soap_new_tt__Capabilities(s);
    address("analytics", c->Analytics, soap_new_tt__AnalyticsCapabilities);
    if (address("device", c->Device, soap_new_tt__DeviceCapabilities)) {
        c->Device->System = soap_new_tt__SystemCapabilities(s);
        for (const auto& v : w.supportedVersions)
            c->Device->System->SupportedVersions.push_back(OnvifFake::version(s, v.first, v.second));
    }
    address("events", c->Events, soap_new_tt__EventCapabilities);
    address("imaging", c->Imaging, soap_new_tt__ImagingCapabilities);
    if (address("media", c->Media, soap_new_tt__MediaCapabilities))
        c->Media->StreamingCapabilities = soap_new_tt__RealTimeStreamingCapabilities(s);
    address("ptz", c->PTZ, soap_new_tt__PTZCapabilities);
    // Built in any case, because the lambda needs somewhere to put the pointers, but attached
    // below only if something was filled in.
    auto* x = soap_new_tt__CapabilitiesExtension(s);
    if (address("deviceio", x->DeviceIO, soap_new_tt__DeviceIOCapabilities))
        x->DeviceIO->VideoSources = static_cast<int>(w.videoSources.size());
    bool extended = x->DeviceIO != nullptr;
    // The call stands to the left of the or on purpose: the other way round, a DeviceIO capability
    // would skip it and Search would be missing.
    extended = address("search", x->Search, soap_new_tt__SearchCapabilities) || extended;
    extended = address("replay", x->Replay, soap_new_tt__ReplayCapabilities) || extended;
    if (extended)
        c->Extension = x;
    r.Capabilities = c;
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__GetServices(struct soap* s, _tds__GetServices*, _tds__GetServicesResponse& r) {
    if (int rc = authorize(s, "device", "GetServices"))
        return rc;
    auto* d = OnvifFake::deviceOf(s);
    for (const auto& sv : d->world.services) {
        // An unlisted service is left out here, while GetCapabilities can still show it.
        if (!sv.listed)
            continue;
        auto* e = soap_new_tds__Service(s);
        e->Namespace = sv.ns;
        e->XAddr = d->url(sv.path);
        e->Version = OnvifFake::version(s, sv.major, sv.minor);
        r.Service.push_back(e);
    }
    return SOAP_OK;
}
