// The broadcast search of the plug-in: each round the framework's broadcast
// search sends the probe from every local IPv4 address to port 6666, and every
// reply on port 6667 that decodes, names a device address and a port, and
// whose model the repository knows (or that carries the second signature)
// becomes one DeviceFound. Replies run on the search's worker, one at a time.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "AsyncDeviceSearchBroadcast.h"
#include "ModuleDriver.h"
#include "dynacolor/SearchConstants.h"

namespace Dynacolor {

class DeviceSearch : public QRN8::Utility::AsyncDeviceSearchBroadcast {
public:
    DeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler, QRN8::Utility::DriverInfoPtr driver);
    ~DeviceSearch() override;

    unsigned short broadcastPort() const override;
    unsigned short bindPort() const override;

protected:
    boost::asio::const_buffer requestData() const override;
    void handlePacket(const char* first, const char* end) override;

private:
    QRN8::GDRV::IDeviceSearchHandler* handler_;
    QRN8::Utility::DriverInfoPtr driver_;
    // The module's at construction: one probe and one signature table for the search's life.
    const SearchValues values_;
};

} // namespace Dynacolor
