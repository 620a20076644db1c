#include "Listening.h"

#include <boost/system/system_error.hpp>

namespace QRN8 {
namespace asio {

namespace {
void check(const boost::system::error_code& error, const char* step) {
    if (error)
        throw boost::system::system_error(error, step);
}
} // namespace

void openListeningAcceptor(boost::asio::ip::tcp::acceptor& acceptor, unsigned short port) {
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::tcp::v4(), port);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    check(error, "open");
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    check(error, "set_option");
    acceptor.bind(endpoint, error);
    check(error, "bind");
    acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    check(error, "listen");
}

} // namespace asio
} // namespace QRN8
