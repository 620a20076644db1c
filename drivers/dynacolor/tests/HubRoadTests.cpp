// End to end: a host that knows DeviceHub's exports only, over a driver folder
// holding the built Orlan.Dynacolor and its signed description, finds two
// simulated devices by broadcast, creates and connects one, and receives its
// live video over RTSP; all inside namespaces of the test.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "PluginCopy.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestHandlers.h"
#include "TestPaths.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"

namespace {

using namespace std::chrono_literals;

// The two bases split the work: one keeps the frames, the other the reports. Each override logs
// under the same name that streamVideo later passes to waitFor, so a renamed string here turns
// into a timeout there.
class VideoHandler : public OrlanTest::RecordingVideoHandler, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Started(QRN8::IContract* source) override { add("Started", source); }
    void Stopped(QRN8::IContract* source) override { add("Stopped", source); }
    void SignalLost(QRN8::IContract* source, long code) override { add("SignalLost", source, code); }
    std::size_t frameCount() const { return RecordingFrames::count(); }
};

// The driver folder: the built plug-in and its signed description.
void copyDriver(const OrlanTest::TempFolder& drivers) {
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});
}

// A 4 s H.264 file with a key frame every 10 frames, and the key flags ffprobe lists for it.
std::string makeVideo(const OrlanTest::TempFolder& folder, std::vector<bool>& keys) {
    // The clip and the flag list come from the same file, so the flags can be compared one by one
    // with the frames the driver delivers.
    const std::string file = folder.file("served.mp4");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 4;
    recipe.keyInterval = 10;
    OrlanTest::makeClip(file, recipe);
    keys = OrlanTest::clipKeyFlags(file);
    return file;
}

// Keeps one flag per frame in arrival order, so index i here lines up with index i of the list
// from makeVideo as long as the stream begins at the file's first frame.
std::vector<bool> keysOf(const OrlanTest::RecordingFrames& frames) {
    std::vector<bool> keys;
    for (const OrlanTest::ReceivedFrame& frame : frames.frames())
        keys.push_back(frame.key);
    return keys;
}

// The RTSP port and the access name must agree with the port and the paths given to startRtsp in
// the streaming test: "live1" here is served there as "/live1".
const char* const WORLD = R"({"identityRoot": "/cgi-bin",
    "parameters": ["Brand.Brand=Dynacolor", "Brand.ProdShortName=NH063", "Properties.Firmware.Version=V1",
                   "Network.RTSP.Port=8554", "Network.RTSP.Stream1.Accessname=live1"]})";

// Starts the video channel 0.0 of the device with the codec h264, and waits for frames.
void streamVideo(QRN8::GDRV::IDevice* device, VideoHandler& video, OrlanTest::RecordingFrameFactory& factory,
                 std::size_t frames) {
    QRN8::GDRV::IVideoSource* source = device->CreateVideoSource(&video, 0, 0, &factory);
    ASSERT_NE(source, nullptr);
    // The static_cast is unchecked, so the contract key and the cast must name the same interface.
    auto* adjuster =
        static_cast<QRN8::IAsyncAdjuster*>(source->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
    ASSERT_NE(adjuster, nullptr);
    EXPECT_EQ(adjuster->SetValue("codec", "h264"), 0);
    DriverTest::ActionHandler applied;
    // SetValue only stages the codec; the outcome of the apply arrives through the handler.
    // Waiting for it before Start means the session opens with the codec already settled.
    adjuster->ApplySettings(&applied);
    ASSERT_TRUE(applied.waitFor("Finished", 1, 20s));
    source->Start();
    EXPECT_TRUE(video.waitFor("Started", 1, 20s));
    // A shortfall of frames is only an EXPECT, so Stop and Destroy below still run. The ASSERTs
    // above leave this function alone, and the caller goes on to disconnect its device.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return video.frameCount() >= frames; }, 60s)) << video.frameCount();
    source->Stop();
    EXPECT_TRUE(video.waitFor("Stopped", 1, 20s));
    source->Destroy();
}

// A site's probe and signatures, set in the description (signed again or not), are what the search sends and
// accepts: a camera that answers only them is found.
TEST(DynacolorHubRoad, SearchesWithTheProbeAndSignaturesOfTheDescription) {
    // The simulator gets the signature in this form, the description in another notation further
    // down; both have to be changed together.
    const std::string probe = "U2l0ZVByb2JlVmFsdWVzMDEy", signature = "SITESIGNA1";
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-site-drivers");
    std::filesystem::copy_file(std::string(TestPaths::pluginFolder()) + "/Orlan.Dynacolor.ipd",
                               drivers.path() + "/Orlan.Dynacolor.ipd");
    // If the description cannot be read, the text stays empty and the first search in the loop
    // below fails the test.
    std::ifstream shipped(std::string(TestPaths::pluginFolder()) + "/Orlan.Dynacolor.rep");
    std::stringstream text;
    text << shipped.rdbuf();
    std::string description = text.str();
    for (const auto& value :
         {std::make_pair(std::string(R"(probe="T3JsYW5EeW5hY29sb3JQcm9i")"), R"(probe=")" + probe + R"(")"),
          std::make_pair(std::string(R"(firstSignature="4f524c44594e53494731")"),
                         std::string(R"(firstSignature="534954455349474e4131")"))}) {
        // The shipped attribute must be found character for character. Without this check a
        // changed default would leave the description as shipped, and the search would run with
        // the wrong values.
        const std::size_t at = description.find(value.first);
        ASSERT_NE(at, std::string::npos) << value.first;
        description.replace(at, value.first.size(), value.second);
    }
    drivers.write("Orlan.Dynacolor.rep", description);

    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim camera(*lab.network(0).ns, lab.network(0).deviceAddress);
    camera.startResponder(1, "NH063", {"--probe", probe, "--signature", signature});
    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    OrlanTest::FoundIpRows found;
    // The hub runs inside the lab host's namespace, so its broadcast goes to the simulated
    // network. A failed ASSERT in the lambda leaves only the lambda, which is why the results are
    // checked for emptiness again after it.
    lab.host().run([&] {
        ASSERT_TRUE(hub.initialize(&settings));
        // The pointer does not own the hub, which is a local object: its deleter only finalizes.
        // It is made after initialize has succeeded, so a hub that failed to initialize is not
        // finalized here.
        std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
            &hub, [](OrlanTest::DeviceHubLibrary* h) { h->finalize(); });
        hub.get()->StartSearch(&found, false);
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return !found.results().empty(); }, 40s)) << camera.responderOutput();
        hub.get()->StopSearch();
    });
    const auto results = found.results();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().ipAddress, camera.address());
    EXPECT_EQ(results.front().model, "W2S1-6(W6)");
}

TEST(DynacolorHubRoad, FindsBothDevicesConnectsAndStreamsLiveVideo) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-drivers");
    copyDriver(drivers);
    OrlanTest::TempFolder media("dynacolor-media");
    std::vector<bool> keys;
    const std::string file = makeVideo(media, keys);
    // With at least 51 frames, half is at least 25, so the frames waited for include the key
    // frames at 0, 10 and 20 and the flag comparison has a pattern to match.
    ASSERT_GT(keys.size(), 50u);

    DiscoveryTest::DiscoveryLab lab(2);
    DynacolorTest::DynacolorSim known(*lab.network(0).ns, lab.network(0).deviceAddress);
    DynacolorTest::DynacolorSim unknown(*lab.network(1).ns, lab.network(1).deviceAddress);
    // Port and MAC differ between the two responders, so a row filled with the other device's data
    // fails the checks at the end.
    known.startResponder(1, "NH063", {"--port", "80", "--mac", "00:11:22:33:44:01"});
    unknown.startResponder(2, "XZ-unlisted", {"--port", "8080", "--mac", "00:11:22:33:44:02"});
    known.startCamera(WORLD, {{"admin", "secret"}});
    known.startRtsp(8554, "/h264,/jpeg,/live1", file);
    // Nothing of the search may reach beyond the lab: the test's own namespace sees none of its datagrams.
    DiscoveryTest::Capture outside(nullptr, "any", "udp port 6666 or udp port 6667", 1, "127.0.0.1", 5);
    // This is the control for the capture above: it must see the search's datagrams, otherwise an
    // empty capture outside would prove nothing. Both are set up before the search starts.
    DiscoveryTest::Capture inside(&lab.host(), lab.network(0).hostInterface, "udp dst port 6666", 1,
                                  lab.network(0).deviceAddress);

    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    OrlanTest::FoundIpRows found;
    VideoHandler video;
    // The second stream has its own handler because frameCount adds up over a handler's life; with
    // the first one, the wait for 10 frames would be met by old frames.
    VideoHandler named;
    OrlanTest::RecordingFrameFactory factory;
    lab.host().run([&] {
        ASSERT_TRUE(hub.initialize(&settings));
        // The hub goes before the lambda ends, whatever failed in it.
        std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
            &hub, [](OrlanTest::DeviceHubLibrary* h) { h->finalize(); });
        hub.get()->StartSearch(&found, false);
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return found.results().size() >= 2; }, 40s))
            << known.responderOutput() << unknown.responderOutput();
        hub.get()->StopSearch();

        DriverTest::DeviceHandler handler;
        // The iterator found below points into this local copy, so it stays valid for both devices
        // created from it.
        const auto results = found.results();
        auto row =
            std::find_if(results.begin(), results.end(), [&](const auto& r) { return r.ipAddress == known.address(); });
        ASSERT_NE(row, results.end());
        // Everything comes from the search row, including its empty firmware, so this also shows
        // that a found row is enough to create a device.
        QRN8::GDRV::IDevice* device =
            hub.get()->CreateDevice(&handler, row->brand.c_str(), row->model.c_str(), row->firmware.c_str(),
                                    row->driverName.c_str(), QRN8::GDRV::Version(row->driverVersion));
        ASSERT_NE(device, nullptr);
        device->Connect((row->ipAddress + ":80:admin:secret").c_str());
        EXPECT_TRUE(handler.waitFor("Connected", 1, 30s)) << ::testing::PrintToString(handler.names());
        streamVideo(device, video, factory, keys.size() / 2);
        device->Disconnect();
        device->Destroy();

        // A stream-group model asks for its access name and streams from "/live1".
        DriverTest::DeviceHandler groupHandler;
        // Apart from the handler, only the firmware differs from the first device, and it is what
        // selects the stream-group model.
        QRN8::GDRV::IDevice* group =
            hub.get()->CreateDevice(&groupHandler, row->brand.c_str(), row->model.c_str(), "V2-T2",
                                    row->driverName.c_str(), QRN8::GDRV::Version(row->driverVersion));
        ASSERT_NE(group, nullptr);
        group->Connect((row->ipAddress + ":80:admin:secret").c_str());
        EXPECT_TRUE(groupHandler.waitFor("Connected", 1, 30s));
        // Cleared after the connect, so the access name request checked at the end must come from
        // the streaming that follows.
        known.clearRequests();
        streamVideo(group, named, factory, 10);
        group->Disconnect();
        group->Destroy();
    });

    const auto results = found.results();
    // Keyed by address because the rows may arrive in either order. One device listed twice would
    // satisfy the wait for two rows but leave a single entry here, which the size check catches.
    std::map<std::string, QRN8::MMD::IpDeviceSearchResult> byAddress;
    for (const auto& r : results)
        byAddress[r.ipAddress] = r;
    ASSERT_EQ(byAddress.size(), 2u);
    // An address that was not found gets a default row from operator[], which then fails the field
    // checks. The reference stays valid when the second lookup inserts, as std::map keeps its
    // elements in place.
    const auto& first = byAddress[lab.network(0).deviceAddress];
    EXPECT_EQ(first.brand, "Dynacolor");
    EXPECT_EQ(first.model, "W2S1-6(W6)");
    EXPECT_EQ(first.firmware, "");
    EXPECT_EQ(first.port, 80);
    EXPECT_EQ(first.macAddress, "00:11:22:33:44:01");
    EXPECT_EQ(first.driverName, "Orlan.Dynacolor");
    const auto& second = byAddress[lab.network(1).deviceAddress];
    EXPECT_EQ(second.brand, "Norvane");
    EXPECT_EQ(second.model, "XZ-unlisted");
    EXPECT_EQ(second.firmware, "");
    EXPECT_EQ(second.port, 8080);

    // The frames are the file's from its start, each with ffprobe's key flag; the last ones may not have come.
    const std::vector<bool> received = keysOf(video);
    ASSERT_GE(received.size(), keys.size() / 2);
    // The upper bound also protects the comparison below, where std::equal reads as many flags
    // from keys as were received.
    ASSERT_LE(received.size(), keys.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), keys.begin()));
    const std::vector<std::string> requests = known.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /cgi-bin/admin/param.cgi?action=list&group=Network.RTSP.Stream1.Accessname"),
              requests.end())
        << ::testing::PrintToString(requests);
    EXPECT_GE(named.frameCount(), 10u);
    EXPECT_NE(known.rtspOutput().find("session"), std::string::npos);

    EXPECT_FALSE(inside.datagrams().empty());
    EXPECT_TRUE(outside.datagrams().empty());
}

} // namespace
