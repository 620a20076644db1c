// The socket work of the SSDP search for one local address and one target, the
// text helpers it shares with the multicast XML search, and the description
// fetcher.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "AsyncHttp.h"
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

// Fetches descriptions on the search's I/O context through the asynchronous
// client: several at once but at most one per host, each within one deadline
// for the whole fetch, and a LOCATION at most once per round. Each host may
// keep only a few fetches waiting, and the hosts take turns, so a host that
// names many LOCATIONs delays only itself. A fetch holds its place among the
// running ones for a short while only (a device that answers needs less), then
// runs on beside them until its deadline, so slow hosts cannot keep a host
// that answers waiting; and a host with nothing waiting takes a place from the
// host with the most when all are taken. Its calls run on the thread of that
// context, except beginStop.
class DescriptionFetcher : public std::enable_shared_from_this<DescriptionFetcher> {
public:
    using Done =
        std::function<void(const boost::system::error_code&, const std::vector<char>&, const http::HttpResponse&)>;

    static const std::size_t MAX_RUNNING = 8;
    static const std::size_t MAX_WAITING = 64;
    static const std::size_t MAX_WAITING_PER_HOST = 4;
    static const std::size_t MAX_BODY = 64 * 1024;
    static const std::chrono::seconds TIMEOUT;
    static const std::chrono::milliseconds SLOT_HOLD;

    DescriptionFetcher(boost::asio::io_context& io, ILogger* logger, std::chrono::milliseconds slotHold = SLOT_HOLD);
    ~DescriptionFetcher();
    DescriptionFetcher(const DescriptionFetcher&) = delete;
    DescriptionFetcher& operator=(const DescriptionFetcher&) = delete;

    // False when this location was fetched in this round or is under way,
    // when too many wait (of its host or in all), or once stopping.
    bool fetch(asio::ConnectionInfoPtr connection, const std::string& path, Done done);
    // A new round may fetch again what the last one fetched.
    void newRound();
    // Any thread: no Done is called from now on.
    void beginStop() { stopping_ = true; }
    // Cancels the fetches under way and drops those waiting.
    void stop();

private:
    struct Job {
        std::string location;
        asio::ConnectionInfoPtr connection;
        std::string path;
        Done done;
    };
    struct Running {
        std::string location;
        http::CancellationPtr request;
        std::unique_ptr<boost::asio::steady_timer> deadline;
        std::unique_ptr<boost::asio::steady_timer> hold;
        bool holding = true;
    };
    void startWaiting();
    void start(Job job);
    void release(const boost::asio::ip::address& host, const std::string& location);
    bool makeRoomFor(const boost::asio::ip::address& host);
    void finished(const boost::asio::ip::address& host, const std::string& location);

    boost::asio::io_context& io_;
    ILogger* logger_;
    std::chrono::milliseconds slotHold_;
    std::atomic<bool> stopping_{false};
    // The waiting jobs of each host, and the hosts with waiting jobs in the
    // order of their turns.
    std::map<boost::asio::ip::address, std::deque<Job>> waiting_;
    std::deque<boost::asio::ip::address> turns_;
    std::size_t waitingCount_ = 0;
    std::map<boost::asio::ip::address, Running> running_;
    // Running fetches that still hold their place.
    std::size_t holding_ = 0;
    std::set<std::string> fetchedThisRound_;
    std::set<std::string> underWay_;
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
