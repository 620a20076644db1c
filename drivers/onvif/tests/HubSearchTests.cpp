// End to end: a host that knows DeviceHub's exports only, over a driver folder
// holding Orlan.OnvifWrapper and its description, finds the fake ONVIF device
// behind a WS-Discovery responder, creates the device from the result and
// connects it, all inside namespaces of the test.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "PeerProcess.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace std::chrono_literals;

// The fake device and its responder run in the network's namespace and the hub runs in the lab's
// host namespace, so a result can only come from a probe that crossed between them. The search
// rows are copied out of the host lambda and checked after the hub has ended.
TEST(OnvifHubSearch, FindsCreatesAndConnectsTheFakeDeviceBehindTheResponder) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("onvif-drivers");
    // The plugin has to be in the folder before the hub initializes, since the settings pass the
    // hub this path.
    OrlanTest::installPlugin(ONVIF_PLUGIN_FOLDER, "Orlan.OnvifWrapper", drivers.path());

    DiscoveryTest::DiscoveryLab lab(1);
    const DiscoveryTest::DeviceNetwork& network = lab.network(0);
    // Declared outside the lambda so that the device outlives it, but constructed inside, because
    // a socket belongs to the namespace of the thread that opens it.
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
    // Read from the running device, so that the responder announces the port the device really
    // listens on.
    const std::string xaddrs = device->deviceServiceUrl();
    std::vector<std::string> argv = network.ns->execPrefix();
    for (const std::string& word :
         {std::string("python3"), std::string(ONVIF_WSD_RESPONDER), std::string("--address"), network.deviceAddress,
          std::string("--scopes"),
          std::string("onvif://www.onvif.org/hardware/IPT_IPL1080 onvif://www.onvif.org/name/Cam"),
          std::string("--xaddrs"), xaddrs})
        argv.push_back(word);
    OrlanTest::PeerProcess responder(argv, "python3");
    // Waits for the responder before the search starts; a probe sent earlier would find nobody to
    // answer it.
    ASSERT_TRUE(responder.waitForOutput("ready", 20s)) << responder.output();

    OrlanTest::DeviceHubLibrary hub(ONVIF_DEVICEHUB_LIBRARY);
    ASSERT_TRUE(hub.loaded()) << hub.error;

    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    OrlanTest::FoundIpRows handler;
    std::vector<QRN8::MMD::IpDeviceSearchResult> results;
    // The hub and every thread it starts live in the host namespace.
    lab.host().run([&] {
        // A failed ASSERT leaves only this lambda, not the test. Results then stay empty, and the
        // emptiness check after the lambda ends the test before front() is used.
        ASSERT_TRUE(hub.initialize(&settings));
        hub.get()->StartSearch(&handler, false);
        // An EXPECT, so that StopSearch and finalize still run after a timeout.
        EXPECT_TRUE(handler.waitFor("Found Orlan.OnvifWrapper", 1, 30s)) << responder.output();
        hub.get()->StopSearch();
        results = handler.results();
        // A row of the search, and one whose firmware the host does not know.
        for (const std::string& firmware : {results.empty() ? std::string() : results.front().firmware, std::string()}) {
            // The loop list holds two entries even without a result, so this break keeps front()
            // off an empty vector.
            if (results.empty())
                break;
            SCOPED_TRACE("firmware \"" + firmware + "\"");
            const auto& found = results.front();
            DriverTest::DeviceHandler deviceHandler;
            QRN8::GDRV::IDevice* device =
                hub.get()->CreateDevice(&deviceHandler, found.brand.c_str(), found.model.c_str(), firmware.c_str(),
                                        found.driverName.c_str(), QRN8::GDRV::Version(found.driverVersion));
            ASSERT_NE(device, nullptr);
            // Address, port, user and password are joined by colons; the credentials match the
            // user in the fake device's world, which asks for digest authentication.
            device->Connect((found.ipAddress + ":" + std::to_string(found.port) + ":admin:secret").c_str());
            EXPECT_TRUE(deviceHandler.waitFor("Connected", 1, 30s)) << ::testing::PrintToString(deviceHandler.names());
            device->Disconnect();
            device->Destroy();
        }
        // Ends the hub while the logger, settings and handler still exist: they are declared after
        // it and so are destroyed first.
        hub.finalize();
    });

    ASSERT_FALSE(results.empty());
    const auto& result = results.front();
    EXPECT_EQ(result.brand, "ONVIF");
    // The scopes announce IPT_IPL1080 with an underscore; the row carries this series name
    // instead, and CreateDevice above was given it.
    EXPECT_EQ(result.model, "IPT-IPL1080 series");
    // The row does not carry the device's own 9.9, so the first pass of the loop creates with
    // "auto" and the second with an empty string.
    EXPECT_EQ(result.firmware, "auto");
    EXPECT_EQ(result.ipAddress, network.deviceAddress);
    EXPECT_EQ(result.port, device->port());
    EXPECT_EQ(result.driverName, "Orlan.OnvifWrapper");
    // The responder's output must name the host's address on this network as the sender of a
    // probe.
    EXPECT_NE(responder.output().find("probe " + lab.network(0).hostAddress), std::string::npos);
}

} // namespace
