// What the NVR driver tests share: a world of recorders (NvrWorld.h) in a folder
// holding the plug-in copy, the module initialised over it, and handlers that record.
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
#include "hikvisionnvr/ModuleEntry.h"
#include "hikvisionnvr/tests/NvrWorld.h"

namespace NvrTest {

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
