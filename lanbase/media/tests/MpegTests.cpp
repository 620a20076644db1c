// MPEG audio and video over RTP, and MPEG-4 / MPEG-2 framing.
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "MpegFilters.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// An MPEG audio frame header (version bits, layer field, indexes) and a body.
Bytes audioFrame(unsigned int version, unsigned int layer, unsigned int bitRateIndex, unsigned int sampleIndex,
                 bool padding, unsigned int mode, std::size_t length) {
    Bytes f(length, 0x11);
    f[0] = static_cast<char>(0xFF);
    f[1] = static_cast<char>(0xE0 | (version << 3) | (layer << 1) | 1);
    f[2] = static_cast<char>((bitRateIndex << 4) | (sampleIndex << 2) | (padding ? 2 : 0));
    f[3] = static_cast<char>(mode << 6);
    return f;
}

template <class F> struct Chain {
    DynamicStreamFilter chain;
    F* filter;
    Recorder* out;
    Chain() {
        filter = chain.pushFilter<F>();
        out = chain.pushFilter<Recorder>();
    }
    void feed(const Bytes& b) {
        Range r = range(b);
        chain.filter(r);
    }
    void marker(bool on) {
        FilterInfo::SetRTPMarker m;
        m.value = on;
        chain.processInfo(m);
    }
};

} // namespace

TEST(MP2OverRTPFilter, FrameLengthsAndAnnouncements) {
    const struct {
        const char* name;
        unsigned int version, layer, bitRateIndex, sampleIndex;
        bool padding;
        unsigned int mode;
        unsigned int length, bitRate, sampleRate, channels;
    } cases[] = {
        {"MPEG-2 Layer II 64k 24 kHz", 2, 2, 8, 1, false, 0, 384, 64000, 24000, 2},
        {"the same padded", 2, 2, 8, 1, true, 0, 385, 64000, 24000, 2},
        {"MPEG-2 Layer I 32k 16 kHz padded", 2, 3, 1, 2, true, 3, 100, 32000, 16000, 1},
        {"MPEG-1 Layer II 192k 48 kHz", 3, 2, 10, 1, false, 1, 576, 192000, 48000, 2},
        {"MPEG-1 Layer II 128k 44.1 kHz", 3, 2, 8, 0, false, 2, 417, 128000, 44100, 2},
        {"MPEG-1 Layer II 128k 44.1 kHz padded", 3, 2, 8, 0, true, 2, 418, 128000, 44100, 2},
        {"MPEG-1 Layer I 384k 32 kHz", 3, 3, 12, 2, false, 3, 576, 384000, 32000, 1},
    };
    for (const auto& c : cases) {
        MP2OverRTPFilter::FrameHeader h;
        const Bytes f = audioFrame(c.version, c.layer, c.bitRateIndex, c.sampleIndex, c.padding, c.mode, 8);
        ASSERT_TRUE(MP2OverRTPFilter::parseHeader(reinterpret_cast<const unsigned char*>(f.data()), f.size(), h))
            << c.name;
        EXPECT_EQ(h.length, c.length) << c.name;
        EXPECT_EQ(h.bitRate, c.bitRate) << c.name;
        EXPECT_EQ(h.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(h.channels, c.channels) << c.name;
    }
    // Layer III, bit-rate index 0 and 15, sampling index 3: no frame here.
    for (const Bytes& f : {audioFrame(3, 1, 9, 0, false, 0, 8), audioFrame(3, 2, 0, 0, false, 0, 8),
                           audioFrame(3, 2, 15, 0, false, 0, 8), audioFrame(3, 2, 8, 3, false, 0, 8)}) {
        MP2OverRTPFilter::FrameHeader h;
        EXPECT_FALSE(MP2OverRTPFilter::parseHeader(reinterpret_cast<const unsigned char*>(f.data()), f.size(), h));
    }
}

TEST(MP2OverRTPFilter, EveryWholeFrameOfAPacketIsHandedOn) {
    Chain<MP2OverRTPFilter> c;
    const Bytes one = audioFrame(3, 2, 10, 1, false, 3, 576);
    const Bytes two = audioFrame(3, 2, 10, 1, false, 0, 576);
    c.feed(bytes({0, 0, 0, 0}) + one + two);
    ASSERT_EQ(c.out->outputs.size(), 2u);
    EXPECT_EQ(c.out->outputs[0].data, one);
    EXPECT_EQ(c.out->outputs[1].data, two);
    EXPECT_EQ(c.out->channels, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(c.out->sampleRates, (std::vector<std::uint32_t>{48000, 48000}));
    // A fragment offset points at the header; the rest of a frame is handed on as it is.
    c.feed(bytes({0, 0, 0, 3, 9, 9, 9}) + Bytes(one.begin(), one.begin() + 100));
    ASSERT_EQ(c.out->outputs.size(), 3u);
    EXPECT_EQ(c.out->outputs[2].data, Bytes(one.begin(), one.begin() + 100));
    // Broken packets are a loss of sync.
    for (const Bytes& bad : {bytes({0, 1, 0, 0}) + one, bytes({0, 0, 0}), bytes({0, 0, 0x10, 0}) + one,
                             bytes({0, 0, 0, 0}) + audioFrame(3, 1, 9, 0, false, 0, 100)})
        c.feed(bad);
    EXPECT_EQ(c.out->outOfSync, 4);
    EXPECT_EQ(c.out->outputs.size(), 3u);
}

TEST(MPEGVideoOverRTPFilter, PicturesGatheredUntilTheMarker) {
    Chain<MPEGVideoOverRTPFilter> c;
    c.marker(false);
    c.feed(bytes({0, 0, 0, 0}) + bytes({1, 2, 3}));
    EXPECT_TRUE(c.out->outputs.empty());
    c.marker(true);
    c.feed(bytes({0x04, 0, 0, 0, 9, 9, 9, 9}) + bytes({4, 5}));
    ASSERT_EQ(c.out->outputs.size(), 1u);
    EXPECT_EQ(c.out->outputs[0].data, bytes({1, 2, 3, 4, 5}));
    c.feed(bytes({0, 0, 0, 0, 6}));
    ASSERT_EQ(c.out->outputs.size(), 2u);
    EXPECT_EQ(c.out->outputs[1].data, bytes({6}));
    // Short payloads stay; a set MBZ bit is a loss of sync.
    const Bytes shortOne = bytes({0, 0, 0});
    Range r = range(shortOne);
    c.chain.filter(r);
    EXPECT_EQ(r.size(), 3u);
    c.feed(bytes({0x08, 0, 0, 0, 7}));
    EXPECT_EQ(c.out->outOfSync, 1);
    EXPECT_EQ(c.out->outputs.size(), 2u);
}

TEST(Mpeg4Framing, UnitsHeldBackOrTakenAndKeyVopsBehindTheirHeaders) {
    const Bytes vo = bytes({0, 0, 1, 0x05, 0xAA});
    const Bytes vol = bytes({0, 0, 1, 0x20, 0xBB, 0xCC});
    const Bytes iVop = bytes({0, 0, 1, 0xB6, 0x10, 0x01});
    const Bytes pVop = bytes({0, 0, 1, 0xB6, 0x50, 0x02});
    const Bytes config = bytes({0, 0, 1, 0xB0, 0x01});
    {
        Chain<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>> c;
        c.filter->config(text(config));
        Bytes input = vo + vol + iVop;
        Range r = range(input);
        c.chain.filter(r);
        EXPECT_TRUE(c.out->outputs.empty());
        // The held unit is presented again with what follows.
        Bytes again(r.begin(), r.end());
        EXPECT_EQ(again, iVop);
        again = again + pVop;
        Range r2 = range(again);
        c.chain.filter(r2);
        ASSERT_EQ(c.out->outputs.size(), 1u);
        EXPECT_EQ(c.out->outputs[0].data, bytes({0, 0, 1, 0x00, 0xAA}) + config + vol + iVop);
        EXPECT_TRUE(c.out->outputs[0].key);
        // After a gap the configuration stays, the stored headers go.
        c.chain.processInfo(FilterInfo::StreamOutOfSync());
        Bytes next = pVop + iVop + pVop;
        Range r3 = range(next);
        c.chain.filter(r3);
        ASSERT_EQ(c.out->outputs.size(), 3u);
        EXPECT_EQ(c.out->outputs[1].data, pVop);
        EXPECT_FALSE(c.out->outputs[1].key);
        EXPECT_EQ(c.out->outputs[2].data, config + iVop);
    }
    {
        Chain<MPEG4PacketizingFilterBasic<0, FramePolicyUserData>> c;
        const Bytes user = bytes({0, 0, 1, 0xB2, 'h', 'i'});
        c.feed(user + pVop);
        ASSERT_EQ(c.out->outputs.size(), 1u);
        EXPECT_EQ(c.out->outputs[0].data, pVop);
        ASSERT_EQ(c.out->userData.size(), 1u);
        EXPECT_EQ(text(c.out->userData[0]), "hi");
    }
}

namespace {

Bytes picture(unsigned int temporalReference, unsigned int codingType) {
    return bytes({0, 0, 1, 0x00, static_cast<int>(temporalReference >> 2),
                  static_cast<int>(((temporalReference & 3) << 6) | (codingType << 3)), 0xF8});
}
Bytes codingExtension(unsigned int structure) { return bytes({0, 0, 1, 0xB5, 0x8F, 0xFF, static_cast<int>(structure), 0x80}); }
Bytes sliceUnit(int n) { return bytes({0, 0, 1, 0x01, n, n}); }

} // namespace

TEST(Mpeg2Framing, PicturesAndFieldPairs) {
    const Bytes sequence = bytes({0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13});
    // A sequence extension of another profile than Main is known by its identifier.
    const Bytes extension = bytes({0, 0, 1, 0xB5, 0x18, 0x44, 0x00, 0x01});
    Chain<MPEG4PacketizingFilterBasic<0, Mpeg2FramePolicy>> c;
    // P and B pictures before the first I picture give nothing.
    c.feed(picture(5, 2) + codingExtension(3) + sliceUnit(1));
    c.feed(sequence + extension + picture(0, 1) + codingExtension(3) + sliceUnit(2));
    EXPECT_TRUE(c.out->outputs.empty());
    c.feed(picture(1, 2) + codingExtension(3) + sliceUnit(3));
    ASSERT_EQ(c.out->outputs.size(), 1u);
    EXPECT_EQ(c.out->outputs[0].data, sequence + extension + picture(0, 1) + codingExtension(3) + sliceUnit(2));
    EXPECT_TRUE(c.out->outputs[0].key);
    // Two fields of one temporal reference make one frame.
    c.feed(picture(2, 2) + codingExtension(1) + sliceUnit(4));
    ASSERT_EQ(c.out->outputs.size(), 2u);
    EXPECT_FALSE(c.out->outputs[1].key);
    c.feed(picture(2, 2) + codingExtension(2) + sliceUnit(5));
    EXPECT_EQ(c.out->outputs.size(), 2u);
    c.feed(picture(3, 2) + codingExtension(3) + sliceUnit(6));
    ASSERT_EQ(c.out->outputs.size(), 3u);
    EXPECT_EQ(c.out->outputs[2].data,
              picture(2, 2) + codingExtension(1) + sliceUnit(4) + picture(2, 2) + codingExtension(2) + sliceUnit(5));
    // Fields of different temporal references wait for the next I picture.
    c.feed(picture(4, 2) + codingExtension(1) + sliceUnit(7));
    c.feed(picture(5, 2) + codingExtension(2) + sliceUnit(8));
    c.feed(picture(6, 2) + codingExtension(3) + sliceUnit(9));
    const std::size_t before = c.out->outputs.size();
    c.feed(picture(7, 2) + codingExtension(3) + sliceUnit(10));
    EXPECT_EQ(c.out->outputs.size(), before);
    c.feed(sequence + extension + picture(0, 1) + codingExtension(3) + sliceUnit(11));
    c.feed(picture(1, 2) + codingExtension(3));
    EXPECT_TRUE(c.out->outputs.back().key);
}

TEST(MpegFraming, EndOfStreamDeliversTheLastCompleteFrame) {
    const Bytes sequence = bytes({0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13});
    const Bytes iPicture = sequence + picture(0, 1) + codingExtension(3) + sliceUnit(1);
    const struct {
        const char* name;
        Bytes tail;
        bool delivered;
    } cases[] = {
        {"a frame picture", picture(1, 2) + codingExtension(3) + sliceUnit(2), true},
        {"a field pair", picture(1, 2) + codingExtension(1) + sliceUnit(2) + picture(1, 2) + codingExtension(2), true},
        {"a field without its pair", picture(1, 2) + codingExtension(1) + sliceUnit(2), false},
        {"a picture of a stream that lost its I picture", Bytes(), false},
    };
    for (const auto& c : cases) {
        Chain<MPEG4PacketizingFilterBasic<0, Mpeg2FramePolicy>> m;
        m.feed(c.tail.empty() ? picture(1, 2) + sliceUnit(2) : iPicture);
        m.feed(c.tail);
        const std::size_t before = m.out->outputs.size();
        Range none;
        m.chain.endOfStream(none);
        ASSERT_EQ(m.out->outputs.size(), before + (c.delivered ? 1 : 0)) << c.name;
        if (c.delivered) {
            EXPECT_EQ(m.out->outputs.back().data, c.tail) << c.name;
            EXPECT_FALSE(m.out->outputs.back().key) << c.name;
        }
        // Nothing stays for a later end.
        m.chain.endOfStream(none);
        EXPECT_EQ(m.out->outputs.size(), before + (c.delivered ? 1 : 0)) << c.name;
    }
    // The unit MPEG-4 framing holds back is the stream's last VOP.
    Chain<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>> m4;
    const Bytes pVop = bytes({0, 0, 1, 0xB6, 0x50, 0x02});
    Bytes input = pVop + pVop;
    Range r = range(input);
    m4.chain.endOfStream(r);
    ASSERT_EQ(m4.out->outputs.size(), 2u);
    EXPECT_EQ(m4.out->outputs[1].data, pVop);
    EXPECT_TRUE(r.empty());
}
