// The base of the LAN searches: one private I/O context on one worker thread,
// and a round timer that reports the end of every period to the handler and
// starts the next round. A derived search supplies the three steps.
#pragma once

#include <atomic>
#include <string>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/thread/thread.hpp>

#include "DriverModule.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API AsyncDeviceSearchBase : public GDRV::IDeviceSearch, public LoggerOwner {
public:
    AsyncDeviceSearchBase(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name);
    AsyncDeviceSearchBase(const AsyncDeviceSearchBase&) = delete;
    AsyncDeviceSearchBase& operator=(const AsyncDeviceSearchBase&) = delete;
    ~AsyncDeviceSearchBase() override;

    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD

    unsigned int GetAlgorithmId() const override { return 0; }
    unsigned int GetVersion() const override { return 0; }
    void Start() override;
    // Must not be called from a handler callback: it joins the worker. Called
    // there all the same, it cannot join and returns while the worker finishes.
    void Stop() override;
    // Stops a running search first. Called on the worker itself, the object is
    // released once the worker has left its event loop.
    void Destroy() override;

    GDRV::IDeviceSearchHandler* handler() const { return handler_; }
    boost::asio::io_context& service() { return io_; }

    // The search as the source of its reports.
    IContract* source() { return static_cast<IContract*>(static_cast<GDRV::IDeviceSearch*>(this)); }

protected:
    virtual void prepareStart() = 0;
    virtual void prepareFinish() = 0;
    virtual void startRound() = 0;
    virtual boost::posix_time::time_duration getBroadcastTimeout();

    bool onWorkerThread() const;
    // For derived destructors: ends the event loop and joins the worker before
    // the derived members go, so no completion touches them afterwards.
    void stopWorker();

private:
    void handleTimeout(const boost::system::error_code& error);
    void armTimer(boost::posix_time::time_duration period);
    void runWorker();

    GDRV::IDeviceSearchHandler* handler_;
    boost::thread worker_;
    boost::asio::io_context io_;
    boost::asio::deadline_timer timer_;
    std::atomic<bool> timerStopped_{true};
    std::atomic<bool> releaseWhenIdle_{false};
};

} // namespace Utility
} // namespace QRN8
