// A device search that broadcasts a probe from every local IPv4 address each
// round and hands every reply to the derived class:
//
//   class MySearch : public QRN8::Utility::AsyncDeviceSearchBroadcast {
//       boost::asio::const_buffer requestData() const override { return boost::asio::buffer(PROBE); }
//       unsigned short broadcastPort() const override { return 6666; }
//       unsigned short bindPort() const override { return 6667; }
//       void handlePacket(const char* first, const char* end) override { /* parse, DeviceFound */ }
//   };
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "AsyncDeviceSearchBase.h"

namespace QRN8 {
namespace Utility {
namespace details {

// The sockets of one local address: one sends the probe and hears unicast
// replies, the other hears replies broadcast on that address's interface.
class LANBASE_API SearchUtility : public LoggerOwner, public std::enable_shared_from_this<SearchUtility> {
public:
    using Callback = std::function<void(const boost::asio::ip::udp::endpoint&, const char*, const char*)>;

    static const std::size_t BUFFER_SIZE = 1500;

    SearchUtility(boost::asio::io_context& io, const std::string& localAddress, unsigned short localPort,
                  Callback callback, LoggerOwner* parent);
    ~SearchUtility() override;

    void sendBroadcast(boost::asio::const_buffer probe, unsigned short port);
    void receiveBroadcast();
    // Closes both sockets; pending operations end as aborted.
    void close();

    boost::asio::ip::udp::endpoint localEndpoint() const;

private:
    void handleReceiving(const boost::system::error_code& error, std::size_t bytes);
    void handleSending(const boost::system::error_code& error, std::size_t bytes);
    void openBroadcastListener(const boost::asio::ip::address_v4& local, unsigned short port);
    void receiveBroadcastListener();
    void handleBroadcastListener(const boost::system::error_code& error);
    void retryLater(bool listener);

    boost::asio::io_context& io_;
    boost::asio::ip::udp::socket socket_;
    std::vector<char> buffer_;
    boost::asio::ip::udp::endpoint sender_;
    Callback callback_;
    std::atomic<bool> receiving_{false};

    boost::asio::ip::udp::socket listener_;
    std::vector<char> listenerBuffer_;
    unsigned interfaceIndex_ = 0;
    boost::asio::steady_timer retryTimer_;
    boost::asio::steady_timer listenerRetryTimer_;
};

class LANBASE_API AsyncDeviceSearchBroadcastImpl : public AsyncDeviceSearchBase {
public:
    AsyncDeviceSearchBroadcastImpl(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name);
    ~AsyncDeviceSearchBroadcastImpl() override;

protected:
    void prepareStart() override;
    void prepareFinish() override;
    void startRound() override;

    // The probe; its bytes stay valid until every send of the round completed.
    virtual boost::asio::const_buffer requestData() const = 0;
    virtual unsigned short broadcastPort() const = 0;
    // 0 lets the system choose.
    virtual unsigned short bindPort() const;
    virtual void processData(const boost::asio::ip::udp::endpoint& sender, const char* first, const char* end) = 0;

private:
    std::vector<std::shared_ptr<SearchUtility>> utilities_;
    SearchUtility::Callback callback_;
};

} // namespace details

class LANBASE_API AsyncDeviceSearchBroadcast : public details::AsyncDeviceSearchBroadcastImpl {
public:
    AsyncDeviceSearchBroadcast(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name);
    ~AsyncDeviceSearchBroadcast() override;

protected:
    void processData(const boost::asio::ip::udp::endpoint& sender, const char* first, const char* end) override;
    // One reply's bytes, valid during the call only; runs on the worker thread.
    virtual void handlePacket(const char* first, const char* end) = 0;
};

class LANBASE_API AsyncDeviceSearchBroadcastEx : public details::AsyncDeviceSearchBroadcastImpl {
public:
    AsyncDeviceSearchBroadcastEx(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name);
    ~AsyncDeviceSearchBroadcastEx() override;

protected:
    void processData(const boost::asio::ip::udp::endpoint& sender, const char* first, const char* end) override;
    virtual void handlePacket(const boost::asio::ip::udp::endpoint& sender, const char* first, const char* end) = 0;
};

} // namespace Utility
} // namespace QRN8
