// RFC 4571 framing, the incremental program-stream parser, the payload
// collector and the chain builders, on hand-made program streams.
#include <gtest/gtest.h>

#include "AudioBufferSenders.h"
#include "H265Filter.h"
#include "MediaTestSupport.h"
#include "MpegFilters.h"
#include "PSParserFilter.h"
#include "ProgramStreamBuilder.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

using namespace PsTest;

// Tests the path of a program stream from framing to codec chains: RFC 4571 packets, the parser
// that splits out video and audio, the collector that joins payloads into access units, and the
// functions that append filters for a stream type. In the parser tests video travels down the
// chain to a recorder while audio and codec news arrive through callbacks, so both routes are
// checked from one input. Expected times come from the 90 kHz PTS clock, where 90 ticks make one
// millisecond.
TEST(Rfc4571, WaitsForWholePackets) {
    RFC4571Filter f;
    const Bytes data = bytes({0, 5, 1, 2, 3, 4, 5, 0, 0});
    Range in(data.data(), data.data() + 6);
    EXPECT_TRUE(f.process(in).empty());
    EXPECT_EQ(in.size(), 6u);
    in = Range(data.data(), data.data() + data.size());
    const Range packet = f.process(in);
    EXPECT_EQ(Bytes(packet.begin(), packet.end()), bytes({1, 2, 3, 4, 5}));
    const Range empty = f.process(in);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(in.empty()); // a length of 0 advances past the length
}

namespace {

// The callbacks capture this, so a Parser must stay where it was built and not be copied or moved.
struct Parser {
    OrlanTest::RecordingLogger log;
    DynamicStreamFilter chain{&log};
    PSParserFilter* ps;
    Recorder* out;
    std::vector<int> video, audio;
    int changed = 0;
    std::vector<std::pair<Bytes, std::uint64_t>> audioFrames;
    Parser() {
        ps = chain.pushFilter<PSParserFilter>();
        out = chain.pushFilter<Recorder>();
        // The cast through unsigned char keeps types from 0x80 up positive: 0x90 in a signed char
        // would be stored as -112.
        ps->setOnVideoStreamCodecFound([this](char t) { video.push_back(static_cast<unsigned char>(t)); });
        ps->setOnAudioStreamCodecFound([this](char t) { audio.push_back(static_cast<unsigned char>(t)); });
        ps->setOnStreamCodecChanged([this] { ++changed; });
        ps->setOnAudioFrame(
            [this](const char* d, unsigned int n, std::uint64_t t) { audioFrames.emplace_back(Bytes(d, d + n), t); });
    }
    // Runs the bytes through; what the parser left.
    std::size_t feed(const Bytes& data) {
        // Unread bytes are reported but not kept, so a unit cut between two calls is not joined
        // here; the cut test uses a streambuf for that.
        Range r = range(data);
        chain.filter(r);
        return r.size();
    }
};

} // namespace

TEST(PsParser, MapsAnnounceTypesAndVideoLeavesWithItsTime) {
    Parser p;
    // The first PTS maps to this base time, and later frames add their distance from that PTS.
    p.ps->setBaseTime(1000);
    const Bytes stream = pack() + map({{0x1B, 0xE0, bytes({0x0A, 2, 0x1B, 0x2C})}, {0x90, 0xC0, {}}}) +
                         pes(0xE0, bytes({0, 0, 1, 0x65, 1}), 90000) + pes(0xC0, bytes({7, 7}), 90000) + pack() +
                         pes(0xE0, bytes({0, 0, 1, 0x41, 2}), 900000);
    EXPECT_EQ(p.feed(stream), 0u);
    EXPECT_EQ(p.video, std::vector<int>{0x1B});
    EXPECT_EQ(p.audio, std::vector<int>{0x90});
    EXPECT_EQ(p.log.count("Found new video PS stream 0xE0 type 0x1B"), 1u);
    EXPECT_EQ(p.log.count("Found new audio PS stream 0xC0 type 0x90"), 1u);
    EXPECT_TRUE(p.log.contains("  attrubute 0x0A len: 2: 1B.2C."));
    ASSERT_EQ(p.out->outputs.size(), 2u);
    EXPECT_EQ(p.out->outputs[0].data, bytes({0, 0, 1, 0x65, 1}));
    EXPECT_EQ(p.out->outputs[0].stamp, 1000u);
    // 900000 after a first PTS of 90000 at base 1000: 1000 + 10000 - 1000.
    EXPECT_EQ(p.out->outputs[1].stamp, 10000u);
    ASSERT_EQ(p.audioFrames.size(), 1u);
    EXPECT_EQ(p.audioFrames[0].first, bytes({7, 7}));
    // Audio with the same PTS as the first video frame gets the same time, as both share one
    // clock.
    EXPECT_EQ(p.audioFrames[0].second, 1000u);

    // The same map again announces nothing; a changed type is reported.
    const Bytes frame = pes(0xE0, bytes({0, 0, 1, 0x41, 3}));
    p.log.clear();
    // The first map repeats the types without descriptors, which is no change. The second gives
    // 0xE0 a new type and omits 0xC0, and only the new type is reported.
    p.feed(pack() + map({{0x1B, 0xE0, {}}, {0x90, 0xC0, {}}}) + frame + pack() + map({{0x24, 0xE0, {}}}) + frame);
    EXPECT_EQ(p.log.texts(3).size(), 1u);
    EXPECT_EQ(p.video.size(), 1u);
    EXPECT_EQ(p.changed, 1);
    EXPECT_TRUE(p.log.contains("Type of PS stream 0xE0 changed from 0x1B to 0x24"));
}

TEST(PsParser, ResumesEveryUnitCutAtAnyOffset) {
    const Bytes stream = pack() + map({{0x1B, 0xE0, {}}}) + pes(0xE0, bytes({0, 0, 1, 0x65, 1, 2, 3}), 3600) +
                         pes(0xBD, bytes({9, 9, 9})) + pes(0xE0, bytes({0, 0, 1, 0x41, 4}), 7200);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        Parser p;
        // The streambuf keeps what the parser leaves, so the second piece joins the unread tail of
        // the first.
        boost::asio::streambuf buffer;
        for (const Bytes& piece :
             {Bytes(stream.begin(), stream.begin() + cut), Bytes(stream.begin() + cut, stream.end())}) {
            auto space = buffer.prepare(piece.size());
            std::memcpy(space.data(), piece.data(), piece.size());
            buffer.commit(piece.size());
            p.chain.filter(buffer);
        }
        ASSERT_EQ(p.out->outputs.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(p.out->outputs[1].data, bytes({0, 0, 1, 0x41, 4})) << cut;
        // No base time is set, so the distance is checked instead of the stamps: 3600 ticks are 40
        // ms.
        EXPECT_EQ(p.out->outputs[1].stamp - p.out->outputs[0].stamp, 40u) << cut;
        EXPECT_TRUE(p.log.texts(3).empty()) << cut;
    }
    // Ended early at any length: what comes out is a whole payload, nothing is misread.
    for (std::size_t length = 0; length < stream.size(); ++length) {
        Parser p;
        p.feed(Bytes(stream.begin(), stream.begin() + length));
        // The stream is at least one byte short here, so its last PES packet is incomplete and
        // only the first can come out.
        ASSERT_LE(p.out->outputs.size(), 1u) << length;
        if (!p.out->outputs.empty()) {
            EXPECT_EQ(p.out->outputs[0].data, bytes({0, 0, 1, 0x65, 1, 2, 3})) << length;
        }
        // A cut unit is waited for, not reported as damage.
        EXPECT_TRUE(p.log.texts(3).empty()) << length;
    }
}

TEST(PsParser, DamagedInputResynchronises) {
    const struct {
        const char* name;
        Bytes input;
        std::size_t outputs;
        const char* message;
    } cases[] = {
        {"garbage without a pack header", counting(40), 0, "Unexpected block type 0x04"},
        {"0xBD after a pack header", pack() + pes(0xBD, bytes({1})), 0, "Unexpected block type 0xBD"},
        {"0xBD in state 0 is skipped", pes(0xBD, bytes({1})) + pes(0xE0, bytes({0, 0, 1, 5})), 1, nullptr},
        // A PES header longer than its packet: lost sync, not a wait for 65,000 bytes.
        {"header longer than packet",
         bytes({0, 0, 1, 0xE0, 0, 2, 0x80, 0x80, 5}) + ptsBytes(1) + pack() + pes(0xE0, bytes({0, 0, 1, 6})), 1,
         "does not fit a packet"},
        {"map lengths beyond the map",
         pack() + bytes({0, 0, 1, 0xBC, 0, 10, 0xE0, 0xFF, 0, 40, 0, 0, 0, 0, 0, 0}) + pack() +
             pes(0xE0, bytes({0, 0, 1, 7})),
         1, "Program stream map lengths exceed the map"},
    };
    for (const auto& k : cases) {
        Parser p;
        // Damaged bytes must be consumed as well; leaving them would stall the parser on the same
        // spot at the next call.
        EXPECT_EQ(p.feed(k.input), 0u) << k.name;
        EXPECT_EQ(p.out->outputs.size(), k.outputs) << k.name;
        // A null message marks the case where no particular log text is expected.
        if (k.message) {
            EXPECT_TRUE(p.log.contains(k.message)) << k.name;
        }
    }
}

TEST(PsParser, PtsBackwardsAndAcrossTheWrap) {
    Parser p;
    p.ps->setBaseTime(1000);
    p.feed(pes(0xE0, bytes({0, 0, 1, 1}), 900000) + pes(0xE0, bytes({0, 0, 1, 2}), 90000));
    ASSERT_EQ(p.out->outputs.size(), 2u);
    EXPECT_TRUE(p.log.contains("Unexpected video pts was received: 90000=("));
    EXPECT_EQ(p.out->outputs[1].stamp, 1000u); // the backwards frame keeps the last time

    // After 26.5 hours the 33-bit clock wraps and time goes on advancing.
    Parser w;
    w.ps->setBaseTime(1000);
    const std::uint64_t wrap = std::uint64_t(1) << 33;
    // Across the wrap the distance is 9000 + 9000 = 18000 ticks, or 200 ms, which gives 1000 + 200
    // = 1200. A plain subtraction would look like a huge step back.
    w.feed(pes(0xE0, bytes({0, 0, 1, 3}), wrap - 9000) + pes(0xE0, bytes({0, 0, 1, 4}), 9000));
    ASSERT_EQ(w.out->outputs.size(), 2u);
    EXPECT_EQ(w.out->outputs[1].stamp, 1200u);
    EXPECT_TRUE(w.log.texts(3).empty());

    Parser reverse;
    // In reverse playback a falling PTS is normal: 810000 ticks back are 9000 ms off the base
    // time.
    reverse.ps->setReversePlayback(true);
    reverse.ps->setBaseTime(50000);
    reverse.feed(pes(0xE0, bytes({0, 0, 1, 1}), 900000) + pes(0xE0, bytes({0, 0, 1, 2}), 90000));
    ASSERT_EQ(reverse.out->outputs.size(), 2u);
    EXPECT_EQ(reverse.out->outputs[1].stamp, 50000u - 9000u);
}

TEST(StreamOverPs, JoinsPayloadsUpToTheNextStartCode) {
    DynamicStreamFilter chain;
    chain.pushFilter<StreamOverPS>();
    Recorder* out = chain.pushFilter<Recorder>();
    // The second payload has no start code and so continues the first; the third begins with one
    // and closes the unit.
    const Bytes first = bytes({0, 0, 1, 0xB6, 1}), more = bytes({0x12, 0x34, 5, 6}), next = bytes({0, 0, 1, 0xB6, 2});
    for (const Bytes* b : {&first, &more}) {
        Range r = range(*b);
        chain.filter(r);
    }
    // Nothing may come out yet, as only a following start code shows that the unit is complete.
    EXPECT_TRUE(out->outputs.empty());
    Range r = range(next);
    chain.filter(r);
    ASSERT_EQ(out->outputs.size(), 1u);
    EXPECT_EQ(out->outputs[0].data, first + more);
    EXPECT_TRUE(r.empty()); // the third payload is gathered after the hand-out
    const Bytes shortPayload = bytes({1, 2, 3});
    r = range(shortPayload);
    chain.filter(r);
    // A payload of three bytes is too short to hold a whole four-byte start code and is left
    // unread.
    EXPECT_EQ(r.size(), 3u);
}

TEST(StreamOverPs, DropsAnAccessUnitAboveItsCap) {
    OrlanTest::RecordingLogger log;
    DynamicStreamFilter chain(&log);
    chain.pushFilter<StreamOverPS>();
    Recorder* out = chain.pushFilter<Recorder>();
    // The four start-code bytes matter: with ten payloads of 1 MiB they take the unit just over
    // the limit instead of exactly onto it.
    const Bytes first = bytes({0, 0, 1, 0xB6}) + Bytes(1 << 20, 1);
    const Bytes more(1 << 20, 2);
    const Bytes tail = bytes({5, 5, 5, 5}), next = bytes({0, 0, 1, 0xB6, 9});
    Range r = range(first);
    chain.filter(r);
    // The ninth megabyte takes the unit past 10 MiB.
    for (int i = 0; i < 9; ++i) {
        r = range(more);
        chain.filter(r);
    }
    EXPECT_EQ(log.count("gathered bytes dropped"), 1u);
    // The tail has no start code but still begins a new unit after the drop; next then closes it
    // and stays gathered itself.
    for (const Bytes* b : {&tail, &next}) {
        r = range(*b);
        chain.filter(r);
    }
    ASSERT_EQ(out->outputs.size(), 1u);
    EXPECT_EQ(out->outputs[0].data, tail); // gathering started again after the drop
}

TEST(PsChains, BuildersAppendByStreamType) {
    MediaTest::VideoSink sink;
    const struct {
        int type;
        std::size_t links;
        const char* codec;
        const char* message;
    } video[] = {
        {0x10, 3, "MPEG4", "Receiving MPEG4 video stream"},
        {0x1B, 1, "H264", "Receiving H264 video stream"},
        {0x24, 3, "H265", "Receiving H265 video stream"},
        {0xB1, 0, nullptr, "Unsupported stream ID = 0xB1"},
    };
    for (const auto& k : video) {
        OrlanTest::RecordingLogger log;
        DynamicStreamFilter chain;
        VideoBufferSendingFilter* sender =
            updateVideoFilterForPSStrem(chain, static_cast<char>(k.type), sink.params(), &log);
        EXPECT_EQ(chain.size(), k.links) << k.type;
        EXPECT_TRUE(log.contains(k.message)) << k.type;
        // An unsupported type returns no sender and leaves the chain empty, with just the log
        // message to show for it.
        if (k.codec == nullptr) {
            EXPECT_EQ(sender, nullptr);
            continue;
        }
        ASSERT_NE(sender, nullptr);
        EXPECT_STREQ(sender->getCodec(), k.codec);
    }
    DynamicStreamFilter mpeg4;
    // Called without a logger, so the builder has to cope with a null one.
    updateVideoFilterForPSStrem(mpeg4, PS_STREAM_TYPE_MPEG4, sink.params(), nullptr);
    EXPECT_NE(mpeg4.findFilter<StreamOverPS>(), nullptr);
    // The extra parentheses are needed because the comma in the template arguments would otherwise
    // split the macro's argument.
    EXPECT_NE((mpeg4.findFilter<MPEG4PacketizingFilterBasic<0, FramePolicyDefault>>()), nullptr);

    const struct {
        int type;
        const char* codec;
        unsigned int encoding, bitRate;
        const char* message;
    } audio[] = {
        {0x90, "G.711", 0, 64000, "Receiving audio in G711a"},
        {0x91, "G.711", 1, 64000, "Receiving audio in G711u"},
        {0x96, "G.726", 0, 16000, "Receiving audio in G726a"},
        {0x92, nullptr, 0, 0, "Unsupported audio stream codec type 0x92"},
    };
    for (const auto& k : audio) {
        OrlanTest::RecordingLogger log;
        OrlanTest::RecordingFrameFactory factory;
        OrlanTest::RecordingAudioHandler handler;
        AudioSinkParams params;
        params.factory = &factory;
        params.handler = &handler;
        // Declared last so that the chain is destroyed before the factory and handler its filter
        // points to.
        DynamicStreamFilter chain;
        updateAudioFilterForPSStrem(chain, static_cast<char>(k.type), params, &log);
        EXPECT_TRUE(log.contains(k.message)) << k.type;
        EXPECT_EQ(chain.size(), k.codec ? 1u : 0u) << k.type;
        if (!k.codec)
            continue;
        const Bytes samples(8, 1);
        Range r = range(samples);
        chain.filter(r);
        // A fatal check, because the next line reads the first frame and would run past the end of
        // an empty list.
        ASSERT_EQ(handler.count(), 1u);
        const auto f = handler.frames()[0];
        EXPECT_EQ(f.name, k.codec);
        EXPECT_EQ(f.bitRate, k.bitRate);
    }
}
