// The connection half of every driver device: one device thread running the
// device's own I/O context, connection attempts on it, a retry after a fixed
// period, and the outcome reported to the host's device handler.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "ConnectionInfo.h"
#include "DriverModule.h"
#include "LoggerHelper.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

// What the wait between attempts runs on. Without one the device I/O context's
// timer does; a test sets a clock it advances itself.
class LANBASE_API ReconnectClock {
public:
    virtual ~ReconnectClock();
    // due runs once, on any thread, when period has passed, unless cancel came
    // first; once cancel returns it never runs. One wait at a time.
    virtual void schedule(const boost::posix_time::time_duration& period, std::function<void()> due) = 0;
    virtual void cancel() = 0;
};

// A driver's policy derives from this and supplies tryConnect and cancel; the
// device template maps the IDevice operations onto it. Connected and Failed
// arrive on the device thread, Disconnected on the thread calling disconnect.
class LANBASE_API AsyncConnectionPolicyBase : public GDRV::IDevice, public LoggerOwner {
public:
    AsyncConnectionPolicyBase(GDRV::IDeviceHandler* handler, ILogger* logger);
    // Stops the device thread if the most derived class has not.
    ~AsyncConnectionPolicyBase() override;
    AsyncConnectionPolicyBase(const AsyncConnectionPolicyBase&) = delete;
    AsyncConnectionPolicyBase& operator=(const AsyncConnectionPolicyBase&) = delete;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    // Starts connecting and returns at once; skipped while already active.
    void connect(const std::string& connectionString);
    // Stops everything, waits for the device thread, reports Disconnected.
    // Never call it on the device thread.
    void disconnect();

    // The stored string parsed anew; null when it does not parse.
    asio::ConnectionInfoPtr getConnectionInfo() const;
    std::string getConnectionInfoString() const;
    GDRV::IDeviceHandler* getHandler() const { return handler_; }
    bool isCalledFromConnectionThread() const;
    boost::asio::io_context& service();

    // Wait between a failed attempt and the next; 10 seconds by default.
    void setReconnectPeriod(const boost::posix_time::time_duration& period);
    boost::posix_time::time_duration reconnectPeriod() const;
    // Set before connect; null goes back to the device I/O context's timer.
    void setReconnectClock(std::shared_ptr<ReconnectClock> clock);
    // 0, the platform default, unless set before connect.
    void setDeviceThreadStackSize(std::uint32_t size) { stackSize_ = size; }

protected:
    // Ends one attempt; called exactly once per tryConnect, on the device
    // thread: an empty code for success, else the failure.
    void handleConnected(const boost::system::error_code& result);
    // Stops the device I/O context and waits for the device thread, without a
    // report. The most derived class calls it first thing in its destructor:
    // an attempt still queued would otherwise run on parts already destroyed.
    void stopDeviceThread();
    // True from connect to disconnect: a connection is wanted.
    bool isConnected() const;
    void setConnectionInfo(const std::string& connectionString);

    // One attempt, on the device thread.
    virtual void tryConnect(const std::string& connectionString) = 0;
    // On the device thread during disconnect: close or cancel every pending
    // operation so the device I/O context runs out of work.
    virtual void cancel() = 0;
    // On the thread that disconnects or stops the device thread, before it
    // waits for that thread: a driver whose attempt blocks in a call ends the
    // call here, so neither waits for a device that holds its answer.
    virtual void interruptBlockingCalls() {}

private:
    struct Context;

    // A failure escaped from the device thread's handlers.
    void handleDeviceThreadError(const std::exception& failure);
    void handleReconnectTimer(const boost::system::error_code& error);
    void postTryConnect(const std::string& connectionString);

    std::uint32_t stackSize_;
    boost::posix_time::time_duration reconnectPeriod_;
    GDRV::IDeviceHandler* handler_;
    std::string connectionString_;
    mutable boost::recursive_mutex connectionLock_;
    std::unique_ptr<Context> context_;
    mutable boost::recursive_mutex stateLock_;
    bool active_;
    std::shared_ptr<ReconnectClock> clock_;
};

} // namespace Utility
} // namespace QRN8
