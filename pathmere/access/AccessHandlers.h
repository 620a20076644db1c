// The host's receivers of the hub's search and autodetect reports and the
// signals they raise. They copy or adapt what they are given and raise the
// wrapper's signals on the reporting thread; the completion handlers of single
// requests (AsyncActionHandlerImpl, GetDeviceConfigHandler) are the Grabber
// library's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DeviceHub.h"
#include "GuardedSignal.h"
#include "SearchResults.h"

namespace QRN8 {
namespace Grabber_3_0 {

// The reference is valid during the call only; subscribers copy what they keep.
typedef GuardedSignal<void(const MMD::IpDeviceSearchResult&)> DeviceFoundSignal;
typedef GuardedSignal<void()> SearchFinishedSignal;
// Null when the driver's result is not an IpDeviceSearchResult.
typedef GuardedSignal<void(const MMD::IpDeviceSearchResult*, const char*)> AutodetectedSignal;
typedef GuardedSignal<void(const char*, long)> AutodetectFailedSignal;
typedef GuardedSignal<void(const char*)> AutodetectFinishedSignal;

// DeviceFound comes on a driver thread under the hub's main lock, which also
// serialises the appends to the kept copies.
class DeviceSearchHandler : public MMD::IDeviceSearchHandler {
public:
    DeviceSearchHandler(std::vector<MMD::IpDeviceSearchResult>& results, DeviceFoundSignal& deviceFound,
                        SearchFinishedSignal& searchFinished)
        : searchResults_(&results), deviceFoundSignal_(&deviceFound), searchFinishedSignal_(&searchFinished) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract*, long) override {}
    // A description or an extended record goes on as it is; any other IP
    // result is kept as a copy. A result that is none of them is ignored.
    void DeviceFound(IContract* source, GDRV::IDeviceSearchResult* result) override;
    void SearchFinished(IContract*) override { (*searchFinishedSignal_)(); }

private:
    std::vector<MMD::IpDeviceSearchResult>* searchResults_;
    DeviceFoundSignal* deviceFoundSignal_;
    SearchFinishedSignal* searchFinishedSignal_;
};

// The reports of one autodetect, for the address it was started for.
class DeviceAutodetectHandler : public MMD::IAutodetectHandler {
public:
    DeviceAutodetectHandler(std::string address, AutodetectedSignal& autodetected,
                            AutodetectFailedSignal& autodetectFailed, AutodetectFinishedSignal& autodetectFinished)
        : address_(std::move(address)), autodetectedSignal_(&autodetected), autodetectFailedSignal_(&autodetectFailed),
          autodetectFinishedSignal_(&autodetectFinished) {}

    const std::string& address() const { return address_; }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract*, long code) override { (*autodetectFailedSignal_)(address_.c_str(), code); }
    void Autodetected(IContract* source, GDRV::IDeviceSearchResult* result) override;
    void AutodetectFinished(IContract*) override { (*autodetectFinishedSignal_)(address_.c_str()); }

private:
    std::string address_;
    AutodetectedSignal* autodetectedSignal_;
    AutodetectFailedSignal* autodetectFailedSignal_;
    AutodetectFinishedSignal* autodetectFinishedSignal_;
};

} // namespace Grabber_3_0
} // namespace QRN8
