// What the NVR driver tests share: a world of recorders in a folder holding the
// plug-in copy, the module initialised over it, and handlers that record.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "HikvisionNvrCopy.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "hikvisionnvr/ModuleSettings.h"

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

class HostSettings : public DriverTest::ContractOf<QRN8::GDRV::IModuleSettings> {
public:
    explicit HostSettings(QRN8::ILogger* logger) : logger_(logger) {}
    QRN8::ILogger* GetLogger() override { return logger_; }

private:
    QRN8::ILogger* logger_;
};

// A folder with the plug-in copy and a world, and the module initialised over it.
class ModuleFixture : public ::testing::Test {
protected:
    explicit ModuleFixture(OrlanTest::SadpLibrary sadp = OrlanTest::SadpLibrary::Present,
                           const std::string& cameraDescription = "")
        : folder("nvr"), log(0), host(&log) {
        OrlanTest::installHikvisionNvr(folder, sadp, cameraDescription);
        world.reset(new OrlanTest::NvrWorldFile(folder, text(worldOf({}))));
    }
    void SetUp() override { ASSERT_TRUE(HikvisionNvr::ModuleRecord::instance().init(&host, folder.path().c_str())); }
    void TearDown() override { HikvisionNvr::ModuleRecord::instance().fini(); }

    void writeWorld(const Json::Value& value) { world->write(text(value)); }
    Json::Value readWorld() const { return parse(world->text()); }
    Json::Value device(std::size_t index) const { return readWorld()["devices"][static_cast<int>(index)]; }
    HikvisionNvr::ModuleRecord::Module& module() { return *HikvisionNvr::ModuleRecord::instance().module(); }

    OrlanTest::TempFolder folder;
    OrlanTest::RecordingLogger log;
    HostSettings host;
    std::unique_ptr<OrlanTest::NvrWorldFile> world;
};

} // namespace NvrTest

namespace NvrTest {

// Keeps a full copy of every result a search reports.
class SearchRecorder : public DriverTest::ContractOf<QRN8::GDRV::IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        auto ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        if (ip) {
            std::lock_guard<std::mutex> guard(lock_);
            results_.emplace_back();
            results_.back().assign(*ip);
        }
        add("Found", source);
    }
    void SearchFinished(QRN8::IContract* source) override { add("SearchFinished", source); }
    std::vector<QRN8::MMD::IpDeviceSearchResultEx> results() const {
        std::lock_guard<std::mutex> guard(lock_);
        return results_;
    }

private:
    mutable std::mutex lock_;
    std::vector<QRN8::MMD::IpDeviceSearchResultEx> results_;
};

class ConfigHandler : public DriverTest::ContractOf<QRN8::GDRV::IGetDeviceConfigHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DataReady(QRN8::IContract* source, const char* value) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            text_ = value ? value : "";
        }
        add("DataReady", source);
    }
    std::string text() const {
        std::lock_guard<std::mutex> guard(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

} // namespace NvrTest
