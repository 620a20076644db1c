// A recording played back through the Grabber, the test plug-in's storage and
// Lanbase's archive playback, from gst-rtsp-server serving a file as a
// recording: seek, play, pause, a faster play, the restore after the server
// went away, and the teardown.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "Grabber.h"
#include "Recording.h"
#include "TestDriverCopy.h"
#include "TestDriverRoad.h"
#include "TestPaths.h"
#include "TestProbe.h"
#include "TimeStamp.h"
#include "WaitUntil.h"

#define ORLAN_GST_RTSP_SERVER TestPaths::gstRtspServer()
#include "RtspPeers.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

// 2021-10-05 13:45:01 UTC.
const std::uint64_t ORIGIN = Utility::timeStamp(1633441501, 0);

class RecordingPlaybackThreadsEndToEnd : public testing::TestWithParam<const char*>,
                                         protected ::GrabberTest::TestDriverRoad {
protected:
    RecordingPlaybackThreadsEndToEnd() : TestDriverRoad("grabber-archive") {}

    void SetUp() override {
        file = folder.file("recording.mp4");
        OrlanTest::runProgram(
            {"ffmpeg",  "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
             "-t",      "10", "-c:v",  "libx264",  "-g", "25", "-bf",   "0",  "-pix_fmt",
             "yuv420p", file},
            folder.file("ffmpeg.log"));
        server.reset(new GstServer("", "", false, nullptr, 0, environment()));
        const std::string scenario = "{\"storage\": {\"url\": \"" + server->url() +
                                     "\", \"origin\": " + std::to_string(ORIGIN) + ", \"transport\": \"" + GetParam() +
                                     "\"}}";
        loadTestDriver(scenario);
    }
    void TearDown() override {
        playback.reset();
        unloadTestDriver();
    }
    std::vector<std::string> environment() const {
        return {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none", "GST_RTSP_CLOCK_ORIGIN=20211005T134501Z"};
    }

    // Runs one playback call and waits for its code.
    long call(const std::function<void(const RecordingPlayback::Callback&)>& operation) {
        auto result = std::make_shared<std::promise<long>>();
        operation([result](const boost::system::error_code& code) { result->set_value(code.value()); });
        auto future = result->get_future();
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return -1;
        }
        return future.get();
    }
    std::vector<std::uint64_t> stamps() const {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    bool framesAtLeast(std::size_t count) const {
        return OrlanTest::waitUntil([&] { return stamps().size() >= count; }, std::chrono::seconds(20));
    }
    std::vector<std::string> requestsAfter(const GstServer& peer, std::size_t count) const {
        OrlanTest::waitUntil([&] { return peer.requests().size() >= count; }, std::chrono::seconds(20));
        return peer.requests();
    }

    std::string file;
    std::unique_ptr<GstServer> server;
    boost::shared_ptr<RecordingPlayback> playback;
    mutable std::mutex mutex;
    std::vector<std::uint64_t> frames;
};

TEST_P(RecordingPlaybackThreadsEndToEnd, SeeksPlaysPausesRestoresAndTearsDown) {
    playback = grabber->createRecordingPlayback("rec1", {"video"});
    ASSERT_TRUE(playback && playback->playback());
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "storage.CreateRecordingPlayback"),
              std::vector<std::string>{"rec1"});
    playback->videoFrameReceived.connect([this](const RecordingPlayback::FramePtr& frame) {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(frame->GetTimeStamp());
    });

    EXPECT_EQ(call([&](const RecordingPlayback::Callback& done) { playback->seek(ORIGIN + 4000, done); }), 0);
    EXPECT_EQ(call([&](const RecordingPlayback::Callback& done) { playback->play(1.0, done); }), 0);
    ASSERT_TRUE(framesAtLeast(10));
    const std::vector<std::uint64_t> first = stamps();
    EXPECT_EQ(first[0], ORIGIN + 4000);
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_EQ(first[i] - first[i - 1], 40u) << i;

    EXPECT_EQ(call([&](const RecordingPlayback::Callback& done) { playback->play(0, done); }), 0);
    EXPECT_EQ(call([&](const RecordingPlayback::Callback& done) { playback->play(2.0, done); }), 0);
    EXPECT_EQ(requestsAfter(*server, 3), std::vector<std::string>({"play range=clock=20211005T134505Z- speed=1.000000",
                                                                   "pause", "play range=none speed=2.000000"}));

    // The server goes away mid-play; one on the same port later gets the
    // restore, from the last frame shown, about 3 s later.
    const std::size_t shown = stamps().size();
    ASSERT_TRUE(framesAtLeast(shown + 5));
    const unsigned short port = server->port();
    server.reset();
    const std::uint64_t last = stamps().back();
    const auto gone = std::chrono::steady_clock::now();
    GstServer again("", "", false, nullptr, port, environment());
    const std::vector<std::string> restored = requestsAfter(again, 1);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - gone, std::chrono::milliseconds(2500));
    std::ostringstream expected;
    const boost::posix_time::ptime lastTime = Utility::absoluteTimestampToPtime(last);
    expected << "play range=clock=" << boost::posix_time::to_iso_string(lastTime).substr(0, 15);
    EXPECT_EQ(restored[0].rfind(expected.str(), 0), 0u) << restored[0] << " last " << Utility::timestampToString(last);
    EXPECT_NE(restored[0].find(" speed=2.000000"), std::string::npos);

    // Teardown brings Torndown once and Destroy returns (the wrapper waits for both).
    playback.reset();
    EXPECT_EQ(requestsAfter(again, 2).back(), "teardown");
}

INSTANTIATE_TEST_SUITE_P(Transports, RecordingPlaybackThreadsEndToEnd, testing::Values("udp", "tcp"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
