// Finds devices that answer a multicast probe with a small XML report (the
// multicast form of SADP) on every local IPv4 interface. A derived class gives
// the probe text and decides what a report becomes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SSDPDeviceSearch.h"

namespace QRN8 {
namespace Utility {

class SADPMPSearchUtility;

LANBASE_API extern const char SADP_MULTICAST_ADDR[];
LANBASE_API extern const unsigned short SADP_MULTICAST_PORT;

class LANBASE_API SADPMPDeviceSearch : public SSDPDeviceSearch {
public:
    // target is passed on to the SSDP part and never read.
    SADPMPDeviceSearch(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name,
                       const std::string& target);
    ~SADPMPDeviceSearch() override;

    // The probe datagram, asked once per local address at every start.
    virtual std::string getSearchMessage() = 0;

protected:
    void prepareStart() override;
    void prepareFinish() override;
    void startRound() override;

private:
    void createSearchUtility(const std::string& address);

    std::vector<std::shared_ptr<SADPMPSearchUtility>> utilities_;
};

} // namespace Utility
} // namespace QRN8
