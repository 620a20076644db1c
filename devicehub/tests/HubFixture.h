// A driver folder of test driver copies, the host's settings and handlers, and
// a registry of the test's own.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceHub.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TestDriverCopy.h"
#include "TestProbe.h"

namespace HubTest {

using namespace QRN8;

const char* const VIDEO_KEY = "SOFTWARE\\Norvane\\Quorline\\Video";

struct Model {
    std::string brand;
    std::string name;
    std::vector<std::string> firmwares;
};

// One copy of the test driver: "<base>.ipd", "<base>.rep" and "<base>.json".
struct DriverEntry {
    DriverEntry(std::string base_, std::string name_, std::string version_ = "1.0.0",
                std::vector<std::vector<Model>> types_ = {{{"Acme", "TD-1", {"1.0"}}}}, std::string scenario_ = "",
                bool withoutFini_ = false, bool withModule_ = true)
        : base(std::move(base_)), name(std::move(name_)), version(std::move(version_)), types(std::move(types_)),
          scenario(std::move(scenario_)), withoutFini(withoutFini_), withModule(withModule_) {}

    std::string base;
    std::string name;
    std::string version;
    // One entry per device type, each with its models.
    std::vector<std::vector<Model>> types;
    std::string scenario; // JSON; empty: none
    bool withoutFini;     // the build lacking finiModule
    bool withModule;      // false: no .ipd at all
};

inline std::string description(const DriverEntry& entry) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<repository xmlns=\"http://schemas.orlan.example/3.0.0/types\"\n"
                       "            xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                       "            type=\"at:orlan30\" version=\"3\">\n"
                       "  <driver name=\"" +
                       entry.name + "\" version=\"" + entry.version + "\">\n";
    for (const auto& type : entry.types) {
        text += "    <device>\n";
        for (const Model& model : type) {
            text += "      <model><brand>" + model.brand + "</brand><name>" + model.name + "</name>";
            for (const std::string& firmware : model.firmwares)
                text += "<firmware>" + firmware + "</firmware>";
            text += "</model>\n";
        }
        text += "    </device>\n";
    }
    return text + "  </driver>\n</repository>\n";
}

class DriverFolder {
public:
    DriverFolder() : folder_("hub") {}

    const std::string& path() const { return folder_.path(); }

    void add(const DriverEntry& entry) {
        using OrlanTest::TestDriverBuild;
        OrlanTest::installTestDriver(folder_, entry.base, entry.scenario, description(entry),
                                     !entry.withModule  ? TestDriverBuild::None
                                     : entry.withoutFini ? TestDriverBuild::WithoutFini
                                                         : TestDriverBuild::Standard);
    }
    void scenario(const std::string& base, const std::string& json) { OrlanTest::writeScenario(folder_, json, base); }

private:
    OrlanTest::TempFolder folder_;
};

class Settings : public DriverTest::ContractOf<MMD::IDeviceHubSettings> {
public:
    Settings(ILogger* logger, std::string path) : logger_(logger), path_(std::move(path)) {}
    ILogger* GetLogger() override { return logger_; }
    const char* GetDriverPath() override { return path_.empty() ? nullptr : path_.c_str(); }

private:
    ILogger* logger_;
    std::string path_;
};

class SearchHandler : public DriverTest::ContractOf<MMD::IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(IContract* source, GDRV::IDeviceSearchResult* result) override {
        auto ip = static_cast<GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(contractKey<GDRV::IIpDeviceSearchResult>()));
        // The record is kept before the report wakes a waiting test.
        if (ip) {
            std::lock_guard<std::mutex> guard(lock_);
            last_.assign(*ip);
        }
        add(std::string("Found ") + result->GetDriverName() + " " + result->GetModel() + " " +
                (ip ? ip->GetIpAddress() : ""),
            source);
    }
    void SearchFinished(IContract* source) override { add("SearchFinished", source); }

    MMD::IpDeviceSearchResultEx last() {
        std::lock_guard<std::mutex> guard(lock_);
        return last_;
    }

private:
    std::mutex lock_;
    MMD::IpDeviceSearchResultEx last_;
};

class AutodetectHandler : public DriverTest::ContractOf<MMD::IAutodetectHandler>, public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void Autodetected(IContract* source, GDRV::IDeviceSearchResult* result) override {
        auto provider = static_cast<const GDRV::IDeviceDescriptionProvider*>(
            result->QueryConstContract(contractKey<GDRV::IDeviceDescriptionProvider>()));
        add(std::string("Autodetected ") + result->GetDriverName() + " " + result->GetModel() +
                (provider ? std::string(" ") + provider->GetDescription() : ""),
            source);
    }
    void AutodetectFinished(IContract* source) override { add("AutodetectFinished", source); }
};

class ConfigHandler : public DriverTest::ContractOf<GDRV::IGetDeviceConfigHandler>, public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void DataReady(IContract* source, const char* text) override { add(std::string("DataReady ") + text, source); }
};

// A registry of the test's own, with the video key's values.
class Registry : public OrlanTest::RegistryTree {
public:
    void unloadTimeout(const std::string& text) { setString(VIDEO_KEY, "UnloadUnusedDriverTimeout", text); }
};

} // namespace HubTest
