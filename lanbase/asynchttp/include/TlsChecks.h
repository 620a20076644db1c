// The TLS stream of an asynchronous request and the checks a request may bring
// for its own TLS connections, apart from the steps that use them, so that a
// module that only passes checks along does not compile the steps.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

namespace QRN8 {
namespace http {

typedef boost::asio::ssl::stream<boost::asio::ip::tcp::socket> SslStream;

// Checks of a request's own for its TLS connections (asyncGetEx, asyncPostEx): see SocketHolderContext::tlsChecks.
struct TlsChecks {
    boost::function<boost::system::error_code(boost::asio::ssl::context&, SslStream&)> check;
};

} // namespace http
} // namespace QRN8
