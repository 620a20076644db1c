#include "TlsTestServer.h"

#include <openssl/ssl.h>

#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace AsyncTest {

namespace {

void makeCertificate(const OrlanTest::PeerFolder& folder, const std::string& name, const std::string& subject) {
    const std::string openssl = OrlanTest::requireProgram("/usr/bin/openssl", "openssl");
    OrlanTest::runProgram({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", folder.file(name + ".key"), "-out", folder.file(name + ".crt"), "-subj",
                           "/CN=" + subject, "-days", "2", "-addext", "subjectAltName=IP:127.0.0.1,DNS:" + subject},
                          folder.file("openssl.log"));
}

} // namespace

TlsFiles::TlsFiles() : folder_("tls") {
    makeCertificate(folder_, "server", "camera.example");
    makeCertificate(folder_, "other", "other.example");
}

struct TlsTestServer::Session {
    Session(boost::asio::io_context& io, boost::asio::ssl::context& context) : stream(io, context) {}
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream;
    boost::asio::streambuf buffer;
};

TlsTestServer::TlsTestServer(const TlsFiles& files, std::vector<Reply> replies)
    : context_(boost::asio::ssl::context::tls_server),
      acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)),
      port_(acceptor_.local_endpoint().port()), replies_(std::move(replies)) {
    context_.use_certificate_chain_file(files.certificate());
    context_.use_private_key_file(files.key(), boost::asio::ssl::context::pem);
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

TlsTestServer::~TlsTestServer() {
    boost::asio::post(io_, [this] { io_.stop(); });
    thread_.join();
}

int TlsTestServer::connections() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
}

int TlsTestServer::handshakes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return handshakes_;
}

std::vector<std::string> TlsTestServer::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<std::string> TlsTestServer::serverNames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return serverNames_;
}

void TlsTestServer::accept() {
    std::shared_ptr<Session> session = std::make_shared<Session>(io_, context_);
    acceptor_.async_accept(session->stream.lowest_layer(), [this, session](const boost::system::error_code& error) {
        if (error)
            return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++connections_;
        }
        session->stream.async_handshake(
            boost::asio::ssl::stream_base::server, [this, session](const boost::system::error_code& shake) {
                if (shake)
                    return;
                const char* name = SSL_get_servername(session->stream.native_handle(), TLSEXT_NAMETYPE_host_name);
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    ++handshakes_;
                    serverNames_.push_back(name ? name : "");
                }
                readRequest(session);
            });
        accept();
    });
}

void TlsTestServer::readRequest(std::shared_ptr<Session> session) {
    boost::asio::async_read_until(
        session->stream, session->buffer, "\r\n\r\n",
        [this, session](const boost::system::error_code& error, std::size_t n) {
            if (error)
                return;
            const char* data = static_cast<const char*>(session->buffer.data().data());
            Reply reply{std::string(), Reply::Close};
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.emplace_back(data, n);
                if (next_ < replies_.size())
                    reply = replies_[next_++];
            }
            session->buffer.consume(n);
            auto bytes = std::make_shared<std::string>(reply.bytes);
            boost::asio::async_write(
                session->stream, boost::asio::buffer(*bytes),
                [this, session, bytes, reply](const boost::system::error_code& written, std::size_t) {
                    boost::system::error_code ignored;
                    if (written || reply.after == Reply::Abort) {
                        session->stream.lowest_layer().close(ignored);
                        return;
                    }
                    if (reply.after == Reply::KeepOpen) {
                        readRequest(session);
                        return;
                    }
                    if (reply.after == Reply::Hang) {
                        hanging_.push_back(session);
                        return;
                    }
                    // Close-notify out, without waiting for the client's.
                    SSL_set_shutdown(session->stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
                    session->stream.async_shutdown([session](const boost::system::error_code&) {
                        boost::system::error_code ignored;
                        session->stream.lowest_layer().close(ignored);
                    });
                });
        });
}

} // namespace AsyncTest
