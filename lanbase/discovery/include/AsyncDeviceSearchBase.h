// The base of the LAN searches: one private I/O context on one worker thread,
// and a round timer that reports the end of every period to the handler and
// starts the next round. A derived search supplies the three steps.
#pragma once

#include <atomic>
#include <string>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>

#include "DriverModule.h"
#include "LoggerHelper.h"
#include "Worker.h"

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
    // Joins the worker. Called from a handler callback, the loop ends after that
    // callback and the process-wide reaper joins the worker.
    void Stop() override;
    // Stops a running search first. Called on the worker itself, the object is
    // released once the reaper has joined the worker.
    void Destroy() override;

    GDRV::IDeviceSearchHandler* handler() const { return handler_; }
    boost::asio::io_context& service() { return worker_.context(); }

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
    void cancelTimer();

    GDRV::IDeviceSearchHandler* handler_;
    Worker worker_;
    boost::asio::deadline_timer timer_;
    std::atomic<bool> timerStopped_{true};
};

} // namespace Utility
} // namespace QRN8
