// The world file's recorders as JSON: what the NVR driver tests and the shipped-driver tests write for the stand-ins.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

namespace NvrTest {

// One recorder of the world; fields not given take these values.
inline Json::Value recorder(const std::string& serial, const std::string& mac, const std::string& ipv4) {
    Json::Value device(Json::objectValue);
    device["serial"] = serial;
    device["mac"] = mac;
    device["ipv4"] = ipv4;
    device["model"] = "DS-7608NI";
    device["oem"] = "Hikvision";
    device["firmware"] = "V4.30.000";
    device["mask"] = "255.255.255.0";
    device["gateway"] = "192.0.2.1";
    device["activated"] = true;
    device["user"] = "admin";
    device["password"] = "Secret123";
    device["sdkPort"] = 8000;
    device["httpPort"] = 80;
    device["flags"] = Json::Value(Json::arrayValue);
    device["flags"].append(0);
    device["flags"].append(0);
    device["keyRequest"] = "KEY-REQUEST-" + serial;
    device["resetKey"] = "RESET-" + serial;
    device["channels"]["analog"] = 0;
    device["channels"]["ip"] = 8;
    device["channels"]["start"] = 33;
    return device;
}

inline std::string text(const Json::Value& world) {
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, world);
}

inline Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &value, &errors))
        ADD_FAILURE() << "not JSON: " << errors;
    return value;
}

inline Json::Value worldOf(std::initializer_list<Json::Value> devices) {
    Json::Value world(Json::objectValue);
    world["devices"] = Json::Value(Json::arrayValue);
    for (const Json::Value& device : devices)
        world["devices"].append(device);
    return world;
}

} // namespace NvrTest
