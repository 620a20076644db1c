// The I/O channel of devices that report their inputs ("rays") only when
// asked: while started it polls the device over HTTP every 500 ms on a worker
// thread of its own, lets the derived class parse each reply and reports every
// ray whose state changed; a failed poll is reported once as a lost signal.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/logic/tribool.hpp>

#include "AsyncConnectionPolicyBase.h"
#include "AsyncSource.h"
#include "DriverInfo.h"
#include "HttpMessages.h"

namespace QRN8 {
namespace Utility {

class RaysPoller;

extern template class LANBASE_API AsyncSource<GDRV::IIODevice, RaysPoller, AsyncConnectionPolicyBase>;

// A driver derives from it and supplies getRaysUrl, parseRays and SetRelayStatus.
class LANBASE_API RaysPoller : public AsyncSource<GDRV::IIODevice, RaysPoller, AsyncConnectionPolicyBase> {
public:
    typedef AsyncSource<GDRV::IIODevice, RaysPoller, AsyncConnectionPolicyBase> Base;

    // The ray count is the integer "rayCount" of the I/O device definition the
    // device type names at the channel index; 0 when any of it is missing.
    RaysPoller(GDRV::IIODeviceHandler* handler, unsigned int channel, AsyncConnectionPolicyBase* parent,
               const GDRV::DriverInfo& driver, const GDRV::DeviceInfo& deviceType, ILogger* logger);
    ~RaysPoller() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    virtual boost::posix_time::time_duration getPollTimeout();
    // The request target; the base raises system_error 2048.
    virtual std::string getRaysUrl();
    virtual http::HttpRequest getRaysRequest();
    // Sets each ray the reply reports and leaves the others indeterminate.
    virtual void parseRays(const std::vector<char>& reply, std::vector<boost::tribool>& rays) = 0;

    void prepareStart();
    void prepareStop();
    unsigned int rayCount() const { return rayCount_; }

    // Overrides the 500 ms of getPollTimeout, for tests.
    void setPollTimeout(const boost::posix_time::time_duration& period) { pollTimeout_ = period; }

    static const char* asyncSourceName();

private:
    void pollRays();
    void handleReply(const boost::system::error_code& error, const std::vector<char>& body, int status);
    void handleRays(const std::vector<char>& reply);
    void signalLost(const boost::system::error_code& error);

    unsigned int rayCount_;
    boost::asio::deadline_timer pollTimer_;
    bool signalLost_;
    bool requestFinished_;
    bool periodElapsed_;
    std::vector<bool> lastStates_;
    boost::posix_time::time_duration pollTimeout_;
};

} // namespace Utility
} // namespace QRN8
