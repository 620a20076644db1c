// Inside the fake device: the serving state the operation files share.
#pragma once

#include "onvif/tests/fakedevice/FakeDevice.h"

#include "soapH.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace OnvifFake {

// The state of one connection's request, beside the device's.
struct Connection {
    FakeDevice::Impl* device = nullptr;
    RequestRecord current;  // the request being served
    int injectedStatus = 0; // HTTP status of an injected fault
    std::string received, sent;
    std::unique_lock<std::mutex>* serving = nullptr; // the serve lock this request holds; a long poll waits on it
    // A trickled answer: what goes out, the send it goes through, and the answer's head until it is whole.
    Injected trickle;
    int (*sendOn)(soap*, const char*, size_t) = nullptr;
    bool headSent = false;
    std::string head;
};

// A notification waiting to be pulled.
struct PendingMessage {
    std::string topic, operation, utcTime;
    SimpleItems source, key, data;
};

struct Subscription {
    SubscriptionState state;
    std::deque<PendingMessage> messages;
};

struct FakeDevice::Impl {
    // Requests are served one at a time under serveMutex (a waiting PullMessages lets it go); the world is
    // written under worldMutex too, so world() reads it from any thread.
    World world;
    mutable std::mutex serveMutex;
    std::condition_variable eventsChanged;   // with serveMutex: a message came, a subscription ended, stopping
    std::vector<Subscription> subscriptions; // under serveMutex
    bool renewsHeld = false;                 // under serveMutex
    mutable std::mutex worldMutex;
    std::string address;
    soap* master = nullptr;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    static constexpr int MAX_CONNECTIONS = 16;
    struct Served {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Served> served; // the accept thread's alone
    std::mutex connectionsMutex;
    std::condition_variable connectionEnded;
    int activeConnections = 0;
    int probeSocket = -1;
    std::thread probeThread;
    std::string endpointUuid;
    mutable std::mutex mutex; // the request log
    std::vector<RequestRecord> log;
    std::vector<Command> commands;
    std::set<std::string> acceptedNonces, expiredNonces; // Digest nonces, under mutex
    int (*sendResponse)(soap*, int, ULONG64) = nullptr;
    size_t (*receive)(soap*, char*, size_t) = nullptr;
    int (*send)(soap*, const char*, size_t) = nullptr;
    int (*postHeader)(soap*, const char*, const char*) = nullptr;
    int (*parseHeader)(soap*) = nullptr;
    std::string captureDir; // from ONVIF_FAKE_CAPTURE; empty: no capture
    unsigned createdProfiles = 0;
    unsigned recordingSearches = 0;  // search tokens handed out, under serveMutex
    int recordingPagesServed = 0;    // of the latest recording search, under serveMutex
    unsigned eventSearches = 0;      // event search tokens handed out, under serveMutex
    int eventPagesServed = 0;        // of the latest event search, under serveMutex
    std::vector<std::thread> relays; // tunnelled RTSP connections; they end with the peer or the stop flag

    // True when the connection's request carries x-sessioncookie; it then goes to a relay thread.
    bool relayTunnel(SOAP_SOCKET socket);

    static size_t captureReceive(soap* s, char* buf, size_t len);
    static int captureSend(soap* s, const char* buf, size_t len);
    static int challengeEmptyPost(soap* s);
    static int dropChallenge(soap* s, const char* key, const char* value);
    static int logResponse(soap* s, int status, ULONG64 count);
    static int trickleSend(soap* s, const char* buf, size_t len);

    void writeCapture(const Connection& c);
    const std::string* passwordOf(const char* login) const;
    bool nonceExpired(const std::string& nonce) const;
    void acceptNonce(const std::string& nonce);
    std::string url(const std::string& path) const;
    void run();
    void serve(soap* c);
    // Runs on a connection thread: TLS handshake, the request, the capture.
    void serveConnection(soap* c);
    void reapConnections(bool all);
    void openProbeSocket();
    void answerProbes();

    // Changes the world for later calls, under the lock that world() takes.
    template <typename F> void change(F f) {
        std::lock_guard<std::mutex> lock(worldMutex);
        f(world);
    }
};

FakeDevice::Impl* deviceOf(soap* s);
Connection* connectionOf(soap* s);

// Appends to the command log.
void recordCommand(soap* s, Command command);

// Records the request, answers ActionNotSupported when the world lacks the service, checks credentials and plays
// an injected answer; SOAP_OK lets the operation run.
int authorize(soap* s, const char* service, const char* operation, bool needsCredentials = true);

// env:Sender with ter:InvalidArgVal and the given second-level subcode, e.g. "ter:NoProfile".
int invalidArg(soap* s, const char* subcode, const char* reason);

tt__OnvifVersion* version(soap* s, int major, int minor);

} // namespace OnvifFake
