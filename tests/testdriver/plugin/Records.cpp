#include "Records.h"

#include "Scenario.h"

namespace TestDriver {

namespace {

const std::initializer_list<const char*> RECORD_KEYS = {"brand",      "model",        "firmware",  "ip",
                                                        "mac",        "extraInfo",    "port",      "driverVersion",
                                                        "driverName", "serialNumber", "activated", "description"};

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

std::shared_ptr<QRN8::GDRV::IIpDeviceSearchResult> makeRecord(const Json::Value& value) {
    if (value.isObject() && (value.isMember("serialNumber") || value.isMember("activated"))) {
        auto record = std::make_shared<QRN8::MMD::IpDeviceSearchResultEx>();
        fill(*record, value);
        record->serialNumber = text(value, "serialNumber", "");
        record->activated = flag(value, "activated", false);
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
