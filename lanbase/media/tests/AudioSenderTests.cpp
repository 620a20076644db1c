// The AAC, G.711/G.726 and PCM senders, the RFC 3640 splitter and the ADTS
// filter, on hand-made payloads.
#include <gtest/gtest.h>

#include "AACFilter.h"
#include "AudioBufferSenders.h"
#include "G7xxBitOrder.h"
#include "InputSweeps.h"
#include "MediaTestSupport.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// Hand-made payloads run through the audio filters, and what a recording handler receives is
// compared with the expected bytes. AudioSink puts a logger, a frame factory and a handler around
// a filter chain; feeding it returns the bytes left unconsumed, so a test sees both what went out
// and what waits for the next call. AacSplit does the same for the access-unit splitter, which
// passes its units to a following filter instead of a handler. Bit-exact headers come from
// auPayload and adtsFrame. A filter is set up first, then fed, then examined.
struct AudioSink {
    OrlanTest::RecordingFrameFactory factory;
    OrlanTest::RecordingAudioHandler handler;
    OrlanTest::RecordingLogger log;
    // Members are destroyed in reverse order. The chain holds a pointer to the log, and its
    // filters get pointers to the handler and factory, so it has to stay declared after all three.
    DynamicStreamFilter chain{&log};
    AudioSinkParams params() {
        AudioSinkParams p;
        p.handler = &handler;
        p.factory = &factory;
        return p;
    }
    template <class Sender> Sender* push(const char* codec) {
        Sender* s = chain.pushFilter<Sender>();
        s->setSinkParams(params());
        s->codec(codec);
        return s;
    }
    // Runs one input through the chain; the bytes it leaves.
    std::size_t feed(const Bytes& data) {
        // The chain takes the range by reference and moves it past what was used. Its size
        // afterwards is the unconsumed rest: 100 bytes at a group size of 3 return 1.
        Range r = range(data);
        chain.filter(r);
        return r.size();
    }
    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        for (const auto& f : handler.frames())
            out.push_back(f.data);
        return out;
    }
    // The destructor body runs before the members go, so a frame that the chain or the handler has
    // not released by the end of a test still counts as alive and fails it.
    ~AudioSink() { EXPECT_EQ(factory.alive(), 0u); }
};

} // namespace

// At 8000 samples a second, 24000 bit/s means 3 bits a code word, and eight code words fill 3
// whole bytes; 40000 bit/s gives groups of 5 bytes. So 100 bytes send 33 groups, 99 bytes, and
// leave 1, while 7 bytes at 40000 send one group and leave 2.
TEST(G7xxSender, CutsWholeCodeWordGroups) {
    const struct {
        unsigned int bitRate;
        std::size_t input, delivered;
    } cases[] = {
        {24000, 100, 99},
        {40000, 7, 5},
        {64000, 7, 7},
        {8000, 3, 3},
        // Shorter than one group: nothing, not a frame of 0 bytes.
        {24000, 2, 0},
        {40000, 4, 0},
    };
    for (const auto& k : cases) {
        AudioSink s;
        s.push<AudioBufferG7xxSendingFilter>("G.726")->bitRate(k.bitRate);
        const std::size_t left = s.feed(counting(k.input));
        EXPECT_EQ(left, k.input - k.delivered) << k.bitRate << "/" << k.input;
        // These rows must not even ask the factory for a frame. Leaving the iteration here also
        // keeps frames()[0] below from indexing an empty list.
        if (k.delivered == 0) {
            EXPECT_EQ(s.factory.allocations(), 0u);
            continue;
        }
        ASSERT_EQ(s.handler.count(), 1u);
        const auto f = s.handler.frames()[0];
        EXPECT_EQ(f.data, counting(k.delivered));
        EXPECT_EQ(f.bitRate, k.bitRate);
    }
}

TEST(G7xxSender, RepacksOnlyG726AtKnownRates) {
    const Bytes input = bytes({0x12, 0x34, 0xAB});
    // The copy gives the output buffer its size; the conversion writes through a raw pointer and
    // cannot grow it.
    Bytes swapped = input;
    convertG7xxBitOrder(range(input), reinterpret_cast<unsigned char*>(swapped.data()), 32000, ToMsbFirst);
    // At 32000 bit/s a code word is 4 bits, so the two halves of each byte change places: 0x12
    // becomes 0x21. The literal pins the helper itself; without it, an error shared by helper and
    // sender would go unnoticed.
    ASSERT_EQ(swapped, bytes({0x21, 0x43, 0xBA}));
    const struct {
        const char* codec;
        unsigned int bitRate;
        Bytes expected;
    } cases[] = {
        {"G.711", 32000, input},
        {"G.726", 32000, swapped},
        // A rate the repacking does not know: copied, never left unwritten.
        {"G.726", 8000, input},
    };
    for (const auto& k : cases) {
        AudioSink s;
        // Conversion is switched on in every row, so the codec name and the rate alone decide
        // whether the bytes change.
        s.push<AudioBufferG7xxSendingFilter>(k.codec)->bitRate(k.bitRate).convertBEToLE(true);
        s.feed(input);
        ASSERT_EQ(s.frames().size(), 1u) << k.codec;
        EXPECT_EQ(s.frames()[0], k.expected) << k.codec << " " << k.bitRate;
    }
}

TEST(G7xxSender, InformationObjectsAndStatistics) {
    AudioSink s;
    auto* g = s.push<AudioBufferG7xxSendingFilter>("G.726");
    FilterInfo::SetBitrate rate;
    rate.value = 24000;
    s.chain.processInfo(rate);
    // 24000 / 8000 = 3, set here through the chain rather than by calling the filter's own setter.
    EXPECT_EQ(g->multiplicity(), 3);
    G7xxInfoPlain plain;
    plain.codecName = "G.726-40";
    plain.bitRate = 40000;
    plain.encoding = 7;
    s.chain.processInfo(plain);
    EXPECT_EQ(g->multiplicity(), 3); // the plain record leaves the group size alone
    FilterInfo::SetTimeStamp stamp;
    stamp.value = 99;
    s.chain.processInfo(stamp);
    // Six bytes are two groups of 3. The frame then carries name and rate from the plain record
    // and the time stamp from the separate stamp, so the information objects add up instead of
    // replacing one another.
    s.feed(counting(6));
    ASSERT_EQ(s.handler.count(), 1u);
    const auto f = s.handler.frames()[0];
    EXPECT_EQ(f.name, "G.726-40");
    EXPECT_EQ(f.timeStamp, 99u);
    EXPECT_EQ(f.bitRate, 40000u);
    EXPECT_EQ(g->getAdditionalInfo(), "G7xx stream parameters. bit_rate: 40000, multiplicity: 3, encoding: Unknown "
                                      "audio encoding value:7!, convertBEToLE: false");
    EXPECT_EQ(AudioBufferG7xxSendingFilter::getAudioEncodingStr(1), "AUDIO_G7XX_ENCODING_ULAW");
}

// A sample takes bits / 8 bytes, and a trailing part of a sample stays in the input: 7 bytes at 24
// bits give two samples and leave 1. Conversion reverses the bytes within a sample, so 1 2 3
// becomes 3 2 1, and 8-bit samples come out unchanged.
TEST(PcmSender, WholeSamplesAndByteOrder) {
    const struct {
        unsigned int bits;
        bool convert;
        Bytes input;
        Bytes delivered; // empty: no frame
        std::size_t left;
    } cases[] = {
        {16, false, counting(5), counting(4), 1},
        {16, false, counting(1), {}, 1},
        {16, true, counting(5), bytes({2, 1, 4, 3}), 1},
        // Each sample reversed by its own size.
        {24, true, counting(7), bytes({3, 2, 1, 6, 5, 4}), 1},
        {32, true, counting(8), bytes({4, 3, 2, 1, 8, 7, 6, 5}), 0},
        {8, true, counting(3), counting(3), 0},
    };
    for (const auto& k : cases) {
        AudioSink s;
        s.push<AudioBufferPcmSendingFilter>("PCM")->bitPerSample(k.bits).sampleRate(8000).convertBEToLE(k.convert);
        EXPECT_EQ(s.feed(k.input), k.left) << k.bits;
        if (k.delivered.empty()) {
            EXPECT_EQ(s.factory.allocations(), 0u);
            continue;
        }
        ASSERT_EQ(s.frames().size(), 1u) << k.bits;
        EXPECT_EQ(s.frames()[0], k.delivered) << k.bits;
        EXPECT_EQ(s.handler.frames()[0].bitsPerSample, k.bits);
    }
}

TEST(PcmSender, SamplesBelowEightBitsAreDroppedWithOneWarning) {
    AudioSink s;
    auto* pcm = s.push<AudioBufferPcmSendingFilter>("PCM");
    pcm->bitPerSample(4);
    // Zero bytes left means that the input is consumed although no frame is made, so unusable data
    // does not pile up in front of the filter. The second call shows that the warning is not
    // repeated.
    EXPECT_EQ(s.feed(counting(10)), 0u);
    EXPECT_EQ(s.feed(counting(10)), 0u);
    EXPECT_EQ(s.factory.allocations(), 0u);
    EXPECT_EQ(s.log.count("bits per sample"), 1u);
    // Settings arrive along the chain and take effect with the next frame.
    FilterInfo::SetBitPerSample bits;
    bits.value = 16;
    FilterInfo::SetChannels channels;
    channels.value = 2;
    s.chain.processInfo(bits);
    s.chain.processInfo(channels);
    // Four bytes are one 16-bit sample for each of the two channels. The filter that dropped its
    // input above delivers now, so the earlier refusal does not stick.
    s.feed(counting(4));
    EXPECT_EQ(s.handler.count(), 1u);
    EXPECT_EQ(pcm->getAdditionalInfo(),
              "PCM stream parameters. sample_rate: undefined, channels: 2, bit_per_sample: 16, convertBEToLE: false");
}

TEST(AacSender, ConfigGoesWithEveryUnit) {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::string error;
    // The two bytes are 00010 0100 0010 000 in bits: object type 2, frequency index 4, which is
    // 44100 Hz, and channel configuration 2.
    EXPECT_TRUE(AudioBufferAACSendingFilter::parseAACExtradata(std::string("\x12\x10", 2), channels, rate, error));
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_FALSE(AudioBufferAACSendingFilter::parseAACExtradata("", channels, rate, error));
    EXPECT_EQ(error, "error: extradata is empty!");
    // One byte is not empty but still too short for the fields read above, so it gets an error
    // text of its own.
    EXPECT_FALSE(AudioBufferAACSendingFilter::parseAACExtradata("\x12", channels, rate, error));
    EXPECT_EQ(error, "error: extradata size is too small (less than 2)!");

    AudioSink s;
    auto* aac = s.push<AudioBufferAACSendingFilter>("AAC");
    aac->config(std::string("\x12\x10", 2));
    EXPECT_EQ(aac->getAdditionalInfo(), "AAC stream parameters. Extradata_size: 2, extradata: 12.10., parsing "
                                        "result: not error, channels: 2, sample_rate : 44100");
    // No length is read from the data: the 9 bytes handed over in one call are one access unit and
    // come out as one frame.
    s.feed(counting(9));
    ASSERT_EQ(s.handler.count(), 1u);
    EXPECT_EQ(s.handler.frames()[0].data, counting(9));
    EXPECT_EQ(s.handler.frames()[0].type, MFF::BUFFER_AUDIO_MPEG);
}

namespace {
// Answers only the first factory interface: no MPEG audio frames.
struct PlainFactory : OrlanTest::RecordingFrameFactory {
    // A null answer tells the sender that this factory offers no further interface, here the one
    // for MPEG audio frames.
    void* QueryContract(const char*) override { return nullptr; }
};
} // namespace

TEST(AacSender, FactoryWithoutMpegAudioGetsNothing) {
    // The parts are put together by hand because AudioSink holds a RecordingFrameFactory by value
    // and could not take the derived factory.
    PlainFactory factory;
    OrlanTest::RecordingAudioHandler handler;
    DynamicStreamFilter chain;
    auto* aac = chain.pushFilter<AudioBufferAACSendingFilter>();
    aac->factory(&factory).handler(&handler);
    aac->codec("AAC");
    const Bytes unit = counting(4);
    Range r = range(unit);
    chain.filter(r);
    EXPECT_EQ(factory.allocations(), 0u);
    // The unit is consumed even though nothing could be sent, so the chain does not see the same
    // bytes again.
    EXPECT_TRUE(r.empty());
}

namespace {

// An AACFilter followed by a recorder. The three lengths are the bit widths of the AU header
// fields: size, index of the first unit, and index delta of the later ones.
struct AacSplit {
    OrlanTest::RecordingLogger log;
    DynamicStreamFilter chain{&log};
    AACFilter* aac;
    Recorder* out;
    AacSplit(unsigned int size, unsigned int index, unsigned int delta) {
        aac = chain.pushFilter<AACFilter>();
        aac->sizeLength(size).indexLength(index).indexDeltaLength(delta);
        out = chain.pushFilter<Recorder>();
        // Setters may log while the lengths are applied; a delta length of 0 does, for example.
        // Clearing here lets a test look for messages caused by its own calls.
        log.clear();
    }
    std::vector<Bytes> run(const Bytes& payload, std::size_t* left = nullptr) {
        // Units are collected per call, but the recorder's outOfSync counter is not reset, so it
        // adds up over several runs on one instance.
        out->outputs.clear();
        Range r = range(payload);
        chain.filter(r);
        if (left)
            *left = r.size();
        std::vector<Bytes> units;
        for (const auto& o : out->outputs)
            units.push_back(o.data);
        return units;
    }
};

// AU-headers-length, then the headers written as one bit field.
Bytes auPayload(unsigned int sizeBits, unsigned int indexBits, unsigned int deltaBits,
                const std::vector<unsigned int>& sizes, std::size_t dataBytes) {
    BitWriter w;
    unsigned int bits = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        w.u(sizes[i], sizeBits);
        // The first header carries an index field and the later ones a delta field. Their widths
        // can differ, so the total has to be summed header by header.
        w.u(0, i == 0 ? indexBits : deltaBits);
        bits += sizeBits + (i == 0 ? indexBits : deltaBits);
    }
    Bytes headers = w.data();
    // The length field counts bits, not bytes, high byte first. Three headers of 10+3 bits give
    // 39, although they occupy five bytes with the last bit unused. The data follows at the next
    // whole byte.
    return bytes({int(bits >> 8), int(bits & 0xFF)}) + headers + counting(dataBytes);
}

} // namespace

TEST(AacFilter, SplitsAccessUnits) {
    const struct {
        const char* name;
        unsigned int size, index, delta;
        std::vector<unsigned int> sizes;
        std::size_t data;
        std::vector<std::size_t> units;
    } cases[] = {
        {"hbr one unit", 13, 3, 3, {9}, 9, {9}},
        {"hbr two units", 13, 3, 3, {9, 5}, 14, {9, 5}},
        {"lbr", 6, 2, 2, {3, 4, 2}, 9, {3, 4, 2}},
        // 10+3 bits: headers that are not whole bytes.
        {"10+3", 10, 3, 3, {7, 2, 5}, 14, {7, 2, 5}},
        {"units beyond the payload", 13, 3, 3, {9, 9}, 14, {}},
    };
    for (const auto& k : cases) {
        AacSplit s(k.size, k.index, k.delta);
        const Bytes payload = auPayload(k.size, k.index, k.delta, k.sizes, k.data);
        // The starting value 99 is larger than any payload here, so a 0 afterwards must have been
        // written by the run.
        std::size_t left = 99;
        const auto units = s.run(payload, &left);
        ASSERT_EQ(units.size(), k.units.size()) << k.name;
        // The data start is counted from the end, which avoids repeating the header arithmetic.
        // For two hbr units the payload is 2 + 4 + 14 = 20 bytes, so the first unit starts at 6
        // and the second at 15.
        std::size_t at = payload.size() - k.data;
        for (std::size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i], Bytes(payload.begin() + at, payload.begin() + at + k.units[i])) << k.name << i;
            at += k.units[i];
        }
        // In the remaining row the sizes add up to 18 with 14 bytes present. No unit comes out,
        // not even the first, which would have fitted; what is left of the input is not checked
        // there.
        if (!k.units.empty()) {
            EXPECT_EQ(left, 0u) << k.name;
        }
    }
    // The exact bytes of the hbr case: 00 10 | 00 48 | 9 bytes.
    AacSplit s(13, 3, 3);
    EXPECT_EQ(auPayload(13, 3, 3, {9}, 0), bytes({0x00, 0x10, 0x00, 0x48}));
    // A payload of headers only waits; lengths all 0 pass everything through.
    std::size_t left = 0;
    EXPECT_TRUE(s.run(bytes({0x00, 0x10, 0x00, 0x48}), &left).empty());
    EXPECT_EQ(left, 4u);
    AacSplit pass(0, 0, 0);
    EXPECT_EQ(pass.run(counting(5)), std::vector<Bytes>{counting(5)});
}

TEST(AacFilter, FailuresDropTheInputAndRaiseOutOfSync) {
    AacSplit s(13, 3, 3);
    // AU-headers-length 0x0100 bits needs 34 bytes.
    std::size_t left = 9;
    // 256 bits are 32 bytes, plus 2 for the length field itself. The message compares that 34 with
    // the 6 bytes given.
    EXPECT_TRUE(s.run(bytes({0x01, 0x00, 0x00, 0x48, 1, 2}), &left).empty());
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(s.out->outOfSync, 1);
    EXPECT_TRUE(s.log.contains("runtime_error: Input size less than commonHeadersByteSize. 6<34."));

    // 25 growing inputs in a row fail once, on the 25th.
    AacSplit g(13, 3, 3);
    int failures = 0;
    for (int i = 1; i <= 26; ++i) {
        // The declared unit size, i + 40, is above the i data bytes, so no run can deliver, and
        // each payload is one byte longer than the one before. That is the steady growth the
        // filter counts.
        Bytes payload = auPayload(13, 3, 3, {static_cast<unsigned int>(i + 40)}, i);
        g.run(payload);
        // The counter accumulates, so a value above failures marks a new failure in this very run.
        // The 26th input shows that the filter does not go on failing once it has reported.
        if (g.out->outOfSync > failures) {
            ++failures;
            EXPECT_EQ(i, 25);
        }
    }
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(g.log.contains("Input frame sizes constantly growing. Analyzing depth:25"));
}

TEST(AacFilter, LengthSettersWarnOrRefuse) {
    const struct {
        const char* setter;
        unsigned int value;
        const char* message;
        bool stored;
    } cases[] = {
        {"size", 13, nullptr, true},
        {"size", 8, "Size length value '8' is extraordinary.", true},
        {"size", 14, "Size length value '14' is unknown.", false},
        {"index", 2, nullptr, true},
        {"index", 1, "Index length value '1' is extraordinary.", true},
        {"index", 4, "Index length value '4' is unknown.", false},
        {"delta", 0, "Index delta length value '0' is extraordinary.", true},
    };
    for (const auto& k : cases) {
        AacSplit s(0, 0, 0);
        const std::string which = k.setter;
        if (which == "size")
            s.aac->sizeLength(k.value);
        else if (which == "index")
            s.aac->indexLength(k.value);
        else
            s.aac->indexDeltaLength(k.value);
        if (k.message) {
            EXPECT_TRUE(s.log.contains(k.message)) << k.message;
        } else {
            EXPECT_TRUE(s.log.entries().empty());
        }
        // A stored non-zero length ends pass-through.
        if (k.value != 0) {
            // One byte cannot hold the two-byte AU-headers-length. With a stored length nothing
            // comes out; after a refused one the lengths are still 0 and the byte passes through.
            EXPECT_EQ(s.run(counting(1)).empty(), k.stored) << which << k.value;
        }
    }
    AacSplit s(0, 0, 0);
    std::string config;
    EXPECT_TRUE(parseMpeg4MIME("streamtype=5;profile-level-id=15;mode=AAC-hbr;config=1210;sizeLength=13;"
                               "indexLength=3;indexDeltaLength=3",
                               *s.aac, config));
    EXPECT_EQ(config, std::string("\x12\x10", 2)); // decoded from hexadecimal
    // Splitting a payload with 13 and 3 bit fields proves that the parsed lengths reached the
    // filter, not just that the text was accepted.
    EXPECT_EQ(s.run(auPayload(13, 3, 3, {2}, 2)).size(), 1u);
}

namespace {

Bytes adtsFrame(unsigned int profile, unsigned int rateIndex, unsigned int channels, std::size_t payload,
                bool crc = false, int lengthOverride = -1) {
    const std::size_t header = crc ? 9 : 7;
    // An ADTS frame length includes the header: 7 + 20 = 27, or 9 + 10 = 19 with a CRC. The
    // override writes a false length while the real bytes stay as they are.
    const unsigned int length = lengthOverride >= 0 ? unsigned(lengthOverride) : unsigned(header + payload);
    BitWriter w;
    w.u(0xFFF, 12);
    w.u(0, 1);
    w.u(0, 2);
    // The flag says that protection is absent, so it is 0 when a CRC follows. The fields from here
    // back and forth make 56 bits, exactly 7 bytes, and the CRC can be appended as whole bytes.
    w.u(crc ? 0 : 1, 1);
    w.u(profile, 2);
    w.u(rateIndex, 4);
    w.u(0, 1);
    w.u(channels, 3);
    w.u(0, 4);
    w.u(length, 13);
    w.u(0x7FF, 11);
    w.u(0, 2);
    Bytes b = w.data();
    if (crc)
        b = b + bytes({0xAA, 0xBB});
    return b + Bytes(payload, static_cast<char>(0x5A));
}

// ADTSFilter delivers to the handler itself, so it takes the same sink parameters as the senders.
// The base class is built first, which makes push usable in this constructor.
struct AdtsSink : AudioSink {
    ADTSFilter* adts;
    AdtsSink() { adts = push<ADTSFilter>("AAC"); }
};

} // namespace

TEST(AdtsFilter, FramesAndConfiguration) {
    AdtsSink s;
    const Bytes frame = adtsFrame(1, 4, 2, 20);
    std::string config;
    bool absent = false;
    Range r = range(frame);
    EXPECT_EQ(s.adts->parseADTS(r, config, absent), 27);
    // ADTS stores the object type less one: profile 1 becomes type 2. With rate index 4 and two
    // channels this gives the same two bytes as in the AAC sender's test.
    EXPECT_EQ(config, std::string("\x12\x10", 2));
    EXPECT_TRUE(absent);
    EXPECT_EQ(s.adts->getAdditionalInfo(), "Audio stream parameters. profile: LC, sample_rate: 44100, channels: 2");

    // Three frames and half a fourth: three buffers, the half stays.
    const Bytes fourth = adtsFrame(1, 4, 2, 20);
    const Bytes stream = frame + adtsFrame(1, 4, 2, 10, true) + frame + Bytes(fourth.begin(), fourth.begin() + 12);
    EXPECT_EQ(s.feed(stream), 12u);
    const auto frames = s.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], Bytes(10, 0x5A)); // the CRC is not payload
    EXPECT_EQ(frames[0].size(), 20u);
    const Bytes twice = frame + frame;
    Range two = range(twice);
    const Range payload = s.adts->parseHeaderAndAdvance(two, config);
    // The call moves the range past the whole frame and returns its payload, so the payload starts
    // 20 bytes before the new front and the second frame of 27 bytes remains.
    EXPECT_EQ(payload.begin(), two.begin() - 20);
    EXPECT_EQ(two.size(), frame.size());
    // A header cut by the end of a piece waits for the rest of it.
    EXPECT_EQ(s.feed(Bytes(frame.begin(), frame.begin() + 3)), 3u);
}

TEST(AdtsFilter, LostSyncNeverStalls) {
    // A frame length below the header's own size, then a good frame.
    AdtsSink s;
    const Bytes bad = adtsFrame(1, 4, 2, 0, false, 3);
    const Bytes good = adtsFrame(1, 3, 1, 6);
    // The false length 3 cannot be used to step forward, as it ends inside the 7-byte header. The
    // filter has to search on through the three stray bytes until it meets the good frame.
    EXPECT_EQ(s.feed(bad + bytes({1, 2, 3}) + good), 0u);
    ASSERT_EQ(s.frames().size(), 1u);
    EXPECT_EQ(s.frames()[0], Bytes(6, 0x5A));
    // Input without a header is dropped whole.
    EXPECT_EQ(s.feed(counting(40)), 0u);
    EXPECT_EQ(s.frames().size(), 1u);
}

TEST(AdtsFilter, CutAtAnyOffsetOrEndedEarly) {
    const Bytes stream = adtsFrame(1, 4, 2, 20) + adtsFrame(1, 3, 1, 9, true) + adtsFrame(1, 4, 2, 5);
    const std::vector<Bytes> whole = {Bytes(20, 0x5A), Bytes(9, 0x5A), Bytes(5, 0x5A)};
    const std::string text(stream.begin(), stream.end());
    OrlanTest::forEachSplit(text, [&](const std::string& first, const std::string& rest) {
        AdtsSink s;
        boost::asio::streambuf buffer;
        for (const std::string* piece : {&first, &rest}) {
            // prepare only reserves space; the bytes become readable with commit. The filter
            // consumes complete frames from the buffer and leaves a cut one at its front, where
            // the second piece joins it.
            auto space = buffer.prepare(piece->size());
            std::memcpy(space.data(), piece->data(), piece->size());
            buffer.commit(piece->size());
            s.chain.filter(buffer);
        }
        EXPECT_EQ(s.frames(), whole) << "cut at " << first.size();
    });
    OrlanTest::forEachPrefix(text, [&](const std::string& prefix) {
        AdtsSink s;
        s.feed(Bytes(prefix.begin(), prefix.end()));
        const auto frames = s.frames();
        // The number of frames is not fixed for a prefix, only that those delivered are whole and
        // in order. This bound also keeps begin() + frames.size() below inside the vector.
        ASSERT_LE(frames.size(), whole.size());
        EXPECT_EQ(frames, std::vector<Bytes>(whole.begin(), whole.begin() + frames.size())) << prefix.size();
    });
}

TEST(AacFilter, PayloadEndedEarly) {
    // The payload has 20 bytes: 6 of headers, then units of 9 and 5. A prefix of 15 bytes contains
    // the first unit completely and must still deliver nothing.
    const Bytes payload = auPayload(13, 3, 3, {9, 5}, 14);
    const std::string text(payload.begin(), payload.end());
    OrlanTest::forEachPrefix(text, [&](const std::string& prefix) {
        AacSplit s(13, 3, 3);
        // Units split over payloads are not joined: a cut payload gives nothing.
        EXPECT_TRUE(s.run(Bytes(prefix.begin(), prefix.end())).empty()) << prefix.size();
    });
}
