// End to end: a host that knows DeviceHub's exports only, over a driver folder
// holding Orlan.OnvifWrapper and its description, finds the fake ONVIF device
// behind a WS-Discovery responder, creates the device from the result and
// connects it, all inside namespaces of the test.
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
#include "TestHandlers.h"
#include "WaitUntil.h"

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

TEST(OnvifHubSearch, FindsCreatesAndConnectsTheFakeDeviceBehindTheResponder) {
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
                                                   R"({"identity": {"manufacturer": "Maker", "model": "IPT_IPL1080",
                                                       "firmwareVersion": "9.9"},
                                                       "auth": "digest",
                                                       "users": [{"name": "admin", "password": "secret"}],
                                                       "videoSources": [{"token": "vs0"}],
                                                       "videoSourceConfigurations": [{"token": "vsc0",
                                                           "name": "VSC0", "sourceToken": "vs0"}],
                                                       "videoEncoderConfigurations": [{"token": "vec0",
                                                           "name": "E0", "encoding": "H264"}],
                                                       "profiles": [{"token": "main", "name": "main",
                                                           "videoSourceConfiguration": "vsc0",
                                                           "videoEncoderConfiguration": "vec0",
                                                           "streamUri": "rtsp://192.0.2.2/main"}]})"),
                                               network.deviceAddress));
    });
    const std::string xaddrs = device->deviceServiceUrl();
    std::vector<std::string> argv = network.ns->execPrefix();
    for (const std::string& word :
         {std::string("python3"), std::string(ONVIF_WSD_RESPONDER), std::string("--address"), network.deviceAddress,
          std::string("--scopes"),
          std::string("onvif://www.onvif.org/hardware/IPT_IPL1080 onvif://www.onvif.org/name/Cam"),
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
    std::vector<QRN8::MMD::IpDeviceSearchResult> results;
    // The hub and every thread it starts live in the host namespace.
    lab.host().run([&] {
        ASSERT_TRUE(initialize(&settings));
        get()->StartSearch(&handler, false);
        EXPECT_TRUE(handler.waitFor("Found Orlan.OnvifWrapper", 1, 30s)) << responder.output();
        get()->StopSearch();
        results = handler.results();
        // A row of the search, and one whose firmware the host does not know.
        for (const std::string firmware : {results.empty() ? std::string() : results.front().firmware, std::string()}) {
            if (results.empty())
                break;
            SCOPED_TRACE("firmware \"" + firmware + "\"");
            const auto& found = results.front();
            DriverTest::DeviceHandler deviceHandler;
            QRN8::GDRV::IDevice* device =
                get()->CreateDevice(&deviceHandler, found.brand.c_str(), found.model.c_str(), firmware.c_str(),
                                    found.driverName.c_str(), QRN8::GDRV::Version(found.driverVersion));
            ASSERT_NE(device, nullptr);
            device->Connect((found.ipAddress + ":" + std::to_string(found.port) + ":admin:secret").c_str());
            EXPECT_TRUE(deviceHandler.waitFor("Connected", 1, 30s)) << ::testing::PrintToString(deviceHandler.names());
            device->Disconnect();
            device->Destroy();
        }
        finalize();
    });

    ASSERT_FALSE(results.empty());
    const auto& result = results.front();
    EXPECT_EQ(result.brand, "ONVIF");
    EXPECT_EQ(result.model, "IPT-IPL1080 series");
    EXPECT_EQ(result.firmware, "auto");
    EXPECT_EQ(result.ipAddress, network.deviceAddress);
    EXPECT_EQ(result.port, device->port());
    EXPECT_EQ(result.driverName, "Orlan.OnvifWrapper");
    EXPECT_NE(responder.output().find("probe " + lab.network(0).hostAddress), std::string::npos);
}

} // namespace
