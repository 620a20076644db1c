// A shared stream from GStreamer's RTSP server to a host's frame handlers: a
// video and an audio receiver on one URL fill their tracks' chains, and what
// the handlers get is what ffprobe lists for the file the server plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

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
        return false;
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
        return false;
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
        const std::string file = folder.file(c.file);
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=8000", "-t", "3.2", "-c:v", "libx264",
                                         "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-ac", "1"};
        argv.insert(argv.end(), c.encode.begin(), c.encode.end());
        argv.push_back(file);
        OrlanTest::runProgram(argv, folder.file("ffmpeg.log"));
        const Probe video = probe(folder, file, "v:0");
        const Probe audio = probe(folder, file, "a:0");
        for (RTSPClient::TransportProtocol transport : {RTSPClient::UDP, RTSPClient::TCP}) {
            SCOPED_TRACE(std::string(c.codec) + " over " + RTSPClient::getTransportProtocolName(transport));
            GstServer server(std::string(), std::string(), false, nullptr, 0,
                             {"GST_RTSP_FILE=" + file, std::string("GST_RTSP_AUDIO=") + c.audio});
            const SDP::SessionDescription description = describe(server.url());
            Feed feed;
            UrlInfo url;
            ASSERT_TRUE(parseUrl(server.url(), url));
            VideoReceiver videoReceiver;
            AudioReceiver audioReceiver;
            audioReceiver.description = &description;
            audioReceiver.codec = c.codec;
            for (Receiver* receiver : {static_cast<Receiver*>(&videoReceiver), static_cast<Receiver*>(&audioReceiver)}) {
                receiver->feed = &feed;
                receiver->connection = genConnectionInfo(url);
                receiver->transport = transport;
            }
            videoReceiver.handler.feed = &feed;
            audioReceiver.handler.feed = &feed;
            OrlanTest::RecordingLogger logger(0);
            RTSPSource source(0, &logger);
            RTSPStream& stream = source.getStream(0);
            stream.setReconnectTimeout(boost::posix_time::seconds(60));
            stream.regReceiver(&videoReceiver);
            stream.regReceiver(&audioReceiver);
            // The file's end ends the session.
            EXPECT_TRUE(feed.waitFor([&] { return !feed.videoLost.empty() && !feed.audioLost.empty(); }));

            // A picture leaves the framer when the next one begins, so the
            // last stays. The session ends with the first RTCP BYE: with AAC
            // it is the audio track's, and the last audio unit and the
            // picture before the last, sent around it, may be missing too.
            const std::vector<OrlanTest::ReceivedFrame> sounds = audioReceiver.handler.frames();
            std::vector<std::size_t> soundSizes;
            std::size_t soundBytes = 0;
            for (const OrlanTest::ReceivedFrame& frame : sounds) {
                soundSizes.push_back(frame.data.size());
                soundBytes += frame.data.size();
            }
            if (c.codec == std::string("AAC")) {
                expectHead(keysOf(videoReceiver.handler), video.keys, 2);
                expectHead(soundSizes, audio.sizes, 1);
            } else {
                expectHead(keysOf(videoReceiver.handler), video.keys, 1);
                // Packets of code words are cut anew: the bytes are the file's.
                EXPECT_EQ(audio.bytes, soundBytes);
            }
            ASSERT_FALSE(sounds.empty());
            EXPECT_EQ(c.codec, sounds.front().name);

            bool stopped = false;
            stream.unregReceiver(&audioReceiver);
            stream.unregReceiver(&videoReceiver, [&] {
                std::lock_guard<std::mutex> guard(feed.lock);
                stopped = true;
                feed.changed.notify_all();
            });
            EXPECT_TRUE(feed.waitFor([&] { return stopped; }));
            std::istringstream printed(server.output());
            std::size_t sessions = 0;
            for (std::string line; std::getline(printed, line);)
                sessions += line.compare(0, 8, "session ") == 0 ? 1 : 0;
            EXPECT_EQ(1u, sessions) << server.output();
            if (::testing::Test::HasFailure())
                for (const std::string& line : logger.texts())
                    std::cerr << "  log: " << line.substr(0, 300) << "\n";
        }
    }
}
