// Every TLS client of Lanbase against lighttpd speaking HTTPS (and proxying WebSocket to the echo peer), in a
// process that installs no SIGPIPE handler: the first certificate of an endpoint is pinned, a second one is refused
// by every client with one ERROR and nothing sent; a leaf outside its CA's name constraints never verifies; a call
// cancelled while lighttpd trickles its answer, a time-out and an answer cut mid-body each end with a code, and the
// process lives.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "AsyncHttp.h"
#include "CertificateFingerprint.h"
#include "ConnectionInfo.h"
#include "FileUploader.h"
#include "HttpPeers.h"
#include "HttpSession.h"
#include "RTSPoverHTTP.h"
#include "RecordingLogger.h"
#include "RtspSocket.h"
#include "ScopedEnvironment.h"
#include "ServerNameRelay.h"
#include "TempFolder.h"
#include "TlsCertificates.h"
#include "TlsClient.h"
#include "WaitUntil.h"
#include "WebSocketClient.h"

namespace {

using namespace std::chrono_literals;
using boost::system::error_code;
using QRN8::ILogger;

// The CGI scripts of the front, run by /bin/sh. "record" appends the request line to a file and answers.
const char* const TRICKLE = "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\n'\n"
                            "i=0\nwhile [ $i -lt 40 ]; do printf x; sleep 0.5; i=$((i+1)); done\n";
const char* const HANG = "sleep 20\n";
const char* const CUT =
    "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\nContent-Length: 100000\\r\\n\\r\\n'\n"
    "head -c 3000 /dev/zero\n";

// lighttpd with a fresh certificate (or the identity given) on a given port of 127.0.0.1, streaming CGI answers as
// they come; /ws goes to the WebSocket echo peer.
class Front {
public:
    Front(unsigned short port, const OrlanTest::WebSocketPeer& ws, const std::string& records,
          const OrlanTest::TlsIdentity& identity = OrlanTest::TlsIdentity())
        : peer({}, true,
               "server.stream-response-body = 2\n"
               // Without kept connections an answer cut short ends with the connection.
               "server.max-keep-alive-requests = 0\n"
               "server.modules += ( \"mod_proxy\" )\n"
               "$HTTP[\"url\"] =^ \"/ws\" { proxy.header = ( \"upgrade\" => \"enable\" )\n"
               "  proxy.server = ( \"\" => (( \"host\" => \"127.0.0.1\", \"port\" => " +
                   std::to_string(ws.port()) + " )) ) }\n",
               "127.0.0.1", port, identity) {
        peer.addDocument("open/record.cgi",
                         "echo \"$REQUEST_METHOD $REQUEST_URI\" >> '" + records +
                             "'\nhead -c \"${CONTENT_LENGTH:-0}\" > /dev/null\n"
                             "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nok'\n");
        peer.addDocument("open/trickle.cgi", TRICKLE);
        peer.addDocument("open/hang.cgi", HANG);
        peer.addDocument("open/cut.cgi", CUT);
    }
    std::string fingerprint() const { return OrlanTest::certificateFingerprint(peer.certificateFile()); }
    OrlanTest::LighttpdPeer peer;
};

// How one call of a client is to end: on its own, cancelled by the caller after a while, or by its step limit.
struct Call {
    unsigned short port;
    std::string path;
    std::optional<std::chrono::milliseconds> cancelAfter;
    int stepSeconds;
    ILogger* logger;
    // A PEM file that is the only trust, for a client that takes one; empty: the rule over the system's store.
    std::string trustFile = {};
    // What the client is handed: an address, or a name that resolves to 127.0.0.1.
    std::string host = "127.0.0.1";
};

// The record a connection string gives: the endpoint on 127.0.0.1, and the name when the host is one.
boost::shared_ptr<QRN8::asio::ConnectionInfo> tlsRecord(const Call& call) {
    // A name without a dot is read from the right, which needs a login and a password.
    auto info = QRN8::asio::parseConnectionInfo(
        ("https://" + call.host + ":" + std::to_string(call.port) + ":user:secret").c_str());
    if (!info || info->endpoint.address() != boost::asio::ip::make_address("127.0.0.1"))
        throw std::runtime_error(call.host + " does not resolve to 127.0.0.1");
    return info;
}

// The asynchronous client's settings (WSS takes them too) for one call.
class AsyncSettings {
public:
    explicit AsyncSettings(const Call& call) : previous_(QRN8::http::getAsyncHttpSettings()) {
        QRN8::http::AsyncHttpSettings settings;
        settings.warningLogger = call.logger;
        if (!call.trustFile.empty()) {
            settings.verification = QRN8::http::TlsVerification::PinnedCertificate;
            settings.pinnedCertificateFile = call.trustFile;
        }
        QRN8::http::setAsyncHttpSettings(settings);
    }
    ~AsyncSettings() { QRN8::http::setAsyncHttpSettings(previous_); }

private:
    const QRN8::http::AsyncHttpSettings previous_;
};

QRN8::Utility::TlsTrust rtspTrust(const Call& call) {
    QRN8::Utility::TlsTrust trust;
    if (!call.trustFile.empty()) {
        trust.kind = QRN8::Utility::TlsTrust::CaFile;
        trust.path = call.trustFile;
    }
    return trust;
}

// Runs io until the call ended, cancelling it once when asked; the code it ended with.
error_code runCall(boost::asio::io_context& io, const Call& call, std::function<void()> cancel,
                   const std::optional<error_code>& result) {
    boost::asio::steady_timer timer(io);
    if (call.cancelAfter) {
        timer.expires_after(*call.cancelAfter);
        timer.async_wait([cancel](const error_code& error) {
            if (!error)
                cancel();
        });
    }
    const auto limit = std::chrono::steady_clock::now() + 40s;
    while (!result && std::chrono::steady_clock::now() < limit && !io.stopped())
        io.run_one_for(1s);
    timer.cancel();
    io.restart();
    io.run_for(1s);
    return result.value_or(boost::asio::error::would_block);
}

error_code asyncHttps(const Call& call) {
    AsyncSettings settings(call);
    boost::asio::io_context io;
    std::optional<error_code> result;
    QRN8::http::CancellationPtr handle = QRN8::http::asyncGetEx(
        tlsRecord(call), call.path, io, call.stepSeconds,
        [&](const error_code& code, const std::vector<char>&, const QRN8::http::HttpResponse&) { result = code; },
        nullptr);
    return runCall(
        io, call, [handle] { handle->cancel(); }, result);
}

error_code httpSession(const Call& call) {
    QRN8::http::HttpSession session(tlsRecord(call));
    session.timeout(boost::posix_time::seconds(call.stepSeconds))
        .closeReadTimeout(boost::posix_time::seconds(call.stepSeconds))
        .logger(call.logger);
    if (!call.trustFile.empty())
        session.trustFile(call.trustFile);
    try {
        std::vector<char> body;
        const auto response = session.get(call.path, &body);
        return response->code() == 200 ? error_code() : boost::asio::error::connection_refused;
    } catch (const boost::system::system_error& error) {
        return error.code();
    }
}

error_code fileUploader(const Call& call) {
    OrlanTest::TempFolder folder("tls-upload");
    const boost::filesystem::path file = folder.write("upload.bin", std::string(2048, 'u'));
    boost::asio::io_context io;
    std::optional<error_code> result;
    auto uploader = boost::make_shared<QRN8::http::FileUploader>(
        io, tlsRecord(call), file, [&](const error_code& code) { result = code; }, call.logger);
    const std::string path = call.path;
    uploader->setPreparator([path](QRN8::http::SendFile* step, const boost::filesystem::path& source, error_code&) {
        step->request.method("POST").uri(path);
        step->request.headers().set("Content-Type", "application/octet-stream");
        step->request.headers().set("Content-Length", std::to_string(boost::filesystem::file_size(source)));
    });
    uploader->setStepTimeout(boost::posix_time::seconds(call.stepSeconds));
    uploader->start();
    boost::weak_ptr<QRN8::http::FileUploader> weak = uploader;
    std::function<void()> cancel = [weak] {
        if (auto alive = weak.lock())
            alive->cancel();
    };
    // The completion comes once the uploader is gone; a cancel reaches it while it runs.
    boost::asio::steady_timer release(io);
    release.expires_after(call.cancelAfter ? *call.cancelAfter + 100ms : 0ms);
    release.async_wait([&uploader](const error_code&) { uploader.reset(); });
    return runCall(io, call, cancel, result);
}

error_code webSocket(const Call& call) {
    AsyncSettings settings(call);
    boost::asio::io_context io;
    std::optional<error_code> result;
    QRN8::Utility::WebSocketClient client(io, tlsRecord(call), "/ws/echo", call.logger);
    client.start(
        [&](const error_code& code) {
            if (code || !call.cancelAfter)
                result = code;
            if (!code && !call.cancelAfter)
                client.stop();
            // Waits for an answer that never comes, until cancelled.
        },
        [&](const error_code& code) {
            if (!result)
                result = code ? code : boost::asio::error::operation_aborted;
        },
        [](const char*, unsigned, QRN8::Utility::WebSocketClient::MessageType) {});
    return runCall(
        io, call,
        [&] {
            client.stop();
            result = boost::asio::error::operation_aborted;
        },
        result);
}

// RTSP over TLS: the RTSP client's socket, speaking HTTP/1.0 to the front.
error_code rtspSocket(const Call& call) {
    boost::asio::io_context io;
    QRN8::Utility::SslSocketWrapper socket(io, rtspTrust(call), call.host, call.logger);
    std::optional<error_code> result;
    std::string answer;
    auto buffer = std::make_shared<std::vector<char>>(4096);
    const std::string request = "GET " + call.path + " HTTP/1.0\r\nHost: " + call.host + "\r\n\r\n";
    std::function<void()> readOn = [&] {
        socket.async_read_some(boost::asio::buffer(*buffer), [&](const error_code& code, std::size_t n) {
            answer.append(buffer->data(), n);
            if (code) {
                result = answer.find(" 200 OK") != std::string::npos && answer.find("\r\n\r\nok") != std::string::npos
                             ? error_code()
                             : code;
                return;
            }
            readOn();
        });
    };
    socket.async_connect(
        QRN8::asio::TcpEndpoint(boost::asio::ip::make_address("127.0.0.1"), call.port), [&](const error_code& code) {
            if (code) {
                result = code;
                return;
            }
            socket.async_write_some(QRN8::Utility::SharedConstBuffer(std::vector<char>(request.begin(), request.end())),
                                    [&](const error_code& written, std::size_t) {
                                        if (written)
                                            result = written;
                                        else
                                            readOn();
                                    });
        });
    return runCall(
        io, call, [&] { socket.close(); }, result);
}

// The RTSP tunnel over https: its GET and POST connections to the front.
error_code rtspTunnel(const Call& call) {
    boost::asio::io_context io;
    std::optional<error_code> result;
    std::string url = "rtsp://" + call.host + ":" + std::to_string(call.port) + call.path;
    QRN8::http::HttpHeaders::Map headers;
    auto tunnel = boost::make_shared<QRN8::http::RTSPoverHTTP>(
        io, url, "", "", 1, [&](const error_code& code) { result = code; }, headers, true, call.logger);
    tunnel->setTlsTrust(rtspTrust(call));
    tunnel->start();
    return runCall(
        io, call,
        [&] {
            tunnel.reset();
            result = boost::asio::error::operation_aborted;
        },
        result);
}

struct Client {
    const char* name;
    std::function<error_code(const Call&)> run;
    // The request line "record" keeps; empty for the WebSocket, whose handshake the echo peer logs.
    const char* recorded;
    bool takesTrustFile;
};

const std::vector<Client>& clients() {
    static const std::vector<Client> all = {
        {"async HTTPS", asyncHttps, "GET /open/record.cgi", true},
        {"HttpSession", httpSession, "GET /open/record.cgi", true},
        {"FileUploader", fileUploader, "POST /open/record.cgi", false},
        {"WSS", webSocket, "", true},
        {"RTSP over TLS", rtspSocket, "GET /open/record.cgi", true},
        {"RTSP tunnel over https", rtspTunnel, "GET /open/record.cgi", true},
    };
    return all;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t countOf(const std::string& text, const std::string& fragment) {
    std::size_t n = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++n;
    return n;
}

std::string allLines(const OrlanTest::RecordingLogger& log) {
    std::string all;
    for (const std::string& line : log.texts())
        all += line + "\n";
    return all;
}

bool sigpipeIsDefault() {
    struct sigaction current {};
    return sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

TEST(TlsClients, TheFirstCertificateIsPinnedAndASecondOneRefusedByEveryClient) {
    ASSERT_TRUE(sigpipeIsDefault());
    OrlanTest::WebSocketPeer ws;
    OrlanTest::PeerFolder records("tls-records");
    const std::string recordFile = records.file("requests.log");
    const unsigned short port = OrlanTest::freeLoopbackPort();
    OrlanTest::RecordingLogger log;
    std::string first;
    {
        Front front(port, ws, recordFile);
        first = front.fingerprint();
        for (const Client& client : clients()) {
            SCOPED_TRACE(client.name);
            client.run(Call{port, "/open/record.cgi", std::nullopt, 5, &log, ""});
        }
        const std::string seen = readFile(recordFile);
        for (const Client& client : clients()) {
            if (*client.recorded) {
                EXPECT_GE(countOf(seen, client.recorded), 1u) << client.name << "\n" << seen;
            }
        }
        EXPECT_TRUE(ws.waitForLog("HANDSHAKE /ws/echo", 5s)) << ws.log();
        // One endpoint, one pin for the process, whichever client met it first.
        EXPECT_EQ(log.count("does not verify; pinned on first use: SHA-256 " + first), 1u);
        EXPECT_EQ(log.count("refused"), 0u);
    }
    const std::size_t recordedBefore = readFile(recordFile).size();
    const std::size_t handshakesBefore = countOf(ws.log(), "HANDSHAKE");
    Front second(port, ws, recordFile);
    for (const Client& client : clients()) {
        SCOPED_TRACE(client.name);
        log.clear();
        EXPECT_TRUE(client.run(Call{port, "/open/record.cgi", std::nullopt, 5, &log, ""}));
        EXPECT_EQ(log.count("refused: SHA-256 " + second.fingerprint() + ", expected " + first), 1u)
            << log.count("refused");
        EXPECT_EQ(log.count("pinned on first use"), 0u);
    }
    EXPECT_EQ(readFile(recordFile).size(), recordedBefore) << readFile(recordFile);
    EXPECT_EQ(countOf(ws.log(), "HANDSHAKE"), handshakesBefore);
}

// A leaf for 127.0.0.1 from a CA with and without name constraints, the CA as the client's trust file or as the
// system's store (SSL_CERT_FILE). Unconstrained it verifies for every client, without a line. Constrained, a client
// that takes a trust file refuses it with one ERROR and sends nothing; over the system's store it is not verified but
// pinned on first use, one WARNING for the endpoint, and then serves.
TEST(TlsClients, ALeafOutsideItsCasNameConstraintsNeverVerifies) {
    ASSERT_TRUE(sigpipeIsDefault());
    OrlanTest::WebSocketPeer ws;
    OrlanTest::PeerFolder records("tls-records");
    // The constrained CA permits only 192.0.2.0/24 and camera.example: its leaf for 127.0.0.1 passes the
    // signature checks and fails the name constraints (error 47).
    const OrlanTest::Certificates plain;
    const OrlanTest::Certificates constrained("permitted;IP:192.0.2.0/255.255.255.0,permitted;DNS:camera.example");
    struct Row {
        const char* what;
        const OrlanTest::Certificates& certificates;
        bool systemStore;
        bool verifies;
    };
    const Row rows[] = {
        {"unconstrained CA as trust file", plain, false, true},
        {"unconstrained CA in the system's store", plain, true, true},
        {"name-constrained CA as trust file", constrained, false, false},
        {"name-constrained CA in the system's store", constrained, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const unsigned short port = OrlanTest::freeLoopbackPort();
        const std::string recordFile = records.file(std::to_string(port) + ".log");
        const std::string ca = row.certificates.ca();
        Front front(port, ws, recordFile, row.certificates.identity("good"));
        std::optional<OrlanTest::ScopedEnvironment> store;
        if (row.systemStore)
            store.emplace("SSL_CERT_FILE", ca);
        OrlanTest::RecordingLogger log;
        const std::size_t handshakesBefore = countOf(ws.log(), "HANDSHAKE");
        for (const Client& client : clients()) {
            if (!row.systemStore && !client.takesTrustFile)
                continue;
            SCOPED_TRACE(client.name);
            const std::size_t refusedBefore = log.count("refused");
            const error_code code =
                client.run(Call{port, "/open/record.cgi", std::nullopt, 5, &log, row.systemStore ? "" : ca});
            if (row.verifies || row.systemStore) {
                EXPECT_FALSE(code) << code.message();
            } else {
                EXPECT_TRUE(code);
                EXPECT_EQ(log.count("refused"), refusedBefore + 1);
                EXPECT_EQ(log.count("does not verify against " + ca), refusedBefore + 1);
            }
        }
        const std::string seen = readFile(recordFile);
        if (row.verifies) {
            EXPECT_EQ(log.count("TLS certificate"), 0u) << log.count("pinned");
        } else if (row.systemStore) {
            EXPECT_EQ(log.count("does not verify; pinned on first use: SHA-256 " + front.fingerprint()), 1u);
            EXPECT_EQ(log.count("refused"), 0u);
        } else {
            EXPECT_EQ(seen, "");
            EXPECT_EQ(countOf(ws.log(), "HANDSHAKE"), handshakesBefore);
        }
        if (row.verifies || row.systemStore) {
            EXPECT_GT(countOf(ws.log(), "HANDSHAKE"), handshakesBefore);
            for (const Client& client : clients()) {
                if (*client.recorded && (row.systemStore || client.takesTrustFile)) {
                    EXPECT_GE(countOf(seen, client.recorded), 1u) << client.name << "\n" << seen;
                }
            }
        }
    }
}

// Every client handed a name sends it in its ClientHello and verifies the certificate by it, while the socket goes
// to the address the name resolved to; handed an address it sends no name, and the address passes only through an
// IP-address entry (not a DNS entry or a common name that spells it, as `openssl verify -verify_ip` has it). A
// client that takes a trust file refuses each other certificate with one ERROR and sends nothing; the uploader,
// over the system's store, pins it with one WARNING instead of taking it as verified.
TEST(TlsClients, ANameIsSentAndCheckedAndAnAddressMeetsOnlyItsAddressEntries) {
    ASSERT_TRUE(sigpipeIsDefault());
    OrlanTest::WebSocketPeer ws;
    OrlanTest::PeerFolder records("tls-records");
    OrlanTest::Certificates certificates;
    certificates.issueNameCertificates();
    const std::string ca = certificates.ca();
    const OrlanTest::ScopedEnvironment store("SSL_CERT_FILE", ca);
    for (const OrlanTest::NameCase& row : OrlanTest::nameCases()) {
        SCOPED_TRACE(row.what);
        const unsigned short port = OrlanTest::freeLoopbackPort();
        const std::string recordFile = records.file(std::to_string(port) + ".log");
        Front front(port, ws, recordFile, certificates.identity(row.identity));
        OrlanTest::ServerNameRelay relay(port);
        OrlanTest::RecordingLogger log;
        const std::size_t handshakesBefore = countOf(ws.log(), "HANDSHAKE");
        for (const Client& client : clients()) {
            SCOPED_TRACE(client.name);
            const std::size_t errorsBefore = log.texts(QRN8::LOG_LEVEL_ERROR).size();
            const std::size_t refusedBefore = log.count("does not verify against " + ca);
            Call call{relay.port(), "/open/record.cgi", std::nullopt, 5, &log, client.takesTrustFile ? ca : ""};
            call.host = row.host;
            const error_code code = client.run(call);
            if (row.verifies || !client.takesTrustFile) {
                EXPECT_FALSE(code) << code.message() << "\n" << allLines(log);
            } else {
                EXPECT_TRUE(code);
                EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_ERROR).size(), errorsBefore + 1) << allLines(log);
                EXPECT_EQ(log.count("does not verify against " + ca), refusedBefore + 1);
            }
        }
        const std::vector<std::string> names = relay.names();
        EXPECT_GE(names.size(), clients().size());
        for (const std::string& name : names)
            EXPECT_EQ(name, OrlanTest::serverNameFor(row.host));
        const std::string seen = readFile(recordFile);
        if (row.verifies) {
            EXPECT_EQ(log.count("TLS certificate"), 0u) << log.count("pinned");
            for (const Client& client : clients()) {
                if (*client.recorded) {
                    EXPECT_GE(countOf(seen, client.recorded), 1u) << client.name << "\n" << seen;
                }
            }
            EXPECT_GT(countOf(ws.log(), "HANDSHAKE"), handshakesBefore);
        } else {
            EXPECT_EQ(log.count("does not verify; pinned on first use"), 1u);
            EXPECT_EQ(countOf(seen, "GET "), 0u) << seen;
            EXPECT_EQ(countOf(ws.log(), "HANDSHAKE"), handshakesBefore);
        }
    }
}

// A cell is run where the client has the call: HttpSession has no cancel, the RTSP socket, the tunnel and the
// WebSocket no step limit of their own; the uploader and the tunnel read no body. The tunnel is cancelled by
// destroying it.
TEST(TlsClients, CancelledTimedOutAndCutCallsEndWithACode) {
    ASSERT_TRUE(sigpipeIsDefault());
    OrlanTest::WebSocketPeer ws;
    OrlanTest::PeerFolder records("tls-records");
    const unsigned short port = OrlanTest::freeLoopbackPort();
    Front front(port, ws, records.file("requests.log"));
    OrlanTest::RecordingLogger log;
    const auto aborted = [](const error_code& code) { return code == boost::asio::error::operation_aborted; };
    const auto timedOut = [](const error_code& code) { return code == boost::asio::error::timed_out; };
    const auto ended = [](const error_code& code) {
        return code == boost::asio::error::eof || code == boost::asio::ssl::error::stream_truncated;
    };
    struct Ending {
        const char* what;
        const char* path;
        std::optional<std::chrono::milliseconds> cancelAfter;
        std::vector<std::string> clients;
        std::function<bool(const error_code&)> expected;
    };
    const Ending endings[] = {
        {"cancelled during a trickle", "/open/trickle.cgi", 1500ms, {"async HTTPS", "WSS", "RTSP over TLS"}, aborted},
        // These two end at the answer's head: cancelled while the peer holds it.
        {"cancelled before the head", "/open/hang.cgi", 1500ms, {"FileUploader", "RTSP tunnel over https"}, aborted},
        {"timed out", "/open/hang.cgi", std::nullopt, {"async HTTPS", "HttpSession", "FileUploader"}, timedOut},
        {"cut mid-body", "/open/cut.cgi", std::nullopt, {"async HTTPS", "HttpSession", "RTSP over TLS"}, ended},
    };
    for (const Ending& ending : endings) {
        for (const Client& client : clients()) {
            if (std::find(ending.clients.begin(), ending.clients.end(), client.name) == ending.clients.end())
                continue;
            SCOPED_TRACE(std::string(client.name) + ", " + ending.what);
            const auto begun = std::chrono::steady_clock::now();
            const error_code code = client.run(Call{port, ending.path, ending.cancelAfter, 2, &log, ""});
            EXPECT_TRUE(ending.expected(code))
                << code.category().name() << ":" << code.value() << " " << code.message();
            EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
        }
    }
    EXPECT_EQ(log.count("refused"), 0u);
}

} // namespace
