#include "TcpPortProbe.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace QRN8 {
namespace asio {

namespace {

class Probe : public TcpPortProbe, public std::enable_shared_from_this<Probe> {
public:
    Probe(boost::asio::io_context& io, Handler handler) : socket_(io), deadline_(io), handler_(std::move(handler)) {}

    bool open(const boost::asio::ip::tcp::endpoint& endpoint) {
        boost::system::error_code error;
        socket_.open(endpoint.protocol(), error);
        if (error)
            report(error);
        return !error;
    }

    void run(const boost::asio::ip::tcp::endpoint& endpoint, const boost::posix_time::time_duration& deadline) {
        auto self = shared_from_this();
        deadline_.expires_from_now(deadline);
        deadline_.async_wait([self](const boost::system::error_code& error) {
            if (error)
                return;
            self->timedOut_ = true;
            boost::system::error_code ignored;
            self->socket_.close(ignored);
        });
        socket_.async_connect(endpoint, [self](const boost::system::error_code& error) {
            self->deadline_.cancel();
            if (!self->cancelled_)
                self->report(self->timedOut_ ? boost::system::error_code(boost::asio::error::timed_out) : error);
            boost::system::error_code ignored;
            self->socket_.close(ignored);
        });
    }

    void cancel() override {
        cancelled_ = true;
        boost::system::error_code ignored;
        deadline_.cancel();
        socket_.close(ignored);
    }

private:
    void report(const boost::system::error_code& error) {
        Handler handler = std::move(handler_);
        handler_ = nullptr;
        if (handler)
            handler(error);
    }

    boost::asio::ip::tcp::socket socket_;
    boost::asio::deadline_timer deadline_;
    Handler handler_;
    bool timedOut_ = false;
    bool cancelled_ = false;
};

} // namespace

TcpPortProbe::~TcpPortProbe() = default;

std::shared_ptr<TcpPortProbe> TcpPortProbe::start(boost::asio::io_context& io, const boost::asio::ip::address& address,
                                                  std::uint16_t port, const boost::posix_time::time_duration& deadline,
                                                  Handler handler) {
    const boost::asio::ip::tcp::endpoint endpoint(address, port);
    auto probe = std::make_shared<Probe>(io, std::move(handler));
    if (!probe->open(endpoint))
        return nullptr;
    probe->run(endpoint, deadline);
    return probe;
}

} // namespace asio
} // namespace QRN8
