#include "CloudSession.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"

namespace CloudServices {

namespace {

// The session information without its password, for the owner's log prefix.
std::string ownerName(const char* sessionInfo) {
    std::string address, port, login, password;
    QRN8::asio::splitConnectionInfo(sessionInfo ? sessionInfo : "", address, port, login, password);
    return address + ":" + port + ":" + login;
}

} // namespace

ISession::~ISession() = default;

BaseSession::BaseSession(const char* sessionInfo, QRN8::ILogger* logger)
    : QRN8::LoggerOwner(logger, ownerName(sessionInfo)), sessionInfo_(sessionInfo ? sessionInfo : "") {}

BaseSession::~BaseSession() = default;

boost::shared_ptr<QRN8::asio::ConnectionInfo> BaseSession::GetConnection(unsigned short) {
    return QRN8::asio::parseConnectionInfo(sessionInfo_.c_str());
}

std::string BaseSession::WrapUrl(const std::string& url, boost::function<std::string(const std::string&)> wrapper) {
    return wrapper ? wrapper(url) : url;
}

boost::shared_ptr<QRN8::http::ICancellation>
BaseSession::AsyncRequest(boost::asio::io_context& ioContext, RequestType type, const std::string& url,
                          const std::string& body, QRN8::http::AsyncRequestHandler handler,
                          const QRN8::http::HttpHeaders& headers, int timeout, void* operation) {
    using namespace QRN8::http;
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = GetConnection(0);
    const std::string target = WrapUrl(url, boost::function<std::string(const std::string&)>());
    switch (type) {
    case Get:
        return asyncGetEx(connection, target, ioContext, timeout, handler,
                          static_cast<boost::shared_ptr<AsyncGetExOperation>*>(operation));
    case Post:
        return asyncPostEx(connection, target, body, ioContext, timeout, handler, headers,
                           static_cast<boost::shared_ptr<AsyncPostExOperation>*>(operation), nullptr);
    case Put:
        return asyncPutEx(connection, target, body, ioContext, timeout, handler,
                          static_cast<boost::shared_ptr<AsyncPostExOperation>*>(operation), nullptr);
    case Delete:
        return asyncDeleteEx(connection, target, ioContext, handler,
                             static_cast<boost::shared_ptr<AsyncGetExOperation>*>(operation));
    case Sse:
        return asyncSseEx(connection, target, ioContext, timeout, handler,
                          static_cast<boost::shared_ptr<AsyncSseExOperation>*>(operation), nullptr);
    }
    QRN8_LOG_ERROR(logger()) << " Request type " << static_cast<int>(type)
                             << " does not supported, url is: " << QRN8::asio::targetToDisplay(url);
    boost::asio::post(ioContext, [handler]() {
        handler(QRN8::Utility::makeErrorCode(QRN8::ERR_UNSUPPORTED), std::vector<char>(), HttpResponse());
    });
    return boost::shared_ptr<ICancellation>();
}

std::string BaseSession::GetExtraParam(const std::string&) {
    return std::string();
}

} // namespace CloudServices
