// The product as a host runs it: the hub over the built driver folder with every shipped plug-in and its signed
// description, as Pathmere's driver path names it, against the fake ONVIF device behind a WS-Discovery responder,
// the simulated Dynacolor camera, an unrelated lighttpd and the NVR world, all inside namespaces of the test.
#include <dirent.h>

#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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

// The plug-in files of every driver the build makes.
std::set<std::string> shippedPlugins() {
    std::istringstream names(ORLAN_SHIPPED_PLUGINS);
    return {std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
}

// The plug-in file beside each description the hub lists.
class ListedPlugins : public QRN8::MMD::IDeviceInfoWriter {
public:
    void Write(const char* repositoryPath, const char*, QRN8::GDRV::Version, const char*, const char*,
               const char*) override {
        std::string file = repositoryPath;
        file = file.substr(file.rfind('/') + 1);
        files.insert(file.substr(0, file.rfind('.')) + ".ipd");
    }
    std::set<std::string> files;
};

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
    // The row of every shipped driver's device a search must list, as "<driver> <address>".
    std::vector<std::string> searchRows() {
        return {"HikvisionNvr 192.0.2.11", "HikvisionNvr 192.0.2.12", "HikvisionNvr 192.0.2.13",
                "Orlan.OnvifWrapper " + onvifNetwork().deviceAddress,
                "Orlan.Dynacolor " + lab_.network(1).deviceAddress};
    }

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
            EXPECT_EQ(rows.count("Failed"), shippedPlugins().size() - detected.size())
                << ::testing::PrintToString(rows.names());
            EXPECT_EQ(rows.count("AutodetectFinished"), 1u);
        }
    });
}

// The rows of the search the test expects that it has not listed (yet).
std::vector<std::string> missingRows(OrlanTest::FoundIpRows& rows, const std::vector<std::string>& expected) {
    std::set<std::string> listed;
    for (const QRN8::MMD::IpDeviceSearchResult& result : rows.results())
        listed.insert(result.driverName + " " + result.ipAddress);
    std::vector<std::string> missing;
    for (const std::string& row : expected)
        if (!listed.count(row))
            missing.push_back(row);
    return missing;
}

// The hub lists every plug-in the build ships (and only those): a driver missing from the folder fails here, one
// that does not load fails the autodetect's count above.
TEST(ShippedDrivers, TheHubListsEveryShippedPlugIn) {
    ShippedWorld world;
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        ListedPlugins listed;
        hub.EnumerateDeviceInfo(&listed, true);
        EXPECT_EQ(listed.files, shippedPlugins());
    });
}

// A Refresh at full speed: each stop is followed at once by the next start, and every search still lists every
// shipped driver's device (the recorders of the world, the ONVIF device, the Dynacolor camera); what the stops
// leave goes once they have run.
TEST(ShippedDrivers, EverySearchOfFiftyStopStartPairsListsEveryDriversDevice) {
    ShippedWorld world;
    const std::vector<std::string> expected = world.searchRows();
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        const auto complete = [&](OrlanTest::FoundIpRows& rows) { return missingRows(rows, expected).empty(); };
        // The first search loads the plug-ins, whose threads and files stay while the hub lives.
        {
            OrlanTest::FoundIpRows first;
            hub.StartSearch(&first, true);
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return complete(first); }, 30s))
                << "missing " << ::testing::PrintToString(missingRows(first, expected));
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
            const bool listed = OrlanTest::waitUntil([&] { return complete(rows); }, 10s);
            hub.StopSearch();
            // The first search that misses a device ends the test: fifty waits would outlast ctest's bound.
            ASSERT_TRUE(listed) << "missing " << ::testing::PrintToString(missingRows(rows, expected));
        }
        EXPECT_TRUE(OrlanTest::waitUntil(
            [&] { return entriesOf("/proc/self/fd") <= descriptors && OrlanTest::threadCount() <= threads; }, 20s))
            << "descriptors " << entriesOf("/proc/self/fd") << " of " << descriptors << ", threads "
            << OrlanTest::threadCount() << " of " << threads;
    });
}

} // namespace
