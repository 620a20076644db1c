// Our depacketizers and splitter on packets made by ffmpeg and GStreamer,
// checked against their own depayloaders, ffprobe and decoded frame MD5s.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "Base64.h"
#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "H264OverRtpFilter.h"
#include "H264Splitter.h"
#include "H265OverRtpFilter.h"
#include "MediaPeers.h"
#include "MjpegFilterRtp.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RtpFilter.h"
#include "RtpReceptionStats.h"
#include "RtpReorderer.h"
#include "Sdp.h"
#include "SplitterLink.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "TimeStamp.h"

using namespace QRN8::Utility;
using namespace RtpTest;

namespace {

// The tools end by themselves; this only bounds a hang.
const std::chrono::minutes TOOL_LIMIT(10);

// Annex B into NAL units, start codes and trailing zeros removed.
std::vector<std::string> nalUnits(const std::string& s) {
    std::vector<std::string> out;
    // The explicit length is needed because the literal begins with a zero byte; without it the
    // string would be empty and match everywhere.
    std::size_t i = s.find(std::string("\0\0\1", 3));
    while (i != std::string::npos) {
        std::size_t start = i + 3;
        std::size_t next = s.find(std::string("\0\0\1", 3), start);
        std::size_t end = next == std::string::npos ? s.size() : next;
        // The search finds the last three bytes of a four-byte code, which leaves its first zero
        // at the end of the unit before. A NAL unit does not end in a zero byte, so stripping
        // takes nothing that belongs to it.
        while (end > start && s[end - 1] == 0)
            --end;
        out.push_back(s.substr(start, end - start));
        i = next;
    }
    return out;
}

bool isParameterSet(const std::string& nal, bool h265) {
    if (nal.empty())
        return false;
    // H.265 keeps the type in the six bits above the lowest one: 0x40 gives 32, a VPS, and 33 and
    // 34 are SPS and PPS. H.264 uses the low five bits: 0x67 gives 7, an SPS, and 0x68 gives 8, a
    // PPS.
    unsigned t = h265 ? (static_cast<unsigned char>(nal[0]) >> 1) & 0x3F : nal[0] & 0x1F;
    return h265 ? (t >= 32 && t <= 34) : (t == 7 || t == 8);
}

std::vector<std::string> withoutParameterSets(const std::vector<std::string>& nals, bool h265) {
    std::vector<std::string> out;
    for (const std::string& n : nals)
        if (!isParameterSet(n, h265))
            out.push_back(n);
    return out;
}

// Decodes: the parameter sets in an SDP are base64 text, while the NAL units they are compared
// with are raw bytes.
std::string base64(const std::string& text) {
    return QRN8::Base64::base64Decode(text);
}

// Uses EXPECT and not ASSERT because gtest's fatal checks can only return from void functions. An
// SDP without tracks therefore yields a default track after the failure is recorded.
SDP::MediaTrack trackOf(const std::string& sdp) {
    SDP::SessionDescription sd;
    const char* first = sdp.data();
    EXPECT_TRUE(SDP::parseSDP(first, static_cast<const char*>(sdp.data() + sdp.size()), sd));
    std::vector<SDP::MediaTrack> tracks;
    SDP::getMediaTracksFromSDP(sd, tracks);
    EXPECT_EQ(tracks.size(), 1u) << sdp;
    return tracks.empty() ? SDP::MediaTrack() : tracks[0];
}

// Copies what passes, for the comparisons, and hands it on.
struct Tee {
    std::string* out;
    explicit Tee(std::string* o) : out(o) {}
    ByteRange process(ByteRange& input) {
        out->append(input.begin(), input.end());
        // The range is copied before input is moved to its own end: the copy goes on down the
        // chain, and the empty input says that nothing is left to process.
        ByteRange all = input;
        input = ByteRange(input.end(), input.end());
        return all;
    }
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

struct AccessUnit {
    std::string bytes;
    bool key;
};

// Keeps every access unit the splitter gives.
class UnitCollector : public RtpTest::SplitterLink {
public:
    // Only the pointer is kept, so the vector must outlive the chain that holds this link.
    explicit UnitCollector(std::vector<AccessUnit>* units) : units_(units) {}

protected:
    int CallBack(unsigned char* data, unsigned int size, bool keyFrame) override {
        units_->push_back({std::string(reinterpret_cast<char*>(data), size), keyFrame});
        // 0 keeps the splitter going; another answer could stop it in the middle of the input.
        return 0;
    }

private:
    std::vector<AccessUnit>* units_;
};

// Lets the media through unchanged and picks the parameter sets out of the side information. Each
// new message replaces the sets caught before.
struct SpropCatcher {
    std::string* sets;
    explicit SpropCatcher(std::string* s) : sets(s) {}
    ByteRange process(ByteRange& input) {
        ByteRange all = input;
        input = ByteRange(input.end(), input.end());
        return all;
    }
    void consume(ByteRange) {}
    void handleInfo(const boost::any& info) {
        // The pointer form of any_cast gives null for any other type, so unrelated messages are
        // passed over without an exception.
        if (const SpropParameters* p = boost::any_cast<SpropParameters>(&info))
            *sets = p->parameterSets;
    }
};

// Ends the JPEG chain. Each call to process is stored as one image, so the count of calls is the
// count of images the tests compare.
struct Images {
    std::vector<std::string>* images;
    explicit Images(std::vector<std::string>* i) : images(i) {}
    ByteRange process(ByteRange& input) {
        images->emplace_back(input.begin(), input.end());
        input = ByteRange(input.end(), input.end());
        // input is empty by now, so nothing is handed on.
        return input;
    }
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

struct Output {
    std::string stream;              // depacketized bytes
    std::string spropSets;           // H.265 sets sent along the chain
    std::vector<AccessUnit> units;   // H.264 splitter
    std::vector<std::string> images; // JPEG
};

enum Codec { H264, H265, JPEG };

// The shipped chain's links for the codec, the datagrams in the order given.
Output depacketize(Codec codec, const SDP::MediaTrack& track, const std::vector<Bytes>& datagrams,
                   bool reorder = false) {
    // Declared before the chain because its links keep pointers into it, and locals are destroyed
    // in reverse order.
    Output out;
    DynamicStreamFilter chain;
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    rtp->passFurtherOnMarker(false);
    rtp->payloadType(static_cast<std::uint8_t>(track.format.payloadType));
    if (codec == H264) {
        // The sets go in before the first datagram, which is why they lead the stream that the Tee
        // records.
        chain.pushFilter<H264OverRTPFilter>()->addSpropParameterSets(track.format.spropParameterSets);
        chain.pushFilter<Tee>(&out.stream);
        chain.pushFilter<UnitCollector>(&out.units);
    } else if (codec == H265) {
        // The catcher is pushed before the sets are added, so it is in place whenever they are
        // sent along the chain. Unlike the H.264 sets, these are not found in out.stream.
        H265OverRTPFilter* h265 = chain.pushFilter<H265OverRTPFilter>();
        chain.pushFilter<SpropCatcher>(&out.spropSets);
        chain.pushFilter<Tee>(&out.stream);
        // One string of three base64 fields, VPS:SPS:PPS. Without a VPS it is not handed over, as
        // with GStreamer's packets, whose track has no sets.
        std::string sets = track.format.spropVps + ":" + track.format.spropSps + ":" + track.format.spropPps;
        if (!track.format.spropVps.empty())
            h265->addSpropParameterSets(sets);
    } else {
        chain.pushFilter<MJPEGFilterRTP>()->setDefaultResolution(track.width, track.height);
        chain.pushFilter<Images>(&out.images);
    }
    QRN8::rtsp::RtpReorderer reorderer;
    for (const Bytes& d : datagrams) {
        if (reorder) {
            // One datagram can release none, one or several: a late one may free those that were
            // waiting for it, and each is then filtered on its own.
            for (const auto& ready : reorderer.process(ByteRange(d.data(), d.data() + d.size()))) {
                ByteRange r(ready->data(), ready->data() + ready->size());
                chain.filter(r);
            }
        } else {
            ByteRange r(d.data(), d.data() + d.size());
            chain.filter(r);
        }
    }
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The MD5 column of ffmpeg's framemd5 output.
std::vector<std::string> frameMd5(const std::string& file, const std::string& folder, const std::string& format = "") {
    // Named after the input file, so two inputs with the same file name in one folder would
    // overwrite each other's result.
    std::string out = folder + "/" + std::filesystem::path(file).filename().string() + ".md5";
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    // ffmpeg applies an option to the next file named, so this -f must stand before -i to choose
    // the demuxer. The later -f chooses framemd5 for the output.
    if (!format.empty()) {
        argv.push_back("-f");
        argv.push_back(format);
    }
    for (const std::string& a : {std::string("-i"), file, std::string("-f"), std::string("framemd5"), out})
        argv.push_back(a);
    const OrlanTest::CommandResult md5 = OrlanTest::runCommand(argv);
    EXPECT_EQ(md5.status, 0) << md5.output;
    std::vector<std::string> md5s;
    for (const std::string& line : lines(readFile(out)))
        if (!line.empty() && line[0] != '#')
            md5s.push_back(line.substr(line.rfind(',') + 1));
    return md5s;
}

struct Stream {
    std::string name;
    Codec codec;
    std::string encoded; // the encoder's file
    std::string annexB;  // the encoder's stream in Annex B (H.264, H.265)
    RtpCapture ffmpeg;
    // Filled only for the streams generate() has a GStreamer pipeline for; the two with global
    // headers have none.
    std::vector<Bytes> gstreamer;
    SDP::MediaTrack track;
};

struct Media {
    // Fixtures are made once per build tree and shared by the test processes;
    // what a test writes goes to its own folder.
    std::string cache = TestPaths::rtpMediaCache();
    OrlanTest::TempFolder work{"rtp-media"};
    std::map<std::string, Stream> streams;
    // Empty when the fixtures are usable. Each failing tool adds its log, and SetUp fails every
    // test of the fixture with the whole text.
    std::string error;

    std::string path(const std::string& name) const { return cache + "/" + name; }
    std::string out(const std::string& name) const { return work.path() + "/" + name; }

    struct Encode {
        const char* name;
        Codec codec;
        const char* file;
        std::vector<std::string> args;
    };

    // The streams come in two kinds. The raw files carry their parameter sets in band; with
    // +global_header the encoder puts them into the container's header, so a receiver depends on
    // those in the SDP. A group of 25 over 50 frames gives a key frame at 0 and at 25, and -bf 2
    // allows B frames, whose decoding order differs from the display order.
    static const std::vector<Encode>& encodes() {
        static const std::vector<Encode> list{
            {"h264",
             H264,
             "a.h264",
             {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "2", "-x264-params", "scenecut=0"}},
            {"h264global",
             H264,
             "b.mkv",
             {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "2", "-x264-params", "scenecut=0", "-flags",
              "+global_header"}},
            {"h265",
             H265,
             "c.hevc",
             {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "2", "-x265-params", "log-level=error"}},
            {"h265global",
             H265,
             "d.mkv",
             {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "2", "-x265-params", "log-level=error",
              "-flags", "+global_header"}},
            {"jpeg", JPEG, "e.mjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default", "-q:v", "5"}}};
        return list;
    }

    Media() {
        std::filesystem::create_directories(cache);
        // The first process to get the lock makes the fixtures; the others wait here and then find
        // them complete. The lock is held through the reading below, so no process sees
        // half-written files.
        int lock = ::open(path("lock").c_str(), O_RDWR | O_CREAT, 0644);
        ::flock(lock, LOCK_EX);
        // Names and paths are needed whether the media are made now or come from the cache, so
        // they are set before that is decided.
        for (const Encode& e : encodes()) {
            Stream& s = streams[e.name];
            s.name = e.name;
            s.codec = e.codec;
            s.encoded = path(e.file);
            if (e.codec != JPEG)
                s.annexB = path(s.name + (s.codec == H264 ? ".annexb.h264" : ".annexb.hevc"));
        }
        // The marker is written last and only without an error. After a failed or interrupted run
        // it is absent, and the next process makes everything again.
        if (!std::filesystem::exists(path("complete"))) {
            generate();
            if (error.empty()) {
                for (auto& entry : streams) {
                    writeFramed(path(entry.first + ".ffmpeg.rtp"), entry.second.ffmpeg.rtp);
                    writeFramed(path(entry.first + ".ffmpeg.rtcp"), entry.second.ffmpeg.rtcp);
                    writeFile(path(entry.first + ".ffmpeg.sdp"), entry.second.ffmpeg.sdp);
                }
                writeFile(path("complete"), "");
            }
        }
        // Even the process that has just captured the packets reads them back, so all processes
        // test the same stored bytes.
        for (auto& entry : streams) {
            Stream& s = entry.second;
            s.ffmpeg.rtp = readFramed(path(entry.first + ".ffmpeg.rtp"));
            s.ffmpeg.rtcp = readFramed(path(entry.first + ".ffmpeg.rtcp"));
            s.ffmpeg.sdp = readFile(path(entry.first + ".ffmpeg.sdp"));
            s.gstreamer = readFramed(path(entry.first + ".gst.rtp"));
            // After an error the SDP may not exist, and parsing it would only add failures that
            // hide the real cause.
            if (error.empty())
                s.track = trackOf(s.ffmpeg.sdp);
        }
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }

    // Works in three rounds, each needing the files of the one before: encode, then make the Annex
    // B forms and GStreamer's packets, then capture what ffmpeg sends. Tools within a round run
    // side by side.
    void generate() {
        // 50 frames at 25 per second are two seconds of video; the JPEG test counts on exactly 50
        // images.
        const std::vector<std::string> source{"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-frames:v", "50"};
        std::vector<std::vector<std::string>> commands;
        std::vector<std::string> logs;
        for (const Encode& e : encodes()) {
            std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
            argv.insert(argv.end(), source.begin(), source.end());
            argv.insert(argv.end(), e.args.begin(), e.args.end());
            argv.push_back(path(e.file));
            commands.push_back(argv);
            logs.push_back(path(std::string(e.name) + ".encode.log"));
        }
        // tools[i] belongs to logs[i], so the two lists must be filled in the same order. Every
        // tool is waited for even after one has failed, which puts all failures into one message.
        std::vector<std::unique_ptr<OrlanTest::PeerProcess>> tools = startAll(commands, logs);
        for (std::size_t i = 0; i < tools.size(); ++i)
            if (tools[i]->wait(TOOL_LIMIT) != 0)
                error += "encoding failed: " + readFile(logs[i]) + "\n";
        // The next commands all read the encoded files, so going on would only pile up errors that
        // follow from this one.
        if (!error.empty())
            return;

        // Annex B forms of the encoders' streams, and GStreamer's packets.
        commands.clear();
        logs.clear();
        for (auto& entry : streams) {
            Stream& s = entry.second;
            if (s.codec == JPEG)
                continue;
            // Copies the stream without encoding it again. The bitstream filter turns the
            // length-prefixed units of the Matroska files into units with start codes, the form
            // that nalUnits and ffprobe's byte positions rely on.
            commands.push_back({"ffmpeg", "-v", "error", "-y", "-i", s.encoded, "-c", "copy", "-bsf:v",
                                s.codec == H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb", "-f",
                                s.codec == H264 ? "h264" : "hevc", s.annexB});
            logs.push_back(path(s.name + ".annexb.log"));
        }
        // The mtu of 1200 splits large NAL units over several packets, and aggregate-mode lets
        // small ones share a packet, so the depacketizers meet both forms.
        struct Pay {
            const char* stream;
            const char* pipeline;
        } pays[] = {{"h264", "h264parse ! rtph264pay aggregate-mode=zero-latency mtu=1200"},
                    {"h265", "h265parse ! rtph265pay aggregate-mode=zero-latency mtu=1200"},
                    {"jpeg", "jpegparse ! rtpjpegpay mtu=1200"}};
        for (const Pay& p : pays) {
            // RTP packets have no length of their own in a file. rtpstreampay puts a length in
            // front of each, and readFramed later uses it to part them.
            std::string command = "filesrc location=" + streams[p.stream].encoded + " ! " + p.pipeline +
                                  " ! rtpstreampay ! filesink location=" + path(std::string(p.stream) + ".gst.rtp");
            commands.push_back(gstCommand(command));
            logs.push_back(path(std::string(p.stream) + ".gst.log"));
        }
        tools = startAll(commands, logs);
        for (std::size_t i = 0; i < tools.size(); ++i)
            if (tools[i]->wait(TOOL_LIMIT) != 0)
                error += "preparation failed: " + readFile(logs[i]) + "\n";

        std::vector<std::vector<std::string>> senders;
        std::vector<std::string> order;
        for (auto& entry : streams) {
            // -re sends at the pace of the video, here about two seconds, and not as fast as the
            // file can be read, which could overrun the receiving socket.
            std::vector<std::string> argv{"ffmpeg", "-v", "error", "-re", "-i", entry.second.encoded, "-c", "copy"};
            if (entry.first == "h264")
                argv.insert(argv.end(), {"-rtpflags", "send_bye"});
            senders.push_back(argv);
            // Remembers which stream each sender belongs to, as the captures are matched to the
            // senders by index alone.
            order.push_back(entry.first);
        }
        std::vector<RtpCapture> captures = captureFfmpeg(senders, cache);
        for (std::size_t i = 0; i < order.size(); ++i) {
            Stream& s = streams[order[i]];
            s.ffmpeg = captures[i];
            if (!s.ffmpeg.error.empty())
                error += s.name + ": " + s.ffmpeg.error + "\n";
        }
    }

    // Runs every command at once, each with its output in its log.
    static std::vector<std::unique_ptr<OrlanTest::PeerProcess>>
    startAll(const std::vector<std::vector<std::string>>& commands, const std::vector<std::string>& logs) {
        std::vector<std::unique_ptr<OrlanTest::PeerProcess>> tools;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::remove(logs[i].c_str()); // a peer's log is appended to
            tools.push_back(std::make_unique<OrlanTest::PeerProcess>(
                commands[i], commands[i][0] == "ffmpeg" ? "ffmpeg" : "gstreamer1.0-tools", logs[i]));
        }
        return tools;
    }

    // Splits at white space and runs no shell, so the ! between elements needs no quoting. A path
    // placed in the pipeline must not contain a space, or it would fall apart into two arguments.
    static std::vector<std::string> gstCommand(const std::string& pipeline) {
        std::vector<std::string> argv{"gst-launch-1.0", "-q"};
        std::istringstream in(pipeline);
        std::string word;
        while (in >> word)
            argv.push_back(word);
        return argv;
    }

    // GStreamer's depayloader on the packets: the reference stream.
    std::string reference(const Stream& s, const std::vector<Bytes>& packets, const std::string& tag) {
        // The tag keeps the files for ffmpeg's and GStreamer's packets of the same stream apart.
        std::string in = out(s.name + "." + tag + ".ref.rtp");
        std::string result = out(s.name + "." + tag + ".ref");
        writeFramed(in, packets);
        // A file source does not say what its bytes are, so the caps have to name the codec and
        // clock rate. They carry no parameter sets from the SDP: the reference holds only what
        // came in the packets. byte-stream asks for start codes, which nalUnits needs to split the
        // result.
        std::string caps;
        std::string depay;
        if (s.codec == H264) {
            caps = "application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=H264";
            depay = "rtph264depay ! video/x-h264,stream-format=byte-stream,alignment=nal";
        } else if (s.codec == H265) {
            caps = "application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=H265";
            depay = "rtph265depay ! video/x-h265,stream-format=byte-stream,alignment=nal";
        } else {
            caps = "application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=JPEG,payload=26";
            depay = "rtpjpegdepay";
        }
        std::vector<std::string> argv = gstCommand("filesrc location=" + in + " ! " + caps + " ! rtpstreamdepay ! " +
                                                   depay + " ! filesink location=" + result);
        const OrlanTest::CommandResult depayed = OrlanTest::runCommand(argv);
        EXPECT_EQ(depayed.status, 0) << depayed.output;
        return readFile(result);
    }
};

Media& media() {
    // Built at the first call and then shared by all tests of the process, so the costly set-up
    // runs at most once in each.
    static Media instance;
    return instance;
}

class RealData : public ::testing::Test {
protected:
    void SetUp() override {
        if (!media().error.empty())
            FAIL() << media().error;
    }
};

struct Source {
    const char* stream;
    bool gst;
};

std::vector<Bytes> packetsOf(const Stream& s, bool gst) {
    return gst ? s.gstreamer : s.ffmpeg.rtp;
}

// GStreamer's packets come without an SDP, so a minimal track is made up: 26 is the fixed payload
// type of JPEG, 96 the first dynamic one. Its sprop fields stay empty, and the parameter sets must
// come from the packets themselves.
SDP::MediaTrack trackFor(const Stream& s, bool gst) {
    if (!gst)
        return s.track;
    SDP::MediaTrack t;
    t.media = "video";
    t.format.payloadType = s.codec == JPEG ? 26 : 96;
    return t;
}

// (a): our NAL units are the depayloader's, in order; parameter sets from the
// SDP come first and equal the SDP's.
TEST_F(RealData, NalUnitsEqualTheDepayloadersOnBothPeersPackets) {
    for (Source src : {Source{"h264", false}, Source{"h264global", false}, Source{"h264", true}, Source{"h265", false},
                       Source{"h265global", false}, Source{"h265", true}}) {
        const Stream& s = media().streams[src.stream];
        SCOPED_TRACE(std::string(src.stream) + (src.gst ? " gstreamer" : " ffmpeg"));
        bool h265 = s.codec == H265;
        std::vector<Bytes> packets = packetsOf(s, src.gst);
        // Keeps a nearly empty capture from passing because two short lists happen to agree.
        ASSERT_GT(packets.size(), 20u);
        SDP::MediaTrack track = trackFor(s, src.gst);
        Output ours = depacketize(s.codec, track, packets);
        std::vector<std::string> mine = nalUnits(ours.stream);
        std::vector<std::string> theirs = nalUnits(media().reference(s, packets, src.gst ? "gst" : "ffmpeg"));
        ASSERT_FALSE(theirs.empty());
        std::vector<std::string> sdpSets;
        if (!h265 && !track.format.spropParameterSets.empty()) {
            std::string sets = track.format.spropParameterSets;
            std::size_t comma = sets.find(',');
            // The H.264 field is "SPS,PPS". With the comma at 3, the first set is characters 0 to
            // 2 and the second starts at 4.
            sdpSets = {base64(sets.substr(0, comma)), base64(sets.substr(comma + 1))};
            ASSERT_GE(mine.size(), 2u);
            EXPECT_EQ(mine[0], sdpSets[0]);
            EXPECT_EQ(mine[1], sdpSets[1]);
            // The depayloader was not given the SDP's sets and cannot put them out, so they are
            // removed before the two lists are compared.
            mine.erase(mine.begin(), mine.begin() + 2);
        }
        if (h265 && !track.format.spropVps.empty()) {
            // The H.265 sets travel as side information and are not in the stream, so they are
            // checked here and nothing is erased from mine.
            std::vector<std::string> sent = nalUnits(ours.spropSets);
            EXPECT_EQ(sent, (std::vector<std::string>{base64(track.format.spropVps), base64(track.format.spropSps),
                                                      base64(track.format.spropPps)}));
        }
        // Compared inside EXPECT_TRUE so that a failure prints two counts and not thousands of
        // binary bytes.
        EXPECT_TRUE(withoutParameterSets(mine, h265) == withoutParameterSets(theirs, h265))
            << "NAL units differ from the depayloader's: " << mine.size() << " against " << theirs.size();
        // Where the encoder sends its sets in band, they too must match in content and place. For
        // the global-header streams the check without sets is the only one.
        if (std::string(src.stream).find("global") == std::string::npos) {
            EXPECT_TRUE(mine == theirs) << "NAL units differ from the depayloader's";
        }
    }
}

struct ProbedPacket {
    std::string bytes;
    bool key;
};

// Cuts the file into ffprobe's packets. A packet's lines come as size, pos, flags, and the flags
// line completes it: size=1200, pos=4800, flags=K__ gives the 1200 bytes from 4800 on, marked as
// key.
std::vector<ProbedPacket> probe(const std::string& annexB, const std::string& folder) {
    std::vector<std::string> argv{
        "ffprobe", "-v",           "error", "-show_packets", "-show_entries", "packet=pos,size,flags",
        "-of",     "default=nw=1", annexB};
    const OrlanTest::CommandResult probed = OrlanTest::runCommand(argv);
    EXPECT_EQ(probed.status, 0);
    std::string file = readFile(annexB);
    std::vector<ProbedPacket> packets;
    std::size_t size = 0, pos = 0;
    for (const std::string& line : lines(probed.output)) {
        // rfind with position 0 can match only at the start of the line, so it works as a prefix
        // test.
        if (line.rfind("size=", 0) == 0)
            size = std::stoul(line.substr(5));
        else if (line.rfind("pos=", 0) == 0)
            pos = std::stoul(line.substr(4));
        else if (line.rfind("flags=", 0) == 0)
            packets.push_back({file.substr(pos, size), line.find('K') != std::string::npos});
    }
    return packets;
}

// NAL types 1 to 5 are the coded slice data. Parameter sets, SEI and delimiters are left out
// because the splitter puts stored sets in front of key frames, where the encoder's packet may
// hold other units.
std::vector<std::string> slices(const std::string& annexB) {
    std::vector<std::string> out;
    for (const std::string& n : nalUnits(annexB))
        if (!n.empty() && (n[0] & 0x1F) >= 1 && (n[0] & 0x1F) <= 5)
            out.push_back(n);
    return out;
}

// (b): access units have the encoder's boundaries and key flags, key frames
// led by the stored SPS and PPS.
TEST_F(RealData, SplitterAccessUnitsMatchTheEncodersPackets) {
    for (Source src : {Source{"h264", false}, Source{"h264global", false}, Source{"h264", true}}) {
        const Stream& s = media().streams[src.stream];
        SCOPED_TRACE(std::string(src.stream) + (src.gst ? " gstreamer" : " ffmpeg"));
        Output ours = depacketize(H264, trackFor(s, src.gst), packetsOf(s, src.gst));
        std::vector<ProbedPacket> packets = probe(s.annexB.empty() ? s.encoded : s.annexB, media().work.path());
        // The last access unit waits for a unit that would end it.
        ASSERT_EQ(ours.units.size() + 1, packets.size());
        for (std::size_t i = 0; i < ours.units.size(); ++i) {
            EXPECT_EQ(ours.units[i].key, packets[i].key) << "unit " << i;
            EXPECT_TRUE(slices(ours.units[i].bytes) == slices(packets[i].bytes)) << "slices of unit " << i;
            if (ours.units[i].key) {
                std::vector<std::string> nals = nalUnits(ours.units[i].bytes);
                // SPS, PPS and at least one slice; the check also guards the two indexed reads
                // below.
                ASSERT_GE(nals.size(), 3u);
                EXPECT_EQ(nals[0][0] & 0x1F, 7);
                EXPECT_EQ(nals[1][0] & 0x1F, 8);
            }
        }
    }
}

// (d): what we put out decodes to the encoder's frames.
TEST_F(RealData, OurStreamsDecodeToTheEncodersFrames) {
    for (Source src : {Source{"h264", false}, Source{"h264global", false}, Source{"h264", true}, Source{"h265", false},
                       Source{"h265global", false}, Source{"h265", true}}) {
        const Stream& s = media().streams[src.stream];
        SCOPED_TRACE(std::string(src.stream) + (src.gst ? " gstreamer" : " ffmpeg"));
        Output ours = depacketize(s.codec, trackFor(s, src.gst), packetsOf(s, src.gst));
        std::string file = media().out(s.name + (src.gst ? ".gst" : ".ffmpeg") + ".ours");
        // H.265 sets caught from the side information go in front, or the global-header stream
        // could not be decoded. For H.264 this string is empty, as its sets are already in the
        // stream.
        writeFile(file, ours.spropSets + ours.stream);
        // The name ends in .ours, which tells ffmpeg nothing about the content, so the format is
        // given. The encoder's file is recognised without it.
        const char* format = s.codec == H264 ? "h264" : "hevc";
        EXPECT_EQ(frameMd5(file, media().work.path(), format), frameMd5(s.encoded, media().work.path()));
    }
}

// Returns what follows the start-of-scan header up to the end of the image, or nothing if there is
// no such header. The tables before it are not compared: RTP does not carry the JPEG headers as
// they were, and the receiver builds them anew.
std::string scanData(const std::string& jpeg) {
    std::size_t sos = jpeg.find("\xFF\xDA");
    if (sos == std::string::npos || sos + 4 > jpeg.size())
        return std::string();
    // The length is big-endian and counts its own two bytes. For three components it is 00 0C, so
    // the data start at sos + 2 + 12.
    std::size_t length = static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]);
    return jpeg.substr(sos + 2 + length);
}

std::vector<std::string> splitImages(const std::string& stream) {
    std::vector<std::string> out;
    std::size_t i = stream.find("\xFF\xD8");
    while (i != std::string::npos) {
        // Within scan data an FF byte is followed by a stuffed 00 or a restart marker, so FF D9
        // there can only be the end of the image. A last image without it is left out.
        std::size_t end = stream.find("\xFF\xD9", i);
        if (end == std::string::npos)
            break;
        out.push_back(stream.substr(i, end + 2 - i));
        i = stream.find("\xFF\xD8", end + 2);
    }
    return out;
}

// (c): JPEG scan data are the encoder's, and the pictures decode alike.
TEST_F(RealData, JpegImagesCarryTheEncodersScansAndDecodeAlike) {
    const Stream& s = media().streams["jpeg"];
    std::vector<std::string> encoder = splitImages(readFile(s.encoded));
    ASSERT_EQ(encoder.size(), 50u);
    std::vector<std::string> reference = frameMd5(s.encoded, media().work.path(), "mjpeg");
    for (bool gst : {false, true}) {
        SCOPED_TRACE(gst ? "gstreamer" : "ffmpeg");
        Output ours = depacketize(JPEG, trackFor(s, gst), packetsOf(s, gst));
        // Fatal, because the loop below indexes both lists by the encoder's count.
        ASSERT_EQ(ours.images.size(), encoder.size());
        std::string all;
        for (std::size_t i = 0; i < encoder.size(); ++i) {
            EXPECT_TRUE(scanData(ours.images[i]) == scanData(encoder[i])) << "scan data of image " << i;
            // Images joined end to end are a valid MJPEG stream, so all of them can be decoded in
            // one run.
            all += ours.images[i];
        }
        std::string file = media().out(std::string("jpeg.") + (gst ? "gst" : "ffmpeg") + ".ours.mjpeg");
        writeFile(file, all);
        EXPECT_EQ(frameMd5(file, media().work.path(), "mjpeg"), reference);
    }
}

// Seeded replays: shuffled within the reorder window, and with losses.
std::vector<Bytes> shuffled(std::vector<Bytes> packets, unsigned seed) {
    // The first datagram sets the start of the sequence; no datagram moves by
    // 15 places or more.
    std::mt19937 random(seed);
    // Packet 0 stays where it is, and the rest is shuffled in blocks of 15, so nothing moves by
    // more than 14 places. With 33 packets the blocks are 1 to 15, 16 to 30 and the short rest 31
    // to 32.
    for (std::size_t i = 1; i < packets.size(); i += 15)
        std::shuffle(packets.begin() + static_cast<std::ptrdiff_t>(i),
                     packets.begin() + static_cast<std::ptrdiff_t>(std::min(i + 15, packets.size())), random);
    return packets;
}

// Drops about 4 in 100 packets but never one of the first five. The numbers mt19937 gives for a
// seed are fixed by the C++ standard, so each run loses the same packets.
std::vector<Bytes> lossy(const std::vector<Bytes>& packets, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < packets.size(); ++i)
        if (i < 5 || random() % 100 >= 4)
            out.push_back(packets[i]);
    return out;
}

TEST_F(RealData, ShuffledAndLossyReplaysResumeAndDecode) {
    for (const char* name : {"h264", "h265", "jpeg"}) {
        const Stream& s = media().streams[name];
        SCOPED_TRACE(name);
        const std::vector<Bytes>& packets = s.ffmpeg.rtp;
        Output clean = depacketize(s.codec, s.track, packets);
        // Nothing is missing here, only out of order, so the result must equal the run in sequence
        // byte for byte.
        Output reordered = depacketize(s.codec, s.track, shuffled(packets, 7), true);
        EXPECT_TRUE(reordered.stream == clean.stream) << "the reordered stream differs";
        EXPECT_TRUE(reordered.images == clean.images) << "the reordered images differ";
        EXPECT_EQ(reordered.units.size(), clean.units.size());

        // Losses come first and shuffling second, so the reorderer has to tell a real gap from a
        // packet that is merely late.
        Output broken = depacketize(s.codec, s.track, shuffled(lossy(packets, 11), 5), true);
        if (s.codec == JPEG) {
            // No torn image: every one delivered is one of the lossless run.
            ASSERT_FALSE(broken.images.empty());
            std::set<std::string> whole(clean.images.begin(), clean.images.end());
            for (const std::string& image : broken.images)
                EXPECT_EQ(whole.count(image), 1u);
            // The checks below are about NAL units, which JPEG does not have.
            continue;
        }
        std::vector<std::string> cleanNals = nalUnits(clean.stream);
        // Losses may remove units but must not alter any: each one delivered has to occur
        // unchanged in the lossless run.
        std::set<std::string> known(cleanNals.begin(), cleanNals.end());
        std::vector<std::string> brokenNals = nalUnits(broken.stream);
        ASSERT_FALSE(brokenNals.empty());
        for (const std::string& nal : brokenNals)
            EXPECT_EQ(known.count(nal), 1u) << "a NAL unit glued or torn";
        if (s.codec == H264) {
            // The same rule for whole access units: one that lost a slice, or ran into its
            // neighbour, would match none of these.
            std::set<std::string> units;
            for (const AccessUnit& u : clean.units)
                units.insert(u.bytes);
            for (const AccessUnit& u : broken.units)
                EXPECT_EQ(units.count(u.bytes), 1u);
        }
        std::string file = media().out(std::string(name) + ".lossy.ours");
        writeFile(file, clean.spropSets + broken.stream);
        // The null output decodes and throws the pictures away. Frames are bound to differ after
        // losses, so only the exit status is checked and no MD5 is compared.
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f",   s.codec == H264 ? "h264" : "hevc",
                                      "-i",     file, "-f",    "null", "-"};
        const OrlanTest::CommandResult decoded = OrlanTest::runCommand(argv);
        EXPECT_EQ(decoded.status, 0) << decoded.output;
    }
}

TEST_F(RealData, RtcpFromFfmpegAndOurReportsInTshark) {
    const Stream& s = media().streams["h264"];
    RTPReceptionStats stats;
    // 90000 is the RTP clock rate of H.264 video; the statistics need it to turn RTP timestamps
    // into time.
    stats.setRtpTimeFrequency(90000);
    for (const Bytes& d : s.ffmpeg.rtp) {
        ByteRange r(d.data(), d.data() + d.size());
        stats.processPacket(parseRtpDatagram(r));
    }
    ASSERT_FALSE(s.ffmpeg.rtcp.empty());
    for (const Bytes& d : s.ffmpeg.rtcp) {
        ByteRange r(d.data(), d.data() + d.size());
        EXPECT_TRUE(stats.processSRPacket(r));
    }
    EXPECT_NE(stats.lastReceivedSR_NTPmsw(), 0u);
    // Relies on the send_bye flag given to this stream's sender when the media were made.
    EXPECT_TRUE(stats.getGoodbyeStatus());
    EXPECT_EQ(stats.totalPacketsLost(), 0u);
    ASSERT_TRUE(stats.handleRtpTime(0));
    // With the sender reports processed, an RTP time can be placed on the sender's wall clock, so
    // the result must no longer be relative.
    EXPECT_FALSE(isRelativeTimestamp(*stats.handleRtpTime(0)));

    std::vector<std::uint8_t> report;
    // The three calls append to one buffer and so form one compound packet, the receiver report
    // ahead of the SDES, with the same SSRC in both.
    generateReportPrefix(report, 0x0A0B0C0D);
    generateReportBlock(report, stats);
    generateSDES(report, "quorline-test", 0x0A0B0C0D);
    std::string pcap = media().out("report.pcap");
    writeUdpPcap(pcap, report, 5005);
    // The capture holds a single UDP datagram, and -d makes tshark read port 5005 as RTCP instead
    // of guessing.
    const OrlanTest::CommandResult decoded =
        OrlanTest::runCommand({"tshark", "-r", pcap, "-d", "udp.port==5005,rtcp", "-T", "fields", "-e", "rtcp.pt", "-e",
                               "rtcp.ssrc.high_seq", "-e", "rtcp.sdes.text", "-e", "_ws.expert"});
    EXPECT_EQ(decoded.status, 0);
    const std::string& text = decoded.output;
    // tshark joins the values of a repeated field with commas: 201 is the receiver report and 202
    // the SDES, in the order they were written.
    EXPECT_NE(text.find("201,202"), std::string::npos) << text;
    EXPECT_NE(text.find("quorline-test"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(stats.highestExtSeqNumReceived())), std::string::npos) << text;
}

} // namespace
