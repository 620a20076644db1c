/*
 * Turns one JSON object of a scenario into a found-device record. The keys present choose the
 * record's type, a shared step fills the fields common to the types, and the richer types then add
 * their own. Unknown keys and malformed addresses end in a ScenarioError, while absent keys take
 * defaults.
 */
#include "Records.h"

#include "Scenario.h"

namespace TestDriver {

namespace {

// One list serves every record type. "gate" is allowed here but not copied into a record; a new
// key must be added here or expectKeys refuses it.
const std::vector<std::string> RECORD_KEYS = {"brand",     "model",       "firmware",      "ip",         "mac",
                                              "extraInfo", "port",        "driverVersion", "driverName", "serialNumber",
                                              "activated", "description", "gateway",       "dhcp",       "addresses",
                                              "protocols", "gate"};

// Presence decides, not the value: "activated": false is enough to choose the extended record.
bool extended(const Json::Value& value) {
    for (const char* key : {"serialNumber", "activated", "gateway", "dhcp", "addresses", "protocols"})
        if (value.isMember(key))
            return true;
    return false;
}

void fillNetwork(QRN8::MMD::NetworkParamsInfo& record, const Json::Value& value) {
    record.gateway = text(value, "gateway", "");
    record.dhcpMode = number(value, "dhcp", 0);
    // An absent list reads as a null value, which iterates as empty.
    for (const Json::Value& entry : value["addresses"]) {
        const std::string item = entry.asString();
        const std::size_t slash = item.find('/');
        if (slash == std::string::npos)
            throw ScenarioError("scenario: address \"" + item + "\" is not <ip>/<prefix>");
        record.addresses.emplace_back(item.substr(0, slash),
                                      static_cast<unsigned short>(std::stoi(item.substr(slash + 1))));
    }
    for (const Json::Value& entry : value["protocols"]) {
        expectKeys(entry, "protocol", {"kind", "port"});
        record.protocols.emplace_back(number(entry, "kind", 0), static_cast<unsigned short>(number(entry, "port", 0)));
    }
}

// The keys are checked before a field is set. A null value passes that check and leaves the
// defaults in every field.
void fill(QRN8::MMD::IpDeviceSearchResult& record, const Json::Value& value) {
    expectKeys(value, "record", RECORD_KEYS);
    record.brand = text(value, "brand", "");
    record.model = text(value, "model", "");
    record.firmware = text(value, "firmware", "");
    record.ipAddress = text(value, "ip", "");
    record.macAddress = text(value, "mac", "");
    record.extraInfo = text(value, "extraInfo", "");
    record.port = number(value, "port", 0);
    record.driverVersion = number(value, "driverVersion", 0);
    record.driverName = text(value, "driverName", driverName());
}

} // namespace

// The extended keys are tested first, so they win over "description". A value that is no object
// reaches the plain record, where fill() throws unless it is null.
std::shared_ptr<QRN8::GDRV::IIpDeviceSearchResult> makeRecord(const Json::Value& value) {
    if (value.isObject() && extended(value)) {
        auto record = std::make_shared<QRN8::MMD::IpDeviceSearchResultEx>();
        fill(*record, value);
        fillNetwork(*record, value);
        record->serialNumber = text(value, "serialNumber", "");
        record->activated = flag(value, "activated", false);
        // The returned pointer refers to the interface part but shares ownership of the whole
        // record.
        return std::shared_ptr<QRN8::GDRV::IIpDeviceSearchResult>(record, record.get());
    }
    if (value.isObject() && value.isMember("description"))
        return makeDescription(value);
    auto record = std::make_shared<QRN8::MMD::IpDeviceSearchResult>();
    fill(*record, value);
    return record;
}

std::shared_ptr<QRN8::MMD::IpDeviceDescription> makeDescription(const Json::Value& value) {
    auto record = std::make_shared<QRN8::MMD::IpDeviceDescription>();
    fill(*record, value);
    record->description = text(value, "description", "");
    return record;
}

} // namespace TestDriver
