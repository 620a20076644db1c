// The authentication loop, error codes and the traffic log of SoapWrapper against
// the fake device and real HTTP peers, counting requests where they arrive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "ErrorCodes.h"
#include "HttpPeers.h"
#include "RecordingLogger.h"
#include "ScopedEnvironment.h"
#include "ScriptedServer.h"
#include "StopPipe.h"
#include "TempFolder.h"
#include "TlsFront.h"
#include "UnansweredPort.h"
#include "WaitUntil.h"
#include "onvif/gSoap/Bindings.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "soapH.h"

namespace {

using OnvifFake::FakeDevice;
using OnvifFake::World;
using OnvifUtil::AuthMode;

QRN8::asio::ConnectionInfoPtr connectionTo(int port, const std::string& credentials) {
    auto info = QRN8::asio::parseConnectionInfo(
        ("127.0.0.1:" + std::to_string(port) + ":" + (credentials.empty() ? ":" : credentials)).c_str());
    EXPECT_TRUE(info);
    return info;
}

World soapWorld(const std::string& json) {
    return World::fromJsonText(json);
}

const char* const USERS = R"("users": [{"name": "admin", "password": "secret"}])";

struct Fixture {
    explicit Fixture(int level = QRN8::LOG_LEVEL_DEBUG) : log(level), logger(this, &log) {}
    OrlanTest::RecordingLogger log;
    SoapWrapper::Logger logger;
    OnvifUtil::DigestSession store;
};

std::vector<std::string> authentications(const FakeDevice& fake) {
    std::vector<std::string> out;
    for (const auto& r : fake.requests())
        out.push_back(r.operation + ":" + r.authentication + ":" + std::to_string(r.status));
    return out;
}

// A camera that has just dropped off (its SYNs unanswered) or a front that never answers the ClientHello: the call
// waits in its connect or in its TLS handshake, and an abort of the call's group (a channel's Stop) or of the
// device's store (a Disconnect) ends it at once, as one in its answer.
TEST(SoapWrapperContext, AnAbortCutsACallInItsConnectOrItsHandshake) {
    OrlanTest::UnansweredPort silent;
    OrlanTest::ScriptedServer mute(
        std::vector<OrlanTest::ScriptedServer::Reply>(4, {"", OrlanTest::ScriptedServer::Reply::Hang}));
    const std::string dropped = "http://127.0.0.1:" + std::to_string(silent.port()) + "/onvif/device_service";
    const std::string front = "https://127.0.0.1:" + std::to_string(mute.port()) + "/onvif/device_service";
    const struct {
        const char* what;
        const std::string& url;
        int port;
        bool byStore;
    } cases[] = {{"connect, group", dropped, silent.port(), false},
                 {"connect, store", dropped, silent.port(), true},
                 {"handshake, group", front, mute.port(), false},
                 {"handshake, store", front, mute.port(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const auto group = std::make_shared<OnvifUtil::CallGroup>();
        const std::size_t connecting = silent.connecting();
        const int accepted = mute.connections();
        int result = SOAP_OK, errnum = 0;
        std::thread caller([&] {
            const OnvifUtil::CallGroup::Scope scope(group);
            DeviceBinding binding(c.url, connectionTo(c.port, "admin:secret"), f.logger, &f.store);
            _tds__GetHostname q;
            _tds__GetHostnameResponse r;
            result = binding.GetHostname(&q, r);
            errnum = binding.soap()->errnum;
        });
        EXPECT_TRUE(
            OrlanTest::waitUntil([&] { return silent.connecting() > connecting || mute.connections() > accepted; },
                                 std::chrono::seconds(20)));
        const auto begun = std::chrono::steady_clock::now();
        if (c.byStore)
            f.store.abortCalls();
        else
            group->abort();
        caller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
        EXPECT_NE(result, SOAP_OK);
        EXPECT_EQ(errnum, ECANCELED);
    }
}

// A listening TCP socket on a free loopback port; throws when none can be had.
int loopbackListener(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("listener");
    port = ntohs(address.sin_port);
    return fd;
}

// A self-signed certificate for 127.0.0.1, made once: its first use pins it for the scope the tests name.
struct StalledIdentity {
    StalledIdentity() : key(EVP_EC_gen("P-256")), certificate(X509_new()) {
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~StalledIdentity() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key;
    X509* certificate;
};

// A peer that takes each connection (for TLS, through its handshake) and holds it: it reads the request's head and
// never answers, or reads nothing at all, so the client's call waits in its receive or in its send.
class StalledPeer {
public:
    StalledPeer(bool tls, bool reads) : reads_(reads), listener_(loopbackListener(port_)) {
        if (tls) {
            static const StalledIdentity identity;
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(context_, identity.certificate);
            SSL_CTX_use_PrivateKey(context_, identity.key);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~StalledPeer() {
        stop_.raise();
        thread_.join();
        for (SSL* ssl : sessions_)
            SSL_free(ssl);
        for (int connection : connections_)
            ::close(connection);
        SSL_CTX_free(context_);
        ::close(listener_);
    }
    int port() const { return port_; }
    // Connections past their handshake and, for a reading peer, with the request's head in.
    int held() const { return held_.load(); }
    // What the last connection's client has sent that waits unread.
    int unread() const {
        std::lock_guard<std::mutex> lock(lock_);
        int bytes = 0;
        if (!connections_.empty())
            ::ioctl(connections_.back(), FIONREAD, &bytes);
        return bytes;
    }

private:
    void run() {
        for (;;) {
            pollfd ready[2] = {{listener_, POLLIN, 0}, {stop_.readEnd(), POLLIN, 0}};
            if (OrlanTest::pollRestarting(ready, 2, -1) < 0 || ready[1].revents)
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // A client that goes quiet midway must not hold the peer's end.
            const timeval limit{20, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            SSL* ssl = nullptr;
            {
                std::lock_guard<std::mutex> lock(lock_);
                connections_.push_back(connection);
                if (context_) {
                    ssl = SSL_new(context_);
                    sessions_.push_back(ssl);
                }
            }
            if (ssl && (SSL_set_fd(ssl, connection) != 1 || SSL_accept(ssl) != 1))
                continue;
            if (reads_ && !readHead(connection, ssl))
                continue;
            ++held_;
        }
    }
    static bool readHead(int connection, SSL* ssl) {
        std::string head;
        char bytes[512];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int got =
                ssl ? SSL_read(ssl, bytes, sizeof bytes) : static_cast<int>(::recv(connection, bytes, sizeof bytes, 0));
            if (got <= 0)
                return false;
            head.append(bytes, static_cast<std::size_t>(got));
        }
        return true;
    }

    const bool reads_;
    int port_ = 0; // before the listener, which sets it
    int listener_;
    SSL_CTX* context_ = nullptr;
    OrlanTest::StopPipe stop_;
    mutable std::mutex lock_;
    std::vector<int> connections_;
    std::vector<SSL*> sessions_;
    std::atomic<int> held_{0};
    std::thread thread_;
};

// The call waits wherever a device may leave it (its SYNs unanswered, the ClientHello unanswered, a request read and
// never answered, a request never read), over http and https, and its group's abort (a channel's Stop) wakes it at
// once: the call returns within a small part of what a periodic look at the abort would take.
TEST(SoapWrapperContext, AnAbortWakesTheCallAtOnceWhereverItWaits) {
    constexpr auto BOUND = std::chrono::milliseconds(100);
    OrlanTest::UnansweredPort silent;
    OrlanTest::ScriptedServer mute(
        std::vector<OrlanTest::ScriptedServer::Reply>(2, {"", OrlanTest::ScriptedServer::Reply::Hang}));
    StalledPeer answerless(false, true), answerlessTls(true, true), unread(false, false), unreadTls(true, false);
    const auto url = [](const char* scheme, int port) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/onvif/device_service";
    };
    // Past what the socket buffers of both ends take: the peer's receive queue stays near its first size, as it
    // never reads.
    const std::string longName(32u << 20, 'n');
    const struct {
        const char* what;
        std::string url;
        int port;
        std::function<std::size_t()> held; // grows once the call is where the row holds it
        bool sends;
    } cases[] = {
        {"connect, http", url("http", silent.port()), silent.port(), [&] { return silent.connecting(); }, false},
        {"connect, https", url("https", silent.port()), silent.port(), [&] { return silent.connecting(); }, false},
        {"handshake", url("https", mute.port()), mute.port(),
         [&] { return static_cast<std::size_t>(mute.connections()); }, false},
        {"receive, http", url("http", answerless.port()), answerless.port(),
         [&] { return static_cast<std::size_t>(answerless.held()); }, false},
        {"receive, https", url("https", answerlessTls.port()), answerlessTls.port(),
         [&] { return static_cast<std::size_t>(answerlessTls.held()); }, false},
        {"send, http", url("http", unread.port()), unread.port(),
         [&] { return static_cast<std::size_t>(unread.held() > 0 && unread.unread() > (64 << 10)); }, true},
        {"send, https", url("https", unreadTls.port()), unreadTls.port(),
         [&] { return static_cast<std::size_t>(unreadTls.held() > 0 && unreadTls.unread() > (64 << 10)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(QRN8::LOG_LEVEL_WARNING);
        f.store.setTlsPolicy({OnvifUtil::TlsVerification::Pin, "", "", "stalled peer"});
        const auto group = std::make_shared<OnvifUtil::CallGroup>();
        const std::size_t before = c.held();
        std::promise<void> returned;
        const std::future<void> back = returned.get_future();
        int result = SOAP_OK, errnum = 0;
        std::thread caller([&] {
            const OnvifUtil::CallGroup::Scope scope(group);
            DeviceBinding binding(c.url, connectionTo(c.port, "admin:secret"), f.logger, &f.store);
            if (c.sends) {
                _tds__SetHostname q;
                q.Name = longName;
                _tds__SetHostnameResponse r;
                result = binding.SetHostname(&q, r);
            } else {
                _tds__GetHostname q;
                _tds__GetHostnameResponse r;
                result = binding.GetHostname(&q, r);
            }
            errnum = binding.soap()->errnum;
            returned.set_value();
        });
        const bool held = OrlanTest::waitUntil([&] { return c.held() > before; }, std::chrono::seconds(20));
        EXPECT_TRUE(held);
        EXPECT_EQ(back.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        const auto begun = std::chrono::steady_clock::now();
        group->abort();
        const bool woke = back.wait_for(BOUND) == std::future_status::ready;
        const auto took = std::chrono::steady_clock::now() - begun;
        caller.join();
        EXPECT_TRUE(woke) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_NE(result, SOAP_OK);
        EXPECT_EQ(errnum, ECANCELED);
    }
}

TEST(SoapWrapperContext, WritesToAClosedDeviceGiveAnErrorNotASignal) {
    FakeDevice fake(soapWorld("{}"));
    Fixture f;
    DeviceBinding binding(fake.deviceServiceUrl(), connectionTo(fake.port(), "admin:secret"), f.logger, &f.store);
    EXPECT_EQ(binding.soap()->socket_flags & MSG_NOSIGNAL, MSG_NOSIGNAL);
}

TEST(SoapAuthentication, DigestChallengeIsAnsweredAndSharedThroughTheStore) {
    FakeDevice fake(soapWorld(std::string(R"({"auth": "digest", )") + USERS + "}"));
    Fixture f;
    auto info = connectionTo(fake.port(), "admin:secret");
    {
        DeviceBinding first(fake.deviceServiceUrl(), info, f.logger, &f.store);
        _tds__GetDeviceInformation request;
        _tds__GetDeviceInformationResponse response;
        ASSERT_EQ(first.GetDeviceInformation(&request, response), SOAP_OK);
        EXPECT_EQ(response.Model, "FakeCam");
        EXPECT_EQ(first.authMode(), AuthMode::HttpDigest);
    }
    EXPECT_EQ(authentications(fake),
              (std::vector<std::string>{"GetDeviceInformation:none:401", "GetDeviceInformation:digest:200"}));
    auto stored = f.store.get();
    EXPECT_EQ(stored.second, AuthMode::HttpDigest);
    EXPECT_STREQ(stored.first.info().authrealm, "fakedevice");
    f.log.clear();
    // Each new binding answers the stored challenge at once with a nonce count no binding sent before; the fake,
    // a gSOAP server, would refuse a count it has seen and challenge again.
    for (int binding = 0; binding < 2; ++binding) {
        DeviceBinding next(fake.deviceServiceUrl(), info, f.logger, &f.store);
        _tds__GetHostname request;
        _tds__GetHostnameResponse response;
        ASSERT_EQ(next.GetHostname(&request, response), SOAP_OK);
        ASSERT_EQ(next.GetHostname(&request, response), SOAP_OK);
    }
    const auto sent = f.log.texts(QRN8::LOG_LEVEL_DEBUG);
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.front().find("Authorization: ***"), std::string::npos);
    EXPECT_EQ(authentications(fake),
              (std::vector<std::string>{"GetDeviceInformation:none:401", "GetDeviceInformation:digest:200",
                                        "GetHostname:digest:200", "GetHostname:digest:200", "GetHostname:digest:200",
                                        "GetHostname:digest:200"}));
    EXPECT_EQ(f.store.get().second, AuthMode::HttpDigest);
}

TEST(SoapAuthentication, ConcurrentBindingsNeverShareANonceCount) {
    FakeDevice fake(soapWorld(std::string(R"({"auth": "digest", )") + USERS + "}"));
    Fixture f(QRN8::LOG_LEVEL_ERROR);
    auto info = connectionTo(fake.port(), "admin:secret");
    {
        DeviceBinding first(fake.deviceServiceUrl(), info, f.logger, &f.store);
        _tds__GetHostname request;
        _tds__GetHostnameResponse response;
        ASSERT_EQ(first.GetHostname(&request, response), SOAP_OK);
    }
    const std::string nonce = f.store.get().first.info().nonce;
    std::vector<std::vector<unsigned long>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& counts : drawn)
        threads.emplace_back([&f, &nonce, &counts] {
            for (int i = 0; i < 200; ++i)
                counts.push_back(f.store.takeNonceCount(nonce.c_str()));
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<unsigned long> all;
    for (const auto& counts : drawn)
        all.insert(all.end(), counts.begin(), counts.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // The first binding sent count 1; the next count drawn follows every one handed out.
    EXPECT_GT(all.front(), 1u);
    EXPECT_EQ(f.store.takeNonceCount(nonce.c_str()), all.back() + 1);
    EXPECT_EQ(f.store.takeNonceCount("another nonce"), 0u);
    // Bindings on threads of their own, each authenticated by the stored record: every call succeeds.
    threads.clear();
    std::atomic<int> succeeded{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                DeviceBinding binding(fake.deviceServiceUrl(), info, f.logger, &f.store);
                _tds__GetHostname request;
                _tds__GetHostnameResponse response;
                if (binding.GetHostname(&request, response) == SOAP_OK)
                    ++succeeded;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded.load(), 12);
}

TEST(SoapAuthentication, NoChallengeFallsBackToUsernameTokenOnce) {
    FakeDevice fake(soapWorld(std::string(R"({"auth": "usernametoken", )") + USERS + "}"));
    Fixture f;
    DeviceBinding binding(fake.deviceServiceUrl(), connectionTo(fake.port(), "admin:secret"), f.logger, &f.store);
    for (int call = 0; call < 2; ++call) {
        _tds__GetDeviceInformation request;
        _tds__GetDeviceInformationResponse response;
        ASSERT_EQ(binding.GetDeviceInformation(&request, response), SOAP_OK);
    }
    EXPECT_EQ(authentications(fake),
              (std::vector<std::string>{"GetDeviceInformation:none:401", "GetDeviceInformation:usernametoken:200",
                                        "GetDeviceInformation:usernametoken:200"}));
    EXPECT_EQ(f.log.count("Onvif: device did not return realm for digest auth. Fall back to WS-User token "
                          "authorization."),
              1u);
    EXPECT_EQ(f.store.get().second, AuthMode::UsernameToken);
    EXPECT_FALSE(f.store.get().first.hasRealm());
}

TEST(SoapAuthentication, RefusalsEndTheCallWithAuthorizationFailed) {
    struct Case {
        const char* what;
        std::string world;
        std::string credentials;
        AuthMode stored;
        size_t requests;
    } cases[] = {
        {"empty login, no challenge", std::string(R"({"auth": "usernametoken", )") + USERS + "}", "", AuthMode::None,
         1},
        {"token refused", std::string(R"({"auth": "usernametoken", )") + USERS + "}", "admin:wrong",
         AuthMode::UsernameToken, 1},
        {"ter:NotAuthorized under 400",
         R"({"inject": {"GetDeviceInformation": {"code": "Sender", "subcodes": ["ter:NotAuthorized"],
             "reason": "Sender not authorized", "status": 400}}})",
         "", AuthMode::None, 1},
    };
    for (const Case& c : cases) {
        FakeDevice fake(soapWorld(c.world));
        Fixture f;
        f.store.set(OnvifUtil::DigestRecord(), c.stored);
        DeviceBinding binding(fake.deviceServiceUrl(), connectionTo(fake.port(), c.credentials), f.logger, &f.store);
        _tds__GetDeviceInformation request;
        _tds__GetDeviceInformationResponse response;
        EXPECT_NE(binding.GetDeviceInformation(&request, response), SOAP_OK) << c.what;
        EXPECT_EQ(OnvifUtil::makeErrorCode(binding.soap()), QRN8::Utility::makeErrorCode(265)) << c.what;
        EXPECT_EQ(fake.requests().size(), c.requests) << c.what;
        EXPECT_EQ(binding.authMode(), c.stored) << c.what;
        EXPECT_EQ(f.store.get().second, c.stored) << c.what;
    }
}

TEST(SoapAuthentication, FirstFailureWithoutChallengeIsRetriedOnceWithAToken) {
    FakeDevice fake(soapWorld(R"({"inject": {"GetDeviceInformation": {"code": "Receiver",
        "subcodes": ["ter:Action"], "reason": "busy"}}})"));
    Fixture f;
    DeviceBinding binding(fake.deviceServiceUrl(), connectionTo(fake.port(), "admin:secret"), f.logger, &f.store);
    _tds__GetDeviceInformation request;
    _tds__GetDeviceInformationResponse response;
    EXPECT_NE(binding.GetDeviceInformation(&request, response), SOAP_OK);
    ASSERT_EQ(fake.requests().size(), 2u);
    std::vector<std::string> sent;
    for (const std::string& text : f.log.texts(QRN8::LOG_LEVEL_DEBUG))
        if (text.find("gSOAP sent:") != std::string::npos && text.find("Envelope") != std::string::npos)
            sent.push_back(text);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].find("wsse:Security"), std::string::npos);
    EXPECT_NE(sent[1].find("wsse:Security"), std::string::npos);
    // A failed call changes neither the binding nor the store.
    EXPECT_EQ(binding.authMode(), AuthMode::None);
    EXPECT_EQ(f.store.get().second, AuthMode::None);
    std::ostringstream text;
    text << OnvifUtil::SoapFault(binding.soap());
    EXPECT_EQ(text.str(), "SOAP-ENV:Receiver/ter:Action: \"busy\" ");
}

// Accepts every connection and closes it at once, counting them.
class ClosingListener {
public:
    ClosingListener() : fd_(loopbackListener(port_)) {
        thread_ = std::thread([this] {
            // Bounded: at most a few accepts, each waited for at most a second past the stop.
            for (int i = 0; i < 8 && !stop_; ++i) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 1000) <= 0)
                    continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0)
                    break;
                ++accepted_;
                ::close(c);
            }
        });
    }
    ~ClosingListener() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int port_ = 0; // before the listener, which sets it
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

TEST(SoapAuthentication, UnreachableDeviceIsTriedTwiceInModeNone) {
    ClosingListener listener;
    Fixture f;
    DeviceBinding binding("http://127.0.0.1:" + std::to_string(listener.port()) + "/onvif/device_service",
                          connectionTo(listener.port(), "admin:secret"), f.logger, &f.store);
    _tds__GetDeviceInformation request;
    _tds__GetDeviceInformationResponse response;
    EXPECT_NE(binding.GetDeviceInformation(&request, response), SOAP_OK);
    EXPECT_EQ(listener.accepted(), 2);
    EXPECT_NE(OnvifUtil::makeErrorCode(binding.soap()), boost::system::error_code());
    EXPECT_EQ(binding.authMode(), AuthMode::None);
}

TEST(SoapTrafficLog, CredentialsNeverReachTheLog) {
    struct Case {
        const char* what;
        std::string world;
        std::function<int(DeviceBinding&)> call;
        const char* marker; // proves the masked part was there
    } cases[] = {
        {"Digest", std::string(R"({"auth": "digest", )") + USERS + "}",
         [](DeviceBinding& b) {
             _tds__GetDeviceInformation q;
             _tds__GetDeviceInformationResponse r;
             return b.GetDeviceInformation(&q, r);
         },
         "Authorization: ***"},
        {"UsernameToken", std::string(R"({"auth": "usernametoken", )") + USERS + "}",
         [](DeviceBinding& b) {
             _tds__GetDeviceInformation q;
             _tds__GetDeviceInformationResponse r;
             return b.GetDeviceInformation(&q, r);
         },
         ">***</wsse:Security>"},
        {"SetUser", R"({"answerUnplayed": true})",
         [](DeviceBinding& b) {
             _tds__SetUser q;
             q.soap_default(b.soap());
             auto* user = soap_new_tt__User(b.soap());
             user->Username = "operator";
             user->Password = soap_new_std__string(b.soap());
             *user->Password = "topsecret";
             user->UserLevel = tt__UserLevel__Operator;
             q.User.push_back(user);
             _tds__SetUserResponse r;
             return b.SetUser(&q, r);
         },
         ">***</tt:Password>"},
    };
    for (const Case& c : cases) {
        FakeDevice fake(soapWorld(c.world));
        Fixture f;
        DeviceBinding binding(fake.deviceServiceUrl(), connectionTo(fake.port(), "admin:secret"), f.logger, &f.store);
        EXPECT_EQ(c.call(binding), SOAP_OK) << c.what;
        bool marked = false;
        for (const std::string& text : f.log.texts()) {
            for (const char* secret : {"secret", "topsecret", "response=", "wsse:Nonce", "PasswordDigest"})
                EXPECT_EQ(text.find(secret), std::string::npos) << c.what << ": " << secret << " in " << text;
            marked = marked || text.find(c.marker) != std::string::npos;
        }
        EXPECT_TRUE(marked) << c.what;
        EXPECT_TRUE(f.log.contains("gSOAP received:\n\t\tHTTP/1.1 200 OK")) << c.what;
    }
}

// An answer whose last word may be the start of a URL: it is held back until the answer ends, then written
// masked, before the next request's lines.
TEST(SoapTrafficLog, AWordHeldBackAtTheEndIsWrittenMasked) {
    const std::string body = "try rtsp://cam:devpass@192.0.2.5/live";
    OrlanTest::ScriptedServer server(
        {{OrlanTest::ScriptedServer::response("500 Internal Server Error", "Content-Type: text/plain\r\n", body)},
         {OrlanTest::ScriptedServer::response("500 Internal Server Error", "Content-Type: text/plain\r\n", body)}});
    Fixture f;
    DeviceBinding binding("http://127.0.0.1:" + std::to_string(server.port()) + "/onvif/device_service",
                          connectionTo(server.port(), ""), f.logger, &f.store);
    _tds__GetDeviceInformation q;
    _tds__GetDeviceInformationResponse r;
    EXPECT_NE(binding.GetDeviceInformation(&q, r), SOAP_OK);
    EXPECT_NE(binding.GetDeviceInformation(&q, r), SOAP_OK);
    const std::vector<std::string> texts = f.log.texts(QRN8::LOG_LEVEL_DEBUG);
    std::vector<std::string> order;
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("devpass"), std::string::npos) << text;
        if (text.find("rtsp://***@192.0.2.5/live") != std::string::npos)
            order.push_back("url");
        else if (text.find("gSOAP sent:") != std::string::npos && text.find("POST ") != std::string::npos)
            order.push_back("request");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"request", "url", "request", "url"})) << ::testing::PrintToString(texts);
}

TEST(SoapTrafficLog, NothingAboveDebug) {
    FakeDevice fake(soapWorld("{}"));
    Fixture f(QRN8::LOG_LEVEL_INFO);
    DeviceBinding binding(fake.deviceServiceUrl(), connectionTo(fake.port(), ""), f.logger, &f.store);
    _tds__GetDeviceInformation q;
    _tds__GetDeviceInformationResponse r;
    EXPECT_EQ(binding.GetDeviceInformation(&q, r), SOAP_OK);
    EXPECT_TRUE(f.log.entries().empty());
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The peer's access log once it holds at least count lines: peers write it after the answer went out.
// Waits on the folder's change events, at most ten seconds in all.
std::vector<std::string> awaitLines(const std::string& path, size_t count) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, path.substr(0, path.rfind('/')).c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> found = lines(path);
    while (found.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char events[4096];
        (void)::read(watch, events, sizeof events);
        found = lines(path);
    }
    ::close(watch);
    return lines(path);
}

TEST(SoapPeers, LighttpdDigestInFrontOfTheFake) {
    FakeDevice fake(soapWorld("{}"));
    OrlanTest::TempFolder scratch("onvif-lighttpd");
    const std::string accessLog = scratch.path() + "/access.log";
    const std::string config = "server.modules += ( \"mod_proxy\", \"mod_accesslog\" )\n"
                               "accesslog.filename = \"" +
                               accessLog +
                               "\"\n"
                               "accesslog.format = \"%r %s %{Authorization}i\"\n"
                               "$HTTP[\"url\"] =^ \"/digest/\" { proxy.server = ( \"\" => (( \"host\" => "
                               "\"127.0.0.1\", \"port\" => " +
                               std::to_string(fake.port()) + " )) ) }\n";
    OrlanTest::LighttpdPeer peer({{"admin", "secret"}}, false, config);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/digest/onvif/device_service";
    Fixture f;
    auto info = connectionTo(peer.port(), "admin:secret");
    {
        DeviceBinding first(url, info, f.logger, &f.store);
        _tds__GetServices q;
        _tds__GetServicesResponse r;
        ASSERT_EQ(first.GetServices(&q, r), SOAP_OK);
        EXPECT_EQ(r.Service.size(), 2u);
    }
    EXPECT_EQ(awaitLines(accessLog, 2).size(), 2u);
    {
        DeviceBinding next(url, info, f.logger, &f.store);
        _tds__GetCapabilities q;
        _tds__GetCapabilitiesResponse r;
        ASSERT_EQ(next.GetCapabilities(&q, r), SOAP_OK);
    }
    std::vector<std::string> seen = awaitLines(accessLog, 3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].find(" 401"), std::string::npos);
    EXPECT_NE(seen[1].find(" 200"), std::string::npos);
    EXPECT_NE(seen[2].find(" 200"), std::string::npos);
    EXPECT_EQ(fake.requests().size(), 2u);

    // A wrong password: the challenge, one Digest answer to it (refused: the new challenge is not stale), one
    // token request, then 265; a second call of the binding and a new binding of the store send nothing refused.
    Fixture wrong;
    const auto wrongLogin = connectionTo(peer.port(), "admin:wrong");
    DeviceBinding refused(url, wrongLogin, wrong.logger, &wrong.store);
    _tds__GetServices q;
    _tds__GetServicesResponse r;
    EXPECT_EQ(refused.GetServices(&q, r), 401);
    EXPECT_EQ(OnvifUtil::makeErrorCode(refused.soap()), QRN8::Utility::makeErrorCode(265));
    EXPECT_EQ(awaitLines(accessLog, 6).size(), 6u);
    EXPECT_TRUE(wrong.store.refused(AuthMode::HttpDigest));
    EXPECT_TRUE(wrong.store.refused(AuthMode::UsernameToken));
    EXPECT_EQ(refused.GetServices(&q, r), 401);
    DeviceBinding again(url, wrongLogin, wrong.logger, &wrong.store);
    EXPECT_EQ(again.GetServices(&q, r), 401);
    seen = awaitLines(accessLog, 8);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(std::count_if(seen.begin() + 3, seen.end(),
                            [](const std::string& line) { return line.find(" Digest ") != std::string::npos; }),
              1);
    EXPECT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(wrong.store.get().second, AuthMode::None);
}

TEST(SoapPeers, ApacheStaleNonceGetsASecondDigestRequest) {
    FakeDevice fake(soapWorld("{}"));
    OrlanTest::TempFolder scratch("onvif-apache");
    const std::string accessLog = scratch.path() + "/access.log";
    const std::string users = scratch.write("htdigest", OrlanTest::htdigestLine({"admin", "secret"}, "cam"));
    const std::string modules = "/usr/lib/apache2/modules/";
    OrlanTest::requireProgram(modules + "mod_proxy_http.so", "apache2");
    std::string config;
    for (const char* module : {"proxy", "proxy_http"})
        config += std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
    config += "CustomLog \"" + accessLog +
              "\" \"%r %>s\"\n"
              "<Location \"/onvif/\">\n  AuthType Digest\n  AuthName \"cam\"\n  AuthDigestProvider file\n"
              "  AuthUserFile \"" +
              users +
              "\"\n  AuthDigestNonceLifetime 0\n  Require valid-user\n"
              "  ProxyPass \"http://127.0.0.1:" +
              std::to_string(fake.port()) + "/onvif/\"\n</Location>\n";
    ::chmod(scratch.path().c_str(), 0755);
    ::chmod(users.c_str(), 0644);
    OrlanTest::ApachePeer peer({{"admin", "secret"}}, config);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/onvif/device_service";
    Fixture f;
    auto info = connectionTo(peer.port(), "admin:secret");
    {
        DeviceBinding first(url, info, f.logger, &f.store);
        _tds__GetServices q;
        _tds__GetServicesResponse r;
        ASSERT_EQ(first.GetServices(&q, r), SOAP_OK);
    }
    ASSERT_EQ(f.store.get().second, AuthMode::HttpDigest);
    const std::string firstNonce = f.store.get().first.info().nonce;
    {
        // The stored nonce is spent: stale, then the new challenge, and the store written again.
        DeviceBinding next(url, info, f.logger, &f.store);
        _tds__GetCapabilities q;
        _tds__GetCapabilitiesResponse r;
        ASSERT_EQ(next.GetCapabilities(&q, r), SOAP_OK);
    }
    std::vector<std::string> seen = awaitLines(accessLog, 4);
    ASSERT_EQ(seen.size(), 4u) << peer.errorLog();
    EXPECT_NE(seen[2].find(" 401"), std::string::npos);
    EXPECT_NE(seen[3].find(" 200"), std::string::npos);
    EXPECT_EQ(f.store.get().second, AuthMode::HttpDigest);
    EXPECT_NE(std::string(f.store.get().first.info().nonce), firstNonce);
    EXPECT_EQ(fake.requests().size(), 2u);
}

} // namespace

namespace {

using TlsPeer = OnvifTest::TlsFront;

int getHostname(const std::string& url, Fixture& f) {
    DeviceBinding binding(url, QRN8::asio::parseConnectionInfo("127.0.0.1:443:admin:secret"), f.logger, &f.store);
    _tds__GetHostname q;
    _tds__GetHostnameResponse r;
    return binding.GetHostname(&q, r);
}

TEST(SoapTls, FirstCertificateIsPinnedForTheDevice) {
    FakeDevice fake(soapWorld("{}"));
    Fixture f(QRN8::LOG_LEVEL_WARNING);
    {
        TlsPeer first(fake.port());
        EXPECT_EQ(getHostname(first.url(), f), SOAP_OK);
        EXPECT_EQ(getHostname(first.url(), f), SOAP_OK);
        EXPECT_EQ(f.log.count("pinned on first use: SHA-256 " + first.fingerprint()), 1u);
        EXPECT_EQ(fake.requests().size(), 2u);
        f.store.reset(); // a new connect attempt keeps the pin
    }
    TlsPeer restarted(fake.port());
    f.log.clear();
    EXPECT_NE(getHostname(restarted.url(), f), SOAP_OK);
    EXPECT_EQ(fake.requests().size(), 2u);
    const auto errors = f.log.texts(QRN8::LOG_LEVEL_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("refused: SHA-256 " + restarted.fingerprint() + ", expected "), std::string::npos);
}

TEST(SoapTls, HostFingerprintAndVerificationLeaveNoFirstUse) {
    FakeDevice fake(soapWorld("{}"));
    TlsPeer peer(fake.port()), other(fake.port());
    struct Case {
        const char* what;
        OnvifUtil::TlsPolicy policy;
        const TlsPeer* target;
        bool accepted;
    } cases[] = {
        {"host-set fingerprint", {OnvifUtil::TlsVerification::Pin, "", peer.fingerprint()}, &peer, true},
        {"host-set fingerprint, other certificate",
         {OnvifUtil::TlsVerification::Pin, "", peer.fingerprint()},
         &other,
         false},
        {"verify with the trust file",
         {OnvifUtil::TlsVerification::Verify, peer.peer.certificateFile(), ""},
         &peer,
         true},
        {"verify without it", {OnvifUtil::TlsVerification::Verify, "", ""}, &peer, false},
        {"verify against another trust file",
         {OnvifUtil::TlsVerification::Verify, other.peer.certificateFile(), ""},
         &peer,
         false},
    };
    for (const Case& c : cases) {
        Fixture f(QRN8::LOG_LEVEL_WARNING);
        f.store.setTlsPolicy(c.policy);
        const size_t before = fake.requests().size();
        EXPECT_EQ(getHostname(c.target->url(), f) == SOAP_OK, c.accepted) << c.what;
        EXPECT_EQ(fake.requests().size(), before + (c.accepted ? 1 : 0)) << c.what;
        EXPECT_EQ(f.log.count("pinned on first use"), 0u) << c.what;
        EXPECT_EQ(f.log.texts(QRN8::LOG_LEVEL_ERROR).size(), c.accepted ? 0u : 1u) << c.what;
    }
}

// A device's https bindings take one TLS context per trust, built by the first: a new connect attempt (its policy set
// again) reads the trust anew, and a changed trust file is judged by its own store, never by the shared one.
TEST(SoapTls, ADevicesBindingsShareOneContextPerTrust) {
    FakeDevice fake(soapWorld("{}"));
    TlsPeer peer(fake.port()), other(fake.port());
    Fixture f(QRN8::LOG_LEVEL_WARNING);
    // A scope of its own: another test's pin of the same address stays out.
    f.store.setTlsPolicy({OnvifUtil::TlsVerification::Pin, "", "", "shared context"});
    const auto info = QRN8::asio::parseConnectionInfo("127.0.0.1:443:admin:secret");
    const auto binding = [&](const std::string& url) {
        return std::make_unique<DeviceBinding>(url, info, f.logger, &f.store);
    };
    const auto answered = [](DeviceBinding& b) {
        _tds__GetHostname q;
        _tds__GetHostnameResponse r;
        return b.GetHostname(&q, r) == SOAP_OK;
    };
    // Both alive at once: a context freed and made again could take the same address.
    auto first = binding(peer.url()), second = binding(peer.url());
    EXPECT_TRUE(answered(*first));
    EXPECT_TRUE(answered(*second));
    EXPECT_EQ(first->soap()->ctx, second->soap()->ctx);
    EXPECT_EQ(binding(fake.deviceServiceUrl())->soap()->ctx, nullptr);

    const struct {
        const char* what;
        std::string trustFile;
        bool accepted;
    } verified[] = {{"trusting the peer", peer.peer.certificateFile(), true},
                    {"trusting another", other.peer.certificateFile(), false},
                    {"trusting the peer again", peer.peer.certificateFile(), true},
                    {"the default store", "", false}};
    for (const auto& c : verified) {
        f.store.setTlsPolicy({OnvifUtil::TlsVerification::Verify, c.trustFile, ""});
        auto once = binding(peer.url()), twice = binding(peer.url());
        EXPECT_EQ(answered(*once), c.accepted) << c.what;
        EXPECT_EQ(answered(*twice), c.accepted) << c.what;
        EXPECT_EQ(once->soap()->ctx, twice->soap()->ctx) << c.what;
        EXPECT_NE(once->soap()->ctx, first->soap()->ctx) << c.what;
    }
}

// Read per binding (twice), the system's trust store cost each binding's TLS set-up a few hundred ms in the
// sanitized build, which a Stop or Destroy waiting for the binding's thread cannot cut: three bindings open the
// store's file (OpenSSL's SSL_CERT_FILE) once at most, none when an earlier binding of the process read it.
TEST(SoapTls, BindingsReadTheSystemTrustStoreOnce) {
    FakeDevice fake(soapWorld("{}"));
    TlsPeer peer(fake.port());
    OrlanTest::TempFolder folder("onvif-trust-store");
    const std::string file = folder.path() + "/system.pem";
    std::ofstream(file) << std::ifstream(peer.peer.certificateFile()).rdbuf();
    const OrlanTest::ScopedEnvironment storeFile("SSL_CERT_FILE", file);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Each open followed by its close: identical events in a row would be read as one.
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    Fixture f(QRN8::LOG_LEVEL_WARNING);
    f.store.setTlsPolicy({OnvifUtil::TlsVerification::Pin, "", peer.fingerprint()});
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(getHostname(peer.url(), f), SOAP_OK) << ::testing::PrintToString(f.log.texts());
    std::size_t opened = 0;
    char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened += (event->mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    EXPECT_LE(opened, 1u);
}

} // namespace
