// Finds the instances of one DNS-SD service type on the local link over
// multicast DNS and reports each complete instance once per address.
//
//   QRN8::Utility::ServiceBrowser browser(io, "_http._tcp",
//       [](const std::string& address, unsigned short port, const auto& txt, const std::string& instance) {},
//       [](const char* error) {}, "192.0.2.1");
//   browser.query();
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ILogger.h"

namespace boost {
namespace asio {
class io_context;
}
namespace system {
class error_code;
}
} // namespace boost

namespace QRN8 {
namespace Utility {
namespace DNS {
class OutgoingPacket;
class IncomingPacket;
class ResourceRecord;
} // namespace DNS

class LANBASE_API ServiceBrowser {
public:
    using TxtMap = std::map<std::string, std::string>;
    // instance is the full name, "Cam._http._tcp.local"; a "." or "\" inside
    // the instance label is written "\." or "\\" ("Cam\.1._http._tcp.local").
    // The callback may destroy the browser.
    using FoundCallback = std::function<void(const std::string& address, unsigned short port, const TxtMap& txt,
                                             const std::string& instance)>;
    using ErrorCallback = std::function<void(const char*)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // serviceType is "_service._proto" without the domain; localAddress is
    // empty (any interface) or a dotted IPv4 address. Throws
    // boost::system::system_error when the socket cannot be set up.
    ServiceBrowser(boost::asio::io_context& io, const std::string& serviceType, FoundCallback found,
                   ErrorCallback error, std::string localAddress);
    ~ServiceBrowser();
    ServiceBrowser(const ServiceBrowser&) = delete;
    ServiceBrowser& operator=(const ServiceBrowser&) = delete;

    // Multicasts one PTR question for the service type.
    void query();
    void stop();
    void setLogger(ILogger* logger);

    // Instances that never complete are not kept for ever: at most maxRecords
    // are pending (the oldest goes first) and each is dropped maxAge after it
    // was first seen. The clock is for tests.
    void setPendingLimits(std::size_t maxRecords, std::chrono::steady_clock::duration maxAge, Clock clock = Clock());

    static const unsigned int RESPONSE_MTU;
    static const std::size_t DEFAULT_MAX_PENDING;
    static const std::chrono::seconds DEFAULT_PENDING_AGE;
    // Pause before receiving again after a read error.
    static const std::chrono::milliseconds READ_RETRY_DELAY;

private:
    struct Impl;

    void sendQuery(const DNS::OutgoingPacket& packet);
    void handleQuery(const boost::system::error_code& error);
    void readResponses();
    void handleResponse(const boost::system::error_code& error, unsigned int bytes);
    void processResult(const DNS::IncomingPacket& packet);
    std::string processPtrResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket& packet);
    std::string processSrvResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket& packet);
    std::string processTxtResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket& packet);
    std::string processAResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket& packet);
    void reportIfCompleted(const std::string& instance);

    std::shared_ptr<Impl> impl_;
};

} // namespace Utility
} // namespace QRN8
