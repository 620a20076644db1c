// The analyser stand-in over program streams made byte by byte: one packet per
// frame with its pack headers, key by IDR slice, the PTS step as frame rate,
// the world's origin plus the PTS as calendar time, whatever the cuts of the
// input; and the failures that make the driver drop its handle.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyzeData.h"
#include "Digests.h"
#include "HikvisionNvrCopy.h"
#include "NetworkNamespace.h"
#include "ProgramStreamBuilder.h"
#include "TempFolder.h"

namespace {

using OrlanTest::Bytes;
using OrlanTest::ProgramStreamBuilder;

// Pushes program streams, built in memory or written by ffmpeg, through the analyser's C interface
// and compares the packets that come out. makeStream keeps the parts of each frame beside the
// joined bytes, so the tests check packets against the very input that made them. An Analysis
// holds one handle for its scope: input pushes bytes in, and drain copies out whatever is ready
// before the next push. Some tests vary where the input is cut, its capacity or the world file
// that sets the calendar origin.
struct Got {
    int type;
    unsigned rate;
    Bytes bytes;
    int hour, minute, second, millisecond;
};

class Analysis {
public:
    // The default capacity of 0x200000 bytes is far above the streams makeStream builds, so the
    // limit is met just where a test passes a smaller one.
    explicit Analysis(const Bytes& header = ProgramStreamBuilder::header(), unsigned capacity = 0x200000)
        : handle_(HIKANA_CreateStreamEx(capacity, header.data(), static_cast<unsigned>(header.size()))) {}
    ~Analysis() { HIKANA_Destroy(handle_); }
    void* handle() const { return handle_; }

    // With the default size the clamp passes everything from the offset on, and it also shortens
    // the last chunk of a loop: 20000 bytes with from 16384 and size 8192 gives 3616. from must
    // not exceed data.size(), or the unsigned subtraction wraps.
    int input(const Bytes& data, std::size_t from = 0, std::size_t size = SIZE_MAX) {
        size = std::min(size, data.size() - from);
        return HIKANA_InputData(handle_, data.data() + from, static_cast<unsigned>(size));
    }
    // packetBuffer lasts only until the next call on the handle, so the bytes are copied into a
    // Got before the loop asks for another packet.
    std::vector<Got> drain() {
        std::vector<Got> out;
        _PACKET_INFO_EX info{};
        while (HIKANA_GetOnePacketEx(handle_, &info) == 0)
            out.push_back({info.packetType, info.frameRate,
                           Bytes(info.packetBuffer, info.packetBuffer + info.packetSize), info.hour, info.minute,
                           info.second, info.millisecond});
        return out;
    }

private:
    void* handle_;
};

// elementary[i] is the bare video given to the builder for frame i, frames[i] the same video
// wrapped as program stream, and data all the frames joined.
struct Stream {
    Bytes data;
    std::vector<Bytes> frames;
    std::vector<Bytes> elementary;
};

// Frames of the given kinds (true: IDR), PTS from 45000 in steps, then the program end.
Stream makeStream(const std::vector<bool>& idr, std::int64_t step, std::size_t size = 5000) {
    ProgramStreamBuilder builder;
    Stream s;
    for (std::size_t i = 0; i < idr.size(); ++i) {
        // Adding i gives each frame its own length, so packets that were swapped or merged would
        // not compare equal.
        s.elementary.push_back(ProgramStreamBuilder::elementary(idr[i], size + i));
        // PTS counts at 90 kHz: the first frame sits at 45000, or 0.5 s, and with a step of 3600
        // the third sits at 52200, or 0.58 s.
        s.frames.push_back(builder.frame(s.elementary.back(), 45000 + step * i));
        s.data.insert(s.data.end(), s.frames.back().begin(), s.frames.back().end());
    }
    const Bytes end = ProgramStreamBuilder::programEnd();
    s.data.insert(s.data.end(), end.begin(), end.end());
    // The end code is counted with the last frame, so the lengths in frames add up to the length
    // of data.
    s.frames.back().insert(s.frames.back().end(), end.begin(), end.end());
    return s;
}

TEST(AnalyzeData, CutsOnePacketPerFrameWithItsPackHeaders) {
    // The rate is 90000 divided by the step: 3600 gives 25 and 3750 gives 24. 3003 gives about
    // 29.97 and must be reported as 30, so the result has to be rounded, not cut.
    const struct {
        std::int64_t step;
        unsigned rate;
    } rates[] = {{3600, 25}, {3000, 30}, {3750, 24}, {3003, 30}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.step);
        const Stream s = makeStream({true, false, false, true, false}, r.step);
        Analysis analysis;
        ASSERT_NE(analysis.handle(), nullptr);
        ASSERT_NE(analysis.input(s.data), 0);
        const auto got = analysis.drain();
        ASSERT_EQ(got.size(), s.frames.size());
        const int types[] = {1, 3, 3, 1, 3};
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, types[i]) << i;
            EXPECT_EQ(got[i].rate, r.rate) << i;
            EXPECT_EQ(ProgramStreamBuilder::videoOf(got[i].bytes), s.elementary[i]) << i;
            // 00 00 01 BA is the pack start code. Finding it in front shows that a pack header
            // goes with the frame it precedes and not with the end of the packet before.
            EXPECT_EQ(Bytes(got[i].bytes.begin(), got[i].bytes.begin() + 4), Bytes({0, 0, 1, 0xBA})) << i;
        }
    }
}

TEST(AnalyzeData, GivesTheSamePacketsWhereverTheInputIsCut) {
    const Stream s = makeStream({true, false, true}, 3600, 2500);
    std::vector<Got> whole;
    {
        Analysis analysis;
        analysis.input(s.data);
        whole = analysis.drain();
        ASSERT_EQ(whole.size(), 3u);
    }
    // Trying each two-part split puts the cut inside start codes, headers and payload alike.
    // Draining between the parts checks that an unfinished frame is held back and completed by the
    // second part.
    for (std::size_t cut = 1; cut < s.data.size(); ++cut) {
        Analysis analysis;
        ASSERT_NE(analysis.input(s.data, 0, cut), 0) << cut;
        auto got = analysis.drain();
        ASSERT_NE(analysis.input(s.data, cut), 0) << cut;
        for (auto& g : analysis.drain())
            got.push_back(std::move(g));
        ASSERT_EQ(got.size(), whole.size()) << cut;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i].bytes, whole[i].bytes) << cut << " " << i;
    }
    // Truncated: a frame is out once the whole PES with the next PTS is in.
    const std::size_t nextPes = 14 + 6 + 3 + 5 + 2000;
    // nextPes is 2028 bytes. With one frame before it, 2027 further bytes must give no packet and
    // 2028 must give one; with two frames before it the counts are 1 and 2.
    for (std::size_t frames : {1u, 2u})
        for (std::size_t more : {nextPes - 1, nextPes}) {
            Analysis analysis;
            std::size_t length = more;
            for (std::size_t i = 0; i < frames; ++i)
                length += s.frames[i].size();
            analysis.input(s.data, 0, length);
            EXPECT_EQ(analysis.drain().size(), more == nextPes ? frames : frames - 1) << length;
        }
}

TEST(AnalyzeData, StampsTheWorldsOriginPlusThePts) {
    OrlanTest::TempFolder folder("analyzedata");
    // The first PTS adds 500 ms to the origin, so 10:00:00.250 becomes 10:00:00.750. A world
    // without an origin is expected to count from midnight.
    const struct {
        const char* world;
        int hour, minute, second, millisecond;
    } cases[] = {
        {R"({"origin": "2026-01-05T10:00:00.250"})", 10, 0, 0, 750},
        {R"({"origin": "2026-01-05T23:59:59"})", 23, 59, 59, 500},
        {R"({})", 0, 0, 0, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        OrlanTest::NvrWorldFile world(folder, c.world);
        const Stream s = makeStream({true, false, true}, 3600);
        Analysis analysis;
        analysis.input(s.data);
        const auto got = analysis.drain();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].hour, c.hour);
        EXPECT_EQ(got[0].minute, c.minute);
        EXPECT_EQ(got[0].second, c.second);
        EXPECT_EQ(got[0].millisecond, c.millisecond);
        // Two steps of 3600 ticks are 80 ms, so the third frame shows 830 ms in the first case and
        // 580 ms in the others.
        EXPECT_EQ(got[2].millisecond, (c.millisecond + 80) % 1000);
    }
}

TEST(AnalyzeData, RefusesWhatIsNoProgramStreamUntilCleared) {
    // This is a valid start code, but of a video PES (E0), where a header must begin with a pack
    // (BA).
    const Bytes notPack = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00};
    EXPECT_EQ(HIKANA_CreateStreamEx(0x200000, notPack.data(), 6), nullptr);
    EXPECT_EQ(HIKANA_CreateStreamEx(0x200000, nullptr, 0), nullptr);
    EXPECT_EQ(HIKANA_InputData(nullptr, notPack.data(), 6), 0);

    const Stream s = makeStream({true, false, true}, 3600);
    const struct {
        const char* name;
        Bytes data;
        unsigned capacity;
    } cases[] = {
        {"no start code", Bytes{0x47, 0x00, 0x11, 0x10, 0x00}, 0x200000},
        {"a code below the program end", Bytes{0x00, 0x00, 0x01, 0x65, 0x88}, 0x200000},
        {"more than the buffer holds", s.data, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis analysis(ProgramStreamBuilder::header(), c.capacity);
        EXPECT_EQ(analysis.input(c.data), 0);
        // In the first two cases this frame is well formed and fits the buffer, so its refusal can
        // come only from the failure before it.
        EXPECT_EQ(analysis.input(s.frames[0]), 0);
        EXPECT_TRUE(analysis.drain().empty());
        EXPECT_EQ(HIKANA_ClearBuffer(analysis.handle()), 1);
        // The three frames exceed 15000 bytes and would overflow the 4096-byte case again, so
        // recovery is checked just with the large buffer.
        if (c.capacity >= s.data.size()) {
            EXPECT_NE(analysis.input(s.data), 0);
            EXPECT_EQ(analysis.drain().size(), 3u);
        }
    }
}

// ffmpeg packs several frames into one PES and stamps only some: the packets
// still match ffprobe's frame for frame.
TEST(AnalyzeData, CutsFfmpegProgramStreamsAsFfprobeDoes) {
    OrlanTest::TempFolder folder("analyzedata");
    const struct {
        const char* size;
        int rate;
    } cases[] = {{"320x240", 25}, {"1280x720", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string file = folder.file("stream.mpg");
        // Without B-frames (-bf 0) display times rise in coding order, which keeps the PTS step
        // meaningful. A key frame at least every 25 frames gives both packet types, and three
        // seconds give about 75 and 90 frames.
        const auto made = OrlanTest::runCommand(
            {"ffmpeg",   "-v",  "error",
             "-nostdin", "-y",  "-f",
             "lavfi",    "-i",  std::string("testsrc=size=") + c.size + ":rate=" + std::to_string(c.rate),
             "-t",       "3",   "-c:v",
             "libx264",  "-bf", "0",
             "-g",       "25",  "-f",
             "vob",      file});
        ASSERT_EQ(made.status, 0) << "ffmpeg (package ffmpeg): " << made.output;
        const auto probed =
            OrlanTest::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "packet=flags,data_hash", "-show_data_hash", "MD5", "-of", "csv=p=0", file},
                                  OrlanTest::CommandOutput::StandardOutputOnly);
        ASSERT_EQ(probed.status, 0) << probed.output;
        std::vector<std::pair<bool, std::string>> expected;
        std::istringstream lines(probed.output);
        // A key packet has its K before the first comma; without a K, find returns npos, which is
        // never less. The 32 characters after "MD5:" are the hash.
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 4) // "K__,MD5:..." in ffprobe's order of fields
                expected.emplace_back(line.find('K') < line.find(','), line.substr(line.find("MD5:") + 4, 32));
        ASSERT_GT(expected.size(), 50u);

        const std::string text = OrlanTest::readFile(file);
        const Bytes data(text.begin(), text.end());
        std::size_t header = 0;
        // Video PES ids run from E0 to EF, hence the mask on the low four bits. What lies before
        // the first one becomes the stream header.
        while (
            !(data[header] == 0 && data[header + 1] == 0 && data[header + 2] == 1 && (data[header + 3] & 0xF0) == 0xE0))
            ++header;
        Analysis analysis(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(header)));
        std::vector<Got> got;
        // Feeding starts behind the header, which the handle already received on creation. The
        // 8192-byte chunks ignore frame borders, and draining after each keeps little pending.
        for (std::size_t at = header; at < data.size(); at += 8192) {
            ASSERT_NE(analysis.input(data, at, 8192), 0) << at;
            for (auto& g : analysis.drain())
                got.push_back(std::move(g));
        }
        // ffmpeg's vob ends in padding; the end code, as real play sends it, gives out the last frame.
        ASSERT_NE(analysis.input(ProgramStreamBuilder::programEnd()), 0);
        for (auto& g : analysis.drain())
            got.push_back(std::move(g));
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type == 1, expected[i].first) << i;
            EXPECT_EQ(OrlanTest::md5Hex(ProgramStreamBuilder::videoOf(got[i].bytes)), expected[i].second) << i;
            EXPECT_EQ(got[i].rate, static_cast<unsigned>(c.rate)) << i;
        }
    }
}

} // namespace
