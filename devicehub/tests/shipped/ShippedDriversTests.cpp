// The product as a host runs it: the hub over the built driver folder with every shipped plug-in and its signed
// description, as Pathmere's driver path names it, against the fake ONVIF device behind a WS-Discovery responder,
// the simulated Dynacolor camera, an unrelated lighttpd and the NVR world, all inside namespaces of the test.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsHandler.h"
#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "HikvisionNvrCopy.h"
#include "HttpPeers.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TestPaths.h"
#include "ThreadState.h"
#include "UnansweredPort.h"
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
const char* const ONVIF_CHANNELS_WORLD = R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
    "tokenReplayCheck": false, "services": ["device", "media", "events"], "videoSources": [{"token": "vs0"}],
    "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
    "videoEncoderConfigurations": [{"token": "vec0"}],
    "metadataConfigurations": [{"token": "m0", "analytics": "true", "events": true}],
    "analyticsConfigurations": [{"token": "va0"}],
    "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                  "metadataConfiguration": "m0", "videoAnalyticsConfiguration": "va0",
                  "streamUri": "rtsp://127.0.0.1:1/none"}], "relays": ["R1", "R2"]})";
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
    DynacolorTest::DynacolorSim& dynacolor() { return *dynacolor_; }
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
    // A port beside lighttpd whose SYNs go unanswered, a camera that has just dropped off: every probe waits in its
    // connect.
    std::string unansweredAddress() {
        if (!unanswered_)
            lab_.network(2).ns->run([&] {
                unanswered_ = std::make_unique<OrlanTest::UnansweredPort>(lab_.network(2).deviceAddress, 8081);
            });
        return lab_.network(2).deviceAddress + ":8081:admin:secret";
    }
    // The probes' connects held there right now, as the calling thread's namespace (the hub's) sees them.
    std::size_t unansweredConnects() const { return unanswered_->connecting(); }
    const OrlanTest::RecordingLogger& log() const { return log_; }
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
    std::unique_ptr<OrlanTest::ScriptedServer> holding_;
    std::unique_ptr<OrlanTest::UnansweredPort> unanswered_;
    OrlanTest::DeviceHubLibrary library_;
    OrlanTest::RecordingLogger log_;
    OrlanTest::HubSettings settings_;
};

class AudioFrameHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IAudioSourceHandler> {
public:
    void MultimediaFrameReceived(QRN8::IContract*, QRN8::MFF::IMultimediaBuffer*) override {}
};

// Start, Stop, Destroy at once and the handler freed without waiting for Stopped, cycles times.
template <class Handler, class Create> void stopAndDestroyAtOnce(Create create, int cycles) {
    for (int cycle = 0; cycle < cycles; ++cycle) {
        auto handler = std::make_unique<Handler>();
        auto* channel = create(handler.get());
        ASSERT_NE(channel, nullptr);
        channel->Start();
        channel->Stop();
        channel->Destroy();
        handler.reset();
    }
}

// A Dynacolor camera of the shipped description through the hub, connected; the host destroys it.
QRN8::GDRV::IDevice* connectDynacolor(QRN8::MMD::IDeviceHub4& hub, ShippedWorld& world,
                                      DriverTest::DeviceHandler& handler, const char* model) {
    OrlanTest::DriverRow row("Orlan.Dynacolor", "Dynacolor", model);
    hub.EnumerateDeviceInfo(&row, true);
    if (row.repository.empty())
        return nullptr;
    QRN8::GDRV::IDevice* device = hub.CreateDevice(&handler, "Dynacolor", model, "V1", "Orlan.Dynacolor", row.version);
    if (!device)
        return nullptr;
    device->Connect(world.dynacolorAddress().c_str());
    if (!handler.waitFor("Connected", 1, 20s)) {
        device->Disconnect();
        device->Destroy();
        return nullptr;
    }
    return device;
}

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

// Stopping an autodetect of a device that holds its answer, or of one that has just dropped off (its SYNs
// unanswered, every probe in its connect), cuts every driver's probe call: the hub's one worker, which runs the
// stops, serves the next request at once instead of after each probe's time-out (20 s per NVR step, 30 s per ONVIF
// call, 10 s per connect). A stopped probe reports nothing, and its request ends with exactly one
// AutodetectFinished, so the Finalize after it waits for no job.
TEST(ShippedDrivers, StoppedAutodetectOfAHoldingDeviceFreesTheHubAtOnce) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "SYNs unanswered" : "answer held");
        ShippedWorld world;
        const std::string held = dropped ? world.unansweredAddress() : world.holdingAddress();
        world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
            OrlanTest::AutodetectRows stopped;
            hub.StartAutodetect(&stopped, held.c_str());
            ASSERT_TRUE(OrlanTest::waitUntil(
                [&] { return dropped ? world.unansweredConnects() >= 1 : world.holding().connections() >= 1; }, 20s));
            const auto begun = std::chrono::steady_clock::now();
            hub.StopAutodetect(held.c_str());
            OrlanTest::AutodetectRows next;
            hub.StartAutodetect(&next, world.httpAddress().c_str());
            ASSERT_TRUE(next.waitFor("AutodetectFinished", 1, 90s)) << ::testing::PrintToString(next.names());
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
            std::cout << "the next request finished " << took << " ms after the stop\n";
            EXPECT_LT(took, 5000);
            ASSERT_TRUE(stopped.waitFor("AutodetectFinished", 1, 20s)) << ::testing::PrintToString(stopped.names());
            EXPECT_EQ(stopped.names(), std::vector<std::string>{"AutodetectFinished"});
        });
        EXPECT_FALSE(world.log().contains("autodetects did not end"));
    }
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
        // Each search lists in milliseconds (7 ms median on an idle machine); a fault that only delays rows (a
        // previous search's receive waited out, a first probe lost and sent again) delays them by a driver's time-out,
        // a second or more, search after search, where a wait long enough for a loaded machine would pass it. A
        // loaded machine stalls the odd search, so two of the fifty may take longer.
        std::vector<double> listedMs;
        for (int pair = 0; pair < 50; ++pair) {
            SCOPED_TRACE(pair);
            searches.push_back(std::make_unique<OrlanTest::FoundIpRows>());
            OrlanTest::FoundIpRows& rows = *searches.back();
            const auto start = std::chrono::steady_clock::now();
            hub.StartSearch(&rows, true);
            const bool listed = OrlanTest::waitUntil([&] { return complete(rows); }, 10s);
            listedMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            hub.StopSearch();
            // The first search that misses a device ends the test: fifty waits would outlast ctest's bound.
            ASSERT_TRUE(listed) << "missing " << ::testing::PrintToString(missingRows(rows, expected));
        }
        std::sort(listedMs.begin(), listedMs.end());
        EXPECT_LE(listedMs[47], 1000.0) << "the searches listed in " << ::testing::PrintToString(listedMs) << " ms";
        EXPECT_TRUE(OrlanTest::waitUntil(
            [&] { return entriesOf("/proc/self/fd") <= descriptors && OrlanTest::threadCount() <= threads; }, 20s))
            << "descriptors " << entriesOf("/proc/self/fd") << " of " << descriptors << ", threads "
            << OrlanTest::threadCount() << " of " << threads;
    });
}

// The host stops a channel, destroys it at once and frees its handler without waiting for Stopped: nothing of the
// channel may reach that handler after, up to the end of the device and the hub (ASan tells a freed one). Every
// batch handed to a channel is answered once.
TEST(ShippedDrivers, DynacolorDetectorsStoppedAndDestroyedAtOnceReachNoFreedHandler) {
    ShippedWorld world;
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        DriverTest::DeviceHandler deviceHandler;
        QRN8::GDRV::IDevice* device = connectDynacolor(hub, world, deviceHandler, "W2S1-6(W6)");
        ASSERT_NE(device, nullptr);
        for (const char* detector : {"audioDetection", "tamper", "motion"}) {
            SCOPED_TRACE(detector);
            for (int cycle = 0; cycle < 50; ++cycle) {
                auto handler = std::make_unique<AnalyticsTest::AnalyticsHandler>();
                auto answered = std::make_unique<DriverTest::ActionHandler>();
                QRN8::GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(handler.get(), 0, detector);
                ASSERT_NE(channel, nullptr);
                auto* adjuster = static_cast<QRN8::IAsyncAdjuster*>(
                    channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
                ASSERT_NE(adjuster, nullptr);
                channel->Start();
                adjuster->ApplySettings(answered.get());
                channel->Stop();
                channel->Destroy();
                // Answered once by Destroy at the latest: the host frees the batch's handler with the channel's.
                EXPECT_EQ(answered->count("Finished"), 1u) << cycle;
                handler.reset();
                answered.reset();
            }
        }
        // No fixed wait: whatever the stops left queued runs or is dropped while the device and then the hub end, so a
        // late report still meets its freed handler.
        device->Disconnect();
        device->Destroy();
    });
}

// The back channel destroyed from its own report on its worker while the camera holds its settings replies: the
// batches in flight are answered all the same (9), once each.
TEST(ShippedDrivers, DynacolorBackChannelDestroyedOnItsWorkerAnswersTheAppliesInFlight) {
    ShippedWorld world;
    world.dynacolor().writeWorld(R"({"identityRoot": "/cgi-bin", "parameters": ["Brand.Brand=Dynacolor",
        "Brand.ProdShortName=NH063", "Properties.Firmware.Version=V1"], "paths":
        {"/cgi-bin/admin/param.cgi?action=update&AudioSource.A0.OutputGain=5": {"delay": 30}}})");
    // Destroys the channel from the call's failure, on the channel's worker (48000 bit/s has no packet size).
    struct DestroyingSpeaker : DriverTest::ContractOf<QRN8::GDRV::IAudioDestinationHandler>, DriverTest::ReportLog {
        void Failed(QRN8::IContract* source, long code) override {
            if (channel)
                std::exchange(channel, nullptr)->Destroy();
            add("Failed", source, code);
        }
        void CallStarted(QRN8::IContract* source) override { add("CallStarted", source); }
        void CallEnded(QRN8::IContract* source) override { add("CallEnded", source); }
        QRN8::GDRV::IAudioDestination* channel = nullptr;
    };
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        DriverTest::DeviceHandler deviceHandler;
        QRN8::GDRV::IDevice* device = connectDynacolor(hub, world, deviceHandler, "W2S1-6(W6)");
        ASSERT_NE(device, nullptr);
        DestroyingSpeaker speaker;
        DriverTest::ActionHandler volume, bitRate;
        speaker.channel = device->CreateAudioDestination(&speaker, 0);
        ASSERT_NE(speaker.channel, nullptr);
        auto* adjuster = static_cast<QRN8::IAsyncAdjuster*>(
            speaker.channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        ASSERT_EQ(adjuster->SetValue("volume", 5), 0);
        adjuster->ApplySettings(&volume);
        ASSERT_EQ(adjuster->SetValue("bitRate", 48000), 0);
        adjuster->ApplySettings(&bitRate);
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> requests = world.dynacolor().requests();
                return std::count(requests.begin(), requests.end(),
                                  "GET /cgi-bin/admin/param.cgi?action=update&AudioSource.A0.OutputGain=5") == 1;
            },
            20s));
        speaker.channel->Call();
        EXPECT_TRUE(speaker.waitFor("Failed", 1, 20s));
        // Well before a request's own 10 s steps end; the bit rate's reply may have come before the Destroy.
        for (DriverTest::ActionHandler* applied : {&volume, &bitRate})
            ASSERT_TRUE(applied->waitFor("Finished", 1, 5s));
        EXPECT_EQ(volume.reports()[0].code, 9);
        EXPECT_TRUE(bitRate.reports()[0].code == 9 || bitRate.reports()[0].code == 0) << bitRate.reports()[0].code;
        device->Disconnect();
        device->Destroy();
        EXPECT_EQ(volume.count("Finished"), 1u);
        EXPECT_EQ(bitRate.count("Finished"), 1u);
    });
}

// The same for the ONVIF channels that report Stopped through the process-wide service: Stop, Destroy at once, the
// handler freed without waiting; nothing may reach it after.
TEST(ShippedDrivers, OnvifChannelsStoppedAndDestroyedAtOnceReachNoFreedHandler) {
    ShippedWorld world;
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        OrlanTest::DriverRow row("Orlan.OnvifWrapper", "ONVIF", "generic");
        hub.EnumerateDeviceInfo(&row, true);
        ASSERT_FALSE(row.repository.empty());
        // A camera with a profile, events and relays beside the lab's plain one.
        std::unique_ptr<OnvifFake::FakeDevice> fake;
        world.onvifNetwork().ns->run([&] {
            fake = std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(ONVIF_CHANNELS_WORLD),
                                                           world.onvifNetwork().deviceAddress);
        });
        DriverTest::DeviceHandler deviceHandler;
        QRN8::GDRV::IDevice* device =
            hub.CreateDevice(&deviceHandler, "ONVIF", "generic", "", "Orlan.OnvifWrapper", row.version);
        ASSERT_NE(device, nullptr);
        device->Connect(
            (world.onvifNetwork().deviceAddress + ":" + std::to_string(fake->port()) + ":admin:secret").c_str());
        ASSERT_TRUE(deviceHandler.waitFor("Connected", 1, 30s)) << ::testing::PrintToString(deviceHandler.names());
        stopAndDestroyAtOnce<DriverTest::VideoFrameHandler>(
            [&](QRN8::GDRV::IVideoSourceHandler* h) { return device->CreateVideoSource(h, 0, 0, nullptr); }, 20);
        stopAndDestroyAtOnce<AudioFrameHandler>(
            [&](QRN8::GDRV::IAudioSourceHandler* h) { return device->CreateAudioSource(h, 0, nullptr); }, 20);
        stopAndDestroyAtOnce<DriverTest::IODeviceHandler>(
            [&](QRN8::GDRV::IIODeviceHandler* h) { return device->CreateIODevice(h, 0); }, 20);
        stopAndDestroyAtOnce<AnalyticsTest::AnalyticsHandler>(
            [&](QRN8::GDRV::IVideoAnalyticsHandler* h) { return device->CreateVideoAnalytics(h, 0, "CellMotion"); },
            20);
        device->Disconnect();
        device->Destroy();
    });
}

// The recorder's I/O channel alike.
TEST(ShippedDrivers, NvrIoChannelStoppedAndDestroyedAtOnceReachesNoFreedHandler) {
    ShippedWorld world;
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        OrlanTest::DriverRow row("HikvisionNvr", "Hikvision", "DS-7604NI");
        hub.EnumerateDeviceInfo(&row, true);
        ASSERT_FALSE(row.repository.empty());
        DriverTest::DeviceHandler deviceHandler;
        QRN8::GDRV::IDevice* device =
            hub.CreateDevice(&deviceHandler, "Hikvision", "DS-7604NI", "", "HikvisionNvr", row.version);
        ASSERT_NE(device, nullptr);
        device->Connect((std::string(RECORDER_ADDRESS) + ":8000:admin:Secret123").c_str());
        ASSERT_TRUE(deviceHandler.waitFor("Connected", 1, 30s)) << ::testing::PrintToString(deviceHandler.names());
        stopAndDestroyAtOnce<DriverTest::IODeviceHandler>(
            [&](QRN8::GDRV::IIODeviceHandler* h) { return device->CreateIODevice(h, 0); }, 20);
        device->Disconnect();
        device->Destroy();
    });
}

// A fake ONVIF device of that world in the network, lighttpd speaking https on port 443 of its address in front.
struct HttpsOnvif {
    HttpsOnvif(const DiscoveryTest::DeviceNetwork& network, const std::string& worldJson) {
        network.ns->run([&] {
            fake = std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(worldJson),
                                                           network.deviceAddress);
            front = std::make_unique<OrlanTest::LighttpdPeer>(
                std::vector<OrlanTest::HttpUser>{}, true,
                "server.modules += ( \"mod_proxy\" )\nproxy.server = ( \"\" => (( \"host\" => \"" +
                    network.deviceAddress + "\", \"port\" => " + std::to_string(fake->port()) + " )) )\n",
                network.deviceAddress, 443);
        });
    }
    std::unique_ptr<OnvifFake::FakeDevice> fake;
    std::unique_ptr<OrlanTest::LighttpdPeer> front;
};

// Over https, lighttpd in front of a fake ONVIF device that trickles its GetServices answer (1 KiB every 0.2 s for
// 40 s): a Disconnect cuts the TLS call at once, and the host with every shipped plug-in, which installs no SIGPIPE
// handler, lives on (OpenSSL's alert on the shut socket once ended it with exit 141).
TEST(ShippedDrivers, OnvifDisconnectDuringATrickleOverHttpsLeavesTheHostRunning) {
    ShippedWorld world;
    const DiscoveryTest::DeviceNetwork& network = world.onvifNetwork();
    HttpsOnvif https(network, R"({"services": ["device", "media", "media2", "events"],
        "inject": {"GetServices": {"kind": "trickle", "chunk": 1024, "intervalMs": 200, "padding": 204800}}})");
    const std::unique_ptr<OnvifFake::FakeDevice>& fake = https.fake;
    const auto servicesAsked = [&] {
        const auto log = fake->requests();
        return std::count_if(log.begin(), log.end(), [](const auto& r) { return r.operation == "GetServices"; });
    };
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        OrlanTest::DriverRow row("Orlan.OnvifWrapper", "ONVIF", "generic");
        hub.EnumerateDeviceInfo(&row, true);
        ASSERT_FALSE(row.repository.empty());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const auto before = servicesAsked();
            DriverTest::DeviceHandler handler;
            QRN8::GDRV::IDevice* device =
                hub.CreateDevice(&handler, "ONVIF", "generic", "", "Orlan.OnvifWrapper", row.version);
            ASSERT_NE(device, nullptr);
            device->Connect(("https://" + network.deviceAddress + ":443:admin:secret").c_str());
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return servicesAsked() > before; }, 20s));
            const auto begun = std::chrono::steady_clock::now();
            device->Disconnect();
            EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
            device->Destroy();
            EXPECT_EQ(handler.count("Connected"), 0u);
        }
    });
}

// The same host: an I/O channel taking pull-point events over https, stopped while a pull waits in the TLS read
// (the device refuses the Unsubscribe, so only the cut ends the pull), lives on too.
TEST(ShippedDrivers, OnvifPullPointStopOverHttpsLeavesTheHostRunning) {
    ShippedWorld world;
    const DiscoveryTest::DeviceNetwork& network = world.onvifNetwork();
    HttpsOnvif https(network, R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
                "services": ["device", "media", "events"], "videoSources": [{"token": "vs0"}],
                "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
                "videoEncoderConfigurations": [{"token": "vec0"}],
                "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                              "streamUri": "rtsp://127.0.0.1:1/none"}],
                "inject": {"Unsubscribe": {"code": "Receiver"}}})");
    const std::unique_ptr<OnvifFake::FakeDevice>& fake = https.fake;
    world.withHub([&](QRN8::MMD::IDeviceHub4& hub) {
        OrlanTest::DriverRow row("Orlan.OnvifWrapper", "ONVIF", "generic");
        hub.EnumerateDeviceInfo(&row, true);
        DriverTest::DeviceHandler handler;
        QRN8::GDRV::IDevice* device =
            hub.CreateDevice(&handler, "ONVIF", "generic", "", "Orlan.OnvifWrapper", row.version);
        ASSERT_NE(device, nullptr);
        device->Connect(("https://" + network.deviceAddress + ":443:admin:secret").c_str());
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return handler.count("Connected") == 1; }, 30s));
        auto* adjuster =
            static_cast<QRN8::IAsyncAdjuster*>(device->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        ASSERT_EQ(adjuster->SetValue("eventSource", 1), 0);
        DriverTest::ActionHandler applied;
        adjuster->ApplySettings(&applied);
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return applied.count("Finished") == 1; }, 20s));
        DriverTest::IODeviceHandler ioHandler;
        QRN8::GDRV::IIODevice* io = device->CreateIODevice(&ioHandler, 0);
        ASSERT_NE(io, nullptr);
        io->Start();
        EXPECT_TRUE(OrlanTest::waitUntil(
            [&] {
                const auto subs = fake->subscriptions();
                return !subs.empty() && subs.back().pulling;
            },
            30s));
        io->Stop();
        io->Destroy();
        device->Disconnect();
        device->Destroy();
    });
}

} // namespace
