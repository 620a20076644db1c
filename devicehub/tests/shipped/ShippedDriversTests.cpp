// The product as a host runs it: the hub over the built driver folder with every shipped plug-in and its signed
// description, as Pathmere's driver path names it, against the fake ONVIF device behind a WS-Discovery responder,
// the simulated Dynacolor camera, an unrelated lighttpd and the NVR world, all inside namespaces of the test.
#include <dirent.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "HikvisionNvrCopy.h"
#include "HttpPeers.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "ThreadState.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "hikvisionnvr/tests/NvrWorld.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace std::chrono_literals;

const char* const ONVIF_WORLD = R"({"identity": {"manufacturer": "Maker", "model": "IPT_IPL1080",
    "firmwareVersion": "9.9"}, "auth": "digest", "users": [{"name": "admin", "password": "secret"}]})";
const char* const DYNACOLOR_WORLD = R"({"identityRoot": "/cgi-bin",
    "parameters": ["Brand.Brand=Dynacolor", "Brand.ProdShortName=NH063", "Properties.Firmware.Version=V1"]})";
// Nobody answers at it in the lab: the recorder is the stand-in SDK's alone.
const char* const RECORDER_ADDRESS = "192.0.2.11";

std::size_t entriesOf(const char* folder) {
    std::size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// Every device network of the lab has one peer: the fake ONVIF device, the Dynacolor camera, lighttpd.
class ShippedWorld {
public:
    ShippedWorld()
        : lab_(3), nvrFolder_("shipped-nvr"), library_(TestPaths::deviceHubLibrary()),
          settings_(&log_, TestPaths::driverFolder()) {
        world_ = std::make_unique<OrlanTest::NvrWorldFile>(
            nvrFolder_,
            NvrTest::text(NvrTest::worldOf({NvrTest::recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"),
                                            NvrTest::recorder("HK0002", "44-19-b6-00-00-02", "192.0.2.12"),
                                            NvrTest::recorder("HK0003", "44-19-b6-00-00-03", "192.0.2.13")})));
        const DiscoveryTest::DeviceNetwork& onvif = onvifNetwork();
        onvif.ns->run([&] {
            onvif_ = std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(ONVIF_WORLD),
                                                             onvif.deviceAddress);
        });
        std::vector<std::string> argv = onvif.ns->execPrefix();
        for (const std::string& word :
             {std::string("python3"), std::string(TestPaths::wsdResponder()), std::string("--address"),
              onvif.deviceAddress, std::string("--scopes"),
              std::string("onvif://www.onvif.org/hardware/IPT_IPL1080 onvif://www.onvif.org/name/Cam"),
              std::string("--xaddrs"), onvif_->deviceServiceUrl()})
            argv.push_back(word);
        responder_ = std::make_unique<OrlanTest::PeerProcess>(argv, "python3");
        if (!responder_->waitForOutput("ready", 20s))
            throw std::runtime_error("WS-Discovery responder not ready: " + responder_->output());

        dynacolor_ = std::make_unique<DynacolorTest::DynacolorSim>(*lab_.network(1).ns, lab_.network(1).deviceAddress);
        dynacolor_->startResponder(1, "NH063", {"--port", "80", "--mac", "00:11:22:33:44:01"});
        dynacolor_->startCamera(DYNACOLOR_WORLD, {{"admin", "secret"}});

        OrlanTest::LighttpdSite site;
        site.address = lab_.network(2).deviceAddress;
        site.port = 80;
        http_ = std::make_unique<OrlanTest::LighttpdPeer>(lab_.network(2).ns, site);
        http_->addDocument("index.html", "<html><body>An unrelated server</body></html>");
    }

    const DiscoveryTest::DeviceNetwork& onvifNetwork() { return lab_.network(0); }
    std::string onvifAddress() {
        return onvifNetwork().deviceAddress + ":" + std::to_string(onvif_->port()) + ":admin:secret";
    }
    std::string dynacolorAddress() { return lab_.network(1).deviceAddress + ":80:admin:secret"; }
    std::string httpAddress() { return lab_.network(2).deviceAddress + ":80:admin:secret"; }
    // A peer beside lighttpd that reads a request and never answers: every probe's first call waits on it.
    std::string holdingAddress() {
        if (!holding_)
            lab_.network(2).ns->run([&] {
                holding_ = std::make_unique<OrlanTest::ScriptedServer>(
                    std::vector<OrlanTest::ScriptedServer::Reply>(8, {"", OrlanTest::ScriptedServer::Reply::Hang}),
                    lab_.network(2).deviceAddress, 8080);
            });
        return lab_.network(2).deviceAddress + ":8080:admin:secret";
    }
    const OrlanTest::ScriptedServer& holding() const { return *holding_; }

    // Runs fn with the hub started in the host namespace, where every thread it starts stays; the hub is finalized
    // before it returns, whatever failed.
    void withHub(const std::function<void(QRN8::MMD::IDeviceHub4&)>& fn) {
        ASSERT_TRUE(library_.loaded()) << library_.error;
        lab_.host().run([&] {
            ASSERT_TRUE(library_.initialize(&settings_));
            std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
                &library_, [](OrlanTest::DeviceHubLibrary* l) { l->finalize(); });
            fn(*library_.get());
        });
    }

private:
    OrlanTest::RegistryTree registry_;
    DiscoveryTest::DiscoveryLab lab_;
    OrlanTest::TempFolder nvrFolder_;
    std::unique_ptr<OrlanTest::NvrWorldFile> world_;
    std::unique_ptr<OnvifFake::FakeDevice> onvif_;
    std::unique_ptr<OrlanTest::PeerProcess> responder_;
    std::unique_ptr<DynacolorTest::DynacolorSim> dynacolor_;
    std::unique_ptr<OrlanTest::LighttpdPeer> http_;
    std::unique_ptr<OrlanTest::ScriptedServer> holding_;
    OrlanTest::DeviceHubLibrary library_;
    OrlanTest::RecordingLogger log_;
    OrlanTest::HubSettings settings_;
};

// Every shipped driver probes each address; only the device's own driver names it, and one end closes the request.
TEST(ShippedDrivers, AutodetectByAddressWithoutABrandIsAnsweredByTheDevicesOwnDriver) {
    ShippedWorld world;
    const struct {
        const char* name;
        std::string address;
        const char* driver; // null: no driver knows the device
    } cases[] = {
        {"fake ONVIF device", world.onvifAddress(), "Orlan.OnvifWrapper"},
        {"Dynacolor camera", world.dynacolorAddress(), "Orlan.Dynacolor"},
        {"unrelated HTTP server", world.httpAddress(), nullptr},
        {"NVR world recorder", std::string(RECORDER_ADDRESS) + ":8000:admin:Secret123", "HikvisionNvr"},
    };
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            OrlanTest::AutodetectRows rows;
            hub.StartAutodetect(&rows, c.address.c_str());
            ASSERT_TRUE(rows.waitFor("AutodetectFinished", 1, 90s)) << ::testing::PrintToString(rows.names());
            const std::vector<std::string> detected = rows.detectedBy();
            if (c.driver)
                EXPECT_EQ(detected, std::vector<std::string>{c.driver});
            else
                EXPECT_TRUE(detected.empty()) << ::testing::PrintToString(detected);
            // Every other driver said no.
            EXPECT_EQ(rows.count("Failed"), 4u - detected.size()) << ::testing::PrintToString(rows.names());
            EXPECT_EQ(rows.count("AutodetectFinished"), 1u);
        }
    });
}

// Stopping an autodetect of a device that holds its answer cuts every driver's probe call: the hub's one worker,
// which runs the stops, serves the next request at once instead of after each probe's time-out (20 s per NVR step,
// 30 s per ONVIF call). A stopped probe reports nothing.
TEST(ShippedDrivers, StoppedAutodetectOfAHoldingDeviceFreesTheHubAtOnce) {
    ShippedWorld world;
    const std::string held = world.holdingAddress();
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        OrlanTest::AutodetectRows stopped;
        hub.StartAutodetect(&stopped, held.c_str());
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return world.holding().connections() >= 1; }, 20s));
        const auto begun = std::chrono::steady_clock::now();
        hub.StopAutodetect(held.c_str());
        OrlanTest::AutodetectRows next;
        hub.StartAutodetect(&next, world.httpAddress().c_str());
        ASSERT_TRUE(next.waitFor("AutodetectFinished", 1, 90s)) << ::testing::PrintToString(next.names());
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
        std::cout << "the next request finished " << took << " ms after the stop\n";
        EXPECT_LT(took, 10000);
        EXPECT_TRUE(stopped.names().empty()) << ::testing::PrintToString(stopped.names());
    });
}

// A Refresh at full speed: each stop is followed at once by the next start, and every search still lists the
// recorders of the world and the ONVIF device; what the stops leave goes once they have run.
TEST(ShippedDrivers, EverySearchOfFiftyStopStartPairsListsEveryRecorderAndTheOnvifDevice) {
    ShippedWorld world;
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        const auto complete = [](const OrlanTest::FoundIpRows& rows) {
            return rows.count("Found HikvisionNvr") >= 3 && rows.count("Found Orlan.OnvifWrapper") >= 1;
        };
        // The first search loads the plug-ins, whose threads and files stay while the hub lives.
        {
            OrlanTest::FoundIpRows first;
            hub.StartSearch(&first, true);
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return complete(first); }, 30s))
                << ::testing::PrintToString(first.names());
            hub.StopSearch();
        }
        const std::size_t descriptors = entriesOf("/proc/self/fd");
        const std::size_t threads = OrlanTest::threadCount();
        std::vector<std::unique_ptr<OrlanTest::FoundIpRows>> searches;
        for (int pair = 0; pair < 50; ++pair) {
            SCOPED_TRACE(pair);
            searches.push_back(std::make_unique<OrlanTest::FoundIpRows>());
            OrlanTest::FoundIpRows& rows = *searches.back();
            hub.StartSearch(&rows, true);
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return complete(rows); }, 10s))
                << ::testing::PrintToString(rows.names());
            hub.StopSearch();
        }
        EXPECT_TRUE(OrlanTest::waitUntil(
            [&] { return entriesOf("/proc/self/fd") <= descriptors && OrlanTest::threadCount() <= threads; }, 20s))
            << "descriptors " << entriesOf("/proc/self/fd") << " of " << descriptors << ", threads "
            << OrlanTest::threadCount() << " of " << threads;
    });
}

} // namespace
