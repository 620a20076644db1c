// Recording search and playback of a recorder channel over the SDK and analyser
// stand-ins: the times the recorder is asked for and answers in, the polling,
// the speed commands, the rulings on teardown and ids, and the frames with
// their recording times.
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MpegContainers.h"
#include "NetworkNamespace.h"
#include "RecordingFrameFactory.h"
#include "RecordingRecords.h"
#include "TestClip.h"
#include "WaitUntil.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/PlayStream.h"
#include "hikvisionnvr/RecordingPlayback.h"
#include "hikvisionnvr/RecordingSearch.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::Device;
using NvrTest::recorder;
using NvrTest::worldOf;

// 2024-05-01T10:00:00 UTC.
const std::uint64_t TEN_O_CLOCK = 1714557600000ull;

// Builds one recording entry for the world description. The times are plain text in the recorder's
// own clock, not UTC. Without a stream path the "stream" member is left out altogether, which
// suits search tests that need only the times.
Json::Value file(const std::string& begin, const std::string& end, const std::string& stream = "") {
    Json::Value value(Json::objectValue);
    value["begin"] = begin;
    value["end"] = end;
    if (!stream.empty())
        value["stream"] = stream;
    return value;
}

// Sets up a world with one recorder whose clock runs one hour ahead of UTC, and offers helpers to
// edit that world and read the journal of SDK calls. The offset is what lets the tests tell
// recorder time from UTC: TEN_O_CLOCK has to show up as 11:00:00 in the calls.
class StorageFixture : public NvrTest::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        Json::Value device = recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11");
        device["timeZone"]["hours"] = 1;
        writeWorld(worldOf({device}));
    }
    // The device must be disconnected and destroyed before the base fixture takes its part down.
    // The pointer stays null in a test that never calls device(), such as the one that builds its
    // own Device on the stack, and then there is nothing to release.
    void TearDown() override {
        if (device_) {
            device_->Disconnect();
            device_->Destroy();
        }
        ModuleFixture::TearDown();
    }
    // Call this once per test: the pointer kept for TearDown is overwritten by a second call, so
    // only the last device would be released. Connect reports its result through the handler,
    // hence the wait before the device is handed out.
    Device& device(bool connected = true) {
        device_ = static_cast<Device*>(module().CreateDevice(&deviceHandler, "Hikvision", "DS-7604NI", "V4.30.000"));
        if (connected) {
            device_->Connect("192.0.2.11:8000:admin:Secret123");
            EXPECT_TRUE(deviceHandler.waitFor("Connected", 1, 10s));
        }
        return *device_;
    }
    // Reads the whole world, lets the caller edit it and writes it back. Tests also use it after
    // connecting, so an edit takes effect on SDK calls made later on the same connection.
    void change(const std::function<void(Json::Value&)>& edit) {
        Json::Value value = readWorld();
        edit(value);
        writeWorld(value);
    }
    // The journal holds one JSON object per line in call order, and an empty name selects every
    // call. It keeps growing through a test, so counts are totals since the start and a test that
    // repeats work must compare against an earlier count.
    std::vector<Json::Value> calls(const std::string& name = "") const {
        std::vector<Json::Value> found;
        std::istringstream lines(world->journal());
        for (std::string line; std::getline(lines, line);) {
            Json::Value value = NvrTest::parse(line);
            if (name.empty() || value["call"].asString() == name)
                found.push_back(value);
        }
        return found;
    }

    DriverTest::DeviceHandler deviceHandler;
    Device* device_ = nullptr;
};

// ---- search

class SearchHandler : public DriverTest::ContractOf<QRN8::GDRV::IRecordingSearchHandler>, public DriverTest::ReportLog {
public:
    void Finished(QRN8::IContract* source, long code) override { add("Finished", source, code); }
    void RecordingRangeFound(QRN8::IContract* source, QRN8::GDRV::Storage::IRecordingRange* range) override {
        {
            // The lock covers only the stored range and is released before CancelSearch is called,
            // so the search is never entered with this handler's lock held.
            std::lock_guard<std::mutex> guard(lock_);
            ranges_.emplace_back(*range);
        }
        if (cancelOnFirst)
            cancelOnFirst->CancelSearch();
        add("Range", source);
    }
    std::vector<QRN8::Utility::RecordingRange> ranges() const {
        std::lock_guard<std::mutex> guard(lock_);
        return ranges_;
    }
    // While this is set, each range that arrives calls CancelSearch from inside the callback,
    // before "Range" is logged. Null leaves the search alone.
    QRN8::GDRV::IRecordingSearch* cancelOnFirst = nullptr;

private:
    mutable std::mutex lock_;
    std::vector<QRN8::Utility::RecordingRange> ranges_;
};

// "channel2" becomes SDK channel 35, because the index is added to 33. The two hours from 10:00
// UTC are asked for as 11:00 to 13:00 recorder time, and the file that starts exactly at 13:00 is
// not among the results.
TEST_F(StorageFixture, SearchAsksInRecorderTimeAndReportsUtcAfterPolling) {
    change([](Json::Value& w) {
        Json::Value& channel = w["devices"][0]["recordings"]["35"];
        channel["searching"] = 2;
        channel["files"].append(file("2024-05-01T11:30:00", "2024-05-01T11:45:00"));
        channel["files"].append(file("2024-05-01T11:50:00", "2024-05-01T12:10:00"));
        channel["files"].append(file("2024-05-01T13:00:00", "2024-05-01T13:10:00"));
    });
    Device& recorder = device();
    // The search is released through its own Destroy, so the smart pointer needs a custom deleter
    // instead of the default delete.
    std::unique_ptr<QRN8::GDRV::IRecordingSearch, void (*)(QRN8::GDRV::IRecordingSearch*)> search(
        recorder.CreateRecordingSearch("channel2"), [](QRN8::GDRV::IRecordingSearch* s) { s->Destroy(); });
    SearchHandler handler;
    const QRN8::GDRV::DateTimeRange range{TEN_O_CLOCK, TEN_O_CLOCK + 7200000};
    search->FindRecordings(&range, &handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    EXPECT_EQ(handler.reports().back().code, 0);
    const Json::Value find = calls("NET_DVR_FindFile_V30").at(0);
    EXPECT_EQ(find["channel"].asInt(), 35);
    EXPECT_EQ(find["fileType"].asUInt(), 255u);
    EXPECT_EQ(find["locked"].asUInt(), 255u);
    EXPECT_EQ(find["start"].asString(), "2024-05-01T11:00:00");
    EXPECT_EQ(find["stop"].asString(), "2024-05-01T13:00:00");
    std::vector<int> answers;
    for (const Json::Value& next : calls("NET_DVR_FindNextFile_V30"))
        answers.push_back(next["answer"].asInt());
    // The setting searching = 2 gives two 1002 answers, on which the search must ask again. Each
    // 1000 delivers one file, and 1003 ends the list, so two files take five calls in all.
    EXPECT_EQ(answers, (std::vector<int>{1002, 1002, 1000, 1000, 1003}));
    EXPECT_EQ(calls("NET_DVR_FindClose_V30").size(), 1u);
    const std::vector<QRN8::Utility::RecordingRange> ranges = handler.ranges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_STREQ(ranges[0].GetRecordingId(), "channel2");
    EXPECT_EQ(ranges[0].GetValue(), 1);
    ASSERT_EQ(ranges[0].tracks().size(), 1u);
    EXPECT_STREQ(ranges[0].tracks()[0].GetTrackId(), "video_track");
    // Converted back to UTC, 11:30 on the recorder is 10:30, which is 1800000 ms after
    // TEN_O_CLOCK. In the same way 11:45 gives 2700000, and the second file's end at 12:10 gives
    // 4200000.
    EXPECT_EQ(ranges[0].tracks()[0].GetTimeRange()->start, TEN_O_CLOCK + 1800000);
    EXPECT_EQ(ranges[0].tracks()[0].GetTimeRange()->end, TEN_O_CLOCK + 2700000);
    EXPECT_EQ(ranges[1].tracks()[0].GetTimeRange()->end, TEN_O_CLOCK + 4200000);
}

// Each row injects at most one failing SDK call and checks the final code. A refused find ends
// with 4, while an error during find-next still ends with 0 and shows only in the log. An id that
// names no channel ends with 10 before any find is made.
TEST_F(StorageFixture, SearchEndsAsEachRowSays) {
    const struct {
        const char* name;
        const char* id;
        const char* failure;
        long code;
        const char* logged;
        bool findCalled;
    } cases[] = {{"no file", "channel0", nullptr, 0, nullptr, true},
                 {"find refused", "channel0", "NET_DVR_FindFile_V30", 4, "Failed to find records", true},
                 {"find-next error ends as success", "channel0", "NET_DVR_FindNextFile_V30", 0, "Search ended", true},
                 {"id names no channel", "camera0", nullptr, 10, "Could not parse recording id", false}};
    Device& recorder = device();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](Json::Value& w) {
            // Clearing the failures first keeps one row's injected error from reaching the next,
            // since all rows share the same world and connection.
            w["devices"][0]["failures"] = Json::Value(Json::objectValue);
            if (c.failure)
                w["devices"][0]["failures"][c.failure] = 17;
        });
        // Earlier rows have already left find calls in the journal, so the check below looks at
        // the increase: one for a row that reaches the recorder, none for the bad id.
        const std::size_t finds = calls("NET_DVR_FindFile_V30").size();
        HikvisionNvr::RecordingSearch search(c.id, &recorder);
        SearchHandler handler;
        const QRN8::GDRV::DateTimeRange range{TEN_O_CLOCK, TEN_O_CLOCK + 1000};
        search.FindRecordings(&range, &handler);
        ASSERT_TRUE(handler.waitFor("Finished"));
        // Exactly one report is expected in every row, so neither a range nor a second Finished
        // may appear, whatever the outcome.
        EXPECT_EQ(handler.names(), std::vector<std::string>{"Finished"});
        EXPECT_EQ(handler.reports().back().code, c.code);
        EXPECT_EQ(calls("NET_DVR_FindFile_V30").size(), finds + (c.findCalled ? 1 : 0));
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

// Two files match, but the handler cancels on the first, so only one Range arrives before Finished
// with code 12. The find must still be closed, and exactly once.
TEST_F(StorageFixture, CancelEndsTheSearchWith12AndTheNextSearchRuns) {
    change([](Json::Value& w) {
        Json::Value& channel = w["devices"][0]["recordings"]["33"];
        channel["files"].append(file("2024-05-01T11:00:00", "2024-05-01T11:10:00"));
        channel["files"].append(file("2024-05-01T11:20:00", "2024-05-01T11:30:00"));
    });
    Device& recorder = device();
    HikvisionNvr::RecordingSearch search("channel0", &recorder, 1ms);
    const QRN8::GDRV::DateTimeRange range{TEN_O_CLOCK, TEN_O_CLOCK + 7200000};
    SearchHandler cancelling;
    cancelling.cancelOnFirst = &search;
    search.FindRecordings(&range, &cancelling);
    ASSERT_TRUE(cancelling.waitFor("Finished"));
    EXPECT_EQ(cancelling.names(), (std::vector<std::string>{"Range", "Finished"}));
    EXPECT_EQ(cancelling.reports().back().code, 12);
    EXPECT_TRUE(log.contains("Search stopped"));
    EXPECT_EQ(calls("NET_DVR_FindClose_V30").size(), 1u);

    SearchHandler again;
    // A cancel made while nothing is running must not carry over: the search started next delivers
    // both files and ends with 0.
    search.CancelSearch();
    search.FindRecordings(&range, &again);
    ASSERT_TRUE(again.waitFor("Finished"));
    EXPECT_EQ(again.count("Range"), 2u);
    EXPECT_EQ(again.reports().back().code, 0);
}

TEST_F(StorageFixture, ADestroyedSearchClosesItsFindAndReportsNothing) {
    // With so many "still searching" answers queued, the find cannot end by itself during the
    // test, so Destroy is certain to meet a search in progress.
    change([](Json::Value& w) { w["devices"][0]["recordings"]["33"]["searching"] = 1000000; });
    Device& recorder = device();
    SearchHandler handler;
    auto* search = new HikvisionNvr::RecordingSearch("channel0", &recorder, 1ms);
    const QRN8::GDRV::DateTimeRange range{TEN_O_CLOCK, TEN_O_CLOCK + 1000};
    search->FindRecordings(&range, &handler);
    // Waiting for three find-next calls proves that polling is under way before the search is
    // destroyed.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_FindNextFile_V30").size() >= 3; }));
    search->Destroy();
    // The close may come after Destroy has returned, so it is waited for. Only then is the handler
    // checked, which must have received no Finished and no range.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_FindClose_V30").size() == 1; }));
    EXPECT_TRUE(handler.reports().empty());

    // A search without a handler still runs to its end.
    change([](Json::Value& w) { w["devices"][0]["recordings"]["33"]["searching"] = 2; });
    HikvisionNvr::RecordingSearch quiet("channel0", &recorder, 1ms);
    quiet.FindRecordings(&range, nullptr);
    // The count is 2 because the destroyed search's close is still in the journal. The close is
    // the only sign that this search ended, as it has no handler to report to.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return calls("NET_DVR_FindClose_V30").size() == 2; }));
}

// ---- playback

class PlaybackHandler : public OrlanTest::RecordingPlaybackHandler, public DriverTest::ReportLog {
public:
    // The callback carries no source, so null is logged in its place.
    void Torndown() override { add("Torndown", nullptr); }
};

// An ffmpeg program stream of H.264 at the rate, a key frame every ten; its first PTS is 0.5 s.
std::string writeStream(const OrlanTest::TempFolder& folder, const std::string& name, double seconds, int rate) {
    const std::string path = folder.path() + "/" + name;
    OrlanTest::ClipRecipe recipe;
    recipe.rate = rate;
    recipe.seconds = seconds;
    recipe.keyInterval = 10;
    recipe.output = {"-preset", "ultrafast", "-f", "vob"};
    OrlanTest::makeClip(path, recipe);
    return path;
}

// Gives channel 33 a two-second clip at 25 frames a second, 50 frames in all, listed as a
// recording from 10:00 to 12:00 recorder time. TEN_O_CLOCK, 11:00 on that clock, falls inside it.
class PlaybackFixture : public StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        const std::string stream = writeStream(folder, "ch33.mpg", 2, 25);
        change([&](Json::Value& w) {
            w["origin"] = "2024-05-01T10:59:59.500";
            w["devices"][0]["recordings"]["33"]["files"].append(
                file("2024-05-01T10:00:00", "2024-05-01T12:00:00", stream));
        });
    }
    using Playback = std::unique_ptr<QRN8::GDRV::IRecordingPlayback, void (*)(QRN8::GDRV::IRecordingPlayback*)>;
    // The player is given pointers to the fixture's factory and handler. Both are members, so they
    // outlive a player held in a local variable of the test.
    Playback playback(Device& recorder, const char* id = "channel0") {
        return Playback(recorder.CreateRecordingPlayback(id, &factory, nullptr, &handler),
                        [](QRN8::GDRV::IRecordingPlayback* p) { p->Destroy(); });
    }
    // Turns an asynchronous action into a plain result: it waits for Finished and returns the
    // first reported code. A result of -1 means that no report came before the wait ran out.
    long answer(const std::function<void(QRN8::IAsyncActionHandler*)>& call) {
        DriverTest::ActionHandler done;
        call(&done);
        EXPECT_TRUE(done.waitFor("Finished"));
        return done.reports().empty() ? -1 : done.reports().front().code;
    }
    // Lists the control commands in the order sent, over the whole test and all players. As the
    // tests below show, 5, 6 and 7 select faster, slower and normal speed, 1 follows them, 3
    // pauses, 4 appears when leaving a pause and 2 comes with a teardown.
    std::vector<unsigned int> commands() const {
        std::vector<unsigned int> sent;
        for (const Json::Value& call : calls("NET_DVR_PlayBackControl"))
            sent.push_back(call["command"].asUInt());
        return sent;
    }
    OrlanTest::RecordingFrameFactory factory;
    PlaybackHandler handler;
};

TEST_F(PlaybackFixture, SpeedsMapToCommandsAndAreClampedAtTheDevicesMaximum) {
    Device& recorder = device();
    Playback player = playback(recorder);
    EXPECT_EQ(static_cast<HikvisionNvr::RecordingPlayback*>(player.get())->maximumSpeed(), 8);
    // Play needs a stream, and only Seek opens one, so a Play before the first Seek is answered
    // with 4.
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(1, h); }), 4);
    EXPECT_TRUE(log.contains("Hikvision: stream not initialised"));
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 0);
    const Json::Value opened = calls("NET_DVR_PlayBackByTime").at(0);
    EXPECT_EQ(opened["channel"].asInt(), 33);
    EXPECT_EQ(opened["start"].asString(), "2024-05-01T11:00:00");
    // Seek opens the stream from the requested time to eight hours later, 11:00 to 19:00 in
    // recorder time.
    EXPECT_EQ(opened["stop"].asString(), "2024-05-01T19:00:00");
    const struct {
        double speed;
        // The rows run in order on one stream and depend on each other. Speed 16 is clamped to 8
        // and sent as 5, 1. Speed -16 is clamped to -8, then refused with 4 and nothing sent.
        // Speed 1 gives 7, 1 at first, but 7, 4, 1 straight after the pause of the row with speed
        // 0.
        long code;
        std::vector<unsigned int> sent;
    } cases[] = {{16, 0, {5, 1}}, {-16, 4, {}},      {0.5, 0, {6, 1}}, {1, 0, {7, 1}},
                 {0, 0, {3}},     {1, 0, {7, 4, 1}}, {2, 0, {5, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const std::size_t before = commands().size();
        EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(c.speed, h); }), c.code);
        const std::vector<unsigned int> all = commands();
        // Only the commands added by this row are compared, by skipping those counted before the
        // call.
        EXPECT_EQ(std::vector<unsigned int>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.sent);
    }
    EXPECT_TRUE(log.contains("Hikvision: invalid speed value 16 changed to acceptable 8"));
    EXPECT_TRUE(log.contains("Hikvision: invalid speed value -16 changed to acceptable -8"));
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Step(1, h); }), 8);
}

TEST_F(PlaybackFixture, WithoutAPlaybackSpeedNothingIsClamped) {
    const QRN8::GDRV::DriverInfo* description = module().driverInfo().get();
    ASSERT_NE(description, nullptr);
    // The type is a copy, so erasing the property leaves the module's own description as it was.
    // It is declared before the device, which receives its address, and so outlives it.
    QRN8::GDRV::DeviceInfo type = description->devices.front();
    type.properties.erase("playbackSpeed");
    Device recorder(&deviceHandler, &type, "DS-7604NI", "V4.30.000", description, &log);
    recorder.Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(deviceHandler.waitFor("Connected", 1, 10s));
    {
        // The inner block makes the player go before the device is disconnected. A maximum of 0
        // stands for no limit: 16 passes unchanged with no log line, while reverse play is still
        // refused with 4.
        HikvisionNvr::RecordingPlayback player("channel0", &recorder, &factory, nullptr, &handler);
        EXPECT_EQ(player.maximumSpeed(), 0);
        EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player.Seek(TEN_O_CLOCK, h); }), 0);
        EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player.Play(16, h); }), 0);
        EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player.Play(-16, h); }), 4);
        EXPECT_EQ(commands(), (std::vector<unsigned int>{5, 1}));
        EXPECT_FALSE(log.contains("changed to acceptable"));
    }
    recorder.Disconnect();
}

// A second Seek stops the old stream before it opens the new one, so a player never holds two. An
// id that names no channel fails in Seek without an SDK open, which is why the count stays at 2.
TEST_F(PlaybackFixture, SeeksReplaceTheStreamAndABadIdOpensNone) {
    Device& recorder = device();
    Playback player = playback(recorder);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 0);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK + 60000, h); }), 0);
    std::vector<std::string> order;
    for (const Json::Value& call : calls())
        if (call["call"] == "NET_DVR_PlayBackByTime" || call["call"] == "NET_DVR_StopPlayBack")
            order.push_back(call["call"].asString());
    EXPECT_EQ(order,
              (std::vector<std::string>{"NET_DVR_PlayBackByTime", "NET_DVR_StopPlayBack", "NET_DVR_PlayBackByTime"}));

    Playback wrong = playback(recorder, "camera0");
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { wrong->Seek(TEN_O_CLOCK, h); }), 4);
    EXPECT_TRUE(log.contains(" Hikvision: invalid channel number"));
    EXPECT_EQ(calls("NET_DVR_PlayBackByTime").size(), 2u);

    change([](Json::Value& w) { w["devices"][0]["failures"]["NET_DVR_PlayBackByTime"] = 17; });
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 4);
    EXPECT_TRUE(log.contains(" Hikvision: NET_DVR_PlayBackByTime return invalid handle"));
    // The failed Seek had already given up the earlier stream, so Play is answered with 4, just as
    // it is before any Seek.
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(1, h); }), 4);
}

TEST_F(PlaybackFixture, EveryTeardownStopsAPresentStreamAndIsAnswered) {
    Device& recorder = device();
    Playback player = playback(recorder);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 0);
    player->Teardown();
    ASSERT_TRUE(handler.waitFor("Torndown", 1));
    // With no stream left, this call sends no second stop command, yet it must still be answered
    // with its own Torndown.
    player->Teardown();
    ASSERT_TRUE(handler.waitFor("Torndown", 2));
    EXPECT_EQ(commands(), std::vector<unsigned int>{2});
    // Teardown, Seek, Teardown: no Play came between, and the second Teardown still stops the new stream.
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 0);
    player->Teardown();
    ASSERT_TRUE(handler.waitFor("Torndown", 3));
    EXPECT_EQ(commands(), (std::vector<unsigned int>{2, 2}));
    EXPECT_EQ(calls("NET_DVR_StopPlayBack").size(), 2u);
}

TEST_F(PlaybackFixture, FramesCarryTheRecordingTimes40msApart) {
    Device& recorder = device();
    Playback player = playback(recorder);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 0);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(1, h); }), 0);
    // The handler inherits a count from both its frame base and its report log, so the call has to
    // name the one it means.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return handler.RecordingFrames::count() >= 20; }, 20s));
    player->Teardown();
    ASSERT_TRUE(handler.waitFor("Torndown"));
    const std::vector<OrlanTest::ReceivedFrame> frames = handler.frames();
    // The origin 10:59:59.500 recorder time plus the first PTS 0.5 s is 11:00:00, that is 10:00:00 UTC.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].trackId, "video_track");
        EXPECT_EQ(frames[i].name, "H264");
        // At 25 frames a second each frame is 40 ms after the last, so frame 10 is stamped
        // 10:00:00.400 UTC and is also the second key frame.
        EXPECT_EQ(frames[i].timeStamp, TEN_O_CLOCK + 40 * i);
        EXPECT_EQ(frames[i].key, i % 10 == 0);
    }
}

TEST_F(PlaybackFixture, FramesQueuedBeforeAPauseFollowAfterPlay) {
    // A ten-second clip has 250 frames, enough to leave plenty to play after the pause.
    const std::string stream = writeStream(folder, "long.mpg", 10, 25);
    change([&](Json::Value& w) {
        w["devices"][0]["recordings"]["33"]["files"][0] = file("2024-05-01T10:00:00", "2024-05-01T12:00:00", stream);
    });
    Device& recorder = device();
    Playback player = playback(recorder);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Seek(TEN_O_CLOCK, h); }), 0);
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(1, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return handler.RecordingFrames::count() >= 3; }, 20s));
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(0, h); }), 0);
    const std::size_t paused = handler.RecordingFrames::count();
    EXPECT_EQ(answer([&](QRN8::IAsyncActionHandler* h) { player->Play(1, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return handler.RecordingFrames::count() >= paused + 3; }, 20s));
    const std::vector<OrlanTest::ReceivedFrame> frames = handler.frames();
    // Strictly rising times show that no frame is repeated or put out of order by the pause and
    // the restart.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i].timeStamp, frames[i - 1].timeStamp) << i;
    EXPECT_EQ(commands(), (std::vector<unsigned int>{7, 1, 3, 7, 4, 1}));
}

// The interval is in microseconds, cut down to whole milliseconds: 30 frames a second is 33.3 ms
// and gives 33000, and 24 is 41.7 ms and gives 41000. Until the rate is known from the data, the
// stream reports 700000.
TEST_F(PlaybackFixture, TheFrameIntervalFollowsThePacketsRate) {
    Device& recorder = device();
    const struct {
        int rate;
        std::int64_t interval;
    } cases[] = {{25, 40000}, {30, 33000}, {24, 41000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string stream = writeStream(folder, "rate.mpg", 0.5, c.rate);
        change([&](Json::Value& w) {
            w["devices"][0]["recordings"]["34"]["files"][0] =
                file("2024-05-01T10:00:00", "2024-05-01T12:00:00", stream);
        });
        HikvisionNvr::PlayStream stream34(recorder.getLoginId(), 34, TEN_O_CLOCK, 0,
                                          std::make_shared<QRN8::Utility::MPEGPSFilter>());
        EXPECT_EQ(stream34.frameInterval().count(), 700000);
        stream34.control(1);
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return stream34.frameInterval().count() != 700000; }));
        EXPECT_EQ(stream34.frameInterval().count(), c.interval);
    }
}

// Commands are issued without waiting in between, so they overlap with arriving data. The answers'
// codes are not checked, since the point is that every command is answered and every opened stream
// is stopped.
TEST_F(PlaybackFixture, PlaybackDataMeetsControlAndDestruction) {
    const std::string stream = writeStream(folder, "long.mpg", 10, 25);
    change([&](Json::Value& w) {
        w["devices"][0]["recordings"]["33"]["files"][0] = file("2024-05-01T10:00:00", "2024-05-01T12:00:00", stream);
    });
    Device& recorder = device();
    for (int round = 0; round < 6; ++round) {
        Playback player = playback(recorder);
        DriverTest::ActionHandler done;
        player->Seek(TEN_O_CLOCK, &done);
        player->Play(1, &done);
        player->Play(0, &done);
        player->Play(2, &done);
        if (round % 2)
            player->Teardown();
        player->Seek(TEN_O_CLOCK + 1000, &done);
        player->Play(1, &done);
        // Two Seeks and four Plays make six answers; Teardown reports to the playback handler
        // instead. All six must be in before the round ends, because the action handler is
        // destroyed there, ahead of the player.
        ASSERT_TRUE(done.waitFor("Finished", 6));
        // The pause grows from 0 to 25 ms over the rounds, so the player is destroyed at different
        // points of the running stream.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
    }
    EXPECT_TRUE(OrlanTest::waitUntil(
        [&] { return calls("NET_DVR_PlayBackByTime").size() == calls("NET_DVR_StopPlayBack").size(); }));
}

// A playback's handler freed as its playback goes, eight times each: torn down and destroyed at once while frames
// flow, destroyed from inside a frame, and torn down from inside a frame (then Torndown, then Destroy). Nothing
// reaches the freed handler, and every stream opened is stopped.
TEST_F(PlaybackFixture, APlaybackEndedAtOnceOrFromInsideAFrameReachesNoFreedHandler) {
    const std::string stream = writeStream(folder, "long.mpg", 10, 25);
    change([&](Json::Value& w) {
        w["devices"][0]["recordings"]["33"]["files"][0] = file("2024-05-01T10:00:00", "2024-05-01T12:00:00", stream);
    });
    Device& recorder = device();
    // Ends its playback once, from inside its first frame.
    class EndingHandler : public PlaybackHandler {
    public:
        using DriverTest::ReportLog::count;
        using OrlanTest::RecordingFrames::count;
        void MultimediaFrameReceived(QRN8::IContract* source, const char* track,
                                     QRN8::MFF::IMultimediaBuffer* buffer) override {
            PlaybackHandler::MultimediaFrameReceived(source, track, buffer);
            // The flag is set before the playback is ended, so further frames neither end it again
            // nor set the promise a second time, which would throw.
            if (ending && !std::exchange(done, true)) {
                ending();
                // The promise is fulfilled only after the ending call has returned. The test waits
                // for it before freeing the handler, so the handler stays alive while its own
                // callback is still using it.
                ended.set_value();
            }
        }
        std::function<void()> ending;
        std::promise<void> ended;
        bool done = false;
    };
    enum class End { TeardownAndDestroy, DestroyInFrame, TeardownInFrame };
    for (const End end : {End::TeardownAndDestroy, End::DestroyInFrame, End::TeardownInFrame})
        for (int round = 0; round < 8; ++round) {
            // The trace number holds both the way of ending and the round: 205 is the teardown
            // from inside a frame, round 5.
            SCOPED_TRACE(static_cast<int>(end) * 100 + round);
            auto host = std::make_unique<EndingHandler>();
            QRN8::GDRV::IRecordingPlayback* player =
                recorder.CreateRecordingPlayback("channel0", &factory, nullptr, host.get());
            if (end == End::DestroyInFrame)
                host->ending = [player] { player->Destroy(); };
            else if (end == End::TeardownInFrame)
                host->ending = [player] { player->Teardown(); };
            std::future<void> ended = host->ended.get_future();
            DriverTest::ActionHandler done;
            player->Seek(TEN_O_CLOCK, &done);
            player->Play(1, &done);
            ASSERT_TRUE(done.waitFor("Finished", 2));
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return host->count() >= 1; }, 20s));
            if (end != End::TeardownAndDestroy) {
                ASSERT_EQ(ended.wait_for(20s), std::future_status::ready);
            }
            if (end == End::TeardownInFrame) {
                ASSERT_TRUE(host->waitFor("Torndown"));
            }
            // A player destroyed from inside its frame is already gone and must not be touched
            // again. The other two ways still need the Destroy here, and the first also gets its
            // Teardown just before it, with no wait for Torndown.
            if (end != End::DestroyInFrame) {
                if (end == End::TeardownAndDestroy)
                    player->Teardown();
                player->Destroy();
            }
            // The handler is freed straight after the player's end, so a late callback would hit
            // freed memory. That is the case this test is built to provoke.
            host.reset();
        }
    EXPECT_TRUE(OrlanTest::waitUntil(
        [&] { return calls("NET_DVR_PlayBackByTime").size() == calls("NET_DVR_StopPlayBack").size(); }, 20s));
}

} // namespace
