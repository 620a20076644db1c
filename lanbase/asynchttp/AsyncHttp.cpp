#include "AsyncHttp.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "AsyncComplexOperation.h"
#include "AsyncHttpSteps.h"
#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpConstants.h"
#include "HttpMessages.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace http {

ICancellation::~ICancellation() = default;

namespace {

void postResult(boost::asio::io_context& io, const AsyncRequestHandler& handler,
                const boost::system::error_code& code) {
    boost::asio::post(io, [handler, code]() { handler(code, std::vector<char>(), HttpResponse()); });
}

// The caller's completed operation, or a new one stored where the caller wants it.
template <class Op, class... Args>
boost::shared_ptr<Op> obtain(boost::shared_ptr<Op>* holder, boost::asio::io_context& io,
                             const AsyncRequestHandler& handler, Args&&... args) {
    if (holder && *holder)
        return *holder;
    boost::shared_ptr<Op> op = boost::make_shared<Op>(io, handler, std::forward<Args>(args)...);
    if (holder)
        *holder = op;
    return op;
}

void applyTimeout(boost::posix_time::time_duration& stepTimeout, int timeout) {
    if (timeout > 0)
        stepTimeout = boost::posix_time::seconds(timeout);
}

template <class Op> void begin(const boost::shared_ptr<Op>& op, ConnectionInfoPtr info, const HttpRequest& request) {
    op->setConnectionInfo(info);
    op->resetResponse();
    op->authorizationRestarts = 0;
    op->maxBodySize = getAsyncHttpSettings().maxBodySize;
    op->serverName = detail::serverNameOf(request);
    if (op->serverName.empty() && info)
        op->serverName = info->hostName;
    std::get<1>(static_cast<typename decltype(op->steps)::Tuple&>(op->steps)).request = request;
    // A kept connection that the device closed meanwhile deserves its one reconnect.
    std::get<2>(static_cast<typename decltype(op->steps)::Tuple&>(op->steps)).restartedAfterEnd = false;
    op->start(detail::AsyncExHandlerWrapper<Op>{op}, 0);
}

// An operation still running cannot take another request: the new request is
// refused, the running one goes on.
template <class Op> bool refuseBusy(const boost::shared_ptr<Op>& op, const AsyncRequestHandler& handler) {
    if (!op->isRunning())
        return false;
    postResult(op->ioContext, handler, Utility::makeErrorCode(ERR_IN_PROGRESS));
    return true;
}

template <class Op>
CancellationPtr startUrl(const boost::shared_ptr<Op>& op, ConnectionInfoPtr info, boost::asio::io_context& io,
                         const AsyncRequestHandler& handler, const std::string& method, const std::string& url,
                         const HttpHeaders& headers, ILogger* logger) {
    CancellationPtr handle = boost::make_shared<BaseCancellation<Op>>(op);
    if (refuseBusy(op, handler))
        return handle;
    if (!info) {
        postResult(io, handler, Utility::makeErrorCode(ERR_CONNECTION));
        return handle;
    }
    op->logger = logger;
    HttpRequest request(method, url);
    request.headers() = headers;
    begin(op, info, request);
    return handle;
}

template <class Op>
CancellationPtr startRequest(const boost::shared_ptr<Op>& op, ConnectionInfoPtr info,
                             const AsyncRequestHandler& handler, const HttpRequest& request, bool setLogger,
                             ILogger* logger) {
    CancellationPtr handle = boost::make_shared<BaseCancellation<Op>>(op);
    if (refuseBusy(op, handler))
        return handle;
    if (!info) {
        postResult(op->ioContext, handler, Utility::makeErrorCode(ERR_CONNECTION));
        return handle;
    }
    if (setLogger)
        op->logger = logger;
    begin(op, info, request);
    return handle;
}

boost::shared_ptr<AsyncPostExOperation> obtainPost(boost::shared_ptr<AsyncPostExOperation>* holder,
                                                   boost::asio::io_context& io, const AsyncRequestHandler& handler,
                                                   const std::string& body) {
    const bool reused = holder && *holder;
    boost::shared_ptr<AsyncPostExOperation> op = obtain(holder, io, handler, body);
    if (reused && !op->isRunning())
        op->requestBody = body;
    return op;
}

const HttpHeaders& noHeaders() {
    static const HttpHeaders none;
    return none;
}

} // namespace

CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url, boost::asio::io_context& ioContext,
                           const AsyncRequestHandler& handler, const TlsChecks& checks) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain<AsyncGetExOperation>(nullptr, ioContext, handler);
    op->tlsChecks = checks.check;
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_GET, url, noHeaders(), nullptr);
}

CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                            boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                            const HttpHeaders& headers, const TlsChecks& checks) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(nullptr, ioContext, handler, body);
    op->tlsChecks = checks.check;
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_POST, url, headers, nullptr);
}

CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url, boost::asio::io_context& ioContext,
                           int timeout, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncGetExOperation>* operation) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain(operation, ioContext, handler);
    if (!op->isRunning())
        applyTimeout(op->stepTimeout, timeout);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_GET, url, noHeaders(), nullptr);
}

CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url, boost::asio::io_context& ioContext,
                           const AsyncRequestHandler& handler, const HttpHeaders& headers,
                           boost::shared_ptr<AsyncGetExOperation>* operation) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain(operation, ioContext, handler);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_GET, url, headers, nullptr);
}

CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url, boost::asio::io_context& ioContext,
                           const AsyncRequestHandler& handler, boost::shared_ptr<AsyncGetExOperation>* operation) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain(operation, ioContext, handler);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_GET, url, noHeaders(), nullptr);
}

CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                           boost::asio::io_context& ioContext, int timeout, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncGetExOperation>* operation, ILogger* logger) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain(operation, ioContext, handler);
    if (!op->isRunning())
        applyTimeout(op->stepTimeout, timeout);
    return startRequest(op, connectionInfo, handler, request, true, logger);
}

CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                           boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncGetExOperation>* operation) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain(operation, ioContext, handler);
    return startRequest(op, connectionInfo, handler, request, false, nullptr);
}

CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                            boost::asio::io_context& ioContext, int timeout, const AsyncRequestHandler& handler,
                            const HttpHeaders& headers, boost::shared_ptr<AsyncPostExOperation>* operation,
                            ILogger* logger) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(operation, ioContext, handler, body);
    if (!op->isRunning())
        applyTimeout(op->stepTimeout, timeout);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_POST, url, headers, logger);
}

CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                            boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                            const HttpHeaders& headers, boost::shared_ptr<AsyncPostExOperation>* operation) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(operation, ioContext, handler, body);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_POST, url, headers, nullptr);
}

CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request, const std::string& body,
                            boost::asio::io_context& ioContext, int timeout, const AsyncRequestHandler& handler,
                            boost::shared_ptr<AsyncPostExOperation>* operation, ILogger* logger) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(operation, ioContext, handler, body);
    if (!op->isRunning())
        applyTimeout(op->stepTimeout, timeout);
    return startRequest(op, connectionInfo, handler, request, true, logger);
}

CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                           boost::asio::io_context& ioContext, int timeout, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncPostExOperation>* operation, ILogger* logger) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(operation, ioContext, handler, body);
    if (!op->isRunning())
        applyTimeout(op->stepTimeout, timeout);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_PUT, url, noHeaders(), logger);
}

CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                           boost::asio::io_context& ioContext, const AsyncRequestHandler& handler, ILogger* logger,
                           const HttpHeaders& headers, boost::shared_ptr<AsyncPostExOperation>* operation) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(operation, ioContext, handler, body);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_PUT, url, headers, logger);
}

CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                           boost::asio::io_context& ioContext, const AsyncRequestHandler& handler, ILogger* logger,
                           boost::shared_ptr<AsyncPostExOperation>* operation) {
    boost::shared_ptr<AsyncPostExOperation> op = obtainPost(operation, ioContext, handler, body);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_PUT, url, noHeaders(), logger);
}

CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url, const std::string& body,
                           boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncPostExOperation>* operation) {
    return asyncPutEx(connectionInfo, url, body, ioContext, handler, nullptr, operation);
}

CancellationPtr asyncDeleteEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                              boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                              const HttpHeaders& headers, boost::shared_ptr<AsyncGetExOperation>* operation) {
    boost::shared_ptr<AsyncGetExOperation> op = obtain(operation, ioContext, handler);
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_DELETE, url, headers, nullptr);
}

CancellationPtr asyncDeleteEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                              boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                              boost::shared_ptr<AsyncGetExOperation>* operation) {
    return asyncDeleteEx(connectionInfo, url, ioContext, handler, noHeaders(), operation);
}

namespace {

boost::shared_ptr<AsyncSseExOperation> obtainStream(boost::shared_ptr<AsyncSseExOperation>* holder,
                                                    boost::asio::io_context& io, const AsyncRequestHandler& handler,
                                                    int timeout) {
    boost::shared_ptr<AsyncSseExOperation> op = obtain(holder, io, handler);
    if (!op->isRunning()) {
        // The 10 s cover connecting, sending and the head; the stream time-out
        // takes over for the events.
        op->stepTimeout = boost::posix_time::seconds(10);
        op->streamTimeout = timeout > 0 ? timeout : 0;
        op->owningOperation = op.get();
    }
    return op;
}

} // namespace

CancellationPtr asyncSseEx(ConnectionInfoPtr connectionInfo, const std::string& url, boost::asio::io_context& ioContext,
                           int timeout, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncSseExOperation>* operation, ILogger* logger) {
    boost::shared_ptr<AsyncSseExOperation> op = obtainStream(operation, ioContext, handler, timeout);
    HttpHeaders headers;
    headers.add(HTTP_HEADER_ACCEPT, "text/event-stream");
    headers.add(HTTP_HEADER_CACHE_CONTROL, "no-cache");
    if (connectionInfo && connectionInfo->login.empty() && connectionInfo->password().empty())
        connectionInfo->authorizationMode = asio::ConnectionInfo::OnChallenge;
    return startUrl(op, connectionInfo, ioContext, handler, HTTP_METHOD_GET, url, headers, logger);
}

CancellationPtr asyncSseEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                           boost::asio::io_context& ioContext, int timeout, const AsyncRequestHandler& handler,
                           boost::shared_ptr<AsyncSseExOperation>* operation, ILogger* logger) {
    boost::shared_ptr<AsyncSseExOperation> op = obtainStream(operation, ioContext, handler, timeout);
    return startRequest(op, connectionInfo, handler, request, true, logger);
}

namespace {

struct SyncGetCompletion {
    boost::system::error_code* result;
    std::string* output;
    ILogger* logger;
    std::string url;
    bool quiet;

    void operator()(const boost::system::error_code& code, const std::vector<char>& body,
                    const HttpResponse& response) const {
        static const char* const FUNCTION = "QRN8::http::syncHttpGet::SyncGetCompletion::operator ()";
        const int level = quiet ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR;
        if (code) {
            QRN8_LOG_AS(logger, level, FUNCTION) << " HTTP request is finished with error: " << code.message()
                                                 << ", request: " << asio::targetToDisplay(url);
            *result = code;
            return;
        }
        const int status = response.code();
        if (isSuccessStatus(status)) {
            if (body.empty()) {
                QRN8_LOG_AS(logger, level, FUNCTION)
                    << " HTTP responce is empty, request: " << asio::targetToDisplay(url);
                *result = Utility::makeErrorCode(ERR_GENERAL);
            } else {
                output->assign(body.begin(), body.end());
            }
            return;
        }
        QRN8_LOG_AS(logger, level, FUNCTION)
            << " HTTP response has error: " << response.reason() << ", request: " << asio::targetToDisplay(url);
        *result = Utility::makeErrorCode(translateResponseError(response));
    }
};

} // namespace

boost::system::error_code syncHttpGet(const boost::shared_ptr<asio::ConnectionInfo>& connectionInfo,
                                      const std::string& url, ILogger* logger, std::string& output,
                                      const HttpHeaders& headers, bool quiet) {
    boost::asio::io_context io;
    boost::system::error_code result;
    asyncGetEx(connectionInfo, url, io, SyncGetCompletion{&result, &output, logger, url, quiet}, headers, nullptr);
    try {
        io.run();
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return result;
}

} // namespace http
} // namespace QRN8
