// The framework's complete connection policy: a device counts as connected
// when it accepts a TCP connection at the address and port of the connection
// string; a probe then runs every few seconds and StateChanged tells the host
// when the device stops answering (4) and when it answers again (2).
#pragma once

#include <memory>
#include <string>

#include "AsyncConnectionPolicyBase.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API ConnectionPolicyDefault : public AsyncConnectionPolicyBase {
public:
    ConnectionPolicyDefault(GDRV::IDeviceHandler* handler, ILogger* logger);
    ~ConnectionPolicyDefault() override;

    // The local IP address of the last successful attempt; read it on the
    // device thread or while no attempt runs.
    const std::string getLocalAddress() const;

    // Wait between the end of one probe and the next; 5 seconds by default.
    void setKeepAlivePeriod(const boost::posix_time::time_duration& period);

protected:
    void tryConnect(const std::string& connectionString) override;
    void cancel() override;
    // Hides the base's operation and ends by calling it.
    virtual void handleConnected(const boost::system::error_code& result);
    // Runs after every completed probe; empty here.
    virtual void requestDeviceEquipmentStatus();
    void scheduleKeepAliveTimer(bool first);

private:
    struct Probe;

    void keepAliveCheck(const boost::system::error_code& error);
    void probeCompleted(const boost::system::error_code& result);

    std::unique_ptr<Probe> probe_;
    std::string localAddress_;
    bool alive_;
    boost::posix_time::time_duration keepAlivePeriod_;
};

} // namespace Utility
} // namespace QRN8
