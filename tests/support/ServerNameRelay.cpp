#include "ServerNameRelay.h"

#include <array>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

namespace OrlanTest {

namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;

const std::size_t RECORD_HEADER = 5;
const unsigned char HANDSHAKE = 22;
const unsigned char CLIENT_HELLO = 1;
const unsigned SERVER_NAME = 0;
// A ClientHello that has not come whole in this many bytes is taken as naming nothing.
const std::size_t MAX_HELLO = 1 << 16;

// Reads big-endian fields inside [at, end); a read past the end marks the cursor bad.
struct Cursor {
    const std::string& bytes;
    std::size_t at;
    std::size_t end;
    bool bad = false;
    unsigned number(std::size_t width) {
        unsigned value = 0;
        if (at + width > end) {
            bad = true;
            return 0;
        }
        for (std::size_t i = 0; i < width; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at++]);
        return value;
    }
    void skip(std::size_t count) {
        if (at + count > end)
            bad = true;
        else
            at += count;
    }
};

} // namespace

std::optional<std::string> clientHelloServerName(const std::string& bytes) {
    if (bytes.size() < RECORD_HEADER)
        return std::nullopt;
    if (static_cast<unsigned char>(bytes[0]) != HANDSHAKE)
        return std::string();
    const std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[3]) << 8 | static_cast<unsigned char>(bytes[4]));
    if (bytes.size() < RECORD_HEADER + length)
        return std::nullopt;
    Cursor c{bytes, RECORD_HEADER, RECORD_HEADER + length};
    if (c.number(1) != CLIENT_HELLO)
        return std::string();
    c.skip(3 + 2 + 32);  // length, version, random
    c.skip(c.number(1)); // session id
    c.skip(c.number(2)); // cipher suites
    c.skip(c.number(1)); // compression methods
    const std::size_t extensionsEnd = c.number(2) + c.at;
    while (!c.bad && c.at + 4 <= extensionsEnd) {
        const unsigned type = c.number(2);
        const unsigned size = c.number(2);
        if (type != SERVER_NAME) {
            c.skip(size);
            continue;
        }
        c.skip(2); // the list's length
        if (c.number(1) != 0)
            return std::string();
        const unsigned nameLength = c.number(2);
        if (c.bad || c.at + nameLength > c.end)
            return std::string();
        return bytes.substr(c.at, nameLength);
    }
    return std::string();
}

struct ServerNameRelay::Impl {
    boost::asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
    tcp::endpoint target;
    unsigned short port = acceptor.local_endpoint().port(); // read before the thread runs the acceptor
    mutable std::mutex lock;
    std::vector<std::string> names;
    std::thread thread;

    // One client and its connection to the target.
    struct Pair : std::enable_shared_from_this<Pair> {
        Impl& relay;
        tcp::socket client;
        tcp::socket server;
        std::string hello;
        std::array<char, 16384> fromClient{};
        std::array<char, 16384> fromServer{};
        explicit Pair(Impl& owner, tcp::socket accepted)
            : relay(owner), client(std::move(accepted)), server(owner.io) {}

        void close() {
            error_code ignored;
            client.close(ignored);
            server.close(ignored);
        }
        void readHello() {
            auto self = shared_from_this();
            client.async_read_some(boost::asio::buffer(fromClient), [self](const error_code& e, std::size_t n) {
                if (e)
                    return self->close();
                self->hello.append(self->fromClient.data(), n);
                std::optional<std::string> name = clientHelloServerName(self->hello);
                if (!name && self->hello.size() < MAX_HELLO)
                    return self->readHello();
                {
                    std::lock_guard<std::mutex> guard(self->relay.lock);
                    self->relay.names.push_back(name.value_or(std::string()));
                }
                self->server.async_connect(self->relay.target, [self](const error_code& connected) {
                    if (connected)
                        return self->close();
                    boost::asio::async_write(self->server, boost::asio::buffer(self->hello),
                                             [self](const error_code& written, std::size_t) {
                                                 if (written)
                                                     return self->close();
                                                 self->pump(self->client, self->server, self->fromClient);
                                                 self->pump(self->server, self->client, self->fromServer);
                                             });
                });
            });
        }
        void pump(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
            auto self = shared_from_this();
            from.async_read_some(
                boost::asio::buffer(buffer), [self, &from, &to, &buffer](const error_code& e, std::size_t n) {
                    if (e)
                        return self->close();
                    boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n),
                                             [self, &from, &to, &buffer](const error_code& written, std::size_t) {
                                                 if (written)
                                                     return self->close();
                                                 self->pump(from, to, buffer);
                                             });
                });
        }
    };

    // The pairs live in their handlers, which the context frees when it goes, after the thread.
    void accept() {
        acceptor.async_accept([this](const error_code& e, tcp::socket socket) {
            if (e)
                return;
            std::make_shared<Pair>(*this, std::move(socket))->readHello();
            accept();
        });
    }
};

ServerNameRelay::ServerNameRelay(unsigned short target) : impl_(std::make_unique<Impl>()) {
    impl_->target = tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), target);
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

ServerNameRelay::~ServerNameRelay() {
    impl_->io.stop();
    impl_->thread.join();
}

unsigned short ServerNameRelay::port() const {
    return impl_->port;
}

std::vector<std::string> ServerNameRelay::names() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->names;
}

} // namespace OrlanTest
