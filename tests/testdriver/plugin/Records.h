// Found-device records as a scenario gives them:
//   {"brand", "model", "firmware", "ip", "mac", "extraInfo", "port", "driverVersion",
//    "driverName" (default: the driver's own), "serialNumber", "activated", "description",
//    network parameters: "gateway", "dhcp", "addresses": ["<ip>/<prefix>", ...],
//    "protocols": [{"kind": n, "port": n}, ...], and for a search "gate"}
// A record with "serialNumber", "activated" or a network parameter is an
// IpDeviceSearchResultEx, else one with "description" an IpDeviceDescription.
// A search reports a record with "gate" only once the test opens that gate.
#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "SearchResults.h"

namespace TestDriver {

std::shared_ptr<QRN8::GDRV::IIpDeviceSearchResult> makeRecord(const Json::Value& value);

struct ScenarioRecord {
    std::shared_ptr<QRN8::GDRV::IIpDeviceSearchResult> record;
    // Empty, or the gate the search passes before it reports the record.
    std::string gate;
};
std::shared_ptr<QRN8::MMD::IpDeviceDescription> makeDescription(const Json::Value& value);

} // namespace TestDriver
