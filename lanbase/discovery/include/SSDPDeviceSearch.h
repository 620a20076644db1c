// Finds UPnP devices with SSDP on every local IPv4 interface and reads six
// values from each device description. A derived class decides what a found
// device becomes:
//
//   class MySearch : public QRN8::Utility::SSDPDeviceSearch {
//   public:
//       MySearch(QRN8::GDRV::IDeviceSearchHandler* h, QRN8::ILogger* l)
//           : SSDPDeviceSearch(h, l, "ssdp", QRN8::Utility::SSDP_SERVICE_DEVICE_BASIC_1) {}
//       void deviceFound(const std::string& address, const QRN8::Utility::SSDPResult& r) override;
//   };
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AsyncDeviceSearchBase.h"

namespace QRN8 {
namespace Utility {

LANBASE_API extern const char SSDP_MSEARCH[];
LANBASE_API extern const char SSDP_MULTICAST_ADDR[];
LANBASE_API extern const char SSDP_HEADER_LOCATION[];
LANBASE_API extern const char SSDP_HEADER_AL[];
LANBASE_API extern const char SSDP_HEADER_ST[];
LANBASE_API extern const char SSDP_HEADER_MAN[];
LANBASE_API extern const char SSDP_HEADER_MX[];
LANBASE_API extern const char SSDP_SERVICE_DEVICE_BASIC_1[];
LANBASE_API extern const char SSDP_HEADER_MAN_SSDP_DISCOVER[];
LANBASE_API extern const char UPNP_DEVICE_MODEL_NAME[];
LANBASE_API extern const char UPNP_DEVICE_MODEL_NUMBER[];
LANBASE_API extern const char UPNP_DEVICE_MANUFACTURER[];
LANBASE_API extern const char UPNP_DEVICE_MANUFACTURER_URL[];
LANBASE_API extern const char UPNP_DEVICE_PRESENTATION_URL[];
LANBASE_API extern const int SSDP_HEADER_MX_TIMEOUT;

// The values read from one device description (or one multicast XML report);
// valid only during the call that receives it.
struct SSDPResult {
    std::string modelName;
    std::string modelNumber;
    std::string manufacturer;
    std::string manufacturerURL;
    std::string presentationURL;
    unsigned int httpPort = 0;
};

class SSDPSearchUtility;
class DescriptionFetcher;

class LANBASE_API SSDPDeviceSearch : public AsyncDeviceSearchBase {
public:
    SSDPDeviceSearch(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name,
                     const std::string& target);
    SSDPDeviceSearch(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name,
                     const std::set<std::string>& targets);
    ~SSDPDeviceSearch() override;

    // Called on the search's worker thread once per fetched description.
    virtual void deviceFound(const std::string& address, const SSDPResult& result) = 0;

protected:
    void prepareStart() override;
    void prepareFinish() override;
    void startRound() override;

private:
    void createSearchUtility(const std::string& address);

    std::vector<std::shared_ptr<SSDPSearchUtility>> utilities_;
    std::set<std::string> targets_;
    std::shared_ptr<DescriptionFetcher> fetcher_;
};

} // namespace Utility
} // namespace QRN8
