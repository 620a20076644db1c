// The one place the ONVIF plug-in speaks SOAP: a gSOAP context per binding, the
// None -> HTTP Digest -> WS-Security UsernameToken loop, and the helpers that turn
// a finished call into codes and texts.
//
// Threading: a wrapper and its context serve one thread at a time. The digest
// session store is shared by every wrapper of a device; its mutex is held only
// while a record is copied in or out, never across a request.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

#include <boost/system/error_code.hpp>

#include "ConnectionInfo.h"
#include "LoggerHelper.h"
#include "TrafficMask.h"
#include "onvif/gSoap/DigestSession.h"
#include "stdsoap2.h"

namespace OnvifUtil {

// Answers larger than this end the call; devices never need more.
constexpr ULONG64 MAX_ANSWER_LENGTH = 16ull * 1024 * 1024;
// Connect, and each send or receive.
constexpr int SOAP_TIMEOUT_SECONDS = 10;
// A whole call, every request of its authentication loop included: a device that trickles its answer ends here.
constexpr int SOAP_CALL_SECONDS = 30;

} // namespace OnvifUtil

class SoapWrapper {
public:
    using Logger = QRN8::LoggerDecorator<QRN8::LoggerDetail::TraitsConnectionInfo>;
    using AuthMode = OnvifUtil::AuthMode;

    // Throws boost::system::system_error (framework code 4) when the context or a plug-in cannot be set up.
    SoapWrapper(const QRN8::asio::ConnectionInfoPtr& connection, const Logger& logger, const std::string& endpoint,
                OnvifUtil::DigestSession* store, bool canonical, bool useWsAddressing);
    SoapWrapper(const SoapWrapper&) = delete;
    SoapWrapper& operator=(const SoapWrapper&) = delete;
    virtual ~SoapWrapper();

    ::soap* soap() const { return soap_; }
    AuthMode authMode() const { return authMode_; }
    // What a binding made for the same device from this one takes.
    OnvifUtil::DigestSession* store() const { return store_; }
    const Logger& logger() const { return logger_; }

    // Runs the call up to four times as authentication demands, within the call limit; the result of the last run.
    // A call past its limit fails with ETIMEDOUT, one the device's store or the thread's call group aborted with
    // ECANCELED.
    int doInvokeRequest(const std::function<int()>& call);
    // The last call met a certificate the TLS policy refused: another call would meet it again.
    bool certificateRefused() const { return tlsRefused_; }
    // The whole call's limit, SOAP_CALL_SECONDS unless set: for a long poll that outlasts it.
    void setCallLimit(std::chrono::milliseconds limit) { callLimit_ = limit; }

    // One generated client call on this context and endpoint. Without an action the generated one is sent.
    template <class Request, class Response>
    int invokeRequest(int (*function)(::soap*, const char*, const char*, Request*, Response&), Request* request,
                      Response& response, const char* action = nullptr) {
        return doInvokeRequest([this, function, request, &response, action] {
            return function(soap_, endpoint.empty() ? nullptr : endpoint.c_str(), action, request, response);
        });
    }

    // A local IPv4 address: every socket the context opens is bound to it and joined to the group it sends to.
    void setMulticastInterface(const std::string& address);

    // The traffic hook's target: one DEBUG line per block, credentials masked.
    void processLogging(int direction, const char* bytes, size_t length);
    // The end of a message in that direction: what the mask held back is logged.
    void finishLogging(int direction);
    // Off for contexts that read datagrams from anyone (WS-Discovery): their texts reach the log only as their
    // readers quote them, printable and cut.
    void setReceivedTrafficLogged(bool logged) { receivedLogged_ = logged; }
    // On: the document of each message received is kept (without its HTTP head) until the next one begins, for
    // readers that need the raw text beside the parsed records.
    void keepReceivedText(bool on) { keepReceived_ = on; }
    std::string receivedText() const;

    std::string endpoint;
    std::vector<std::string> extraHeaderElements;
    std::string wsaAction;

private:
    static SOAP_SOCKET wsMulticastOpen(::soap* context, const char* endpoint, const char* host, int port);
    // The TCP connect, and for https the TLS handshake, done here rather than by the runtime: the socket joins the
    // store and the call's group the moment it exists, so an abort cuts a call still in its connect or handshake.
    // Datagram endpoints go to the runtime's own open.
    static SOAP_SOCKET connectedOpen(::soap* context, const char* endpoint, const char* host, int port);
    SOAP_SOCKET openConnection(const char* host, int port, bool tls);
    // 0 once connected, else the errno (ECANCELED for an aborted call, ETIMEDOUT past the deadline).
    int connectSocket(int socket, const sockaddr* address, socklen_t length,
                      std::chrono::steady_clock::time_point deadline);
    int handshake(int socket, const char* host, int port, std::chrono::steady_clock::time_point deadline);
    // Waits until the socket is ready for the events; 0, or as connectSocket.
    int awaitSocket(int socket, short events, std::chrono::steady_clock::time_point deadline);
    SOAP_SOCKET failOpen(int socket, int error, const char* detail, int soapError);
    // Opens as the runtime does, then lets the connection go on only with a certificate the policy accepts.
    static SOAP_SOCKET checkedOpen(::soap* context, const char* endpoint, const char* host, int port);
    void setUpTls();
    bool acceptPeer(const char* host, int port);
    static int trafficSend(::soap* context, const char* bytes, size_t length);
    static size_t trafficReceive(::soap* context, char* bytes, size_t length);
    static int parseResponse(::soap* context);
    static int parseHeader(::soap* context, const char* key, const char* value);
    static int beginReceive(::soap* context);
    static int closeSocket(::soap* context, SOAP_SOCKET socket);
    int runRequests(const std::function<int()>& call);
    // Registers the context's socket with the store and the call's group; false when either is aborted.
    bool enterCall();
    bool callsAborted() const;
    void leaveGroup();
    // The runtime's time-out (seconds, negative: microseconds, 0: none) cut to what is left of the call.
    int leftOfCall(int configured) const;
    bool callExpired() const;
    void adoptChallenge();
    bool credentialsRefused(int result, AuthMode mode, bool freshChallenge) const;
    void refuse(AuthMode mode);
    // Forgets the Digest record here and in the context, so no later request carries it.
    void dropDigest();
    bool refused(AuthMode mode) const;

    ::soap* soap_ = nullptr;
    QRN8::asio::ConnectionInfoPtr connection_;
    Logger logger_;
    OnvifUtil::DigestRecord digest_;
    SOAP_SOCKET (*savedOpen_)(::soap*, const char*, const char*, int) = nullptr;
    SOAP_SOCKET (*runtimeOpen_)(::soap*, const char*, const char*, int) = nullptr;
    std::string multicastInterface_;
    AuthMode authMode_ = AuthMode::None;
    OnvifUtil::DigestSession* store_;
    bool useWsAddressing_;
    int (*send_)(::soap*, const char*, size_t) = nullptr;
    size_t (*receive_)(::soap*, char*, size_t) = nullptr;
    int (*parse_)(::soap*) = nullptr;
    int (*parseHeader_)(::soap*, const char*, const char*) = nullptr;
    bool staleChallenge_ = false; // the last answer's Digest challenge says stale=true
    unsigned refused_ = 0;        // schemes refused to a wrapper without a store, a bit per AuthMode value
    QRN8::asio::TrafficMask sentMask_, receivedMask_;
    bool sentUnseen_ = false, receivedUnseen_ = false;
    bool receivedLogged_ = true;
    bool keepReceived_ = false;
    std::string receivedText_;
    int (*beginReceive_)(::soap*) = nullptr;
    OnvifUtil::TlsPolicy tls_;
    std::shared_ptr<ssl_ctx_st> tlsContext_; // the device's when the wrapper has a store
    SOAP_SOCKET (*tlsOpen_)(::soap*, const char*, const char*, int) = nullptr;
    bool tlsRefused_ = false;
    std::chrono::milliseconds callLimit_{std::chrono::seconds(OnvifUtil::SOAP_CALL_SECONDS)};
    std::chrono::steady_clock::time_point callDeadline_;
    bool inCall_ = false;
    int recvTimeout_ = 0, sendTimeout_ = 0, connectTimeout_ = 0; // as configured, while a call cuts them
    int (*closeSocket_)(::soap*, SOAP_SOCKET) = nullptr;
    int callSocket_ = -1; // registered with the store
    // The group of the thread that makes the call (its channel's or probe's), for the call's time only.
    std::shared_ptr<OnvifUtil::CallGroup> group_;
    int groupSocket_ = -1;
};

namespace OnvifUtil {

boost::system::error_code makeErrorCode(::soap* context);
// HTTP 401, or a fault whose subcode is wsse:FailedAuthentication or ter:NotAuthorized.
bool isNotAuthorizedFault(::soap* context);
// A call that failed on the way (TCP or HTTP) or for its credentials, not for its content.
bool isTransportFailure(::soap* context);

// Written to a stream: the fault of the context's last call.
struct SoapFault {
    explicit SoapFault(::soap* context) : context(context) {}
    ::soap* context;
};
std::ostream& operator<<(std::ostream& out, const SoapFault& fault);

// A WWW-Authenticate value whose stale parameter is true (any letter case, quoted or not).
bool challengeIsStale(const char* value);

// 0 when the text (any letter case) is an xsd:boolean; the runtime's conversion error otherwise.
int parseXsdBoolean(::soap* context, std::string text, bool& out);

// OpenSSL 3 locks itself; these stay for the module's life cycle.
void installSslLocking();
void removeSslLocking();

} // namespace OnvifUtil
