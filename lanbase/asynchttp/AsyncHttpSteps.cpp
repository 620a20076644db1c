#include "AsyncHttpSteps.h"

#include <openssl/ssl.h>

#include "StringUtils.h"

namespace QRN8 {
namespace http {

SocketHolderContext::SocketHolderContext(boost::asio::io_context& io)
    : ioContext(io), socket(io), logger(nullptr), authorizationRestarts(0),
      maxBodySize(getAsyncHttpSettings().maxBodySize) {}

// OpenSSL 3 frees a thread's error state by itself; nothing to release here.
SocketHolderContext::~SocketHolderContext() = default;

void SocketHolderContext::setConnectionInfo(boost::shared_ptr<asio::ConnectionInfo> info) {
    connectionInfo = info;
    authorizer.reset(connectionInfo->createDefaultAuthorizer());
}

std::string SocketHolderContext::getAuthMetod() const {
    return authorizer ? authorizer->getAuthMetod() : std::string();
}

void SocketHolderContext::prepareHeaders(HttpRequest& request) {
    request.host(*connectionInfo);
    authorizer->generateAuthHeader(request, connectionInfo->login, connectionInfo->password());
}

bool SocketHolderContext::updateAuthorizer(const HttpResponse& response) {
    return updateHttpAuthorizer(authorizer, response,
                                connectionInfo->authorizationMode == asio::ConnectionInfo::DigestOnly, nullptr);
}

bool handleTimeout(SocketHolderContext& context) {
    boost::system::error_code ignored;
    if (context.socket.is_open()) {
        context.socket.close(ignored);
        return true;
    }
    if (SslStream* tls = openSslSocket(context)) {
        // Send our close-notify but do not wait for the device's: a device
        // that neither answers nor closes must not hold this thread.
        SSL_set_shutdown(tls->native_handle(), SSL_RECEIVED_SHUTDOWN);
        tls->lowest_layer().non_blocking(true, ignored);
        tls->shutdown(ignored);
        tls->lowest_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        tls->lowest_layer().close(ignored);
        return true;
    }
    return false;
}

namespace detail {

bool parseCount(const std::string& text, unsigned int& count) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (p != end && *p == '+')
        ++p;
    std::uint32_t value = 0;
    if (!Utility::parseUnsignedDecimal(p, end, value) || p != end)
        return false;
    count = value;
    return true;
}

bool isEndOfStream(const boost::system::error_code& code) {
    return code == boost::asio::error::eof || code == boost::asio::ssl::error::stream_truncated;
}

AsyncGetExContext::AsyncGetExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler)
    : SocketHolderContext(io), handler(requestHandler) {}

AsyncGetExContext::~AsyncGetExContext() = default;

void AsyncGetExContext::resetResponse() {
    response = HttpResponse();
    body.clear();
}

AsyncPostExContext::AsyncPostExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler,
                                       const std::string& bodyText)
    : AsyncGetExContext(io, requestHandler), requestBody(bodyText) {}

AsyncPostExContext::~AsyncPostExContext() = default;

AsyncSseExContext::AsyncSseExContext(boost::asio::io_context& io, const AsyncRequestHandler& requestHandler)
    : AsyncGetExContext(io, requestHandler), streamTimeout(0), owningOperation(nullptr) {}

AsyncSseExContext::~AsyncSseExContext() = default;

} // namespace detail

} // namespace http
} // namespace QRN8
