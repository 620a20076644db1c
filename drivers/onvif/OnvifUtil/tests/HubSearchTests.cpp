// End to end: a host that knows DeviceHub's exports only, over a driver folder
// holding Orlan.OnvifWrapper and its description, finds the fake ONVIF device
// behind a WS-Discovery responder, all inside namespaces of the test.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "DeviceHub.h"
#include "DiscoveryLab.h"
#include "FakeDevice.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "SearchResults.h"
#include "TempFolder.h"
#include "WaitUntil.h"
#include "TestHandlers.h"

namespace {

using namespace std::chrono_literals;

class Settings : public DriverTest::ContractOf<QRN8::MMD::IDeviceHubSettings> {
public:
    Settings(QRN8::ILogger* logger, std::string path) : logger_(logger), path_(std::move(path)) {}
    QRN8::ILogger* GetLogger() override { return logger_; }
    const char* GetDriverPath() override { return path_.c_str(); }

private:
    QRN8::ILogger* logger_;
    std::string path_;
};

class Found : public DriverTest::ContractOf<QRN8::MMD::IDeviceSearchHandler>, public DriverTest::ReportLog {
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

TEST(OnvifHubSearch, FindsTheFakeDeviceBehindTheResponder) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("onvif-drivers");
    for (const auto& entry : std::filesystem::directory_iterator(ONVIF_PLUGIN_FOLDER)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Orlan.OnvifWrapper.", 0) == 0 || name.rfind("libonvif_soap.so", 0) == 0)
            std::filesystem::copy_file(entry.path(), drivers.path() + "/" + name);
    }

    DiscoveryTest::DiscoveryLab lab(1);
    const DiscoveryTest::DeviceNetwork& network = lab.network(0);
    std::unique_ptr<OnvifFake::FakeDevice> device;
    network.ns->run([&] {
        device.reset(new OnvifFake::FakeDevice(OnvifFake::World::fromJsonText(
                                                   R"({"identity": {"manufacturer": "Maker", "model": "generic",
                                                       "firmwareVersion": "9.9"}})"),
                                               network.deviceAddress));
    });
    const std::string xaddrs = device->deviceServiceUrl();
    std::vector<std::string> argv = network.ns->execPrefix();
    for (const std::string& word :
         {std::string("python3"), std::string(ONVIF_WSD_RESPONDER), std::string("--address"), network.deviceAddress,
          std::string("--scopes"), std::string("onvif://www.onvif.org/hardware/generic onvif://www.onvif.org/name/Cam"),
          std::string("--xaddrs"), xaddrs})
        argv.push_back(word);
    OrlanTest::PeerProcess responder(argv, "python3");
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return responder.output().find("ready") != std::string::npos; }, 20s));

    void* library = dlopen(ONVIF_DEVICEHUB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto initialize = reinterpret_cast<QRN8::MMD::InitializeDeviceHubFunction>(dlsym(library, "InitializeDeviceHub"));
    auto get = reinterpret_cast<QRN8::MMD::GetDeviceHubFunction>(dlsym(library, "GetDeviceHub"));
    auto finalize = reinterpret_cast<QRN8::MMD::FinalizeDeviceHubFunction>(dlsym(library, "FinalizeDeviceHub"));
    ASSERT_TRUE(initialize && get && finalize);

    OrlanTest::RecordingLogger log;
    Settings settings(&log, drivers.path());
    Found handler;
    // The hub and every thread it starts live in the host namespace.
    lab.host().run([&] {
        ASSERT_TRUE(initialize(&settings));
        get()->StartSearch(&handler, false);
        EXPECT_TRUE(handler.waitFor("Found Orlan.OnvifWrapper", 1, 30s)) << responder.output();
        get()->StopSearch();
        finalize();
    });

    const auto results = handler.results();
    ASSERT_FALSE(results.empty());
    const auto& result = results.front();
    EXPECT_EQ(result.brand, "ONVIF");
    EXPECT_EQ(result.model, "generic");
    EXPECT_EQ(result.firmware, "auto");
    EXPECT_EQ(result.ipAddress, network.deviceAddress);
    EXPECT_EQ(result.port, device->port());
    EXPECT_EQ(result.driverName, "Orlan.OnvifWrapper");
    EXPECT_NE(responder.output().find("probe " + lab.network(0).hostAddress), std::string::npos);
}

} // namespace
