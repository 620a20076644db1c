// The recordings road as the desktop program walks it: Pathmere's Grabber over the plug-in from the driver folder
// through DeviceHub, the fake device's recordings and history, gst-rtsp-server's ONVIF replay peer behind the
// replay URI. The list with its tracks, a search's scripted ranges, then a replay with seek, pause and speed.
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DriverInterfaces.h"
#include "ErrorCodes.h"
#include "Grabber.h"
#include "PeerProcess.h"
#include "PluginCopy.h"
#include "Recording.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "RepoLoader.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "TimeStamp.h"
#include "WaitUntil.h"
#include "onvif/tests/WrapperHub.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

// Milliseconds, like every offset in this test: the history, the search window, the seek and the
// expected stamps are built from it. The fake recording's "earliest", 1633441501, and the peer's
// GST_RTSP_CLOCK_ORIGIN name the same instant in their own units, so the three must move together.
const std::uint64_t ROAD_ORIGIN = Utility::timeStamp(1633441501, 0); // 2021-10-05T13:45:01Z

// The scripted track state is present at 0 s, absent at 4 s, present at 6 s and absent at 10 s.
// This is what gives the search below its two ranges, 0-4000 and 6000-10000. The replay address
// uses the port of a server that already runs, so the server has to be made first.
std::string world(unsigned short replayPort) {
    const std::uint64_t o = ROAD_ORIGIN;
    // History times are milliseconds, so at(4) is the origin plus 4000, while "earliest" and
    // "latest" in the same text are whole seconds.
    const auto at = [o](int seconds) { return std::to_string(o + seconds * 1000ULL); };
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", "media2", "deviceio", "search", "replay"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "name": "VSC0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "name": "E0"}],
        "profiles": [{"token": "A", "name": "A", "videoSourceConfiguration": "vsc0",
                      "videoEncoderConfiguration": "vec0", "streamUri": "rtsp://127.0.0.1:1/a"}],
        "recordings": [{"token": "R1", "sourceDescription": "Gate", "earliest": 1633441501, "latest": 1633441511,
                        "tracks": [{"token": "VIDEO001", "type": "Video"}, {"token": "META001", "type": "Metadata"}]}],
        "eventPages": 2,
        "recordingHistory": [
            {"recording": "R1", "track": "VIDEO001", "time": )" +
           at(0) + R"(, "value": "true"},
            {"recording": "R1", "track": "VIDEO001", "time": )" +
           at(4) + R"(, "value": "false"},
            {"recording": "R1", "track": "VIDEO001", "time": )" +
           at(6) + R"(, "value": "true"},
            {"recording": "R1", "track": "VIDEO001", "time": )" +
           at(10) + R"(, "value": "false"}],
        "replayUri": "rtsp://127.0.0.1:)" +
           std::to_string(replayPort) + R"(/test"})";
}

// Turns the error of a callback into the plain number the expectations compare; a success is
// expected as 0.
long codeOf(const boost::system::error_code& error) {
    return Utility::translateSystemError(error);
}

} // namespace

TEST(RecordingRoad, ListSearchAndReplayThroughTheGrabber) {
    OrlanTest::TempFolder folder("onvif-recording-road");
    // Started before the fake device, because its port goes into the replay URI of the device's
    // world.
    GstServer server("", "", false, nullptr, 0,
                     {"GST_RTSP_FILE=" + makeRecording(folder), "GST_RTSP_AUDIO=none",
                      "GST_RTSP_CLOCK_ORIGIN=20211005T134501Z", "GST_RTSP_ONVIF=1"});
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world(server.port())));
    OnvifTest::WrapperHub hub("onvif-recording-drivers");
    ASSERT_TRUE(hub.generic);
    boost::shared_ptr<Grabber> grabber = hub.connect(fake);
    ASSERT_TRUE(grabber);

    // The list with its tracks.
    std::promise<std::vector<std::string>> listed;
    // The answer comes through a callback. It is flattened to text there and handed over by the
    // promise, so the recording objects are not needed after the call.
    grabber->requestRecordingsInfo(
        [&](long code, const std::vector<boost::shared_ptr<Utility::RecordingInfo>>& recordings) {
            // The code comes first and one line for each recording follows. The scripted one gives
            // "R1 Gate VIDEO001:1 META001:3", where the name is the world's "sourceDescription"
            // and each number is the track's media type.
            std::vector<std::string> lines{std::to_string(code)};
            for (const auto& r : recordings) {
                std::string line = std::string(r->GetId()) + " " + r->GetName();
                for (const Utility::TrackInfo& t : r->tracks())
                    line += " " + std::string(t.GetId()) + ":" + std::to_string(t.GetMediaType());
                lines.push_back(line);
            }
            listed.set_value(lines);
        },
        0);
    auto list = listed.get_future();
    // A bounded wait makes a lost answer fail the test; get() alone would block on it for good.
    ASSERT_EQ(list.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(list.get(), (std::vector<std::string>{"0", "R1 Gate VIDEO001:1 META001:3"}));

    // A search: the scripted ranges, then Finished 0.
    boost::shared_ptr<RecordingSearch> search = grabber->createRecordingSearch("R1");
    ASSERT_TRUE(search);
    // One mutex serves both callbacks of this test: the search's ranges here and the playback's
    // frame stamps further down.
    std::mutex lock;
    std::vector<std::string> ranges;
    std::promise<long> finished;
    // A minute on either side of the origin takes in all four history entries, which lie within
    // its first ten seconds.
    const GDRV::DateTimeRange window{ROAD_ORIGIN - 60000, ROAD_ORIGIN + 60000};
    search->startSearch(
        &window,
        [&](const Utility::RecordingRange& range) {
            std::lock_guard<std::mutex> guard(lock);
            for (const Utility::TrackRange& t : range.tracks())
                ranges.push_back(std::string(range.GetRecordingId()) + " " + t.GetTrackId() + " " +
                                 std::to_string(t.GetTimeRange()->start - ROAD_ORIGIN) + "-" +
                                 std::to_string(t.GetTimeRange()->end - ROAD_ORIGIN));
        },
        [&](const boost::system::error_code& error) { finished.set_value(codeOf(error)); });
    // The future is also the hand-over of the ranges. They are compared below without the mutex,
    // which relies on the finish callback being the search's last report.
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
    EXPECT_EQ(ranges, (std::vector<std::string>{"R1 VIDEO001 0-4000", "R1 VIDEO001 6000-10000"}));
    search.reset();

    // The replay: Seek(O + 4 s) and Play(1) give frames from O + 4 s; Play(0) pauses; speed 1000 asks Rate-Control.
    boost::shared_ptr<RecordingPlayback> playback = grabber->createRecordingPlayback("R1", {"VIDEO001"});
    ASSERT_TRUE(playback);
    std::vector<std::uint64_t> stamps;
    playback->videoFrameReceived.connect([&](const RecordingPlayback::FramePtr& frame) {
        std::lock_guard<std::mutex> guard(lock);
        stamps.push_back(frame->GetTimeStamp());
    });
    // Runs one asynchronous playback command and waits for its code, or gives -1 after 20 seconds.
    // The promise is shared with the callback, so an answer later than the time-out still finds it
    // alive.
    const auto run = [&](const std::function<void(const RecordingPlayback::Callback&)>& command) {
        auto answer = std::make_shared<std::promise<long>>();
        command([answer](const boost::system::error_code& error) { answer->set_value(codeOf(error)); });
        auto future = answer->get_future();
        return future.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? future.get() : -1L;
    };
    // Nothing plays yet, so the seek shows up as no request of its own. Its position travels in
    // the next PLAY: origin plus 4000 ms becomes "clock=20211005T134505Z-".
    EXPECT_EQ(run([&](const RecordingPlayback::Callback& c) { playback->seek(ROAD_ORIGIN + 4000, c); }), 0);
    EXPECT_EQ(run([&](const RecordingPlayback::Callback& c) { playback->play(1.0, c); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return stamps.size() >= 10;
    }));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(stamps[0], ROAD_ORIGIN + 4000);
        // Ten frames span nine intervals of 40 ms, so 360 ms, with one millisecond of rounding
        // allowed for each interval.
        EXPECT_NEAR(static_cast<double>(stamps[9] - stamps[0]), 360.0, 9.0);
    }
    // Speed 0 reaches the peer as a PAUSE. The PLAY after it carries no Range, so it goes on from
    // where the pause left it.
    EXPECT_EQ(run([&](const RecordingPlayback::Callback& c) { playback->play(0, c); }), 0);
    EXPECT_EQ(run([&](const RecordingPlayback::Callback& c) { playback->play(1000, c); }), 0);
    // The result is not checked here: if requests are lacking, the comparison that follows fails
    // and prints the ones that came.
    OrlanTest::waitUntil([&] { return server.requests().size() >= 3; }, std::chrono::seconds(5));
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{
                  "play range=clock=20211005T134505Z- scale=1.000000 rate-control=none immediate=yes "
                  "require=onvif-replay",
                  "pause", "play range=none scale=none rate-control=no immediate=yes require=onvif-replay"}));

    // The wrapper tears down and waits for Torndown before it lets the playback go.
    playback.reset();
    OrlanTest::waitUntil([&] { return server.requests().size() >= 4; }, std::chrono::seconds(5));
    // One copy is kept because the count needs both iterators from the same vector.
    const std::vector<std::string> requests = server.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "teardown"), 1);
    grabber->disconnect();
}
