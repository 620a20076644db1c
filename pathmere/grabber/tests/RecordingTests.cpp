// Recording search, playback, source, download and control, played by fake drivers.
#include <gtest/gtest.h>

#include <chrono>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "Fakes.h"
#include "GrabberFixture.h"
#include "Grabber.h"
#include "MultimediaFrameFactory.h"
#include "Recording.h"
#include "RecordingControl.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace GrabberTest;

class FakeSearch : public FakeChannelBase<GDRV::IRecordingSearch> {
public:
    using FakeChannelBase::FakeChannelBase;
    void Destroy() override {
        record("Destroy");
        delete this;
    }
    void FindRecordings(const GDRV::DateTimeRange* range, GDRV::IRecordingSearchHandler* h) override {
        record("Find " + std::to_string(range->start));
        handler = h;
    }
    void CancelSearch() override { record("Cancel"); }
    GDRV::IRecordingSearchHandler* handler = nullptr;
};

class FakePlayback : public FakeChannelBase<GDRV::IRecordingPlayback> {
public:
    FakePlayback(CallLog& log, bool answerTeardown) : FakeChannelBase(log, "playback"), answer_(answerTeardown) {}
    void Destroy() override {
        record("Destroy");
        delete this;
    }
    void Teardown() override {
        record("Teardown");
        if (answer_)
            handler->Torndown();
    }
    void Play(double speed, IAsyncActionHandler* h) override {
        record("Play " + std::to_string(int(speed)));
        action = h;
    }
    void Seek(std::uint64_t, IAsyncActionHandler* h) override { action = h; }
    void Step(int, IAsyncActionHandler* h) override { action = h; }
    GDRV::IRecordingPlaybackHandler* handler = nullptr;
    IAsyncActionHandler* action = nullptr;

private:
    bool answer_;
};

struct RecordingStorage : GDRV::IStorageDevice, GDRV::IStorageControlDevice {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void RequestRecordings(GDRV::IRecordingsInfoHandler*) override {}
    void RequestRecordingInfo(const char*, GDRV::ISingleRecordingInfoHandler*) override {}
    GDRV::IRecordingSearch* CreateRecordingSearch(const char*) override { return FakeDevice::take(search); }
    GDRV::IRecordingSource* CreateRecordingSource(const char*, MFF::IMultimediaFrameFactory* f) override {
        sourceFactory = f;
        return nullptr;
    }
    GDRV::IRecordingPlayback* CreateRecordingPlayback(const char*, MFF::IMultimediaFrameFactory* factory,
                                                      GDRV::Storage::ITrackIdEnumerator* tracks,
                                                      GDRV::IRecordingPlaybackHandler* handler) override {
        tracks->Reset();
        while (tracks->MoveNext())
            trackIds.push_back(tracks->GetCurrent());
        playbackFactory = factory;
        if (playback)
            playback->handler = handler;
        return FakeDevice::take(playback);
    }
    void CreateRecording(GDRV::ICreateRecordingHandler*) override {}
    void DeleteRecording(const char*, IAsyncActionHandler*) override {}
    GDRV::IRecordingControl* CreateRecordingControl(const char*) override { return FakeDevice::take(control); }

    GDRV::IRecordingSearch* search = nullptr;
    FakePlayback* playback = nullptr;
    GDRV::IRecordingControl* control = nullptr;
    std::vector<std::string> trackIds;
    MFF::IMultimediaFrameFactory* sourceFactory = reinterpret_cast<MFF::IMultimediaFrameFactory*>(1);
    MFF::IMultimediaFrameFactory* playbackFactory = nullptr;
};

// A fragment with the given track ranges.
struct Fragment : GDRV::Storage::IRecordingRange {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    const char* GetRecordingId() const override { return "rec"; }
    std::int32_t GetValue() const override { return 12; }
    GDRV::Storage::ITracksRangeEnumerator* GetTracks() const override { return &enumerator; }
    std::vector<Utility::TrackRange> tracks;
    mutable Utility::BasicEnumeratorImpl<GDRV::Storage::ITracksRangeEnumerator, std::vector<Utility::TrackRange>>
        enumerator{&tracks};
};

class RecordingTest : public GrabberFixture {
protected:
    RecordingStorage storage;
};

TEST_F(RecordingTest, CreatorsNeedTheStorageContracts) {
    EXPECT_FALSE(grabber->createRecordingSearch("r"));
    EXPECT_FALSE(grabber->createRecordingPlayback("r", {}));
    EXPECT_FALSE(grabber->createRecordingDownload("r"));
    EXPECT_FALSE(grabber->createRecordingControl("r"));
    device->table.offer<GDRV::IStorageDevice>(&storage);
    device->table.offer<GDRV::IStorageControlDevice>(&storage);
    try {
        grabber->createRecordingSearch("r");
        ADD_FAILURE() << "a null search was wrapped";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code().value(), 9);
        EXPECT_NE(std::string(error.what()).find("Unsupported interface"), std::string::npos);
    }
    auto source = grabber->createRecordingSource("r");
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->source());
    EXPECT_EQ(storage.sourceFactory, nullptr); // no factory was made for it
    source->requestMedia(1, {"video"});
    auto control = grabber->createRecordingControl("r");
    ASSERT_TRUE(control);
    bool called = false;
    control->createTrack(1, [&](long, std::uint32_t) { called = true; });
    EXPECT_FALSE(called);
}

TEST_F(RecordingTest, SearchCopiesRangesAndSkipsACalendarItCannotAsk) {
    device->table.offer<GDRV::IStorageDevice>(&storage);
    storage.search = new FakeSearch(log, "search");
    auto* driverSearch = static_cast<FakeSearch*>(storage.search);
    auto search = grabber->createRecordingSearch("r");
    ASSERT_TRUE(search);
    std::vector<std::string> heard;
    const GDRV::DateTimeRange range{100, 200};
    search->startSearch(
        &range,
        [&](const Utility::RecordingRange& found) {
            std::string line = std::string(found.GetRecordingId()) + " " + std::to_string(found.GetValue());
            auto* tracks = found.GetTracks();
            EXPECT_EQ(tracks->GetCurrent(), nullptr);
            while (tracks->MoveNext())
                line += std::string(" ") + tracks->GetCurrent()->GetTrackId();
            heard.push_back(line);
        },
        [&](const boost::system::error_code& code) { heard.push_back("finished " + std::to_string(code.value())); });
    ASSERT_EQ(driverSearch->handler, static_cast<GDRV::IRecordingSearchHandler*>(search.get()));
    Fragment empty;
    Fragment two;
    two.tracks = {Utility::TrackRange("video", {1, 2}), Utility::TrackRange("audio", {3, 4})};
    DriverThread([&] {
        driverSearch->handler->RecordingRangeFound(driverSearch, &empty);
        driverSearch->handler->RecordingRangeFound(driverSearch, &two);
        driverSearch->handler->Finished(driverSearch, 0);
    });
    EXPECT_EQ(heard, (std::vector<std::string>{"rec 12", "rec 12 video audio", "finished 0"}));

    EXPECT_FALSE(search->isCalendarSupported());
    bool calendarCalled = false;
    search->requestCalendar(
        1, [&](std::uint32_t, std::uint32_t) { calendarCalled = true; }, [&](long) { calendarCalled = true; });
    EXPECT_FALSE(calendarCalled);
    search.reset();
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"search.Find 100", "search.Destroy"}));
}

TEST_F(RecordingTest, PlaybackSortsFramesByTypeAndTracesTheEndOfStream) {
    device->table.offer<GDRV::IStorageDevice>(&storage);
    storage.playback = new FakePlayback(log, true);
    auto playback = grabber->createRecordingPlayback("r", {"video", "audio"});
    ASSERT_TRUE(playback && playback->playback());
    EXPECT_EQ(storage.trackIds, (std::vector<std::string>{"video", "audio"}));
    EXPECT_EQ(storage.playbackFactory, grabber->frameFactory());
    ASSERT_NE(storage.playbackFactory, nullptr);

    CountingAllocator allocator;
    MFF::MultimediaFrameFactory factory(&allocator);
    int video = 0, audio = 0;
    playback->videoFrameReceived.connect([&](RecordingPlayback::FramePtr) { ++video; });
    playback->audioFrameReceived.connect([&](RecordingPlayback::FramePtr) { ++audio; });
    playback->MultimediaFrameReceived(nullptr, "video", factory.AllocateCompressedFrame("H264", 1, 0, true));
    playback->MultimediaFrameReceived(nullptr, "audio",
                                      factory.AllocateAudioG7xxFrame("PCMA", 1, 0, 1, MFF::AUDIO_G7XX_ENCODING_ALAW));
    playback->MultimediaFrameReceived(nullptr, "audio", factory.AllocateMpegAudioFrame("AAC", 1, 0, 2));
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(allocator.outstanding(), 0u);

    DebugCapture debug;
    long ended = 0;
    playback->endOfStream.connect([&](long code) { ended = code; });
    playback->EndOfStream(264);
    EXPECT_EQ(ended, 264);
    std::vector<int> played;
    playback->play(2.0, [&](const boost::system::error_code& code) { played.push_back(code.value()); });
    storage.playback = nullptr;
    auto* driverPlayback = static_cast<FakePlayback*>(playback->playback().get());
    driverPlayback->action->Finished(nullptr, 0);
    EXPECT_EQ(played, std::vector<int>{0});
    // Torndown comes inside Teardown: no wait.
    playback.reset();
    EXPECT_EQ(debug.texts(), (std::vector<std::string>{"End of stream error received. ErrorCode : 264\n",
                                                       "Recording reported Torndown\n"}));
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"playback.Play 2", "playback.Teardown", "playback.Destroy"}));

    RecordingPlayback bare;
    bool called = false;
    bare.play(1.0, [&](const boost::system::error_code&) { called = true; });
    EXPECT_FALSE(called);
}

TEST_F(RecordingTest, PlaybackThreadsTeardownOfASilentDriverEndsWithinTheLimit) {
    ShortWaits waits;
    device->table.offer<GDRV::IStorageDevice>(&storage);
    storage.playback = new FakePlayback(log, false);
    auto playback = grabber->createRecordingPlayback("r", {});
    ASSERT_TRUE(playback);
    const auto begin = std::chrono::steady_clock::now();
    playback.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(log.count("playback.Destroy"), 1);
}

class FakeControl : public FakeChannelBase<GDRV::IRecordingControl> {
public:
    using FakeChannelBase::FakeChannelBase;
    void Destroy() override { delete this; }
    void CreateTrack(std::uint32_t, GDRV::ICreateTrackHandler* h) override { track = h; }
    void ControlAction1(std::uint32_t, IAsyncActionHandler* h) override { action = h; }
    void GetRecordingJobs(GDRV::IGetRecordingJobsHandler* h) override { jobs = h; }
    void CreateRecordingJob(std::uint32_t, std::uint32_t, GDRV::ICreateRecordingJobHandler*) override {}
    void ControlAction2(std::uint32_t, IAsyncActionHandler*) override {}
    void ControlAction3(std::uint32_t, std::uint32_t, IAsyncActionHandler*) override {}
    GDRV::ICreateTrackHandler* track = nullptr;
    IAsyncActionHandler* action = nullptr;
    GDRV::IGetRecordingJobsHandler* jobs = nullptr;
};

// Three jobs, the second null.
struct Jobs : GDRV::Storage::IRecordingJobInfoEnumerator {
    Jobs() {
        first.reset(new Job("one", "first job", 1));
        third.reset(new Job("three", nullptr, 3));
    }
    struct Job : GDRV::Storage::IRecordingJobInfo {
        Job(const char* id, const char* description, int value) : id(id), description(description), value(value) {}
        void* QueryContract(const char*) override { return nullptr; }
        const void* QueryConstContract(const char*) const override { return nullptr; }
        const char* GetId() const override { return id; }
        const char* GetDescription() const override { return description; }
        std::int32_t GetValue() const override { return value; }
        const char* id;
        const char* description;
        int value;
    };
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    bool MoveNext() override { return ++position <= 3; }
    void Reset() override { position = 0; }
    GDRV::Storage::IRecordingJobInfo* GetCurrent() const override {
        return position == 1 ? first.get() : position == 3 ? third.get() : nullptr;
    }
    int position = 0;
    std::unique_ptr<Job> first, third;
};

TEST_F(RecordingTest, ControlRequestsAreAnsweredOnceThroughTheirReceivers) {
    device->table.offer<GDRV::IStorageControlDevice>(&storage);
    storage.control = new FakeControl(log, "control");
    auto* driverControl = static_cast<FakeControl*>(storage.control);
    auto control = grabber->createRecordingControl("r");
    ASSERT_TRUE(control && control->control());

    std::vector<std::string> heard;
    control->getRecordingJobs([&](long code, const std::vector<boost::shared_ptr<Utility::RecordingJobInfo>>& jobs) {
        std::string line = std::to_string(code);
        for (const auto& job : jobs)
            line +=
                std::string(" ") + job->GetId() + "/" + job->GetDescription() + "/" + std::to_string(job->GetValue());
        heard.push_back(line);
    });
    ASSERT_NE(driverControl->jobs, nullptr);
    EXPECT_NE(driverControl->jobs->QueryContract(contractKey<IEventHandler>()), nullptr);
    {
        Jobs jobs;
        driverControl->jobs->RecordingJobsReceived(driverControl, &jobs);
    }
    control->getRecordingJobs([&](long code, const std::vector<boost::shared_ptr<Utility::RecordingJobInfo>>& jobs) {
        heard.push_back(std::to_string(code) + " jobs " + std::to_string(jobs.size()));
    });
    driverControl->jobs->RecordingJobsReceived(driverControl, nullptr);
    control->createTrack(5, [&](long code, std::uint32_t value) {
        heard.push_back(std::to_string(code) + " track " + std::to_string(value));
    });
    driverControl->track->Failed(driverControl, 8);
    control->controlAction1(
        1, [&](const boost::system::error_code& code) { heard.push_back("action " + std::to_string(code.value())); });
    driverControl->action->Finished(driverControl, 6);
    control->createTrack(5, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"0 one/first job/1 three//3", "0 jobs 0", "8 track 0", "action 6"}));
}

} // namespace
