// The RTSP playback's decisions over a scripted RTSP binding: what a session
// end, a failed PAUSE and a failed parameter request lead to.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "PlaybackTestKit.h"
#include "RecordingPlaybackRTSP.h"

using namespace QRN8::Utility;
using PlaybackTest::Host;

namespace {

// Every RTSP step succeeds on the context unless told otherwise; the
// description offers no track unless a test gives one.
class ScriptedPlayback : public RecordingPlaybackRTSPBase {
public:
    ScriptedPlayback(QRN8::LoggerOwner* parent, boost::asio::io_context& io, PlaybackTest::Tracks& tracks, Host* host)
        : RecordingPlaybackRTSPBase("rec1", parent, io, nullptr, tracks.enumerator, host, periods()),
          tracksClient(io, nullptr) {}
    static PlaybackPeriods periods() {
        PlaybackPeriods p;
        p.restoreDelay = std::chrono::milliseconds(20);
        return p;
    }

    std::vector<std::string> wire;
    // The controls of the tracks set up.
    std::vector<std::string> added;
    SDP::SessionDescription description;
    long paramsCode = 0;
    boost::system::error_code pauseError;
    bool live = false;

    void endSession(const boost::system::error_code& reason) {
        live = false;
        handleRtspSession(reason);
    }
    using RecordingPlaybackRTSPBase::isPlaying;
    using RecordingPlaybackRTSPBase::isSeekDone;

protected:
    void requestRTSPParams(const ParamsAnswer& answer) override {
        RTSPParams params;
        params.url = "rtsp://user:secret@192.0.2.9/archive?password=secret";
        params.timeToPlay = seekTime();
        const long code = paramsCode;
        boost::asio::post(service(), [answer, params, code] { answer(code, params); });
    }
    bool rtspClientTeardown(const boost::system::error_code& reason) override {
        wire.push_back("TEARDOWN");
        if (!live)
            return false;
        boost::asio::post(service(), [this, reason] { endSession(reason); });
        return true;
    }
    void rtspClientPause(const ResponseHandler& handler) override {
        wire.push_back("PAUSE");
        const boost::system::error_code error = pauseError;
        boost::asio::post(service(),
                          [handler, error] { handler(error, QRN8::http::HttpHeaders(), RTSPClient::Body()); });
    }
    void rtspClientPlay(std::uint64_t time, double speed, const ResponseHandler& handler) override {
        wire.push_back("PLAY " + std::to_string(time) + " " + speedText(speed));
        boost::asio::post(service(), [handler] {
            handler(boost::system::error_code(), QRN8::http::HttpHeaders(), RTSPClient::Body());
        });
    }
    void rtspClientPerformDescribe(const RTSPParams&, const RTSPClient::StepHandler& handler) override {
        wire.push_back("DESCRIBE");
        live = true;
        boost::asio::post(service(), [this, handler] { handler(boost::system::error_code(), description); });
    }
    RTSPClient::TrackInitializer rtspClientCreateTrackInitializer(const SDP::MediaTrack& track) override {
        return RTSPClient::TrackInitializer(track, tracksClient);
    }
    void rtspClientAddTrack(const SDP::MediaTrack& track, RTSPClient::TrackInitializer&&) override {
        added.push_back(track.control);
    }
    void rtspClientPerformSetup(const RTSPClient::StepHandler& handler) override {
        wire.push_back("SETUP");
        boost::asio::post(service(), [handler] { handler(boost::system::error_code(), RTSPClient::StepResult()); });
    }

private:
    // Only makes the track initializers; it never opens a session.
    RTSPClient tracksClient;
};

struct LogicFixture : ::testing::Test {
    boost::asio::io_context io;
    PlaybackTest::LogRoot root;
    PlaybackTest::Tracks tracks{{"video"}};
    Host host;
    ScriptedPlayback* playback = new ScriptedPlayback(&root.owner, io, tracks, &host);

    void run() {
        io.restart();
        io.run_for(std::chrono::milliseconds(100));
    }
    ~LogicFixture() override {
        playback->Teardown();
        run();
        playback->Destroy();
    }
};

TEST_F(LogicFixture, NormalEndWithoutAnyPacketEndsTheStreamInsteadOfReplaying) {
    playback->Seek(5000, host.handler("seek"));
    playback->Play(1.0, host.handler("play"));
    run();
    EXPECT_EQ(playback->wire, std::vector<std::string>({"DESCRIBE", "SETUP", "PLAY 5000 1.000000"}));
    EXPECT_TRUE(root.log.contains(" Start rtsp by url: 'rtsp://***@192.0.2.9/archive?password=***'"));
    EXPECT_FALSE(root.log.contains("secret"));
    // The device ends the fragment (system error 2) before a packet arrived.
    boost::asio::post(io,
                      [this] { playback->endSession(boost::system::error_code(2, boost::system::system_category())); });
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"seek=0", "play=0", "EndOfStream=264"}));
    EXPECT_TRUE(playback->isSeekDone());
    EXPECT_EQ(playback->wire.size(), 3u);
}

TEST_F(LogicFixture, SetsUpTheFirstRequestedTrackOfEachKind) {
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 192.0.2.9\r\ns=archive\r\nt=0 0\r\n"
                            "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v1\r\n"
                            "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:a1\r\n"
                            "m=video 0 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=control:v2\r\n";
    const char* first = sdp.data();
    ASSERT_TRUE(SDP::parseSDP(first, sdp.data() + sdp.size(), playback->description));
    ASSERT_EQ(playback->description.mediaDescriptions.size(), 3u);
    playback->Seek(5000, host.handler("seek"));
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"seek=0"}));
    EXPECT_EQ(playback->added, std::vector<std::string>({"v1"}));
    EXPECT_EQ(root.log.count(" Ignoring track because it is not listed in playback tracks list. Track:audio"), 1u);
    EXPECT_EQ(root.log.count("Ignoring track"), 1u);
}

TEST_F(LogicFixture, BrokenSessionIsRestoredFromTheSeekTimeAfterTheDelay) {
    playback->Seek(7000, nullptr);
    playback->Play(2.0, nullptr);
    run();
    boost::asio::post(
        io, [this] { playback->endSession(boost::system::error_code(10054, boost::system::system_category())); });
    run();
    EXPECT_TRUE(root.log.contains(" Session finished with error, received packets: 0"));
    EXPECT_EQ(playback->wire, std::vector<std::string>({"DESCRIBE", "SETUP", "PLAY 7000 2.000000", "DESCRIBE", "SETUP",
                                                        "PLAY 7000 2.000000"}));
    EXPECT_TRUE(playback->isPlaying());
}

TEST_F(LogicFixture, FailedPauseTearsTheSessionDownAndStillCompletes) {
    playback->Play(1.0, nullptr);
    run();
    playback->pauseError = boost::system::error_code(22, boost::system::system_category());
    playback->Play(0, host.handler("pause"));
    run();
    EXPECT_EQ(host.seen().front(), "pause=0");
    EXPECT_TRUE(root.log.contains(" Cancel RTSP session because of error during sending Pause: 22."));
    EXPECT_EQ(playback->wire.back(), "TEARDOWN");
}

TEST_F(LogicFixture, StepWhilePlayingPauses) {
    playback->Play(1.0, nullptr);
    run();
    playback->Step(1, host.handler("step"));
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"step=0"}));
    EXPECT_EQ(playback->wire.back(), "PAUSE");
    EXPECT_TRUE(root.log.contains(" Step during play, just make pause instead"));
}

TEST_F(LogicFixture, ParametersThatCannotBeHadFailTheOperation) {
    playback->paramsCode = 256;
    playback->Play(1.0, host.handler("play"));
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"play=256"}));
    EXPECT_TRUE(playback->wire.empty());
}

} // namespace
