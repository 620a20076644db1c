// A TCP listener on 127.0.0.1 for tests: it accepts and drops connections, and
// can go away and come back on the same port.
#pragma once

#include <memory>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

namespace DriverTest {

class TcpListener {
public:
    TcpListener() { start(0); }
    ~TcpListener() { stop(); }

    unsigned short port() const { return port_; }
    void stop() {
        if (!thread_.joinable())
            return;
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            acceptor_->close(ignored);
        });
        thread_.join();
        acceptor_.reset();
    }
    void restart() { start(port_); }

private:
    void start(unsigned short port) {
        io_.restart();
        acceptor_ = std::make_unique<boost::asio::ip::tcp::acceptor>(io_);
        boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
        acceptor_->open(at.protocol());
        acceptor_->set_option(boost::asio::socket_base::reuse_address(true));
        acceptor_->bind(at);
        acceptor_->listen();
        port_ = acceptor_->local_endpoint().port();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    void accept() {
        acceptor_->async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket) {
            if (!error)
                accept();
        });
    }

    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::thread thread_;
    unsigned short port_ = 0;
};

} // namespace DriverTest
