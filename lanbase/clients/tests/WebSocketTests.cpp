// The WebSocket client against real peers on loopback: python3-websockets
// (echo, Basic, TLS) and lighttpd's mod_wstunnel (Digest) in front of socat.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/make_shared.hpp>

#include "AsyncHttp.h"
#include "HttpPeers.h"
#include "RecordingLogger.h"
#include "WaitUntil.h"
#include "WebSocketClient.h"

using OrlanTest::HttpUser;
using OrlanTest::RecordingLogger;
using OrlanTest::WebSocketPeer;
using QRN8::Utility::WebSocketClient;

namespace {

boost::shared_ptr<QRN8::asio::ConnectionInfo> record(unsigned short port, bool tls, const std::string& login = "",
                                                     const std::string& password = "") {
    auto info = boost::make_shared<QRN8::asio::ConnectionInfo>();
    info->endpoint = QRN8::asio::TcpEndpoint(boost::asio::ip::make_address("127.0.0.1"), port);
    info->login = login;
    info->setPassword(password);
    info->connectionType = tls ? QRN8::asio::ConnectionInfo::Tls : QRN8::asio::ConnectionInfo::Plain;
    return info;
}

struct Message {
    std::string bytes;
    WebSocketClient::MessageType type;
};

// Everything the three handlers saw, in order, with the client under test.
struct Rig {
    Rig(const boost::shared_ptr<QRN8::asio::ConnectionInfo>& info, const std::string& target = "/",
        const WebSocketClient::RequestDecorator& decorator = WebSocketClient::RequestDecorator())
        : client(io, info, target, &logger, decorator) {}

    void start(std::function<void(Rig&)> onOpen = nullptr, std::size_t stopAfter = 0) {
        expected = stopAfter;
        client.start(
            [this, onOpen](const boost::system::error_code& code) {
                events.push_back("connect " + std::to_string(code.value()));
                connectCodes.push_back(code);
                if (!code && onOpen)
                    onOpen(*this);
            },
            [this](const boost::system::error_code& code) {
                events.push_back("disconnect " + std::to_string(code.value()));
                disconnectCodes.push_back(code);
            },
            [this](const char* data, unsigned size, WebSocketClient::MessageType type) {
                messages.push_back(Message{std::string(data, size), type});
                if (messages.size() == expected)
                    client.stop();
            });
    }

    void run() { io.run_for(std::chrono::seconds(20)); }

    boost::asio::io_context io;
    RecordingLogger logger;
    WebSocketClient client;
    std::size_t expected = 0;
    std::vector<std::string> events;
    std::vector<boost::system::error_code> connectCodes, disconnectCodes;
    std::vector<Message> messages;
};

void sendThree(Rig& rig) {
    rig.client.send("hello", 5, WebSocketClient::Text);
    rig.client.send("\x00\x01", 2, WebSocketClient::Binary);
    rig.client.send("seven", 5, static_cast<WebSocketClient::MessageType>(7));
}

// Changes the HTTP client's TLS settings for one test.
class ScopedTls {
public:
    ScopedTls(QRN8::http::TlsVerification verification, const std::string& pin)
        : previous_(QRN8::http::getAsyncHttpSettings()) {
        QRN8::http::AsyncHttpSettings settings = previous_;
        settings.verification = verification;
        settings.pinnedCertificateFile = pin;
        QRN8::http::setAsyncHttpSettings(settings);
    }
    ~ScopedTls() { QRN8::http::setAsyncHttpSettings(previous_); }

private:
    QRN8::http::AsyncHttpSettings previous_;
};

} // namespace

TEST(WebSocketClientPeer, EchoesKeepingKindsOverPlainAndTlsAndClosesWith1000) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        WebSocketPeer peer(tls);
        Rig rig(record(peer.port(), tls), "/echo");
        rig.start(sendThree, 3);
        rig.run();
        ASSERT_EQ(3u, rig.messages.size());
        EXPECT_EQ("hello", rig.messages[0].bytes);
        EXPECT_EQ(WebSocketClient::Text, rig.messages[0].type);
        EXPECT_EQ(std::string("\x00\x01", 2), rig.messages[1].bytes);
        EXPECT_EQ(WebSocketClient::Binary, rig.messages[1].type);
        EXPECT_EQ(WebSocketClient::Text, rig.messages[2].type);
        EXPECT_EQ((std::vector<std::string>{"connect 0", "disconnect 0"}), rig.events);
        EXPECT_TRUE(peer.waitForLog("CLOSE 1000", std::chrono::seconds(5))) << peer.log();
        const std::string log = peer.log();
        EXPECT_NE(std::string::npos, log.find("HANDSHAKE /echo"));
        EXPECT_NE(std::string::npos, log.find("HEADER Host: 127.0.0.1\n"));
        EXPECT_NE(std::string::npos, log.find("HEADER User-Agent: Boost.Beast/181\n"));
        EXPECT_EQ(std::string::npos, log.find("HEADER Authorization"));
    }
}

TEST(WebSocketClientPeer, DecoratorFieldsWinOverTheDefaults) {
    WebSocketPeer peer;
    Rig rig(record(peer.port(), false), "/", [](QRN8::Utility::WebSocketHandshakeRequest& request) {
        request.set(boost::beast::http::field::user_agent, "cam-tool");
        request.set(boost::beast::http::field::authorization, "Bearer token");
    });
    rig.start([](Rig& r) { r.client.stop(); });
    rig.run();
    const std::string log = peer.log();
    EXPECT_NE(std::string::npos, log.find("HEADER User-Agent: cam-tool\n"));
    EXPECT_NE(std::string::npos, log.find("HEADER Authorization: Bearer token\n"));
    EXPECT_EQ(std::string::npos, log.find("Boost.Beast"));
}

TEST(WebSocketClientPeer, BasicAfterA401AndNoThirdTry) {
    const HttpUser user{"bob", "secret"};
    WebSocketPeer peer(false, &user);
    for (const char* password : {"secret", "wrong"}) {
        SCOPED_TRACE(password);
        Rig rig(record(peer.port(), false, "bob", password));
        const std::string logBefore = peer.log();
        rig.start([](Rig& r) { r.client.send("hi", 2, WebSocketClient::Text); }, 1);
        rig.run();
        const std::string log = peer.log().substr(logBefore.size());
        std::size_t handshakes = 0;
        for (std::size_t at = log.find("HANDSHAKE"); at != std::string::npos; at = log.find("HANDSHAKE", at + 1))
            ++handshakes;
        EXPECT_EQ(2u, handshakes);
        EXPECT_NE(std::string::npos, log.find("HEADER Authorization: Basic "));
        EXPECT_TRUE(rig.logger.contains("Try BASIC authorization"));
        ASSERT_EQ(1u, rig.connectCodes.size());
        if (std::string(password) == "secret") {
            EXPECT_FALSE(rig.connectCodes[0]);
            ASSERT_EQ(1u, rig.messages.size());
        } else {
            EXPECT_EQ(boost::beast::websocket::error::upgrade_declined, rig.connectCodes[0]);
            EXPECT_TRUE(rig.messages.empty());
        }
        EXPECT_FALSE(rig.logger.contains("secret"));
    }
}

namespace {

// lighttpd asks for Digest under "/digest/" and tunnels the WebSocket to a
// socat echo behind it.
struct DigestTunnel {
    explicit DigestTunnel(bool tls)
        : echoPort(OrlanTest::freeLoopbackPort()),
          echo({OrlanTest::requireProgram("/usr/bin/socat", "socat"),
                "TCP-LISTEN:" + std::to_string(echoPort) + ",bind=127.0.0.1,fork,reuseaddr", "EXEC:cat"},
               "socat"),
          server({{"bob", "secret"}}, tls,
                 "server.modules += ( \"mod_wstunnel\" )\n"
                 "$HTTP[\"url\"] =~ \"^/digest/\" {\n"
                 "  wstunnel.server = ( \"\" => (( \"host\" => \"127.0.0.1\", \"port\" => " +
                     std::to_string(echoPort) +
                     " )) )\n"
                     "  wstunnel.frame-type = \"text\"\n"
                     "}\n") {
        OrlanTest::requireProgram("/usr/lib/lighttpd/mod_wstunnel.so", "lighttpd");
        OrlanTest::waitUntil([this] { return OrlanTest::portAccepts(echoPort); });
    }
    unsigned short echoPort;
    OrlanTest::PeerProcess echo;
    OrlanTest::LighttpdPeer server;
};

} // namespace

TEST(WebSocketClientPeer, DigestThroughLighttpdPlainAndTls) {
    for (bool tls : {false, true}) {
        DigestTunnel tunnel(tls);
        for (const char* password : {"secret", "wrong"}) {
            SCOPED_TRACE(std::string(tls ? "wss " : "ws ") + password);
            Rig rig(record(tunnel.server.port(), tls, "bob", password), "/digest/ws");
            rig.start([](Rig& r) { r.client.send("ping", 4, WebSocketClient::Text); }, 1);
            rig.run();
            EXPECT_EQ(1u, rig.logger.count("Try DIGEST authorization"));
            ASSERT_EQ(1u, rig.connectCodes.size());
            if (std::string(password) == "secret") {
                EXPECT_FALSE(rig.connectCodes[0]) << rig.connectCodes[0].message();
                ASSERT_EQ(1u, rig.messages.size());
                EXPECT_EQ("ping", rig.messages[0].bytes);
            } else {
                EXPECT_EQ(boost::beast::websocket::error::upgrade_declined, rig.connectCodes[0]);
            }
        }
    }
}

TEST(WebSocketClientPeer, CertificatesAreCheckedAsTheHttpSettingsSay) {
    WebSocketPeer peer(true);
    WebSocketPeer other(true);
    using QRN8::http::TlsVerification;
    struct Case {
        const char* name;
        TlsVerification verification;
        std::string pin;
        bool opens;
    };
    const Case cases[] = {
        {"pin on first use", TlsVerification::Pin, "", true},
        {"system trust", TlsVerification::SystemTrust, "", false},
        {"right pin", TlsVerification::PinnedCertificate, peer.certificateFile(), true},
        {"wrong pin", TlsVerification::PinnedCertificate, other.certificateFile(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTls settings(c.verification, c.pin);
        Rig rig(record(peer.port(), true));
        rig.start([](Rig& r) { r.client.stop(); });
        rig.run();
        ASSERT_EQ(1u, rig.connectCodes.size());
        EXPECT_EQ(c.opens, !rig.connectCodes[0]) << rig.connectCodes[0].message();
        if (!c.opens) {
            EXPECT_TRUE(rig.logger.contains("SSL handshake finished with errc and msg: "));
        }
        // The pinned endpoint is named once, like for HTTPS requests.
        EXPECT_EQ(c.verification == TlsVerification::Pin ? 1u : 0u, rig.logger.count("pinned on first use"));
    }
}

TEST(WebSocketClientPeer, MessageOverTheLimitEndsTheReadLoop) {
    WebSocketPeer peer;
    Rig rig(record(peer.port(), false));
    rig.start([](Rig& r) {
        const std::string ask = "big:" + std::to_string(16 * 1024 * 1024 + 1);
        r.client.send(ask.data(), static_cast<unsigned>(ask.size()), WebSocketClient::Text);
    });
    rig.run();
    EXPECT_TRUE(rig.messages.empty());
    ASSERT_EQ(1u, rig.disconnectCodes.size());
    EXPECT_EQ(boost::beast::websocket::error::message_too_big, rig.disconnectCodes[0]);
    EXPECT_TRUE(rig.logger.contains("Read finished with an error errc and msg: "));
}

TEST(WebSocketClientPeer, SendBeforeOpenFailsWhileTheSequenceGoesOn) {
    WebSocketPeer peer;
    Rig rig(record(peer.port(), false));
    rig.start([](Rig& r) { r.client.stop(); });
    rig.client.send("early", 5, WebSocketClient::Text);
    rig.run();
    EXPECT_EQ((std::vector<std::string>{"disconnect " + std::to_string(boost::asio::error::not_connected), "connect 0",
                                        "disconnect 0"}),
              rig.events);
    EXPECT_TRUE(rig.logger.contains("Write error"));
}

TEST(WebSocketClientPeer, StopWhileConnectingEndsTheSequence) {
    WebSocketPeer peer;
    Rig rig(record(peer.port(), false));
    rig.start();
    rig.client.stop();
    rig.run();
    EXPECT_EQ((std::vector<std::string>{"disconnect " + std::to_string(boost::asio::error::not_connected),
                                        "connect " + std::to_string(boost::asio::error::operation_aborted)}),
              rig.events);
}

TEST(WebSocketClient, RefusalsOnlyLog) {
    boost::asio::io_context io;
    RecordingLogger logger;
    WebSocketClient none(io, nullptr, "/", &logger);
    none.start([](const boost::system::error_code&) {}, [](const boost::system::error_code&) {},
               [](const char*, unsigned, WebSocketClient::MessageType) {});
    EXPECT_TRUE(logger.contains("No ConnectionInfo provided!"));

    WebSocketClient client(io, record(OrlanTest::freeLoopbackPort(), false), "/", &logger);
    client.start(
        nullptr, [](const boost::system::error_code&) {}, [](const char*, unsigned, WebSocketClient::MessageType) {});
    EXPECT_EQ(1u, logger.texts(QRN8::LOG_LEVEL_ERROR).size() - 1);
    client.send("x", 1, WebSocketClient::Text);
    EXPECT_TRUE(logger.contains("Nothing sent because need to init a client first!"));
    client.stop();
    EXPECT_TRUE(logger.contains("Already stopped!"));

    std::vector<boost::system::error_code> codes;
    client.start([&](const boost::system::error_code& code) { codes.push_back(code); },
                 [](const boost::system::error_code&) {}, [](const char*, unsigned, WebSocketClient::MessageType) {});
    client.start([&](const boost::system::error_code& code) { codes.push_back(code); },
                 [](const boost::system::error_code&) {}, [](const char*, unsigned, WebSocketClient::MessageType) {});
    EXPECT_TRUE(logger.contains("Already started!"));
    // Without a logger the same failure still reaches its handler.
    WebSocketClient quiet(io, record(OrlanTest::freeLoopbackPort(), false), "/", nullptr);
    quiet.start([&](const boost::system::error_code& code) { codes.push_back(code); },
                [](const boost::system::error_code&) {}, [](const char*, unsigned, WebSocketClient::MessageType) {});
    io.run_for(std::chrono::seconds(10));
    // Nothing listens: each session that started fails once.
    ASSERT_EQ(2u, codes.size());
    EXPECT_EQ(boost::asio::error::connection_refused, codes[0]);
    EXPECT_EQ(boost::asio::error::connection_refused, codes[1]);
    // Lines carry the client's prefix with the address.
    EXPECT_TRUE(logger.contains("[addr 127.0.0.1]"));
}

TEST(WebSocketThreads, SendFromAnotherThreadWhileMessagesArrive) {
    WebSocketPeer peer;
    Rig rig(record(peer.port(), false));
    constexpr std::size_t count = 200;
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::size_t received = 0;
    rig.client.start(
        [&](const boost::system::error_code& code) {
            std::lock_guard<std::mutex> guard(lock);
            open = !code;
            changed.notify_all();
        },
        [](const boost::system::error_code&) {},
        [&](const char*, unsigned, WebSocketClient::MessageType) {
            std::lock_guard<std::mutex> guard(lock);
            ++received;
            changed.notify_all();
        });
    auto work = boost::asio::make_work_guard(rig.io);
    std::thread runner([&] { rig.io.run(); });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; }));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = "message " + std::to_string(i);
        rig.client.send(text.data(), static_cast<unsigned>(text.size()), WebSocketClient::Text);
    }
    bool all = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        all = changed.wait_for(guard, std::chrono::seconds(20), [&] { return received == count; });
    }
    boost::asio::post(rig.io, [&] { rig.client.stop(); });
    work.reset();
    runner.join();
    EXPECT_TRUE(all) << received;
}
