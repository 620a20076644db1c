// The socket work of the SSDP search for one local address and one target, the
// text helpers it shares with the multicast XML search, and the description
// fetcher.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/thread/thread.hpp>

#include "ConnectionInfo.h"
#include "HttpMessages.h"
#include "SSDPDeviceSearch.h"

namespace QRN8 {
namespace Utility {

// The M-SEARCH datagram for one target.
std::string createSearchMessage(const std::string& target);

// The text of the first non-empty element <name>...: up to the next "<" or the
// end, verbatim; empty when there is none.
std::string findElementText(const std::vector<char>& body, const std::string& name);

// The port of a presentation URL ("http://host:8080/..." gives 8080); 0 when
// there is none, or when it does not fit (then logged).
unsigned short getHttpPort(const char* url, ILogger* logger);

// A LOCATION is fetched only when it names, as a literal IPv4 address, the
// host that answered, by http or https, without credentials. Fills the
// connection and the path when it does.
bool acceptLocation(const std::string& location, const boost::asio::ip::address& source,
                    asio::ConnectionInfoPtr& connection, std::string& path);

// Fetches descriptions one at a time on a thread of its own with a time-out
// and a body cap, so a slow or hostile device never stalls the search's loop.
class DescriptionFetcher {
public:
    using Done =
        std::function<void(const boost::system::error_code&, const std::vector<char>&, const http::HttpResponse&)>;

    static const std::size_t MAX_QUEUED = 16;
    static const std::size_t MAX_BODY = 64 * 1024;
    static const boost::posix_time::seconds TIMEOUT;

    DescriptionFetcher() = default;
    ~DescriptionFetcher();
    DescriptionFetcher(const DescriptionFetcher&) = delete;
    DescriptionFetcher& operator=(const DescriptionFetcher&) = delete;

    // False when the queue is full or the fetcher is stopped.
    bool fetch(asio::ConnectionInfoPtr connection, const std::string& path, Done done);
    // Drops what is queued and waits for the fetch under way.
    void stop();

private:
    struct Job {
        asio::ConnectionInfoPtr connection;
        std::string path;
        Done done;
    };
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopped_ = false;
    boost::thread thread_;
};

class SSDPSearchUtility : public std::enable_shared_from_this<SSDPSearchUtility> {
public:
    using Callback = std::function<void(const std::string&, const SSDPResult&)>;

    static const std::size_t BUFFER_SIZE = 1500;
    static const std::chrono::milliseconds READ_RETRY_DELAY;

    SSDPSearchUtility(boost::asio::io_context& io, ILogger* logger, const std::string& message,
                      const std::string& target, const std::string& localAddress, Callback callback,
                      std::shared_ptr<DescriptionFetcher> fetcher);
    ~SSDPSearchUtility();
    SSDPSearchUtility(const SSDPSearchUtility&) = delete;
    SSDPSearchUtility& operator=(const SSDPSearchUtility&) = delete;

    // Receiving starts here rather than in the constructor: completions hold
    // the utility, which needs its owner first.
    void start();
    void sendMessage();
    void stop();

    // The receive completion's work, reachable by tests.
    void handleReceiving(const boost::system::error_code& error, std::size_t bytes);
    void handleDescription(const boost::system::error_code& error, const std::vector<char>& body,
                           const http::HttpResponse& response, std::string address);

private:
    void startReceiving(const boost::system::error_code& error);
    void handleSending(const boost::system::error_code& error, std::size_t bytes);
    std::string getLocation(const http::HttpHeaders& headers);

    boost::asio::io_context& io_;
    boost::asio::ip::udp::socket socket_;
    ILogger* logger_;
    std::vector<char> buffer_;
    boost::asio::ip::udp::endpoint sender_;
    std::string message_;
    const std::string& target_;
    Callback callback_;
    boost::asio::steady_timer retryTimer_;
    std::shared_ptr<DescriptionFetcher> fetcher_;
};

} // namespace Utility
} // namespace QRN8
