// A TLS server on 127.0.0.1 for answers no real server gives: it answers each
// request with the next scripted reply and then closes (with or without
// close-notify), keeps the connection or hangs. It counts connections and
// handshakes and keeps the server name each client sent.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "HttpPeers.h"

namespace AsyncTest {

// A self-signed certificate for 127.0.0.1 and "camera.example", and a second
// one that has nothing to do with it.
class TlsFiles {
public:
    TlsFiles();
    std::string certificate() const { return folder_.file("server.crt"); }
    std::string key() const { return folder_.file("server.key"); }
    std::string otherCertificate() const { return folder_.file("other.crt"); }

private:
    OrlanTest::PeerFolder folder_;
};

class TlsTestServer {
public:
    struct Reply {
        enum After { Close, Abort, KeepOpen, Hang };
        std::string bytes;
        After after;
    };

    TlsTestServer(const TlsFiles& files, std::vector<Reply> replies);
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;
    ~TlsTestServer();

    unsigned short port() const { return port_; }
    int connections() const;
    int handshakes() const;
    std::vector<std::string> requests() const;
    std::vector<std::string> serverNames() const;

private:
    struct Session;
    void accept();
    void readRequest(std::shared_ptr<Session> session);

    // Before the I/O context: handlers it destroys still hold TLS streams.
    boost::asio::ssl::context context_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_;
    std::vector<Reply> replies_;
    std::size_t next_ = 0;
    mutable std::mutex lock_;
    int connections_ = 0;
    int handshakes_ = 0;
    std::vector<std::string> requests_;
    std::vector<std::string> serverNames_;
    std::vector<std::shared_ptr<Session>> hanging_;
    std::thread thread_;
};

} // namespace AsyncTest
