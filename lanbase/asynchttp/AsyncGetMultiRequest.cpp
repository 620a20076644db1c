#include "AsyncGetMultiRequest.h"

#include <boost/asio/io_context.hpp>

#include "AsyncHttp.h"
#include "BatchReply.h"
#include "ConnectionString.h"
#include "HttpMessages.h"

namespace QRN8 {
namespace Utility {

namespace {
const char* const ADD_REQUEST = "QRN8::Utility::AsyncGetMultiRequest::addRequest";
const char* const START = "QRN8::Utility::AsyncGetMultiRequest::start";
const char* const PROCESS = "QRN8::Utility::AsyncGetMultiRequest::process";
const char* const HANDLE_PROCESS = "QRN8::Utility::AsyncGetMultiRequest::handleProcess";
} // namespace

AsyncGetMultiRequest::AsyncGetMultiRequest(boost::asio::io_context& ioContext,
                                           boost::shared_ptr<asio::ConnectionInfo> connectionInfo, ILogger* logger)
    : LoggerOwner(logger, std::string()), ioContext_(ioContext), connectionInfo_(connectionInfo), running_(false) {}

AsyncGetMultiRequest::~AsyncGetMultiRequest() = default;

void AsyncGetMultiRequest::addRequest(const std::string& url) {
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, ADD_REQUEST) << " Push request too queue : " << asio::targetToDisplay(url);
    boost::mutex::scoped_lock guard(queueLock_);
    requests_.push_back(url);
}

void AsyncGetMultiRequest::start(Handler handler, TErrorCode code) {
    bool empty = false;
    {
        boost::mutex::scoped_lock guard(queueLock_);
        if (running_) {
            guard.unlock();
            QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, START) << " Start is already called";
            if (handler)
                handler(makeErrorCode(ERR_IN_PROGRESS));
            return;
        }
        empty = requests_.empty();
        if (!empty)
            running_ = true;
    }
    if (empty) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, START) << " Queue is empty";
        if (handler)
            handler(makeErrorCode(code));
        return;
    }
    handler_ = handler;
    result_ = makeErrorCode(code);
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, START) << " Begin of multi-request";
    if (weak_from_this().expired()) {
        boost::mutex::scoped_lock guard(queueLock_);
        running_ = false;
        throw boost::bad_weak_ptr();
    }
    process();
}

bool AsyncGetMultiRequest::isQueueEmpty() {
    boost::mutex::scoped_lock guard(queueLock_);
    return requests_.empty();
}

std::string AsyncGetMultiRequest::getFront() {
    boost::mutex::scoped_lock guard(queueLock_);
    return requests_.empty() ? std::string() : requests_.front();
}

void AsyncGetMultiRequest::process() {
    bool empty = false;
    std::string url;
    {
        boost::mutex::scoped_lock guard(queueLock_);
        empty = requests_.empty();
        if (empty)
            running_ = false;
        else
            url = requests_.front();
    }
    if (!empty) {
        boost::shared_ptr<AsyncGetMultiRequest> self = shared_from_this();
        http::asyncGetEx(
            connectionInfo_, url, ioContext_,
            [self](const boost::system::error_code& error, const std::vector<char>& body,
                   const http::HttpResponse& response) { self->handleProcess(error, body, response); },
            nullptr);
        return;
    }
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, PROCESS) << " End of multi-request";
    // A copy: the handler may start the next run, which replaces the stored one.
    Handler handler = handler_;
    if (handler)
        handler(result_);
}

void AsyncGetMultiRequest::handleProcess(const boost::system::error_code& error, const std::vector<char>& body,
                                         const http::HttpResponse& response) {
    const std::string url = asio::targetToDisplay(getFront());
    const long code = detail::batchReplyCode(logger(), HANDLE_PROCESS, error, body, response, url);
    if (code != ERR_OK)
        result_ = makeErrorCode(code);
    {
        boost::mutex::scoped_lock guard(queueLock_);
        if (!requests_.empty())
            requests_.pop_front();
    }
    process();
}

} // namespace Utility
} // namespace QRN8
