#include "AccessHandlers.h"

namespace QRN8 {
namespace Grabber_3_0 {

const void* DeviceSearchHandler::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<MMD::IDeviceSearchHandler, IContract, MMD::IDeviceSearchHandler>>(this,
                                                                                                         typeName);
}

void DeviceSearchHandler::DeviceFound(IContract*, GDRV::IDeviceSearchResult* result) {
    if (result == nullptr)
        return;
    if (auto description = static_cast<const MMD::IpDeviceDescription*>(
            result->QueryConstContract(contractKey<MMD::IpDeviceDescription>()))) {
        (*deviceFoundSignal_)(*description);
        return;
    }
    if (auto extended = static_cast<const MMD::IpDeviceSearchResultEx*>(
            result->QueryConstContract(contractKey<MMD::IpDeviceSearchResultEx>()))) {
        // Its search-result part: the holder reaches the rest through its contracts.
        (*deviceFoundSignal_)(static_cast<const MMD::IpDeviceSearchResult&>(*extended));
        return;
    }
    auto ip = static_cast<const GDRV::IIpDeviceSearchResult*>(
        result->QueryConstContract(contractKey<GDRV::IIpDeviceSearchResult>()));
    if (ip == nullptr)
        return;
    searchResults_->emplace_back(*ip);
    (*deviceFoundSignal_)(searchResults_->back());
}

const void* DeviceAutodetectHandler::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<MMD::IAutodetectHandler, IContract, MMD::IAutodetectHandler>>(this, typeName);
}

void DeviceAutodetectHandler::Autodetected(IContract*, GDRV::IDeviceSearchResult* result) {
    auto found = result ? static_cast<const MMD::IpDeviceSearchResult*>(
                              result->QueryConstContract(contractKey<MMD::IpDeviceSearchResult>()))
                        : nullptr;
    (*autodetectedSignal_)(found, address_.c_str());
}

} // namespace Grabber_3_0
} // namespace QRN8
