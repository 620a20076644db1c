// Test peers for the TCP classes: a loopback server whose connections the test
// drives and a client socket bound to a chosen 127.x address.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "HttpPeers.h"
#include "ILogger.h"
#include "LoggerHelper.h"
#include "NetworkNamespace.h"
#include "WaitUntil.h"

namespace NetTest {

// Accepts every connection on 127.0.0.1 and keeps it for the test to write to
// or close.
class PeerServer {
public:
    PeerServer() : work_(io_.get_executor()), acceptor_(io_) {
        boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~PeerServer() {
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            for (auto& socket : sockets_)
                socket->close(ignored);
        });
        work_.reset();
        thread_.join();
    }

    unsigned short port() const { return port_; }

    std::size_t connections() {
        std::lock_guard<std::mutex> lock(lock_);
        return sockets_.size();
    }
    bool waitForConnections(std::size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sockets_.size() >= count; });
    }
    // False when the write failed (the client went away).
    bool send(std::size_t index, const std::string& bytes) {
        return onThread([&] {
            boost::system::error_code error;
            boost::asio::write(*socket(index), boost::asio::buffer(bytes), error);
            return !error;
        });
    }
    void close(std::size_t index) {
        onThread([&] {
            boost::system::error_code ignored;
            socket(index)->close(ignored);
            return true;
        });
    }

private:
    std::shared_ptr<boost::asio::ip::tcp::socket> socket(std::size_t index) {
        std::lock_guard<std::mutex> lock(lock_);
        return sockets_.at(index);
    }
    bool onThread(const std::function<bool()>& fn) {
        std::promise<bool> done;
        boost::asio::post(io_, [&] { done.set_value(fn()); });
        return done.get_future().get();
    }
    void accept() {
        auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io_);
        acceptor_.async_accept(*socket, [this, socket](const boost::system::error_code& error) {
            if (error)
                return;
            {
                std::lock_guard<std::mutex> lock(lock_);
                sockets_.push_back(socket);
            }
            changed_.notify_all();
            accept();
        });
    }

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
inline unsigned short closedPort() {
    return OrlanTest::freeLoopbackPort();
}

// A blocking client socket that connects from the given 127.x address.
class PeerClient {
public:
    // Without connectNow the socket is only made, for a later connect().
    PeerClient(const std::string& from, unsigned short port, bool connectNow = true) : port_(port), socket_(io_) {
        socket_.open(boost::asio::ip::tcp::v4());
        socket_.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(from), 0));
        if (connectNow)
            connect();
    }
    void connect() {
        socket_.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
    }
    bool send(const std::string& bytes) {
        boost::system::error_code error;
        boost::asio::write(socket_, boost::asio::buffer(bytes), error);
        return !error;
    }
    // Reads until the given number of bytes arrived, the peer closed, or 10 s
    // passed without data.
    std::string receive(std::size_t bytes) {
        std::string data;
        char chunk[4096];
        while (data.size() < bytes && readable()) {
            boost::system::error_code error;
            std::size_t got =
                socket_.read_some(boost::asio::buffer(chunk, std::min(sizeof chunk, bytes - data.size())), error);
            if (error)
                break;
            data.append(chunk, got);
        }
        return data;
    }
    // True when the peer closed the connection (end of stream or reset) within 10 s.
    bool closedByPeer() {
        char chunk[4096];
        while (readable()) {
            boost::system::error_code error;
            socket_.read_some(boost::asio::buffer(chunk), error);
            if (error)
                return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
        }
        return false;
    }
    void close() {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

private:
    bool readable() {
        pollfd entry{socket_.native_handle(), POLLIN, 0};
        return ::poll(&entry, 1, 10000) == 1;
    }

    unsigned short port_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
};

} // namespace NetTest

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace NetTest {

// Uses up every file descriptor the process may open, so accepts fail with
// "too many open files" until release. The sanitizer's type check needs a pipe
// the first time it meets a type, so callers make the calls of the failure path
// once before (see warmUp).
class DescriptorExhaustion {
public:
    static void warmUp(QRN8::ILogger* logger) {
        QRN8_LOG_ERROR(logger) << " warm-up " << 1 << 1u << 1L << 1LL << 1ul << std::string("x");
        boost::system::error_code(EMFILE, boost::system::system_category()).message();
        boost::system::error_code(boost::asio::error::operation_aborted).message();
    }

    DescriptorExhaustion() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 2;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (dirent* entry = readdir(dir))
                highest = std::max(highest, std::atoi(entry->d_name));
            closedir(dir);
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = dup(2)) >= 0;)
            held_.push_back(fd);
    }
    ~DescriptorExhaustion() { release(); }
    void release() {
        for (int fd : held_)
            ::close(fd);
        held_.clear();
        setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> held_;
};

} // namespace NetTest
