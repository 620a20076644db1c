#include "AsyncMultiRequest.h"

#include <sstream>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "BatchReply.h"
#include "CloudSession.h"
#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpConstants.h"

namespace QRN8 {
namespace Utility {

namespace {

const long STOPPED = 12;

const char* const MULTI_ADD_REQUEST = "QRN8::Utility::AsyncMultiRequest::addRequest";
const char* const MULTI_START = "QRN8::Utility::AsyncMultiRequest::start";
const char* const MULTI_PROCESS = "QRN8::Utility::AsyncMultiRequest::process";
const char* const MULTI_HANDLE_REQUEST = "QRN8::Utility::AsyncMultiRequest::handleRequest";
const char* const MULTI_END_PROCESS = "QRN8::Utility::AsyncMultiRequest::endProcess";

bool exchange(std::atomic<int>& mark, int from, int to) {
    return mark.compare_exchange_strong(from, to);
}

std::string methodName(int method) {
    return method >= 0 && method < 4 ? http::detail::REQUEST_METHOD_NAMES[method] : std::to_string(method);
}

} // namespace

struct AsyncMultiRequest::Timer {
    explicit Timer(boost::asio::io_context& io) : timer(io) {}
    boost::asio::deadline_timer timer;
};

requestInfo::requestInfo(const std::string& url_, int method_, const std::string& body_,
                         const http::HttpHeaders& headers_, const http::AsyncRequestHandler& handler_)
    : url(url_), method(method_), body(body_), headers(headers_), handler(handler_) {}

AsyncMultiRequest::AsyncMultiRequest(boost::asio::io_context& ioContext,
                                     boost::shared_ptr<asio::ConnectionInfo> connectionInfo, ILogger* logger,
                                     bool stopOnFailure, bool traceLog)
    : LoggerOwner(logger, std::string()), traceLog_(traceLog), running_(0), inHandler_(0), ioContext_(ioContext),
      connectionInfo_(connectionInfo), timer_(new Timer(ioContext)), stopOnFailure_(stopOnFailure), countAtStart_(0),
      lastFailure_(0), run_(0) {}

AsyncMultiRequest::AsyncMultiRequest(boost::asio::io_context& ioContext,
                                     boost::shared_ptr<CloudServices::ISession> session, ILogger* logger,
                                     bool stopOnFailure, bool traceLog)
    : LoggerOwner(logger, std::string()), traceLog_(traceLog), running_(0), inHandler_(0), ioContext_(ioContext),
      session_(session), timer_(new Timer(ioContext)), stopOnFailure_(stopOnFailure), countAtStart_(0), lastFailure_(0),
      run_(0) {}

AsyncMultiRequest::~AsyncMultiRequest() {
    if (running_.load() == 1)
        endProcess(STOPPED);
    std::lock_guard<std::mutex> guard(timerLock_);
    boost::system::error_code ignored;
    timer_->timer.cancel(ignored);
}

void AsyncMultiRequest::addGetRequest(const std::string& url, const http::HttpHeaders& headers, const Pause& pause,
                                      const http::AsyncRequestHandler& handler) {
    addRequest(requestInfo(url, 0, std::string(), headers, handler), pause);
}

void AsyncMultiRequest::addGetRequest(const std::string& url, const Pause& pause,
                                      const http::AsyncRequestHandler& handler) {
    addRequest(requestInfo(url, 0, std::string(), http::HttpHeaders(), handler), pause);
}

void AsyncMultiRequest::addPostRequest(const std::string& url, const std::string& body, const Pause& pause,
                                       const http::AsyncRequestHandler& handler) {
    addRequest(requestInfo(url, 1, body, http::HttpHeaders(), handler), pause);
}

void AsyncMultiRequest::addPutRequest(const std::string& url, const std::string& body, const Pause& pause,
                                      const http::AsyncRequestHandler& handler) {
    addRequest(requestInfo(url, 2, body, http::HttpHeaders(), handler), pause);
}

void AsyncMultiRequest::addRequest(const requestInfo& request, const Pause& pause) {
    if (running_.load() == 1 && inHandler_.load() == 0) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, MULTI_ADD_REQUEST)
            << " Cannot add requstes during processing, request: " << asio::targetToDisplay(request.url);
        endProcess(ERR_INTERNAL);
        return;
    }
    queue_.emplace_back(request, pause);
    if (traceLog_) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_ADD_REQUEST)
            << " Push request to queue : " << queue_.size() << "." << asio::targetToDisplay(request.url);
    }
}

void AsyncMultiRequest::start(FinalHandler handler) {
    if (!exchange(running_, 0, 1)) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_START) << " Start is already called";
        if (handler)
            handler(ERR_IN_PROGRESS);
        return;
    }
    if (weak_from_this().expired()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_START) << " Object was created incorrectly or expired";
        if (handler)
            handler(ERR_INTERNAL);
        return;
    }
    finalHandler_ = handler;
    lastFailure_ = ERR_OK;
    countAtStart_ = static_cast<unsigned int>(queue_.size());
    const unsigned int run = ++run_;
    if (traceLog_) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_START) << " Begin of multi-request, size:" << countAtStart_;
    }
    process(run);
}

void AsyncMultiRequest::stop() {
    if (running_.load() == 1)
        endProcess(STOPPED);
}

std::string AsyncMultiRequest::toString() const {
    std::ostringstream text;
    bool first = true;
    for (const auto& entry : queue_) {
        if (!first)
            text << "\r\n";
        first = false;
        text << methodName(entry.first.method) << ": " << asio::targetToDisplay(entry.first.url);
        if (!entry.first.body.empty())
            text << " " << entry.first.body;
    }
    return text.str();
}

void AsyncMultiRequest::process(unsigned int run) {
    if (running_.load() == 0 || run != run_.load())
        return;
    if (queue_.empty()) {
        endProcess(lastFailure_);
        return;
    }
    const requestInfo request = queue_.front().first;
    const Pause pause = queue_.front().second;
    queue_.pop_front();
    const std::string shown = asio::targetToDisplay(request.url);
    if (traceLog_) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_PROCESS)
            << " Send " << (countAtStart_ - static_cast<unsigned int>(queue_.size())) << "." << shown;
    }

    boost::shared_ptr<AsyncMultiRequest> self = shared_from_this();
    const std::string url = request.url;
    const http::AsyncRequestHandler handler = request.handler;
    http::AsyncRequestHandler completion = [self, run, url, pause, handler](const boost::system::error_code& error,
                                                                            const std::vector<char>& body,
                                                                            const http::HttpResponse& response) {
        self->handleRequest(run, error, body, response, url, pause, handler);
    };

    if (request.method < 0 || request.method > 3) {
        // Nothing can be sent for it; it fails like a request, asynchronously.
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, MULTI_PROCESS)
            << " Unknown request method " << request.method << ", request: " << shown;
        const boost::system::error_code invalid = makeErrorCode(ERR_INVALID_PARAMETERS);
        boost::asio::post(ioContext_,
                          [completion, invalid]() { completion(invalid, std::vector<char>(), http::HttpResponse()); });
        return;
    }
    if (session_) {
        static const CloudServices::RequestType TYPES[] = {CloudServices::Get, CloudServices::Post, CloudServices::Put,
                                                           CloudServices::Delete};
        const bool withBody = request.method == 1 || request.method == 2;
        session_->AsyncRequest(ioContext_, TYPES[request.method], url, withBody ? request.body : std::string(),
                               completion, request.headers, 0, nullptr);
        return;
    }
    switch (request.method) {
    case 0:
        http::asyncGetEx(connectionInfo_, url, ioContext_, completion, request.headers, nullptr);
        break;
    case 1:
        http::asyncPostEx(connectionInfo_, url, request.body, ioContext_, completion, request.headers, nullptr);
        break;
    case 2:
        http::asyncPutEx(connectionInfo_, url, request.body, ioContext_, completion, logger(), request.headers,
                         nullptr);
        break;
    default:
        http::asyncDeleteEx(connectionInfo_, url, ioContext_, completion, request.headers, nullptr);
        break;
    }
}

void AsyncMultiRequest::handleRequest(unsigned int run, const boost::system::error_code& error,
                                      const std::vector<char>& body, const http::HttpResponse& response,
                                      const std::string& url, const Pause& pause,
                                      const http::AsyncRequestHandler& handler) {
    if (running_.load() == 0 || run != run_.load())
        return;
    const std::string shown = asio::targetToDisplay(url);
    if (traceLog_) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_HANDLE_REQUEST)
            << " Sent " << (countAtStart_ - static_cast<unsigned int>(queue_.size())) << "." << shown;
    }
    const long code = detail::batchReplyCode(logger(), MULTI_HANDLE_REQUEST, error, body, response, shown);
    if (code != ERR_OK) {
        lastFailure_ = code;
        if (stopOnFailure_) {
            endProcess(code);
            return;
        }
    }
    if (handler) {
        exchange(inHandler_, 0, 1);
        handler(error, body, response);
        exchange(inHandler_, 1, 0);
    }
    // The handler may have stopped or restarted the batch.
    if (running_.load() == 0 || run != run_.load())
        return;
    startPause(run, pause);
}

void AsyncMultiRequest::startPause(unsigned int run, const Pause& pause) {
    boost::shared_ptr<AsyncMultiRequest> self = shared_from_this();
    std::lock_guard<std::mutex> guard(timerLock_);
    boost::system::error_code ignored;
    timer_->timer.expires_from_now(pause, ignored);
    timer_->timer.async_wait([self, run](const boost::system::error_code& code) {
        if (code != boost::asio::error::operation_aborted)
            self->process(run);
    });
}

void AsyncMultiRequest::endProcess(long result) {
    if (traceLog_) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, MULTI_END_PROCESS) << " End of multi-request, result=" << result;
    }
    {
        std::lock_guard<std::mutex> guard(timerLock_);
        boost::system::error_code ignored;
        timer_->timer.cancel(ignored);
    }
    FinalHandler handler;
    handler.swap(finalHandler_);
    exchange(running_, 1, 0);
    if (handler)
        handler(result);
}

} // namespace Utility
} // namespace QRN8
