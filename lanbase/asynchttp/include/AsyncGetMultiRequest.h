// A queue of GET requests to one device, sent one after another; one framework
// result code reports the run: the code of the last failed request, or the
// code given to start when none failed.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "LanbaseExport.h"
#include "LoggerHelper.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace http {
class HttpResponse;
} // namespace http

namespace Utility {

// Must be owned by a boost::shared_ptr: every request in flight holds one.
class LANBASE_API AsyncGetMultiRequest : public boost::enable_shared_from_this<AsyncGetMultiRequest>,
                                         public LoggerOwner {
public:
    typedef boost::function<void(const boost::system::error_code&)> Handler;

    AsyncGetMultiRequest(boost::asio::io_context& ioContext, boost::shared_ptr<asio::ConnectionInfo> connectionInfo,
                         ILogger* logger);
    ~AsyncGetMultiRequest() override;

    // Any time, also from another thread during a run: fetched in its turn.
    void addRequest(const std::string& url);
    // Runs the queue; `code` is the result when no request fails. An empty
    // queue reports `code` at once; a start during a run is refused with
    // ERR_IN_PROGRESS and leaves the run alone.
    void start(Handler handler, TErrorCode code);
    bool isQueueEmpty();
    std::string getFront();

private:
    void process();
    void handleProcess(const boost::system::error_code& error, const std::vector<char>& body,
                       const http::HttpResponse& response);

    std::deque<std::string> requests_;
    boost::asio::io_context& ioContext_;
    boost::shared_ptr<asio::ConnectionInfo> connectionInfo_;
    Handler handler_;
    boost::system::error_code result_;
    boost::mutex queueLock_;
    bool running_;
};

} // namespace Utility
} // namespace QRN8
