// Found-device records as a scenario gives them:
//   {"brand", "model", "firmware", "ip", "mac", "extraInfo", "port", "driverVersion",
//    "driverName" (default: the driver's own), "serialNumber", "activated", "description"}
// A record with "serialNumber" or "activated" is an IpDeviceSearchResultEx, else
// one with "description" an IpDeviceDescription.
#pragma once

#include <memory>

#include <json/value.h>

#include "SearchResults.h"

namespace TestDriver {

std::shared_ptr<QRN8::GDRV::IIpDeviceSearchResult> makeRecord(const Json::Value& value);
std::shared_ptr<QRN8::MMD::IpDeviceDescription> makeDescription(const Json::Value& value);

} // namespace TestDriver
