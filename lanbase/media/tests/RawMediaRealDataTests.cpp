// Audio, raw video and multipart streams made at test time by ffmpeg, sox and
// GStreamer, through our links; the tools' own decoders and converters are the
// oracle.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "AACFilter.h"
#include "AudioBufferSenders.h"
#include "MediaPeers.h"
#include "MediaTestSupport.h"
#include "MultipartFilter.h"
#include "NetworkNamespace.h"
#include "PSParserFilter.h"
#include "PackedToPlanar.h"
#include "PlanarBufferSender.h"
#include "ProgramStreamBuilder.h"
#include "TempFolder.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// Empty when the tool ran to a clean end, else its status and output.
std::string run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    const OrlanTest::CommandResult result = OrlanTest::runCommand(argv);
    // The output is handed over before the status is judged, so a caller can show the tool's words
    // after a failure too. On status 0 the returned string is empty whatever the tool printed.
    if (output)
        *output = result.output;
    if (result.status == -1 || result.status == 127)
        return "cannot run " + argv[0] + " (packages ffmpeg, sox, gstreamer1.0-tools)";
    return result.status == 0 ? std::string() : "status " + std::to_string(result.status) + ": " + result.output;
}

const std::vector<std::string> FFMPEG = {"ffmpeg", "-v", "error", "-nostdin", "-y"};

std::vector<std::string> ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> all = FFMPEG;
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// "key=value" lines of ffprobe.
std::map<std::string, std::string> probe(const std::string& file, const std::string& entries,
                                         const std::string& folder) {
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failed probe the map may be empty; operator[] then makes an empty string for the missing
    // key, and std::stoul throws on it.
    std::string out;
    EXPECT_EQ(run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries", entries,
                   "-of", "default=nw=1", file},
                  &out),
              "");
    std::map<std::string, std::string> values;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Frame borders are lost here: equal strings prove equal bytes, not an equal division into frames,
// which takes a count.
std::string joined(const OrlanTest::RecordingFrames& frames) {
    const std::vector<char> all = frames.joined();
    return std::string(all.begin(), all.end());
}

struct AudioRoad {
    OrlanTest::RecordingFrameFactory factory;
    OrlanTest::RecordingAudioHandler handler;
    DynamicStreamFilter chain;
    AudioSinkParams params() {
        AudioSinkParams p;
        p.factory = &factory;
        p.handler = &handler;
        return p;
    }
    ~AudioRoad() {
        // The filters may still hold buffers, so the chain goes before the count. The handler is
        // still there at that moment, so a frame it kept alive would fail the check too.
        chain.reset();
        EXPECT_EQ(factory.alive(), 0u);
    }
};

} // namespace

// One ADTS file takes two roads to the same frames: straight through ADTSFilter, and through
// GStreamer's RTP payloader into AACFilter and the AAC sender. Both are held to ffprobe's count
// and configuration, then to each other.
TEST(RawMediaRealData, AacOverAdtsAndRfc3640MatchFfprobe) {
    OrlanTest::TempFolder folder("media-aac");
    const std::string adts = folder.path() + "/source.aac";
    ASSERT_EQ(run(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a",
                          "aac", "-b:a", "96k", "-f", "adts", adts})),
              "");
    auto theirs = probe(adts, "stream=sample_rate,channels,profile,nb_read_packets", folder.path());
    const std::size_t packets = std::stoul(theirs["nb_read_packets"]);
    // An AAC LC frame covers 1024 samples, so two seconds at 44100 Hz make about 86 packets; the
    // bound catches a source that came out short.
    ASSERT_GT(packets, 50u);
    EXPECT_EQ(theirs["profile"], "LC");

    // A failed ASSERT in the lambda leaves only the lambda, and the test goes on. It also keeps
    // config[0] below from being read when the bytes did not parse.
    auto expectConfig = [&](const std::vector<char>& config, const char* road) {
        std::uint16_t channels = 0;
        std::uint32_t rate = 0;
        std::string error;
        ASSERT_TRUE(AudioBufferAACSendingFilter::parseAACExtradata(std::string(config.begin(), config.end()), channels,
                                                                   rate, error))
            << road << ": " << error;
        EXPECT_EQ(std::to_string(channels), theirs["channels"]) << road;
        EXPECT_EQ(std::to_string(rate), theirs["sample_rate"]) << road;
        // The top five bits of an AudioSpecificConfig are the object type. For 44100 Hz stereo LC
        // the bytes are 0x12 0x10: 0x12 >> 3 is 2, then come frequency index 4 and channel
        // configuration 2.
        EXPECT_EQ((static_cast<unsigned char>(config[0]) >> 3), 2u) << road << ": object type AAC LC";
    };

    AudioRoad viaAdts;
    auto* filter = viaAdts.chain.pushFilter<ADTSFilter>();
    filter->setSinkParams(viaAdts.params());
    filter->codec("AAC");
    feed(viaAdts.chain, RtpTest::readFile(adts), 1000);
    const auto adtsFrames = viaAdts.handler.frames();
    EXPECT_EQ(adtsFrames.size(), packets);
    ASSERT_FALSE(adtsFrames.empty());
    expectConfig(adtsFrames[0].extradata, "ADTS");

    // The same file as mpeg4-generic RTP, framed by RFC 4571 into a file.
    const std::string rtp = folder.path() + "/source.rtp";
    std::string gstLog;
    ASSERT_EQ(run({"gst-launch-1.0", "-v", "filesrc", "location=" + adts, "!", "aacparse", "!", "rtpmp4gpay", "!",
                   "rtpstreampay", "!", "filesink", "location=" + rtp},
                  &gstLog),
              "");
    const auto at = gstLog.find("config=(string)");
    ASSERT_NE(at, std::string::npos) << gstLog;
    // "config=(string)" is 15 characters long, so the value starts at at + 15 and runs to the
    // first separator. Without a separator the length wraps to a huge number and substr stops at
    // the end of the log.
    const std::string hex = gstLog.substr(at + 15, gstLog.find_first_of(",; \"", at + 15) - at - 15);
    std::vector<char> config;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        config.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    expectConfig(config, "RFC 3640");

    AudioRoad viaRtp;
    AACFilter* split = viaRtp.chain.pushFilter<AACFilter>();
    std::string fmtpConfig;
    // AAC-hbr puts a 16-bit header before each access unit: 13 bits of size, up to 8191 bytes, and
    // 3 bits of index. The parser sets up the split filter from these and gives the config back as
    // raw bytes, not as hex.
    ASSERT_TRUE(parseMpeg4MIME("streamtype=5;profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;"
                               "indexdeltalength=3;config=" +
                                   hex,
                               *split, fmtpConfig));
    EXPECT_EQ(fmtpConfig, std::string(config.begin(), config.end()));
    auto* sender = viaRtp.chain.pushFilter<AudioBufferAACSendingFilter>();
    sender->setSinkParams(viaRtp.params());
    sender->codec("AAC");
    sender->config(std::string(config.begin(), config.end()));
    for (const auto& packet : RtpTest::readFramed(rtp)) {
        ASSERT_GE(packet.size(), 12u);
        // The fixed RTP header has 12 bytes, and the low four bits of the first byte count the
        // 4-byte CSRC entries: 0x80 gives 12, 0x82 gives 20. The sum holds for packets without a
        // header extension.
        const std::size_t header = 12 + 4 * (packet[0] & 0x0F);
        Range payload(packet.data() + header, packet.data() + packet.size());
        viaRtp.chain.filter(payload);
    }
    const auto rtpFrames = viaRtp.handler.frames();
    ASSERT_EQ(rtpFrames.size(), packets);
    expectConfig(rtpFrames[0].extradata, "RFC 3640 sender");
    // RFC 3640 carries bare access units, so equal bytes also prove that ADTSFilter strips the
    // ADTS headers from what it delivers.
    for (std::size_t i = 0; i < packets; ++i)
        EXPECT_EQ(rtpFrames[i].data, adtsFrames[i].data) << "access unit " << i;
}

TEST(RawMediaRealData, G726RepackedDecodesToTheSameSamples) {
    OrlanTest::TempFolder folder("media-g726");
    const std::string wav = folder.path() + "/source.wav";
    ASSERT_EQ(run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "300-900"}), "");
    for (unsigned int bits : {2u, 3u, 4u, 5u}) {
        const unsigned int bitRate = bits * 8000;
        const std::string name = std::to_string(bitRate);
        const std::string original = folder.path() + "/source" + name + ".g726le";
        ASSERT_EQ(run(ffmpeg({"-i", wav, "-c:a", "g726le", "-b:a", std::to_string(bitRate), "-f", "g726le", original})),
                  "")
            << name;
        AudioRoad road;
        auto* sender = road.chain.pushFilter<AudioBufferG7xxSendingFilter>();
        sender->setSinkParams(road.params());
        sender->codec("G.726");
        // The swap works here in the other direction: little-endian code words go in, and the
        // result is decoded as big-endian g726. Eight 3-bit words fill 3 bytes, so a 101-byte
        // piece holds 33 such groups and leaves 2 bytes; with 5 bits it is 20 groups and 1 byte.
        // At 2 and 4 bits whole words fill each byte and nothing is left over.
        sender->bitRate(bitRate).convertBEToLE(true);
        // Pieces that cut code-word groups: what is left waits for the next piece.
        feed(road.chain, RtpTest::readFile(original), 101);
        const std::string ours = folder.path() + "/ours" + name + ".g726";
        RtpTest::writeFile(ours, joined(road.handler));
        const std::string size = std::to_string(bits);
        const std::string theirPcm = folder.path() + "/their" + name + ".pcm";
        const std::string ourPcm = folder.path() + "/ours" + name + ".pcm";
        ASSERT_EQ(run(ffmpeg({"-f", "g726le", "-code_size", size, "-sample_rate", "8000", "-i", original, "-f", "s16le",
                              theirPcm})),
                  "");
        ASSERT_EQ(
            run(ffmpeg({"-f", "g726", "-code_size", size, "-sample_rate", "8000", "-i", ours, "-f", "s16le", ourPcm})),
            "");
        const std::string theirSamples = RtpTest::readFile(theirPcm);
        // One second is 8000 samples of two bytes, about 16000 bytes. The bound keeps two empty or
        // cut-off files from passing as equal.
        EXPECT_GT(theirSamples.size(), 15000u) << name;
        EXPECT_TRUE(RtpTest::readFile(ourPcm) == theirSamples) << name << " bit/s decodes differently";
    }
}

TEST(RawMediaRealData, PlanesEqualFfmpegAtEveryLevel) {
    OrlanTest::TempFolder folder("media-yuv");
    // The loop over levels below stops at the highest one this processor supports; code for a
    // higher level could use instructions it lacks.
    const int top = cpuLevelFor(readCpuFeatures());
    // Each pair keeps its chroma sampling, 4:2:2 to 4:2:2 or 4:2:0 to 4:2:0, so ffmpeg only moves
    // samples and rounds nothing. That is what allows a byte-for-byte comparison.
    const struct {
        const char* format;
        const char* planar;
    } formats[] = {
        {"yuyv422", "yuv422p"}, {"uyvy422", "yuv422p"}, {"yvyu422", "yuv422p"},
        {"nv12", "yuv420p"},    {"yuv420p", "yuv420p"},
    };
    // A width of 98 is no multiple of 16 or 32, so code that works in blocks has a rest to finish
    // in each row, and the chroma width of 49 is odd. With 4:2:0 the 30 rows leave 15 chroma rows.
    const std::pair<unsigned int, unsigned int> sizes[] = {{64, 48}, {98, 30}, {352, 288}};
    for (const auto& f : formats)
        for (const auto& s : sizes) {
            const std::string geometry = std::to_string(s.first) + "x" + std::to_string(s.second);
            const std::string tag = std::string(f.format) + "-" + geometry;
            const std::string source = folder.path() + "/" + tag + ".raw";
            const std::string reference = folder.path() + "/" + tag + ".ref";
            ASSERT_EQ(run(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + geometry + ":rate=5", "-frames:v", "3",
                                  "-pix_fmt", f.format, "-f", "rawvideo", source})),
                      "");
            ASSERT_EQ(run(ffmpeg({"-f", "rawvideo", "-pix_fmt", f.format, "-s", geometry, "-i", source, "-pix_fmt",
                                  f.planar, "-f", "rawvideo", reference})),
                      "");
            const std::string input = RtpTest::readFile(source), expected = RtpTest::readFile(reference);
            for (int level = 0; level <= top; ++level) {
                // cpuLevel is a global that outlives this test. It is set before the filter is
                // made, so it holds whether it is read at construction or for each frame, and it
                // is put back before the checks. An ASSERT added in between could return early and
                // leave the level changed for later tests.
                const int saved = cpuLevel;
                cpuLevel = level;
                DynamicStreamFilter chain;
                OrlanTest::RecordingFrameFactory factory;
                OrlanTest::RecordingVideoHandler handler;
                VideoSinkParams p;
                p.factory = &factory;
                p.handler = &handler;
                const std::string name = f.format;
                PlanarBufferSendingFilterBase* base = nullptr;
                if (name == "yuyv422")
                    base = chain.pushFilter<PlanarBufferSendingFilter<YUY2Layout>>();
                else if (name == "uyvy422")
                    base = chain.pushFilter<PlanarBufferSendingFilter<UYVYLayout>>();
                else if (name == "yvyu422")
                    base = chain.pushFilter<PlanarBufferSendingFilter<YVYULayout>>();
                else if (name == "nv12")
                    base = chain.pushFilter<PlanarBufferSendingFilter<NV12Layout>>();
                else
                    base = chain.pushFilter<PlanarBufferSendingFilter<IYUVLayout>>();
                base->setSinkParams(p);
                base->imageSize(s.first, s.second);
                const std::size_t frameSize = input.size() / 3;
                for (std::size_t i = 0; i < 3; ++i) {
                    Range frame(input.data() + i * frameSize, input.data() + (i + 1) * frameSize);
                    chain.filter(frame);
                }
                cpuLevel = saved;
                EXPECT_EQ(handler.count(), 3u) << tag;
                EXPECT_TRUE(joined(handler) == expected) << tag << " differs from ffmpeg at level " << level;
                // The chain is declared before the factory and would outlive it, so it is emptied
                // here by hand; the count after it then shows whether a buffer was left behind.
                chain.reset();
                EXPECT_EQ(factory.alive(), 0u);
            }
        }
    if (top < 5)
        std::cout << "[ INFO     ] levels above " << top << " not run on this processor" << std::endl;
}

TEST(RawMediaRealData, MultipartStreamsSplitIntoDecodableJpegs) {
    OrlanTest::TempFolder folder("media-mpjpeg");
    const std::string ffmpegStream = folder.path() + "/ffmpeg.mjpeg";
    const std::string gstStream = folder.path() + "/gst.mjpeg";
    ASSERT_EQ(run(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5", "-frames:v", "7", "-c:v", "mjpeg", "-f",
                          "mpjpeg", ffmpegStream})),
              "");
    ASSERT_EQ(run({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=7", "!", "video/x-raw,width=160,height=120",
                   "!", "jpegenc", "!", "multipartmux", "!", "filesink", "location=" + gstStream}),
              "");
    // Pieces of 700 bytes cut through boundaries, part headers and images; 1 MiB puts many parts
    // into one buffer, so that repeated calls must find them one by one.
    for (const std::string& file : {ffmpegStream, gstStream})
        for (std::size_t piece : {std::size_t(700), std::size_t(1) << 20}) {
            MultipartFilterBase<FrameMultiplexerDefault> multipart;
            // The two tools write different boundary strings, and a file has no HTTP header to
            // announce them, so the filter learns the boundary from the stream.
            multipart.useFirstBoundary();
            const std::string data = RtpTest::readFile(file);
            std::string buffer;
            std::vector<std::string> parts;
            for (std::size_t at = 0; at < data.size(); at += piece) {
                buffer += data.substr(at, piece);
                // The range is made after the append, which may move the buffer. process()
                // advances r past what it used and returns an empty range when it has no further
                // part to give, so the loop takes out each part this piece completed.
                Range r(buffer.data(), buffer.data() + buffer.size());
                for (Range out = multipart.process(r); !out.empty(); out = multipart.process(r))
                    parts.emplace_back(out.begin(), out.end());
                // What process() did not use stays at the front for the next piece: with 700 bytes
                // in and none used, the next round offers 1400. The parts were copied out before,
                // since a returned range may point into this buffer.
                buffer.erase(0, static_cast<std::size_t>(r.begin() - buffer.data()));
            }
            // The last part ends with the stream: a closing line brings it out.
            buffer += "\r\n" + multipart.getBoundary() + "\r\n";
            Range r(buffer.data(), buffer.data() + buffer.size());
            for (Range out = multipart.process(r); !out.empty(); out = multipart.process(r))
                parts.emplace_back(out.begin(), out.end());
            ASSERT_EQ(parts.size(), 7u) << file << " in pieces of " << piece;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const std::string jpeg = folder.path() + "/part" + std::to_string(i) + ".jpg";
                RtpTest::writeFile(jpeg, parts[i]);
                EXPECT_EQ(run(ffmpeg({"-i", jpeg, "-f", "null", "-"})), "") << file << " part " << i;
            }
        }
}

namespace {

// Hands what reaches it, and every information object, to another chain.
struct Forward {
    // Null until the codec of the video stream is known; what arrives before that is used up and
    // dropped.
    DynamicStreamFilter* target = nullptr;
    Range process(Range& input) {
        if (target) {
            Range r = input;
            target->filter(r);
        }
        input = Range(input.end(), input.end());
        return input;
    }
    void consume(Range) {}
    void handleInfo(const boost::any& info) {
        if (target)
            target->processInfo(info);
    }
};

// An Annex B stream cut before every access-unit delimiter (its first header byte given).
std::vector<std::string> accessUnits(const std::string& es, unsigned char delimiter) {
    std::vector<std::size_t> starts;
    // The bound adds to i instead of subtracting from the size, so a short stream cannot wrap
    // below zero. A four-byte start code stays with its unit: in 00 00 00 01 09 the match is at 1
    // and the cut at 0. Bytes before the first delimiter go into no unit.
    for (std::size_t i = 0; i + 4 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && static_cast<unsigned char>(es[i + 3]) == delimiter)
            starts.push_back(i > 0 && es[i - 1] == 0 ? i - 1 : i);
    std::vector<std::string> units;
    for (std::size_t k = 0; k < starts.size(); ++k)
        units.push_back(es.substr(starts[k], (k + 1 < starts.size() ? starts[k + 1] : es.size()) - starts[k]));
    return units;
}

} // namespace

TEST(RawMediaRealData, ProgramStreamsAroundFfmpegStreams) {
    OrlanTest::TempFolder folder("media-ps");
    const std::string ulaw = folder.path() + "/audio.ul";
    ASSERT_EQ(run({"sox", "-n", "-r", "8000", "-c", "1", "-t", "ul", ulaw, "synth", "2", "sine", "600"}), "");
    const std::string audio = RtpTest::readFile(ulaw);
    // streamType goes into the program stream map. delimiter is the first header byte of an
    // access-unit delimiter: type 9 gives 0x09 in H.264; in H.265 type 35 sits one bit higher, and
    // 35 * 2 is 0x46. The aud=1 options make the encoders write these units, without which
    // accessUnits() finds nothing.
    const struct {
        const char* name;
        int streamType;
        unsigned char delimiter;
        std::vector<std::string> encode;
        const char* format;
    } cases[] = {
        {"H.264", 0x1B, 0x09, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12", "-x264-params", "aud=1"}, "h264"},
        {"H.265",
         0x24,
         0x46,
         {"-c:v", "libx265", "-x265-params", "keyint=12:aud=1:repeat-headers=1:log-level=error"},
         "hevc"},
    };
    for (const auto& k : cases) {
        const std::string es = folder.path() + "/video." + k.format;
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "2"};
        args.insert(args.end(), k.encode.begin(), k.encode.end());
        args.insert(args.end(), {"-f", k.format, es});
        ASSERT_EQ(run(ffmpeg(args)), "") << k.name;
        std::string probeOut;
        ASSERT_EQ(run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                       "stream=nb_read_packets", "-of", "csv=p=0", es},
                      &probeOut),
                  "");
        const std::size_t packets = std::stoul(probeOut);
        const auto units = accessUnits(RtpTest::readFile(es), k.delimiter);
        ASSERT_EQ(units.size(), packets) << k.name;

        // One pack a frame: the video PES (split at 60000 bytes), then 40 ms of G.711.
        using namespace PsTest;
        Bytes stream = pack() + map({{k.streamType, 0xE0, {}}, {0x91, 0xC0, {}}});
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (i > 0)
                stream = stream + pack();
            // A PES packet has a 16-bit length, so 60000 leaves room for the header below 65535. A
            // unit of 130000 bytes becomes 60000, 60000 and 10000, and only the first piece gets a
            // time stamp. At 25 frames a second the 90 kHz clock moves 3600 a frame: 3600, 7200
            // and so on.
            for (std::size_t at = 0; at < units[i].size(); at += 60000) {
                const std::string piece = units[i].substr(at, 60000);
                stream =
                    stream + pes(0xE0, Bytes(piece.begin(), piece.end()), at == 0 ? std::int64_t(3600 * i + 3600) : -1);
            }
            // 320 bytes are 40 ms at 8000 bytes a second. Two seconds give 16000 bytes, just
            // enough for 50 frames; a start beyond the end makes substr throw, so the lengths of
            // both sources belong together.
            const std::string sound = audio.substr(320 * i, 320);
            if (!sound.empty())
                stream = stream + pes(0xC0, Bytes(sound.begin(), sound.end()), std::int64_t(3600 * i + 3600));
        }

        VideoSink video;
        AudioRoad sound;
        // The chains are declared after video and sound and are therefore destroyed before them.
        // This matters for sound, whose destructor counts live buffers: the audio filters sit in
        // audioChain, not in its own chain.
        DynamicStreamFilter videoChain, audioChain;
        DynamicStreamFilter demux;
        auto* parser = demux.pushFilter<PSParserFilter>();
        auto* forward = demux.pushFilter<Forward>();
        // A failed ASSERT leaves only this callback, with target still null, so the video would be
        // dropped and the frame count below would fail. The target is set once the chain has its
        // filters.
        parser->setOnVideoStreamCodecFound([&](char type) {
            ASSERT_NE(updateVideoFilterForPSStrem(videoChain, type, video.params(), nullptr), nullptr);
            forward->target = &videoChain;
        });
        parser->setOnAudioStreamCodecFound(
            [&](char type) { updateAudioFilterForPSStrem(audioChain, type, sound.params(), nullptr); });
        parser->setOnAudioFrame([&](const char* data, unsigned int size, std::uint64_t) {
            Range r(data, data + size);
            audioChain.filter(r);
        });
        feed(demux, std::string(stream.begin(), stream.end()), 1316);

        const std::size_t frames = video.handler.count();
        EXPECT_LE(frames, packets) << k.name;
        EXPECT_GE(frames + 2, packets) << k.name;
        const std::string ours = folder.path() + "/ours." + k.format;
        RtpTest::writeFile(ours, joined(video.handler));
        // ffmpeg can report a damaged frame and still end with status 0, so the log must be empty
        // as well.
        std::string decodeLog;
        EXPECT_EQ(run(ffmpeg({"-v", "error", "-f", k.format, "-i", ours, "-f", "null", "-"}), &decodeLog), "")
            << k.name;
        EXPECT_EQ(decodeLog, "") << k.name;
        EXPECT_TRUE(joined(sound.handler) == audio.substr(0, 320 * units.size())) << k.name << ": G.711 bytes";
        videoChain.reset();
        EXPECT_EQ(video.factory.alive(), 0u);
    }
}

TEST(RawMediaRealData, GstreamerPayloadsThroughTheSenders) {
    OrlanTest::TempFolder folder("media-gst-audio");
    const std::string wav = folder.path() + "/source.wav";
    const std::string pcm = folder.path() + "/source.s16";
    const std::string ulaw = folder.path() + "/source.ul";
    ASSERT_EQ(run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "200-2000"}), "");
    ASSERT_EQ(run({"sox", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", pcm}), "");
    ASSERT_EQ(run({"sox", wav, "-t", "ul", ulaw}), "");
    // input is both what GStreamer packs and what must come out at the end; the trip is lossless,
    // so no decoder is needed. pcm selects how the receiving chain is built.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> elements;
        bool pcm;
    } cases[] = {
        {"rtppcmupay",
         ulaw,
         {"rawaudioparse", "use-sink-caps=false", "format=mulaw", "sample-rate=8000", "num-channels=1", "!",
          "rtppcmupay"},
         false},
        // L16 travels big-endian; the PCM sender turns it back.
        {"rtpL16pay",
         pcm,
         {"rawaudioparse", "use-sink-caps=false", "format=pcm", "pcm-format=s16le", "sample-rate=8000",
          "num-channels=1", "!", "audioconvert", "!", "audio/x-raw,format=S16BE", "!", "rtpL16pay"},
         true},
    };
    for (const auto& k : cases) {
        const std::string rtp = folder.path() + "/" + k.name + ".rtp";
        std::vector<std::string> argv = {"gst-launch-1.0", "-q", "filesrc", "location=" + k.input, "!"};
        argv.insert(argv.end(), k.elements.begin(), k.elements.end());
        argv.insert(argv.end(), {"!", "rtpstreampay", "!", "filesink", "location=" + rtp});
        ASSERT_EQ(run(argv), "") << k.name;
        AudioRoad road;
        // L16 needs a sender configured by hand with sample width, rate and byte swap; the mu-law
        // case takes the chain that the program stream code builds for its stream type.
        if (k.pcm) {
            auto* s = road.chain.pushFilter<AudioBufferPcmSendingFilter>();
            s->setSinkParams(road.params());
            s->codec("PCM");
            s->bitPerSample(16).sampleRate(8000).convertBEToLE(true);
        } else {
            updateAudioFilterForPSStrem(road.chain, PS_STREAM_TYPE_G711u, road.params(), nullptr);
        }
        std::size_t packets = 0;
        for (const auto& packet : RtpTest::readFramed(rtp)) {
            ASSERT_GE(packet.size(), 12u);
            Range payload(packet.data() + 12 + 4 * (packet[0] & 0x0F), packet.data() + packet.size());
            road.chain.filter(payload);
            ++packets;
        }
        EXPECT_EQ(road.handler.count(), packets) << k.name;
        EXPECT_TRUE(joined(road.handler) == RtpTest::readFile(k.input)) << k.name << ": the samples differ";
    }
}
