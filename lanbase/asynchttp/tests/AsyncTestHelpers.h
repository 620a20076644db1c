// Small helpers of the asynchronous client's tests: records, handlers that
// remember every call, and a scoped change of the client's settings.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>

#include "AsyncHttp.h"
#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "HttpMessages.h"

namespace AsyncTest {

inline QRN8::http::ConnectionInfoPtr record(unsigned short port, std::int32_t mode, bool tls = false,
                                            const std::string& login = std::string(),
                                            const std::string& password = std::string()) {
    QRN8::http::ConnectionInfoPtr info = boost::make_shared<QRN8::asio::ConnectionInfo>();
    info->endpoint = QRN8::asio::TcpEndpoint(boost::asio::ip::address_v4::loopback(), port);
    info->login = login;
    info->setPassword(password);
    info->authorizationMode = mode;
    info->connectionType = tls ? QRN8::asio::ConnectionInfo::Tls : QRN8::asio::ConnectionInfo::Plain;
    return info;
}

struct Call {
    boost::system::error_code code;
    std::string body;
    int status;
    std::string reason;
    QRN8::http::HttpHeaders headers;
};

// Every call of a request handler, in order.
struct Calls {
    std::vector<Call> calls;

    QRN8::http::AsyncRequestHandler handler() {
        return [this](const boost::system::error_code& code, const std::vector<char>& body,
                      const QRN8::http::HttpResponse& response) {
            calls.push_back(Call{code, std::string(body.begin(), body.end()), response.code(), response.reason(),
                                 response.headers()});
        };
    }
    const Call& last() const { return calls.back(); }
    std::size_t size() const { return calls.size(); }
};

// Sets the client's settings for one test and puts the old ones back.
class ScopedSettings {
public:
    explicit ScopedSettings(const QRN8::http::AsyncHttpSettings& settings)
        : previous_(QRN8::http::getAsyncHttpSettings()) {
        QRN8::http::setAsyncHttpSettings(settings);
    }
    ~ScopedSettings() { QRN8::http::setAsyncHttpSettings(previous_); }

private:
    QRN8::http::AsyncHttpSettings previous_;
};

inline boost::system::error_code httpStatus(int status) {
    return boost::system::error_code(status, QRN8::http::get_http_category());
}

inline boost::system::error_code framework(long code) {
    return QRN8::Utility::makeErrorCode(code);
}

} // namespace AsyncTest
