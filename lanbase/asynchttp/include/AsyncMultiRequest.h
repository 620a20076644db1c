// An ordered batch of HTTP requests to one device (through a connection record
// or a cloud session), one at a time, each with its own handler and a pause
// after it; one final handler receives one framework result code.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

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
class ISession;
} // namespace CloudServices

namespace QRN8 {
namespace Utility {

struct LANBASE_API requestInfo {
    // 0 GET, 1 POST, 2 PUT, 3 DELETE.
    requestInfo(const std::string& url, int method, const std::string& body, const http::HttpHeaders& headers,
                const http::AsyncRequestHandler& handler);

    std::string url;
    int method;
    std::string body;
    http::HttpHeaders headers;
    http::AsyncRequestHandler handler; // may be empty
};

// Must be owned by a boost::shared_ptr. Requests are added while idle, or
// during a run from inside a request's handler or the final handler.
class LANBASE_API AsyncMultiRequest : public boost::enable_shared_from_this<AsyncMultiRequest>, public LoggerOwner {
public:
    typedef boost::function<void(long)> FinalHandler;
    typedef boost::posix_time::time_duration Pause;

    AsyncMultiRequest(boost::asio::io_context& ioContext, boost::shared_ptr<asio::ConnectionInfo> connectionInfo,
                      ILogger* logger, bool stopOnFailure, bool traceLog);
    AsyncMultiRequest(boost::asio::io_context& ioContext, boost::shared_ptr<CloudServices::ISession> session,
                      ILogger* logger, bool stopOnFailure, bool traceLog);
    ~AsyncMultiRequest() override;

    void addGetRequest(const std::string& url, const http::HttpHeaders& headers, const Pause& pause,
                       const http::AsyncRequestHandler& handler);
    void addGetRequest(const std::string& url, const Pause& pause, const http::AsyncRequestHandler& handler);
    void addPostRequest(const std::string& url, const std::string& body, const Pause& pause,
                        const http::AsyncRequestHandler& handler);
    void addPutRequest(const std::string& url, const std::string& body, const Pause& pause,
                       const http::AsyncRequestHandler& handler);
    void addRequest(const requestInfo& request, const Pause& pause);

    // A start while running gives its handler ERR_IN_PROGRESS; a new run
    // starts from ERR_OK, and completions of an earlier run are ignored.
    void start(FinalHandler handler);
    // Ends a running batch with code 12.
    void stop();
    std::string toString() const;

private:
    struct Timer;

    void process(unsigned int run);
    void handleRequest(unsigned int run, const boost::system::error_code& error, const std::vector<char>& body,
                       const http::HttpResponse& response, const std::string& url, const Pause& pause,
                       const http::AsyncRequestHandler& handler);
    void endProcess(long result);
    void startPause(unsigned int run, const Pause& pause);

    bool traceLog_;
    std::atomic<int> running_;
    std::atomic<int> inHandler_;
    std::deque<std::pair<requestInfo, Pause>> queue_;
    boost::asio::io_context& ioContext_;
    boost::shared_ptr<asio::ConnectionInfo> connectionInfo_;
    boost::shared_ptr<CloudServices::ISession> session_;
    FinalHandler finalHandler_;
    std::unique_ptr<Timer> timer_;
    bool stopOnFailure_;
    unsigned int countAtStart_;
    long lastFailure_;
    // Which run a completion belongs to.
    std::atomic<unsigned int> run_;
    // Guards the timer, which stop() may reach from another thread.
    std::mutex timerLock_;
};

} // namespace Utility
} // namespace QRN8
