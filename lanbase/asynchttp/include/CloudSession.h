// The session contract of the cloud layer: one device reached through a cloud
// service (or directly, by the built-in session), its connection, its URL
// rewriting and its asynchronous requests.
#pragma once

#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "AsyncHttp.h"
#include "ConnectionInfo.h"
#include "HttpMessages.h"
#include "LanbaseExport.h"
#include "LoggerHelper.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace CloudServices {

enum RequestType { Get = 1, Post = 2, Put = 3, Delete = 4, Sse = 5 };

class LANBASE_API ISession {
public:
    virtual boost::shared_ptr<QRN8::asio::ConnectionInfo> GetConnection(unsigned short port) = 0;
    virtual std::string WrapUrl(const std::string& url, boost::function<std::string(const std::string&)> wrapper) = 0;
    // The handler is called exactly once, never before the call returns.
    // `operation` is null or points to a shared pointer of the operation type
    // that the request kind uses (AsyncGetExOperation for GET and DELETE,
    // AsyncPostExOperation for POST and PUT, AsyncSseExOperation for streams).
    virtual boost::shared_ptr<QRN8::http::ICancellation>
    AsyncRequest(boost::asio::io_context& ioContext, RequestType type, const std::string& url, const std::string& body,
                 QRN8::http::AsyncRequestHandler handler, const QRN8::http::HttpHeaders& headers, int timeout,
                 void* operation) = 0;
    virtual std::string GetExtraParam(const std::string& name) = 0;
    virtual ~ISession();
};

// A device reached directly: the session information is its connection string.
class LANBASE_API BaseSession : public ISession, public QRN8::LoggerOwner {
public:
    BaseSession(const char* sessionInfo, QRN8::ILogger* logger);
    ~BaseSession() override;

    // The parsed session information; the port is not used.
    boost::shared_ptr<QRN8::asio::ConnectionInfo> GetConnection(unsigned short port) override;
    std::string WrapUrl(const std::string& url, boost::function<std::string(const std::string&)> wrapper) override;
    // Through the HTTP client; a type outside 1 to 5 is posted to the handler
    // as framework code 8 and gives an empty handle.
    boost::shared_ptr<QRN8::http::ICancellation> AsyncRequest(boost::asio::io_context& ioContext, RequestType type,
                                                              const std::string& url, const std::string& body,
                                                              QRN8::http::AsyncRequestHandler handler,
                                                              const QRN8::http::HttpHeaders& headers, int timeout,
                                                              void* operation) override;
    std::string GetExtraParam(const std::string& name) override;

private:
    std::string sessionInfo_;
};

} // namespace CloudServices
