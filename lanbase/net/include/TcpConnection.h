// Clients that share one outgoing, receive-only TCP connection per connection
// string. The connection reconnects after every failure while it has clients and
// offers the received bytes to them one after another until one takes them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class TcpConnection;

class LANBASE_API ITcpConnectionClient {
public:
    ITcpConnectionClient();
    // Copies and moved-to objects are not started: they receive nothing. Moving
    // from a started client shares its connection instead, so the source can
    // still stop; assigning to a started client stops it first.
    ITcpConnectionClient(const ITcpConnectionClient& other);
    ITcpConnectionClient(ITcpConnectionClient&& other) noexcept;
    ITcpConnectionClient& operator=(const ITcpConnectionClient& other);
    ITcpConnectionClient& operator=(ITcpConnectionClient&& other) noexcept;
    // Does not stop: a started client calls stop before it goes.
    ~ITcpConnectionClient();

    // Joins the connection of the string, creating it when none is alive; the
    // logger and name serve only a connection this call creates. A started
    // client is stopped first. Throws boost::thread_resource_error when the I/O
    // thread cannot start.
    bool start(ILogger* logger, const std::string& connectionString, const std::string& name);
    // Leaves the connection; the last client stops it and returns after its
    // thread has ended.
    void stop();

    // On the connection's thread, one client at a time. data bounds every byte
    // not yet consumed (valid during the call). Set consumed to the bytes to
    // remove, text to a printable form of a packet recognised but not handled;
    // both are shared by the clients asked in one pass. True: handled, ask no
    // further client. Must not throw and must not start or stop clients of the
    // same connection.
    virtual bool processReceived(const std::pair<const char*, const char*>& data, std::size_t& consumed,
                                 std::string& text) = 0;

private:
    bool isRegistered() const;

    boost::shared_ptr<TcpConnection> connection_;
    std::string connectionString_;
};

} // namespace Utility
} // namespace QRN8
