// Real streams made at test time by ffmpeg, x265 and GStreamer, through our
// links into the recording factory; ffprobe's packets are the oracle and the
// frames we deliver, written back, must decode without an error.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "H265Filter.h"
#include "MediaPeers.h"
#include "MediaTestSupport.h"
#include "MpegContainers.h"
#include "MpegFilters.h"
#include "NetworkNamespace.h"
#include "Sdp.h"
#include "StreamParsersDynamic.h"
#include "TempFolder.h"
#include "TimeStamp.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

std::string runTool(const std::vector<std::string>& argv) {
    // Unlike in decodeErrors() below, status 0 drops whatever the tool printed, so a warning alone
    // does not fail a test.
    const OrlanTest::CommandResult result = OrlanTest::runCommand(argv);
    return result.status == 0 ? std::string() : "status " + std::to_string(result.status) + ": " + result.output;
}

// The key flags of ffprobe's packets of the first video (or audio) stream.
std::vector<bool> probeKeys(const std::string& file, const std::string& folder, const char* stream = "v:0") {
    // -o keeps the list apart from the tool's error text. The name is the same for each call in a
    // folder, so a later call replaces the list that an earlier one has read.
    const std::string out = folder + "/probe.csv";
    const std::string error = runTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "packet=flags",
                                   "-of", "csv=p=0", "-o", out, file});
    EXPECT_EQ(error, "");
    std::vector<bool> keys;
    std::istringstream in(RtpTest::readFile(out));
    std::string line;
    // With csv=p=0 a line holds just the flags, and those of a key packet begin with K. Empty
    // lines are skipped, otherwise they would count as extra packets.
    while (std::getline(in, line))
        if (!line.empty())
            keys.push_back(line[0] == 'K');
    return keys;
}

// Empty when ffmpeg decodes the file without a word.
std::string decodeErrors(const std::string& file, const std::string& format, const std::string& folder) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin"};
    if (!format.empty()) {
        argv.push_back("-f");
        argv.push_back(format);
    }
    for (const char* a : {"-i"})
        argv.push_back(a);
    argv.push_back(file);
    for (const char* a : {"-f", "null", "-"})
        argv.push_back(a);
    const OrlanTest::CommandResult result = OrlanTest::runCommand(argv);
    // ffmpeg can meet a damaged frame, print a message and still end with status 0, so the output
    // itself is the answer here.
    return result.status == 0 ? result.output : "status " + std::to_string(result.status) + ": " + result.output;
}

std::vector<bool> keysOf(const OrlanTest::RecordingFrames& frames) {
    std::vector<bool> keys;
    for (const auto& f : frames.frames())
        keys.push_back(f.key);
    return keys;
}

// Ours against ffprobe's: the same flags, the last units at most held back
// where no end of the stream reaches the chain (a unit leaves only when a
// next one begins).
void expectSameFrames(const std::vector<bool>& ours, const std::vector<bool>& theirs, const std::string& name,
                      std::size_t held = 1) {
    // Without this, two empty lists would pass as equal. A failed ASSERT ends only this helper,
    // not the calling test.
    ASSERT_FALSE(theirs.empty()) << name;
    // held is added on the left instead of subtracted on the right, so a short list cannot wrap
    // below zero. With 75 packets and held at 1, 74 or 75 frames pass. The flags are then compared
    // over the shorter length.
    EXPECT_GE(ours.size() + held, theirs.size()) << name;
    EXPECT_LE(ours.size(), theirs.size()) << name;
    const std::size_t n = std::min(ours.size(), theirs.size());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(ours[i], theirs[i]) << name << " frame " << i;
}

void writeFrames(const std::string& path, const OrlanTest::RecordingFrames& frames) {
    const std::vector<char> all = frames.joined();
    RtpTest::writeFile(path, std::string(all.begin(), all.end()));
}

// The command has no output yet; with() appends codec, format and file to a copy. Three seconds at
// 25 frames a second make 75 frames.
const std::vector<std::string> SOURCE = {
    "ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "3"};

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// aud=1 puts a delimiter before each access unit, and scenecut=0 keeps scene changes from adding
// key frames between those that -g 12 asks for. With B-frames the coded order differs from the
// display order; our list and ffprobe's are both in stream order.
const std::vector<std::string> X264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p",      "-bf",
                                       "2",    "-g",      "12",       "-x264-params", "aud=1:scenecut=0"};
const std::vector<std::string> MPEG4 = {"-c:v", "mpeg4", "-bf", "2", "-g", "12"};
const std::vector<std::string> MPEG2 = {"-c:v", "mpeg2video", "-bf", "2", "-g", "12"};

// x265 from raw frames: open GOP, B-frames, hash SEI, delimiters, headers again at every key frame.
std::string makeH265(const std::string& folder) {
    // The y4m header carries size and frame rate, so x265 needs neither on its command line.
    const std::string y4m = folder + "/source.y4m";
    const std::string hevc = folder + "/source.hevc";
    EXPECT_EQ(runTool(with(SOURCE, {"-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", y4m})), "");
    EXPECT_EQ(runTool({"x265", "--input", y4m, "--bframes", "3", "--keyint", "24", "--min-keyint", "24", "--hash", "1",
                   "--aud", "--repeat-headers", "--log-level", "error", "-o", hevc}),
              "");
    return hevc;
}

// The chain is declared last and thus destroyed first, while the sink its filters were attached to
// is still there.
struct Road {
    VideoSink sink;
    DynamicStreamFilter chain;
};

} // namespace

TEST(RealData, ElementaryStreamsMatchFfprobe) {
    OrlanTest::TempFolder folder("media-es");
    const std::string h264 = folder.path() + "/source.264";
    const std::string m4v = folder.path() + "/source.m4v";
    ASSERT_EQ(runTool(with(with(SOURCE, X264), {"-f", "h264", h264})), "");
    ASSERT_EQ(runTool(with(with(SOURCE, MPEG4), {"-f", "m4v", m4v})), "");
    const std::string hevc = makeH265(folder.path());
    // build makes the chain: H264Filter takes the sink itself, while the H.265 and MPEG-4 filters
    // are followed by a sending filter that takes it. Chunks of 1400 bytes spread a large unit
    // over several calls; 64 KiB can bring several units in one.
    const struct {
        const char* name;
        std::string file;
        const char* format;
        std::function<void(Road&)> build;
        std::size_t chunk;
    } cases[] = {
        {"H.264 in 1400-byte chunks", h264, "h264",
         [](Road& r) { r.sink.attach(r.chain.pushFilter<H264Filter>(), "H264"); }, 1400},
        {"H.265 in 1400-byte chunks", hevc, "hevc",
         [](Road& r) {
             r.chain.pushFilter<H265Filter>();
             r.sink.attach(r.chain.pushFilter<VideoBufferSendingFilter>(), "H265");
         },
         1400},
        {"H.265 in 64 KiB chunks", hevc, "hevc",
         [](Road& r) {
             r.chain.pushFilter<H265Filter>();
             r.sink.attach(r.chain.pushFilter<VideoBufferSendingFilter>(), "H265");
         },
         65536},
        {"MPEG-4 in 1400-byte chunks", m4v, "m4v",
         [](Road& r) {
             r.chain.pushFilter<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>>();
             r.sink.attach(r.chain.pushFilter<VideoBufferSendingFilter>(), "MPEG4");
         },
         1400},
    };
    for (const auto& c : cases) {
        std::vector<bool> theirs = probeKeys(c.file, folder.path());
        auto road = std::make_unique<Road>();
        c.build(*road);
        // The last argument signals the end of the stream, so the final unit must come out too and
        // the comparison allows no held frame.
        feed(road->chain, RtpTest::readFile(c.file), c.chunk, true);
        expectSameFrames(keysOf(road->sink.handler), theirs, c.name, 0);
        const std::string out = folder.path() + "/ours." + c.format;
        writeFrames(out, road->sink.handler);
        EXPECT_EQ(decodeErrors(out, c.format, folder.path()), "") << c.name;
        // The chain still exists here, so neither it nor the handler may keep a frame alive after
        // delivery.
        EXPECT_EQ(road->sink.factory.alive(), 0u) << c.name;
        road.reset();
    }
}

TEST(RealData, TransportStreamsMatchFfprobe) {
    OrlanTest::TempFolder folder("media-ts");
    const struct {
        const char* name;
        std::vector<std::string> encode;
        const char* format;
    } cases[] = {
        {"H.264", with(SOURCE, X264), "h264"},
        {"MPEG-4", with(SOURCE, MPEG4), "m4v"},
        {"MPEG-2", with(SOURCE, MPEG2), "mpegvideo"},
        // The same encoder through ffmpeg, which stamps the packets for the muxer.
        {"H.265",
         with(SOURCE,
              {"-c:v", "libx265", "-x265-params", "bframes=3:keyint=24:hash=1:aud=1:repeat-headers=1:log-level=error"}),
         "hevc"},
    };
    for (const auto& c : cases) {
        const std::string ts = folder.path() + "/source.ts";
        ASSERT_EQ(runTool(with(c.encode, {"-f", "mpegts", ts})), "") << c.name;
        // The track names no encoding. With plain udp as transport the chain starts from the
        // transport stream and finds the codec in the data, so one description serves all four
        // cases.
        SDP::MediaTrack track;
        track.media = "video";
        track.transport = "udp";
        Road road;
        ASSERT_TRUE(initializeVideoFilter(track, road.chain, road.sink.params(), StatisticUpdate(), nullptr));
        // 1316 bytes are seven transport packets of 188.
        feed(road.chain, RtpTest::readFile(ts), 1316, true);
        // The select callback completed the chain with the sender.
        EXPECT_GE(road.chain.size(), 2u) << c.name;
        std::vector<bool> theirs = probeKeys(ts, folder.path());
        expectSameFrames(keysOf(road.sink.handler), theirs, c.name, 0);
        for (const auto& f : road.sink.handler.frames())
            EXPECT_NE(f.timeStamp & TIMESTAMP_RELATIVE_FLAG, 0u) << c.name;
        const std::string out = folder.path() + "/ours.es";
        writeFrames(out, road.sink.handler);
        EXPECT_EQ(decodeErrors(out, c.format, folder.path()), "") << c.name;
        EXPECT_EQ(road.sink.factory.alive(), 0u);
    }
}

TEST(RealData, ProgramStreamRoadOfTheNvr) {
    OrlanTest::TempFolder folder("media-ps");
    const std::string vob = folder.path() + "/source.vob";
    ASSERT_EQ(runTool(with(with(SOURCE, X264), {"-f", "vob", vob})), "");
    const std::string data = RtpTest::readFile(vob);
    Road road;
    road.sink.attach(road.chain.pushFilter<H264Filter>(), "H264");
    OrlanTest::RecordingLogger log;
    // The logger goes in by pointer and has to outlive the demultiplexer; its record is read at
    // the end to see why the MPEG-1 stream was refused.
    MPEGPSFilter demux(&log);
    // ffmpeg numbers its video stream freely; every number goes to the one chain.
    for (unsigned int number = 0; number < 16; ++number)
        demux.setVideoStreamNum(number, road.chain);
    // The device hands over whole packs.
    const std::string pack("\0\0\1\xBA", 4);
    // The pack start code does not turn up inside valid H.264 data: 0xBA after 00 00 01 would be a
    // NAL header with its top bit set, which the standard forbids.
    std::size_t begin = data.find(pack);
    std::size_t buffers = 0, parsed = 0;
    while (begin != std::string::npos) {
        // The search goes on four bytes later, past the code just found, or it would find the same
        // one again. The last pack has no follower and runs to the end of the data.
        const std::size_t next = data.find(pack, begin + 4);
        const std::size_t end = next == std::string::npos ? data.size() : next;
        Range r(data.data() + begin, data.data() + end);
        ++buffers;
        parsed += demux.process(r) ? 1 : 0;
        begin = next;
    }
    EXPECT_GT(buffers, 10u);
    // No end of the stream is signalled to this chain, so the default of one held frame applies.
    expectSameFrames(keysOf(road.sink.handler), probeKeys(vob, folder.path()), "program stream");
    const std::string out = folder.path() + "/ours.264";
    writeFrames(out, road.sink.handler);
    EXPECT_EQ(decodeErrors(out, "h264", folder.path()), "");

    // An MPEG-1 system stream is refused pack by pack.
    const std::string mpg = folder.path() + "/source.mpg";
    ASSERT_EQ(runTool(with(with(SOURCE, {"-c:v", "mpeg1video"}), {"-f", "mpeg", mpg})), "");
    const std::string old = RtpTest::readFile(mpg);
    // An MPEG-1 pack header has the bits 0010 after its start code and an MPEG-2 one has 01, so
    // the first pack is enough to tell them apart.
    Range r(old.data(), old.data() + old.size());
    EXPECT_FALSE(demux.process(r));
    EXPECT_TRUE(log.contains("MPEGPS Pack Header (0x01BA) corrupted."));
}

TEST(RealData, RtpChainsFromTheirSessionDescriptions) {
    OrlanTest::TempFolder folder("media-rtp");
    const std::string hevc = makeH265(folder.path());
    const std::string m4v = folder.path() + "/source.m4v";
    const std::string m2v = folder.path() + "/source.m2v";
    const std::string mp2 = folder.path() + "/source.mp2";
    const std::string mjpeg = folder.path() + "/source.mjpeg";
    ASSERT_EQ(runTool(with(with(SOURCE, MPEG4), {"-f", "m4v", m4v})), "");
    ASSERT_EQ(runTool(with(with(SOURCE, MPEG2), {"-f", "mpeg2video", m2v})), "");
    ASSERT_EQ(runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", mp2}),
              "");
    // RFC 2435 carries only the standard Huffman tables.
    ASSERT_EQ(runTool(with(SOURCE, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default", "-f", "mjpeg", mjpeg})),
              "");
    // file is what ffprobe reads as the oracle, and sender is the command whose RTP output is
    // captured; -re paces it at its natural rate, so a case takes about three seconds. ffmpeg's
    // mp3 demuxer also reads layer II, hence "mp3" for MPA.
    const struct {
        const char* name;
        std::string file;
        const char* probeStream;
        std::vector<std::string> sender;
        const char* format;
        bool audio;
    } cases[] = {
        {"H.265", hevc, "v:0", {"ffmpeg", "-v", "error", "-re", "-i", hevc, "-c", "copy"}, "hevc", false},
        {"MP4V-ES", m4v, "v:0", {"ffmpeg", "-v", "error", "-re", "-i", m4v, "-c", "copy"}, "m4v", false},
        {"MPV", m2v, "v:0", {"ffmpeg", "-v", "error", "-re", "-i", m2v, "-c", "copy"}, "mpegvideo", false},
        {"MPA", mp2, "a:0", {"ffmpeg", "-v", "error", "-re", "-i", mp2, "-c", "copy"}, "mp3", true},
        // ffmpeg sends JPEG only as it encodes it; the same encoder made the oracle's file.
        {"JPEG", mjpeg, "v:0",
         with({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "3"},
              {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default"}),
         "mjpeg", false},
    };
    std::vector<std::vector<std::string>> senders;
    for (const auto& c : cases)
        senders.push_back(c.sender);
    // All the commands go into a single call, and captures[i] is taken to belong to cases[i]; the
    // size check guards that pairing.
    const std::vector<RtpTest::RtpCapture> captures = RtpTest::captureFfmpeg(senders, folder.path());
    ASSERT_EQ(captures.size(), std::size(cases));
    for (std::size_t i = 0; i < captures.size(); ++i) {
        const auto& c = cases[i];
        ASSERT_EQ(captures[i].error, "") << c.name;
        SDP::SessionDescription sd;
        const char* first = captures[i].sdp.data();
        ASSERT_TRUE(SDP::parseSDP(first, first + captures[i].sdp.size(), sd)) << c.name;
        std::vector<SDP::MediaTrack> tracks;
        SDP::getMediaTracksFromSDP(sd, tracks);
        ASSERT_EQ(tracks.size(), 1u) << c.name;
        // The sinks of both kinds are declared before the chain, so the chain is destroyed first,
        // whichever of them it uses.
        VideoSink video;
        OrlanTest::RecordingFrameFactory audioFactory;
        OrlanTest::RecordingAudioHandler audioHandler;
        DynamicStreamFilter chain;
        if (c.audio) {
            AudioSinkParams p;
            p.factory = &audioFactory;
            p.handler = &audioHandler;
            ASSERT_TRUE(initializeAudioFilter(tracks[0], chain, p)) << c.name;
        } else {
            ASSERT_TRUE(initializeVideoFilter(tracks[0], chain, video.params(), StatisticUpdate(), nullptr)) << c.name;
        }
        // Whole RTP packets go in, header included; the chain made from the session description
        // takes them apart.
        for (const auto& packet : captures[i].rtp) {
            Range r(packet.data(), packet.data() + packet.size());
            chain.filter(r);
        }
        // The cast gives both arms one type, so the reference binds to the handler in use and no
        // copy is made.
        const OrlanTest::RecordingFrames& frames =
            c.audio ? static_cast<const OrlanTest::RecordingFrames&>(audioHandler) : video.handler;
        std::vector<bool> theirs = probeKeys(c.file, folder.path(), c.probeStream);
        if (c.audio) {
            // ffmpeg's packetizer may keep its last frame when it ends.
            ASSERT_FALSE(audioHandler.frames().empty());
            // An MP2 frame holds 1152 samples: three seconds at 48000 Hz make 125, so 124 or 125
            // pass. Key flags are not compared for audio.
            EXPECT_LE(audioHandler.count(), theirs.size()) << c.name;
            EXPECT_GE(audioHandler.count() + 1, theirs.size()) << c.name;
            EXPECT_EQ(audioHandler.frames()[0].name, "MP2");
        } else {
            expectSameFrames(keysOf(video.handler), theirs, c.name);
        }
        const std::string out = folder.path() + "/ours-" + std::to_string(i);
        writeFrames(out, frames);
        EXPECT_EQ(decodeErrors(out, c.format, folder.path()), "") << c.name;
    }
}

TEST(RealData, GStreamerPayloadersIntoOurChains) {
    OrlanTest::TempFolder folder("media-gst");
    const std::string ts = folder.path() + "/source.ts";
    ASSERT_EQ(runTool(with(with(SOURCE, X264), {"-f", "mpegts", ts})), "");
    // Payload type 33 is the fixed number for MP2T; 96 is a dynamic one that has meaning only
    // through the encoding name. format is used just for the transport stream case, as JPEG 2000
    // frames are decoded one by one.
    const struct {
        const char* name;
        const char* encoding;
        int payloadType;
        std::vector<std::string> pipeline;
        const char* format;
    } cases[] = {
        {"JPEG 2000",
         "JPEG2000",
         96,
         {"videotestsrc", "num-buffers=12", "!", "video/x-raw,width=320,height=240,framerate=25/1,format=I420", "!",
          "openjpegenc", "!", "rtpj2kpay", "mtu=1400"},
         ""},
        {"MPEG-2 TS", "MP2T", 33, {"filesrc", "location=" + ts, "!", "tsparse", "!", "rtpmp2tpay"}, "h264"},
    };
    for (const auto& c : cases) {
        const std::string framed = folder.path() + "/" + c.encoding + ".rtp";
        std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
        argv.insert(argv.end(), c.pipeline.begin(), c.pipeline.end());
        for (const std::string& a : {std::string("!"), std::string("rtpstreampay"), std::string("!"),
                                     std::string("filesink"), "location=" + framed})
            argv.push_back(a);
        ASSERT_EQ(runTool(argv), "") << c.name;
        // The pipeline leaves only framed packets and no session description, so the track is
        // filled in by hand with what the chain is chosen by.
        SDP::MediaTrack track;
        track.media = "video";
        track.transport = "RTP/AVP";
        track.format.encodingName = c.encoding;
        track.format.payloadType = c.payloadType;
        Road road;
        ASSERT_TRUE(initializeVideoFilter(track, road.chain, road.sink.params(), StatisticUpdate(), nullptr));
        for (const auto& packet : RtpTest::readFramed(framed)) {
            Range r(packet.data(), packet.data() + packet.size());
            road.chain.filter(r);
        }
        // Without the end signal the last unit could stay in the chain; the exact 12 frames and
        // the held count of 0 below depend on it.
        road.chain.endOfStream();
        const auto frames = road.sink.handler.frames();
        if (std::string(c.encoding) == "JPEG2000") {
            ASSERT_EQ(frames.size(), 12u);
            // Frames 0, 5 and 10 are written out and decoded. Each must be a key frame, since JPEG
            // 2000 codes an image without reference to others.
            for (std::size_t i = 0; i < frames.size(); i += 5) {
                EXPECT_TRUE(frames[i].key);
                EXPECT_EQ(frames[i].name, "JP2K");
                const std::string j2k = folder.path() + "/frame" + std::to_string(i) + ".j2k";
                RtpTest::writeFile(j2k, std::string(frames[i].data.begin(), frames[i].data.end()));
                EXPECT_EQ(
                    runTool({"opj_decompress", "-i", j2k, "-o", folder.path() + "/frame" + std::to_string(i) + ".pgx"}),
                    "");
            }
        } else {
            expectSameFrames(keysOf(road.sink.handler), probeKeys(ts, folder.path()), c.name, 0);
            const std::string out = folder.path() + "/ours.264";
            writeFrames(out, road.sink.handler);
            EXPECT_EQ(decodeErrors(out, c.format, folder.path()), "") << c.name;
        }
        EXPECT_EQ(road.sink.factory.alive(), 0u);
    }
}
