// JPEG 2000 over RTP and the motion-JPEG header extension.
#include <gtest/gtest.h>

#include "JpegFilters.h"
#include "MediaTestSupport.h"
#include "RtpPacketHeader.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

struct J2kChain {
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter chain{&log};
    Jpeg2000OverRtpFilter* filter;
    Recorder* out;
    J2kChain() {
        filter = chain.pushFilter<Jpeg2000OverRtpFilter>();
        out = chain.pushFilter<Recorder>();
    }
    // One RTP payload: the marker is announced before it, as the RTP filter does.
    void packet(int mhf, std::uint32_t offset, const Bytes& data, bool marker) {
        FilterInfo::SetRTPMarker m;
        m.value = marker;
        chain.processInfo(m);
        Bytes p = bytes({mhf << 4, 0, 0, 0, 0, static_cast<int>(offset >> 16), static_cast<int>((offset >> 8) & 0xFF),
                         static_cast<int>(offset & 0xFF)}) +
                  data;
        Range r = range(p);
        chain.filter(r);
    }
};

const Bytes SOC = bytes({0xFF, 0x4F, 0xFF, 0x51, 1, 2});
const Bytes BODY = bytes({9, 8, 7, 6});
const Bytes EOC = bytes({5, 0xFF, 0xD9});

} // namespace

TEST(Jpeg2000OverRtpFilter, FramesFromTheirPackets) {
    const struct {
        const char* name;
        std::vector<std::tuple<int, std::uint32_t, Bytes, bool>> packets;
        std::size_t frames;
        const char* logged;
    } cases[] = {
        {"header packet, data, marker", {{3, 0, SOC, false}, {0, 6, BODY, false}, {0, 10, EOC, true}}, 1, nullptr},
        {"one packet with the marker", {{3, 0, SOC + BODY + EOC, true}}, 1, nullptr},
        {"main header in three fragments",
         {{1, 0, bytes({0xFF, 0x4F}), false}, {1, 2, bytes({1, 2}), false}, {2, 4, bytes({3, 4}), false},
          {0, 6, EOC, true}},
         1, nullptr},
        {"no main header first", {{0, 0, SOC, false}}, 0, "[S_MainHeader MHS_NotSeen MHF_NoHeader]: bad header: start "
                                                          "of main header expected"},
        {"a lost packet", {{3, 0, SOC, false}, {0, 20, BODY, false}, {0, 24, EOC, true}, {3, 0, SOC + EOC, true}}, 1,
         "invalid frame fragment offset"},
        {"no end marker", {{3, 0, SOC, false}, {0, 6, BODY, true}}, 0, "dropping invalid frame: SOC/EOC check failed"},
        {"marker without a frame", {{3, 0, SOC, false}, {0, 6, EOC, true}, {0, 9, BODY, false}}, 1, nullptr},
    };
    for (const auto& c : cases) {
        J2kChain h;
        for (const auto& p : c.packets)
            h.packet(std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p));
        EXPECT_EQ(h.out->outputs.size(), c.frames) << c.name;
        for (const auto& o : h.out->outputs) {
            EXPECT_TRUE(o.key) << c.name;
            ASSERT_GE(o.data.size(), 4u);
            EXPECT_EQ(static_cast<unsigned char>(o.data[1]), 0x4F);
            EXPECT_EQ(static_cast<unsigned char>(o.data.back()), 0xD9);
        }
        if (c.logged) {
            EXPECT_TRUE(h.log.contains(c.logged)) << c.name;
        }
    }
    // The size limit: exactly 20 MiB is accepted, one byte more refused
    // (the offset field reaches 16 MiB, the last payload the rest).
    J2kChain h;
    const std::size_t limit = Jpeg2000OverRtpFilter::MAX_FRAME;
    Bytes head = SOC;
    head.resize(0xFFFFFF, 1);
    Bytes tail(limit - head.size() - EOC.size(), 2);
    tail = tail + EOC;
    h.packet(3, 0, head, false);
    h.packet(0, static_cast<std::uint32_t>(head.size()), tail, true);
    ASSERT_EQ(h.out->outputs.size(), 1u);
    EXPECT_EQ(h.out->outputs[0].data.size(), limit);
    h.packet(3, 0, head, false);
    h.packet(0, static_cast<std::uint32_t>(head.size()), tail + bytes({0}), true);
    EXPECT_TRUE(h.log.contains("frame exceeds maximum allowed size, something must be wrong"));
    EXPECT_EQ(h.out->outputs.size(), 1u);
    // A header-only payload is ignored.
    h.packet(3, 0, Bytes(), false);
    EXPECT_EQ(h.filter->getCurrentState(), Jpeg2000OverRtpFilter::S_MainHeader);
}

namespace {

struct JpegChain {
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter chain{&log};
    MpJpegParser* parser;
    Recorder* out;
    std::shared_ptr<std::uint32_t> cell = std::make_shared<std::uint32_t>(0);
    JpegChain() {
        parser = chain.pushFilter<MpJpegParser>();
        parser->setExtensionResolution(cell);
        out = chain.pushFilter<Recorder>();
    }
    void extension(std::uint16_t id, const Bytes& data) {
        RTPHeaderExtension e;
        e.profile = id;
        e.data = data;
        parser->handleHeaderExtention(e);
    }
    void marker() {
        FilterInfo::SetRTPMarker m;
        m.value = true;
        chain.processInfo(m);
    }
    void image(const Bytes& jpeg) {
        Range r = range(jpeg);
        chain.filter(r);
    }
};

Bytes sof0(unsigned int width, unsigned int height) {
    return bytes({0xFF, 0xC0, 0, 11, 8, static_cast<int>(height >> 8), static_cast<int>(height & 0xFF),
                  static_cast<int>(width >> 8), static_cast<int>(width & 0xFF), 1, 1, 0x11, 0});
}
const Bytes APP = bytes({0xFF, 0xE0, 0, 4, 'a', 'b'});
const Bytes DQT_SEGMENT = bytes({0xFF, 0xDB, 0, 4, 7, 7});
const Bytes SCAN = bytes({0xFF, 0xDA, 0, 2, 0x12, 0x34, 0xFF, 0xD9});
// What the depacketizer rebuilds: SOI, tables, its own (small) SOF0, scan.
const Bytes REBUILT = bytes({0xFF, 0xD8}) + DQT_SEGMENT + sof0(2040, 1944) + SCAN;

} // namespace

TEST(MpJpegParser, ExtensionMarkersMergedIntoTheImage) {
    {
        JpegChain c;
        c.image(REBUILT);
        ASSERT_EQ(c.out->outputs.size(), 1u);
        EXPECT_EQ(c.out->outputs[0].data, REBUILT);
        EXPECT_FALSE(c.out->key);
    }
    JpegChain c;
    c.extension(0x1234, APP + sof0(4000, 3000));
    EXPECT_EQ(*c.cell, 0u);
    c.extension(0xFFD8, APP + sof0(2592, 1944));
    EXPECT_EQ(*c.cell, (1944u << 16) | 2592u);
    c.marker();
    EXPECT_TRUE(c.out->key);
    c.image(REBUILT);
    ASSERT_EQ(c.out->outputs.size(), 1u);
    EXPECT_EQ(c.out->outputs[0].data, bytes({0xFF, 0xD8}) + APP + DQT_SEGMENT + sof0(2592, 1944) + SCAN);
    // A later frame without extensions passes on its own: the old image is gone.
    c.marker();
    c.image(REBUILT);
    ASSERT_EQ(c.out->outputs.size(), 2u);
    EXPECT_EQ(c.out->outputs[1].data, REBUILT);
    // A later size does not replace the first.
    c.extension(0xFFD8, sof0(640, 480));
    EXPECT_EQ(*c.cell, (1944u << 16) | 2592u);
    // A whole image in the extension replaces the depacketizer's.
    c.extension(0xFFD8, APP + sof0(2592, 1944) + SCAN);
    c.marker();
    c.image(REBUILT);
    ASSERT_EQ(c.out->outputs.size(), 3u);
    EXPECT_EQ(c.out->outputs[2].data, bytes({0xFF, 0xD8}) + APP + sof0(2592, 1944) + SCAN);
    // A SOF0 length past the data is logged and the frame dropped.
    Bytes broken = sof0(2592, 1944);
    broken[3] = 40;
    c.extension(0xFFD8, broken);
    c.marker();
    c.image(REBUILT);
    EXPECT_EQ(c.out->outputs.size(), 3u);
    EXPECT_TRUE(c.log.contains("Attempt to erase from buffer outside of range. c0Length=40 m_buffer.size()=15 offset=2"));
}
