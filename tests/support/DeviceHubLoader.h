#pragma once
// A host's view of DeviceHub: the library loaded by its exports only, the settings a host passes it and a search
// handler keeping the rows it is given. Targets that include this add devicehub/include and
// lanbase/driverbase/tests to their include folders and link the dl library.
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

#include "DeviceHub.h"
#include "SearchResults.h"
#include "TestHandlers.h"

namespace OrlanTest {

class HubSettings : public DriverTest::ContractOf<QRN8::MMD::IDeviceHubSettings> {
public:
    HubSettings(QRN8::ILogger* logger, std::string path) : logger_(logger), path_(std::move(path)) {}
    QRN8::ILogger* GetLogger() override { return logger_; }
    const char* GetDriverPath() override { return path_.c_str(); }

private:
    QRN8::ILogger* logger_;
    std::string path_;
};

// Never closed: threads the hub started may still be in its code when a test fails early.
struct DeviceHubLibrary {
    explicit DeviceHubLibrary(const std::string& library) : handle(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) {
            error = dlerror();
            return;
        }
        initialize = reinterpret_cast<QRN8::MMD::InitializeDeviceHubFunction>(dlsym(handle, "InitializeDeviceHub"));
        get = reinterpret_cast<QRN8::MMD::GetDeviceHubFunction>(dlsym(handle, "GetDeviceHub"));
        finalize = reinterpret_cast<QRN8::MMD::FinalizeDeviceHubFunction>(dlsym(handle, "FinalizeDeviceHub"));
        if (!initialize || !get || !finalize)
            error = "DeviceHub's exports are missing from " + library;
    }
    bool loaded() const { return error.empty(); }

    void* handle;
    QRN8::MMD::InitializeDeviceHubFunction initialize = nullptr;
    QRN8::MMD::GetDeviceHubFunction get = nullptr;
    QRN8::MMD::FinalizeDeviceHubFunction finalize = nullptr;
    std::string error;
};

// Copies of the IP rows of a search; each row is reported as "Found <driver name>".
class FoundIpRows : public DriverTest::ContractOf<QRN8::MMD::IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        auto ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        if (!ip)
            return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            results_.emplace_back(*ip);
        }
        add(std::string("Found ") + ip->GetDriverName(), source);
    }
    void SearchFinished(QRN8::IContract* source) override { add("SearchFinished", source); }
    std::vector<QRN8::MMD::IpDeviceSearchResult> results() {
        std::lock_guard<std::mutex> guard(lock_);
        return results_;
    }

private:
    std::mutex lock_;
    std::vector<QRN8::MMD::IpDeviceSearchResult> results_;
};

// The reports of one autodetect request: "Autodetected <driver name>", "Failed" (with its code) and
// "AutodetectFinished".
class AutodetectRows : public DriverTest::ContractOf<QRN8::MMD::IAutodetectHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Autodetected(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        add(std::string("Autodetected ") + (result && result->GetDriverName() ? result->GetDriverName() : ""), source);
    }
    void AutodetectFinished(QRN8::IContract* source) override { add("AutodetectFinished", source); }
    // The drivers that named the device, in report order.
    std::vector<std::string> detectedBy() const {
        std::vector<std::string> drivers;
        const std::string prefix = "Autodetected ";
        for (const std::string& name : names())
            if (name.compare(0, prefix.size(), prefix) == 0)
                drivers.push_back(name.substr(prefix.size()));
        return drivers;
    }
};

// The repository and version of the driver that lists one brand and model, from EnumerateDeviceInfo.
class DriverRow : public QRN8::MMD::IDeviceInfoWriter {
public:
    DriverRow(std::string driver, std::string brand, std::string model)
        : driver_(std::move(driver)), brand_(std::move(brand)), model_(std::move(model)) {}
    void Write(const char* repositoryPath, const char* driverName, QRN8::GDRV::Version driverVersion, const char* brand,
               const char* model, const char* /*firmware*/) override {
        if (driver_ == driverName && brand_ == brand && model_ == model) {
            repository = repositoryPath;
            version = driverVersion;
        }
    }
    std::string repository;
    QRN8::GDRV::Version version{};

private:
    std::string driver_, brand_, model_;
};

} // namespace OrlanTest
