// A shared stream from GStreamer's RTSP server to a host's frame handlers: a
// video and an audio receiver on one URL fill their tracks' chains, and what
// the handlers get is what ffprobe lists for the file the server plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include "AACFilter.h"
#include "AudioBufferSenders.h"
#include "ClientHarness.h"
#include "PeerProcess.h"
#include "RTSPStream.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "RtspPeers.h"
#include "SdpAudioParams.h"
#include "StreamParsersDynamic.h"
#include "TempFolder.h"
#include "Url.h"
#include "WaitUntil.h"

using namespace QRN8;
using namespace QRN8::Utility;

namespace {

// Frames and losses as the host sees them, waited on with a bound.
struct Feed {
    std::mutex lock;
    std::condition_variable changed;
    OrlanTest::RecordingFrameFactory factory;
    std::vector<long> videoLost, audioLost;

    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(40), predicate);
    }
    void lost(std::vector<long>& list, long code) {
        std::lock_guard<std::mutex> guard(lock);
        list.push_back(code);
        changed.notify_all();
    }
};

template <class Handler> struct NotifyingHandler : Handler {
    Feed* feed = nullptr;
    void MultimediaFrameReceived(IContract* source, MFF::IMultimediaBuffer* buffer) override {
        Handler::MultimediaFrameReceived(source, buffer);
        std::lock_guard<std::mutex> guard(feed->lock);
        feed->changed.notify_all();
    }
};

struct Receiver : RTSPReceiver {
    Feed* feed = nullptr;
    asio::ConnectionInfoPtr connection;
    RTSPClient::TransportProtocol transport = RTSPClient::UDP;
    // What onSignalLost answers: true asks for an immediate reconnection.
    std::atomic<bool> hurry{false};

    boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override { return connection; }
    std::string getStreamPath(unsigned, unsigned) override { return "/test"; }
    void initializeClient(RTSPClient& client) override {
        client.setPreferredTransportProtocol(transport);
        // The file's end is a lost signal soon after its last packet.
        client.setRtpReadTimeout(boost::posix_time::seconds(1));
    }
};

struct VideoReceiver : Receiver {
    NotifyingHandler<OrlanTest::RecordingVideoHandler> handler;
    bool initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& chain) override {
        if (track.media != SDP::VIDEO_MEDIA_DESCRIPTION)
            return false;
        VideoSinkParams sink;
        sink.handler = &handler;
        sink.factory = &feed->factory;
        return initializeVideoFilter(track, chain, sink, StatisticUpdate(), nullptr);
    }
    bool onSignalLost(long code) override {
        feed->lost(feed->videoLost, code);
        return hurry;
    }
};

// The audio sender is chosen and configured from the server's description.
struct AudioReceiver : Receiver {
    NotifyingHandler<OrlanTest::RecordingAudioHandler> handler;
    const SDP::SessionDescription* description = nullptr;
    std::string codec;

    bool initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& chain) override {
        if (track.media != SDP::AUDIO_MEDIA_DESCRIPTION)
            return false;
        AudioSinkParams sink;
        sink.handler = &handler;
        sink.factory = &feed->factory;
        RTPFilter* rtp = chain.pushFilter<RTPFilter>();
        rtp->passFurtherOnMarker(false);
        rtp->payloadType(static_cast<std::uint8_t>(track.format.payloadType));
        SDP::SDPAudioParamsParser parser(*description);
        const unsigned int payloadType = static_cast<unsigned int>(track.format.payloadType);
        if (codec == "AAC") {
            AACFilter* splitter = chain.pushFilter<AACFilter>();
            AudioBufferAACSendingFilter* sender = chain.pushFilter<AudioBufferAACSendingFilter>();
            sender->setSinkParams(sink);
            sender->codec("AAC");
            return parser.SetCodecParamsInAACFilter(*sender, *splitter, false, payloadType);
        }
        AudioBufferG7xxSendingFilter* sender = chain.pushFilter<AudioBufferG7xxSendingFilter>();
        sender->setSinkParams(sink);
        return parser.setCodecParamsInG7xxFilter(*sender, false, payloadType);
    }
    bool onSignalLost(long code) override {
        feed->lost(feed->audioLost, code);
        return hurry;
    }
};

// The server's description, from a DESCRIBE of a client of its own.
SDP::SessionDescription describe(const std::string& url) {
    ClientHarness harness;
    SDP::SessionDescription description;
    bool described = false;
    boost::asio::post(harness.context, [&] {
        ASSERT_FALSE(harness.client->initialize(url, "", "", harness.sessionHandler(), false));
        harness.client->performDefaultSteps(
            RTSPClient::STEP_OPTIONS | RTSPClient::STEP_DESCRIBE,
            [&](const boost::system::error_code& error, const RTSPClient::StepResult& result) {
                std::lock_guard<std::mutex> guard(harness.lock);
                EXPECT_FALSE(error) << error.message();
                if (result)
                    description = *result;
                described = true;
                harness.changed.notify_all();
            },
            http::HttpHeaders());
    });
    EXPECT_TRUE(harness.waitFor([&] { return described; }));
    return description;
}

// ffprobe's packets of one stream of the file, those the file's edit list
// drops (before time 0: the AAC encoder's priming) left out.
struct Probe {
    std::vector<bool> keys;
    std::vector<std::size_t> sizes;
    std::size_t bytes = 0;
};

Probe probe(const OrlanTest::TempFolder& folder, const std::string& file, const char* stream) {
    const std::string out = folder.file(std::string("probe-") + stream[0] + ".csv");
    OrlanTest::runProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                           "packet=pts_time,size,flags", "-of", "csv=p=0", "-o", out, file},
                          folder.file("ffprobe.log"));
    Probe result;
    std::istringstream in(OrlanTest::readFile(out));
    std::string time, size, flags;
    while (std::getline(in, time, ',') && std::getline(in, size, ',') && std::getline(in, flags)) {
        if (std::stod(time) < 0)
            continue;
        result.sizes.push_back(std::stoul(size));
        result.bytes += result.sizes.back();
        result.keys.push_back(!flags.empty() && flags[0] == 'K');
    }
    return result;
}

// Ours are theirs from the start, at most the last few missing.
template <class T> void expectHead(const std::vector<T>& ours, const std::vector<T>& theirs, std::size_t missing) {
    ASSERT_LE(ours.size(), theirs.size());
    EXPECT_GE(ours.size() + missing, theirs.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));
}

std::vector<bool> keysOf(const OrlanTest::RecordingFrames& frames) {
    std::vector<bool> keys;
    for (const OrlanTest::ReceivedFrame& frame : frames.frames())
        keys.push_back(frame.key);
    return keys;
}

// A video file with sound, as ffmpeg makes it.
std::string makeFile(const OrlanTest::TempFolder& folder, const std::string& name,
                     const std::vector<std::string>& audio, const char* seconds) {
    const std::string file = folder.file(name);
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=8000", "-t", seconds, "-c:v", "libx264",
                                     "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-ac", "1"};
    argv.insert(argv.end(), audio.begin(), audio.end());
    argv.push_back(file);
    OrlanTest::runProgram(argv, folder.file("ffmpeg.log"));
    return file;
}

// The two receivers of one URL on a stream of an RTSPSource.
struct Viewers {
    Feed feed;
    SDP::SessionDescription description;
    VideoReceiver video;
    AudioReceiver audio;
    OrlanTest::RecordingLogger logger{0};
    RTSPSource source{0, &logger};
    RTSPStream& stream{source.getStream(0)};
    bool stopped = false;

    Viewers(const std::string& address, RTSPClient::TransportProtocol transport, const std::string& codec)
        : description(describe(address)) {
        UrlInfo url;
        EXPECT_TRUE(parseUrl(address, url));
        audio.description = &description;
        audio.codec = codec;
        for (Receiver* receiver : {static_cast<Receiver*>(&video), static_cast<Receiver*>(&audio)}) {
            receiver->feed = &feed;
            receiver->connection = genConnectionInfo(url);
            receiver->transport = transport;
        }
        video.handler.feed = &feed;
        audio.handler.feed = &feed;
    }
    ~Viewers() {
        if (::testing::Test::HasFailure())
            for (const std::string& line : logger.texts())
                std::cerr << "  log: " << line.substr(0, 300) << "\n";
    }
    void start() {
        stream.regReceiver(&video);
        stream.regReceiver(&audio);
    }
    // Both leave; true once the stop handler of the last one ran.
    bool stop() {
        stream.unregReceiver(&audio);
        stream.unregReceiver(&video, [this] {
            std::lock_guard<std::mutex> guard(feed.lock);
            EXPECT_FALSE(stopped);
            stopped = true;
            feed.changed.notify_all();
        });
        return feed.waitFor([this] { return stopped; });
    }
};

std::size_t sessionsOf(const GstServer& server) {
    std::istringstream printed(server.output());
    std::size_t sessions = 0;
    for (std::string line; std::getline(printed, line);)
        sessions += line.compare(0, 8, "session ") == 0 ? 1 : 0;
    return sessions;
}

} // namespace

TEST(RtspEndToEnd, FramesOfBothTracksMatchTheServedFile) {
    OrlanTest::TempFolder folder("rtsp-e2e");
    const struct {
        const char* audio; // the server's payloader
        const char* codec; // the sender
        std::vector<std::string> encode;
        const char* file;
    } cases[] = {
        {"aac", "AAC", {"-c:a", "aac", "-ar", "16000"}, "aac.mp4"},
        {"pcma", "G.711", {"-c:a", "pcm_alaw", "-ar", "8000"}, "alaw.mov"},
    };
    for (const auto& c : cases) {
        // 3.2 s: a whole number of pictures and of AAC units.
        const std::string file = makeFile(folder, c.file, c.encode, "3.2");
        const Probe video = probe(folder, file, "v:0");
        const Probe audio = probe(folder, file, "a:0");
        for (RTSPClient::TransportProtocol transport : {RTSPClient::UDP, RTSPClient::TCP}) {
            SCOPED_TRACE(std::string(c.codec) + " over " + RTSPClient::getTransportProtocolName(transport));
            GstServer server(std::string(), std::string(), false, nullptr, 0,
                             {"GST_RTSP_FILE=" + file, std::string("GST_RTSP_AUDIO=") + c.audio});
            Viewers viewers(server.url(), transport, c.codec);
            Feed& feed = viewers.feed;
            viewers.stream.setReconnectTimeout(boost::posix_time::seconds(60));
            viewers.start();
            // The file's end ends the session.
            EXPECT_TRUE(feed.waitFor([&] { return !feed.videoLost.empty() && !feed.audioLost.empty(); }));

            // A picture leaves the framer when the next one begins, so the
            // last stays. The session ends with the first RTCP BYE: with AAC
            // it is the audio track's, and the last audio unit and the
            // picture before the last, sent around it, may be missing too.
            const std::vector<OrlanTest::ReceivedFrame> sounds = viewers.audio.handler.frames();
            std::vector<std::size_t> soundSizes;
            std::size_t soundBytes = 0;
            for (const OrlanTest::ReceivedFrame& frame : sounds) {
                soundSizes.push_back(frame.data.size());
                soundBytes += frame.data.size();
            }
            // How far one track's packets lag behind the other's at the
            // server depends on the machine's load: the pictures of up to
            // half a second may follow the first BYE.
            const std::size_t lagging = 25 / 2;
            if (c.codec == std::string("AAC")) {
                expectHead(keysOf(viewers.video.handler), video.keys, 2 + lagging);
                expectHead(soundSizes, audio.sizes, 1);
            } else {
                expectHead(keysOf(viewers.video.handler), video.keys, 1 + lagging);
                // Packets of code words are cut anew: the bytes are the file's.
                EXPECT_EQ(audio.bytes, soundBytes);
            }
            ASSERT_FALSE(sounds.empty());
            EXPECT_EQ(c.codec, sounds.front().name);
            EXPECT_TRUE(viewers.stop());
            EXPECT_EQ(1u, sessionsOf(server)) << server.output();
        }
    }
}

// The server killed, every receiver hears of it with the same code; the
// server back, frames flow after the reconnect time-out, or at once when a
// receiver asks; the receivers leaving send one TEARDOWN, seen on the wire.
TEST(RtspEndToEnd, LostSignalReconnectionAndTeardownOnTheWire) {
    OrlanTest::TempFolder folder("rtsp-e2e-restart");
    const std::string file = makeFile(folder, "aac.mp4", {"-c:a", "aac", "-ar", "16000"}, "20");
    const std::vector<std::string> environment = {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=aac"};
    const unsigned short port = OrlanTest::freeLoopbackPort();
    // RTSP on the server's port, decoded as it passes.
    OrlanTest::PeerProcess tshark({"tshark", "-n", "-l", "-i", "lo", "-d", "tcp.port==" + std::to_string(port) + ",rtsp",
                                   "-f", "tcp port " + std::to_string(port) + " or udp port 9"},
                                  "tshark");
    // "Capturing on" can come before the capture runs: marker datagrams (n
    // bytes for the n-th mark) to the discard port until tshark shows one.
    boost::asio::io_context context;
    boost::asio::ip::udp::socket marker(context, boost::asio::ip::udp::v4());
    auto mark = [&](std::size_t bytes) {
        const std::string line = " 9 Len=" + std::to_string(bytes) + "\n";
        return OrlanTest::waitUntil(
            [&] {
                if (tshark.output().find(line) != std::string::npos)
                    return true;
                marker.send_to(boost::asio::buffer("marker", bytes), {boost::asio::ip::make_address("127.0.0.1"), 9});
                return false;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(50));
    };
    ASSERT_TRUE(mark(1)) << tshark.output();

    std::unique_ptr<GstServer> server(new GstServer(std::string(), std::string(), false, nullptr, port, environment));
    Viewers viewers(server->url(), RTSPClient::UDP, "AAC");
    Feed& feed = viewers.feed;
    viewers.stream.setReconnectTimeout(boost::posix_time::milliseconds(500));
    viewers.start();
    auto frames = [&] { return viewers.video.handler.count() + viewers.audio.handler.count(); };
    ASSERT_TRUE(feed.waitFor([&] { return viewers.video.handler.count() >= 10 && viewers.audio.handler.count() >= 10; }));

    server.reset();
    ASSERT_TRUE(feed.waitFor([&] { return !feed.videoLost.empty() && !feed.audioLost.empty(); }));
    {
        std::lock_guard<std::mutex> guard(feed.lock);
        EXPECT_EQ(feed.videoLost.front(), feed.audioLost.front());
        EXPECT_NE(0, feed.videoLost.front());
    }
    std::size_t before = frames();
    server.reset(new GstServer(std::string(), std::string(), false, nullptr, port, environment));
    ASSERT_TRUE(feed.waitFor([&] { return frames() >= before + 20; }));
    EXPECT_EQ(1u, sessionsOf(*server)) << server->output();

    // Again with a reconnect time-out longer than the wait, while the video
    // receiver asks for haste: the stream comes back at once.
    viewers.stream.setReconnectTimeout(boost::posix_time::seconds(600));
    viewers.video.hurry = true;
    const std::size_t losses = [&] {
        std::lock_guard<std::mutex> guard(feed.lock);
        return feed.videoLost.size();
    }();
    server.reset();
    ASSERT_TRUE(feed.waitFor([&] { return feed.videoLost.size() > losses; }));
    before = frames();
    server.reset(new GstServer(std::string(), std::string(), false, nullptr, port, environment));
    ASSERT_TRUE(feed.waitFor([&] { return frames() >= before + 20; }));
    EXPECT_TRUE(viewers.stop());
    EXPECT_EQ(1u, sessionsOf(*server)) << server->output();

    ASSERT_TRUE(mark(2)) << tshark.output();
    // Everything before the second mark has been shown.
    std::istringstream lines(tshark.output());
    std::size_t teardowns = 0;
    for (std::string line; std::getline(lines, line);)
        teardowns += line.find(" TEARDOWN rtsp://") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1u, teardowns) << tshark.output();
}

// VLC as the server (video on demand, UDP only): the same receivers and chains.
TEST(RtspEndToEnd, FramesFromVlc) {
    OrlanTest::TempFolder folder("rtsp-e2e-vlc");
    const struct {
        const char* codec;
        std::vector<std::string> encode;
        const char* file;
    } cases[] = {
        {"AAC", {"-c:a", "aac", "-ar", "16000"}, "aac.mp4"},
        {"G.711", {"-c:a", "pcm_alaw", "-ar", "8000"}, "alaw.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string file = makeFile(folder, c.file, c.encode, "3.2");
        const Probe video = probe(folder, file, "v:0");
        const Probe audio = probe(folder, file, "a:0");
        VlcServer server(file);
        Viewers viewers(server.url(), RTSPClient::UDP, c.codec);
        Feed& feed = viewers.feed;
        viewers.stream.setReconnectTimeout(boost::posix_time::seconds(60));
        viewers.start();
        EXPECT_TRUE(feed.waitFor([&] { return !feed.videoLost.empty() && !feed.audioLost.empty(); }));
        const std::vector<OrlanTest::ReceivedFrame> sounds = viewers.audio.handler.frames();
        std::vector<std::size_t> soundSizes;
        for (const OrlanTest::ReceivedFrame& frame : sounds)
            soundSizes.push_back(frame.data.size());
        // VLC sends its RTCP BYE when it has read the file, while about a
        // second and a half of it is still to be paced out: what arrives
        // is the file from its start, at least its first second.
        expectHead(keysOf(viewers.video.handler), video.keys, video.keys.size() - 25);
        if (c.codec == std::string("AAC")) {
            expectHead(soundSizes, audio.sizes, audio.sizes.size() - 16);
        } else {
            // Packets of code words are cut anew: the bytes are the file's.
            const std::string raw = folder.file("alaw.raw");
            OrlanTest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-map", "0:a", "-c", "copy",
                                   "-f", "alaw", raw},
                                  folder.file("ffmpeg.log"));
            const std::string theirs = OrlanTest::readFile(raw);
            const std::vector<char> ours = viewers.audio.handler.joined();
            ASSERT_GE(ours.size(), 8000u);
            ASSERT_LE(ours.size(), theirs.size());
            EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));
        }
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(c.codec, sounds.front().name);
        EXPECT_TRUE(viewers.stop());
    }
}
