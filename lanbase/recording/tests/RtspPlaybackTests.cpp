// The RTSP playback against gst-rtsp-server serving a file as a recording:
// what each host call puts on the wire (the peer prints every PLAY, PAUSE and
// TEARDOWN), what the host hears, and the archive time of the frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "PlaybackTestKit.h"
#include "RecordingPlaybackRTSP.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "TimeStamp.h"

#define ORLAN_GST_RTSP_SERVER TestPaths::gstRtspServer()
#include "RtspPeers.h"

using namespace QRN8::Utility;
using PlaybackTest::Host;

namespace {

// 2021-10-05 13:45:01 UTC, the recording's start.
const std::uint64_t ORIGIN = timeStamp(1633441501, 0);
const char ORIGIN_TEXT[] = "20211005T134501Z";

// Plays the peer's URL from wherever the base wants to play.
class TestPlayback : public RecordingPlaybackRTSP {
public:
    TestPlayback(QRN8::LoggerOwner* parent, boost::asio::io_context& io, PlaybackTest::Tracks& tracks,
                 QRN8::MFF::IMultimediaFrameFactory* factory, Host* host, std::string url,
                 RTSPClient::TransportProtocol transport)
        : RecordingPlaybackRTSP("rec1", parent, io, factory, tracks.enumerator, host, periods()), url_(std::move(url)),
          transport_(transport) {}

    static PlaybackPeriods periods() {
        PlaybackPeriods p;
        p.restoreDelay = std::chrono::milliseconds(300);
        p.stepCollection = std::chrono::milliseconds(1500);
        return p;
    }

protected:
    void requestRTSPParams(const ParamsAnswer& answer) override {
        RTSPParams params;
        params.url = url_;
        params.transport = transport_;
        params.timeToPlay = seekTime();
        answer(0, params);
    }

private:
    std::string url_;
    RTSPClient::TransportProtocol transport_;
};

struct RtspPlaybackFixture : ::testing::TestWithParam<RTSPClient::TransportProtocol> {
    OrlanTest::TempFolder folder{"recording-rtsp"};
    std::string file = makeRecording(folder);
    GstServer server{
        "",    "",
        false, nullptr,
        0,     {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none", "GST_RTSP_CLOCK_ORIGIN=" + std::string(ORIGIN_TEXT)}};
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread worker{[this] { io.run(); }};
    PlaybackTest::LogRoot root;
    PlaybackTest::Tracks tracks{{"video", "audio"}};
    OrlanTest::RecordingFrameFactory factory;
    Host host;
    TestPlayback* playback =
        new TestPlayback(&root.owner, io, tracks, &factory, &host, server.url("user:secret@"), GetParam());
    int calls = 0;

    ~RtspPlaybackFixture() override {
        if (HasFailure())
            for (const std::string& t : root.log.texts())
                std::cerr << t << "\n";
        if (playback) {
            playback->Teardown();
            host.waitFor("Torndown");
            playback->Destroy();
        }
        work.reset();
        worker.join();
    }

    // Runs one call and waits for its completion code.
    long call(const std::function<void(QRN8::IAsyncActionHandler*)>& operation) {
        const std::string name = "call" + std::to_string(++calls);
        operation(host.handler(name));
        EXPECT_TRUE(waitForAny(name)) << name << " did not finish";
        for (const std::string& event : host.seen())
            if (event.rfind(name + "=", 0) == 0)
                return std::stol(event.substr(name.size() + 1));
        return -1;
    }
    bool waitForAny(const std::string& name) {
        return OrlanTest::waitUntil(
            [&] {
                for (const std::string& event : host.seen())
                    if (event.rfind(name + "=", 0) == 0)
                        return true;
                return false;
            },
            std::chrono::seconds(20));
    }
    // The PLAY, PAUSE and TEARDOWN lines the peer printed.
    std::vector<std::string> requests() const { return server.requests(); }
    // The peer prints a request when it has answered it, so a moment later.
    std::vector<std::string> requestsAfter(std::size_t count) const {
        OrlanTest::waitUntil([&] { return requests().size() >= count; }, std::chrono::seconds(5));
        return requests();
    }
    std::vector<OrlanTest::ReceivedFrame> videoFrames() const {
        std::vector<OrlanTest::ReceivedFrame> video;
        for (const OrlanTest::ReceivedFrame& frame : host.frames())
            if (frame.type == QRN8::MFF::BUFFER_COMPRESSED)
                video.push_back(frame);
        return video;
    }
    std::size_t videoCount() const { return videoFrames().size(); }
};

TEST_P(RtspPlaybackFixture, PlaysPausesAndChangesSpeedOnTheWire) {
    const std::uint64_t start = ORIGIN + 4000;
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(start, h); }), 0);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return videoCount() >= 10; }));
    EXPECT_EQ(requestsAfter(1), std::vector<std::string>({"play range=clock=20211005T134505Z- speed=1.000000"}));

    // The archive's own time: the seek time first, then 40 ms a frame.
    const std::vector<OrlanTest::ReceivedFrame> video = videoFrames();
    EXPECT_EQ(video[0].timeStamp, start);
    EXPECT_TRUE(video[0].key);
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_EQ(video[i].timeStamp - video[i - 1].timeStamp, 40u) << i;
    EXPECT_STREQ(video[0].trackId.c_str(), "rec1");

    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(0, h); }), 0);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(2.0, h); }), 0);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(-1.0, h); }), 9);
    EXPECT_EQ(requestsAfter(3), std::vector<std::string>({"play range=clock=20211005T134505Z- speed=1.000000", "pause",
                                                          "play range=none speed=2.000000"}));
    EXPECT_TRUE(root.log.contains(" Couldn't process backward play request with speed = -1"));
    // The URL's credentials never reach the log.
    EXPECT_TRUE(root.log.contains(" Start rtsp by url: 'rtsp://***@127.0.0.1:"));
    EXPECT_FALSE(root.log.contains("secret"));
}

TEST_P(RtspPlaybackFixture, SeekReplacesTheSessionAndPlaysFromTheNewTime) {
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(ORIGIN + 1000, h); }), 0);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return videoCount() >= 3; }));
    const std::uint64_t target = timeStamp(1633441508, 250);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(target, h); }), 0);
    // The new session is set up, not playing.
    EXPECT_EQ(requestsAfter(2),
              std::vector<std::string>({"play range=clock=20211005T134502Z- speed=1.000000", "teardown"}));
    const std::size_t before = host.frames().size();
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    EXPECT_EQ(requestsAfter(3).back(), "play range=clock=20211005T134508.250Z- speed=1.000000");
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return videoCount() >= 4 + 3; }));
    bool found = false;
    for (std::size_t i = before; i < host.frames().size(); ++i)
        if (host.frames()[i].type == QRN8::MFF::BUFFER_COMPRESSED) {
            EXPECT_EQ(host.frames()[i].timeStamp, target);
            found = true;
            break;
        }
    EXPECT_TRUE(found);
}

TEST_P(RtspPlaybackFixture, StepsCollectFramesOnceAndReportThemOneByOne) {
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Step(-1, h); }), 8);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(ORIGIN + 2000, h); }), 0);
    // Nothing collected yet: play to collect, pause, report one frame.
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Step(1, h); }), 0);
    EXPECT_EQ(requestsAfter(2),
              std::vector<std::string>({"play range=clock=20211005T134503Z- speed=1.000000", "pause"}));
    ASSERT_EQ(videoCount(), 1u);
    EXPECT_EQ(videoFrames()[0].timeStamp, ORIGIN + 2000);
    EXPECT_TRUE(videoFrames()[0].key);
    // Collected frames: no request at all.
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Step(1, h); }), 0);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Step(1, h); }), 0);
    EXPECT_EQ(requests().size(), 2u);
    ASSERT_EQ(videoCount(), 3u);
    EXPECT_EQ(videoFrames()[2].timeStamp - videoFrames()[1].timeStamp, 40u);
}

TEST_P(RtspPlaybackFixture, EndOfAFragmentContinuesAfterTheLastFrame) {
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(ORIGIN + 9000, h); }), 0);
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    // The device ends the session at the file's end: a new session asks for
    // what follows the last frame (9.96 s), at once.
    const std::vector<std::string> wire = requestsAfter(2);
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[0], "play range=clock=20211005T134510Z- speed=1.000000");
    EXPECT_EQ(wire[1], "play range=clock=20211005T134510.961Z- speed=1.000000");
    EXPECT_TRUE(root.log.contains(" Restore playback(new fragment) from 2021-Oct-05 13:45:10.961000"));
    EXPECT_FALSE(root.log.contains(" Schedule restore playback after error"));
}

TEST_P(RtspPlaybackFixture, TeardownEndsTheSessionOnce) {
    EXPECT_EQ(call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    // Time to play 0: no Range at all.
    EXPECT_EQ(requestsAfter(1), std::vector<std::string>({"play range=none speed=1.000000"}));
    playback->Teardown();
    ASSERT_TRUE(host.waitFor("Torndown"));
    playback->Destroy();
    playback = nullptr;
    std::size_t torndown = 0;
    for (const std::string& event : host.seen())
        torndown += event == "Torndown";
    EXPECT_EQ(torndown, 1u);
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return requests().back() == "teardown"; }));
}

INSTANTIATE_TEST_SUITE_P(Transports, RtspPlaybackFixture, ::testing::Values(RTSPClient::UDP, RTSPClient::TCP),
                         [](const ::testing::TestParamInfo<RTSPClient::TransportProtocol>& info) {
                             return std::string(RTSPClient::getTransportProtocolName(info.param));
                         });

} // namespace
