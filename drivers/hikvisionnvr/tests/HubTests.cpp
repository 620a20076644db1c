// Through the real DeviceHub over a plug-in copy: the search lists the world's
// recorders, the four routed requests change the world while it runs, live
// vendor frames are the served stream's packets, and a recording plays back
// with the world's times.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "Digests.h"
#include "DynamicStreamFilter.h"
#include "MpegContainers.h"
#include "NetworkNamespace.h"
#include "RecordingFrameFactory.h"
#include "RegistryTestTree.h"
#include "StorageContracts.h"
#include "TestClip.h"
#include "TestPaths.h"
#include "WaitUntil.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using NvrTest::recorder;
using NvrTest::worldOf;

// The host's handler: full copies of the rows the hub passes on.
class Found : public DriverTest::ContractOf<QRN8::MMD::IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        recorder.DeviceFound(source, result);
        add("Found", source);
    }
    void SearchFinished(QRN8::IContract* source) override { add("SearchFinished", source); }
    std::vector<QRN8::MMD::IpDeviceSearchResultEx> results() const { return recorder.results(); }

private:
    NvrTest::SearchRecorder recorder;
};

TEST(NvrHub, RoutesTheFourRequestsOfARunningSearchToTheWorld) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("nvr-hub");
    OrlanTest::installHikvisionNvr(drivers);
    Json::Value fresh = recorder("NV0002", "44-19-b6-00-00-02", "192.0.2.12");
    fresh["activated"] = false;
    fresh["model"] = "YR-NVR08";
    OrlanTest::NvrWorldFile world(
        drivers, NvrTest::text(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"), fresh})));

    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    ASSERT_TRUE(library.initialize(&settings));
    QRN8::MMD::IDeviceHub4* hub = library.get();
    Found found;
    hub->StartSearch(&found, true);
    ASSERT_TRUE(found.waitFor("Found", 2, 20s));
    auto rows = found.results();
    auto row = [&rows](const std::string& serial) {
        for (auto& r : rows)
            if (r.serialNumber == serial)
                return r;
        return QRN8::MMD::IpDeviceSearchResultEx();
    };
    QRN8::MMD::IpDeviceSearchResultEx fresh_row = row("NV0002");
    QRN8::MMD::IpDeviceSearchResultEx old_row = row("HK0001");
    EXPECT_EQ(fresh_row.brand, "Norvane");
    EXPECT_FALSE(fresh_row.activated);

    auto code = [](const std::function<void(QRN8::IAsyncActionHandler*)>& call) {
        DriverTest::ActionHandler action;
        call(&action);
        EXPECT_TRUE(action.waitFor("Finished", 1, 10s));
        return action.reports().empty() ? -1 : action.reports().front().code;
    };
    EXPECT_EQ(code([&](auto* h) { hub->ActivateDevice("admin", "First#1", &fresh_row, h); }), 0);
    old_row.addresses = {QRN8::MMD::PrefixedIPAddress("198.51.100.7", 24)};
    EXPECT_EQ(code([&](auto* h) { hub->UpdateDeviceParams("admin", "Secret123", &old_row, h); }), 0);
    NvrTest::ConfigHandler config;
    hub->GetDeviceConfig("admin", "", 1, &fresh_row, &config);
    ASSERT_TRUE(config.waitFor("DataReady", 1, 10s));
    EXPECT_EQ(config.text(), "KEY-REQUEST-NV0002");
    const std::string key = drivers.write("key.txt", "RESET-NV0002");
    EXPECT_EQ(code([&](auto* h) { hub->ResetPassword("admin", "Second#2", key.c_str(), &fresh_row, h); }), 0);
    const Json::Value after = NvrTest::parse(world.text());
    EXPECT_TRUE(after["devices"][1]["activated"].asBool());
    EXPECT_EQ(after["devices"][0]["ipv4"].asString(), "198.51.100.7");
    const std::string journal = world.journal();
    for (const char* call :
         {"SADP_ActivateDevice", "SADP_ModifyDeviceNetParam", "SADP_GetDeviceConfig", "SADP_ResetPasswd"})
        EXPECT_NE(journal.find(call), std::string::npos) << call;
    for (const char* secret : {"First#1", "Second#2", "Secret123"})
        EXPECT_EQ(journal.find(secret), std::string::npos) << secret;

    // A request between a stop and the restarted search waits for that search, as after a Refresh.
    hub->StopSearch();
    NvrTest::ConfigHandler between;
    hub->GetDeviceConfig("admin", "", 1, &fresh_row, &between);
    EXPECT_TRUE(between.reports().empty());
    Found restarted;
    hub->StartSearch(&restarted, true);
    ASSERT_TRUE(between.waitFor("DataReady", 1, 10s)) << ::testing::PrintToString(between.names());
    EXPECT_EQ(between.text(), "KEY-REQUEST-NV0002");
    hub->StopSearch();
    library.finalize();
}

// The hub, the NVR plug-in and the world of the tests that follow.
class NvrHubHost {
public:
    explicit NvrHubHost(std::initializer_list<Json::Value> devices)
        : drivers_("nvr-hub"), library_(TestPaths::deviceHubLibrary()) {
        OrlanTest::installHikvisionNvr(drivers_);
        world_ = std::make_unique<OrlanTest::NvrWorldFile>(drivers_, NvrTest::text(worldOf(devices)));
        settings_ = std::make_unique<OrlanTest::HubSettings>(&log_, drivers_.path());
        if (library_.loaded() && library_.initialize(settings_.get()))
            hub_ = library_.get();
    }
    ~NvrHubHost() {
        if (hub_)
            library_.finalize();
    }
    QRN8::MMD::IDeviceHub4* hub() const { return hub_; }
    const OrlanTest::NvrWorldFile& world() const { return *world_; }

private:
    OrlanTest::RegistryTree registry_;
    OrlanTest::TempFolder drivers_;
    std::unique_ptr<OrlanTest::NvrWorldFile> world_;
    OrlanTest::DeviceHubLibrary library_;
    OrlanTest::RecordingLogger log_;
    std::unique_ptr<OrlanTest::HubSettings> settings_;
    QRN8::MMD::IDeviceHub4* hub_ = nullptr;
};

TEST(NvrHub, AnActivatedRecordersNextReportReachesTheHost) {
    Json::Value fresh = recorder("NV0002", "44-19-b6-00-00-02", "192.0.2.12");
    fresh["activated"] = false;
    NvrHubHost host({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"), fresh});
    ASSERT_NE(host.hub(), nullptr);
    Found found;
    host.hub()->StartSearch(&found, true);
    ASSERT_TRUE(found.waitFor("Found", 2, 20s));
    QRN8::MMD::IpDeviceSearchResultEx row;
    for (const auto& r : found.results())
        if (r.serialNumber == "NV0002")
            row = r;
    ASSERT_FALSE(row.activated);
    DriverTest::ActionHandler action;
    host.hub()->ActivateDevice("admin", "First#1", &row, &action);
    ASSERT_TRUE(action.waitFor("Finished", 1, 10s));
    EXPECT_EQ(action.reports().front().code, 0);
    // Only the activation state differs from the first report.
    ASSERT_TRUE(found.waitFor("Found", 3, 10s));
    const QRN8::MMD::IpDeviceSearchResultEx again = found.results().back();
    EXPECT_EQ(again.serialNumber, "NV0002");
    EXPECT_TRUE(again.activated);
    EXPECT_EQ(again.ipAddress, row.ipAddress);
    host.hub()->StopSearch();
}

TEST(NvrHub, EverySearchOfFiftyStopStartPairsListsEveryRecorder) {
    NvrHubHost host({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"),
                     recorder("HK0002", "44-19-b6-00-00-02", "192.0.2.12"),
                     recorder("HK0003", "44-19-b6-00-00-03", "192.0.2.13")});
    ASSERT_NE(host.hub(), nullptr);
    std::vector<std::unique_ptr<Found>> searches;
    for (int pair = 0; pair < 50; ++pair) {
        SCOPED_TRACE(pair);
        searches.push_back(std::make_unique<Found>());
        host.hub()->StartSearch(searches.back().get(), true);
        ASSERT_TRUE(searches.back()->waitFor("Found", 3, 10s)) << searches.back()->count("Found");
        host.hub()->StopSearch();
    }
    const std::string journal = host.world().journal();
    std::size_t starts = 0;
    for (std::size_t at = journal.find("SADP_Start_V30"); at != std::string::npos;
         at = journal.find("SADP_Start_V30", at + 1))
        ++starts;
    EXPECT_EQ(starts, 50u);
}

class PlaybackFrames : public OrlanTest::RecordingPlaybackHandler, public DriverTest::ReportLog {
public:
    void Torndown() override { add("Torndown", nullptr); }
};

TEST(NvrHub, PlaysARecordingBackWithTheWorldsTimes) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("nvr-hub");
    OrlanTest::installHikvisionNvr(drivers);
    const std::string stream = drivers.file("ch34.mpg");
    OrlanTest::ClipRecipe recipe;
    recipe.output = {"-f", "vob"};
    OrlanTest::makeClip(stream, recipe);
    Json::Value device = recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11");
    device["timeZone"]["hours"] = -3;
    Json::Value file(Json::objectValue);
    file["begin"] = "2024-05-01T06:00:00";
    file["end"] = "2024-05-01T08:00:00";
    file["stream"] = stream;
    device["recordings"]["34"]["files"].append(file);
    Json::Value content = worldOf({device});
    // PTS 0.5 s of the first frame: 07:00:00.000 recorder time, 10:00:00 UTC.
    content["origin"] = "2024-05-01T06:59:59.500";
    OrlanTest::NvrWorldFile world(drivers, NvrTest::text(content));

    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    ASSERT_TRUE(library.initialize(&settings));
    DriverTest::DeviceHandler handler;
    QRN8::GDRV::IDevice* recorderDevice = library.get()->CreateDevice(&handler, "Hikvision", "DS-7604NI", "",
                                                                      "HikvisionNvr", QRN8::GDRV::Version(0x010000));
    ASSERT_NE(recorderDevice, nullptr);
    recorderDevice->Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(handler.waitFor("Connected", 1, 10s));
    auto* storage = static_cast<QRN8::GDRV::IStorageDevice*>(
        recorderDevice->QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDevice>()));
    ASSERT_NE(storage, nullptr);
    OrlanTest::RecordingFrameFactory factory;
    PlaybackFrames frames;
    QRN8::GDRV::IRecordingPlayback* playback = storage->CreateRecordingPlayback("channel1", &factory, nullptr, &frames);
    ASSERT_NE(playback, nullptr);
    const std::uint64_t tenOClock = 1714557600000ull;
    DriverTest::ActionHandler done;
    playback->Seek(tenOClock, &done);
    playback->Play(1, &done);
    ASSERT_TRUE(done.waitFor("Finished", 2, 10s));
    for (const DriverTest::Report& report : done.reports())
        EXPECT_EQ(report.code, 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return frames.RecordingFrames::count() >= 30; }, 20s));
    playback->Teardown();
    ASSERT_TRUE(frames.waitFor("Torndown", 1, 10s));
    const std::vector<OrlanTest::ReceivedFrame> got = frames.frames();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, "H264");
        EXPECT_EQ(got[i].trackId, "video_track");
        EXPECT_EQ(got[i].timeStamp, tenOClock + 40 * i);
        EXPECT_EQ(got[i].key, i % 25 == 0);
    }
    const std::string journal = world.journal();
    EXPECT_NE(journal.find(R"("call":"NET_DVR_PlayBackByTime","channel":34,)"), std::string::npos);
    EXPECT_NE(journal.find(R"("start":"2024-05-01T07:00:00","stop":"2024-05-01T15:00:00")"), std::string::npos);
    playback->Destroy();
    recorderDevice->Disconnect();
    recorderDevice->Destroy();
    library.finalize();
}

// The elementary bytes MPEGPSFilter takes out of a framed vendor frame (past its 10-byte prefix).
struct Elementary {
    std::vector<char> bytes;
    QRN8::Utility::DynamicStreamFilter::Range process(QRN8::Utility::DynamicStreamFilter::Range& input) {
        bytes.insert(bytes.end(), input.begin(), input.end());
        input = QRN8::Utility::DynamicStreamFilter::Range(input.end(), input.end());
        return input;
    }
    void consume(QRN8::Utility::DynamicStreamFilter::Range) {}
    void handleInfo(const boost::any&) {}
};

class LiveHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IVideoSourceHandler>,
                    public OrlanTest::RecordingFrames {
public:
    using DriverTest::ReportLog::count;
    using OrlanTest::RecordingFrames::count;
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        received(source, nullptr, buffer);
    }
};

// Live video of a recorder channel over the vendor stream, as a host gets it through DeviceHub: the frames that
// reach the host's factory are ffprobe's packets of the served program stream, in count, key flags and the MD5 of
// their elementary bytes.
TEST(NvrHubMedia, LiveVendorFramesAreTheServedStreamsPackets) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("nvr-hub");
    OrlanTest::installHikvisionNvr(drivers);
    const std::string stream = drivers.file("ch33.mpg");
    OrlanTest::ClipRecipe recipe;
    recipe.size = "640x360";
    recipe.output = {"-f", "vob"};
    OrlanTest::makeClip(stream, recipe);
    const auto probed =
        OrlanTest::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "packet=flags,data_hash", "-show_data_hash", "MD5", "-of", "csv=p=0", stream},
                              OrlanTest::CommandOutput::StandardOutputOnly);
    std::vector<std::pair<bool, std::string>> expected;
    std::istringstream lines(probed.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 4)
            expected.emplace_back(line.find('K') < line.find(','), line.substr(line.find("MD5:") + 4, 32));
    ASSERT_EQ(expected.size(), 50u);
    Json::Value nvr = recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11");
    nvr["media"]["33"]["programStream"] = stream;
    OrlanTest::NvrWorldFile world(drivers, NvrTest::text(worldOf({nvr})));

    OrlanTest::DeviceHubLibrary library(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(library.loaded()) << library.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    ASSERT_TRUE(library.initialize(&settings));
    QRN8::GDRV::Version version;
    ASSERT_TRUE(version.parse("1.0.0"));
    DriverTest::DeviceHandler handler;
    QRN8::GDRV::IDevice* device =
        library.get()->CreateDevice(&handler, "Hikvision", "DS-7608NI", "V4.30.000", "HikvisionNvr", version);
    ASSERT_NE(device, nullptr);
    device->Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(handler.waitFor("Connected", 1, 10s));
    OrlanTest::RecordingFrameFactory factory;
    LiveHandler live;
    QRN8::GDRV::IVideoSource* channel = device->CreateVideoSource(&live, 0, 0, &factory);
    ASSERT_NE(channel, nullptr);
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return live.count() >= expected.size(); }, 20s)) << live.count();
    channel->Stop();
    ASSERT_TRUE(live.waitFor("Stopped"));
    channel->Destroy();
    const auto frames = live.frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].name, "VNDR.0.6");
        EXPECT_EQ(frames[i].key, expected[i].first);
        QRN8::Utility::DynamicStreamFilter chain;
        Elementary* out = chain.pushFilter<Elementary>();
        QRN8::Utility::MPEGPSFilter demultiplexer;
        demultiplexer.setVideoStreamNum(0, chain);
        QRN8::Utility::MPEGPSFilter::Range payload(frames[i].data.data() + 10,
                                                   frames[i].data.data() + frames[i].data.size());
        EXPECT_TRUE(demultiplexer.process(payload));
        EXPECT_EQ(OrlanTest::md5Hex(out->bytes), expected[i].second);
    }
    EXPECT_EQ(factory.alive(), 0u);
    device->Disconnect();
    device->Destroy();
    library.finalize();
}

} // namespace
