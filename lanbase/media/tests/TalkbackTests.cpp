// The talk-back road: packetizer, RTP sending filter and PCM time stamps.
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "PcmPacketizingFilter.h"

using namespace QRN8::Utility;
using namespace MediaTest;

TEST(PcmPacketizer, CutsPacketsAndKeepsTheRest) {
    PcmPacketizingFilter p;
    p.setPacketSize(160);
    const Bytes first(100, 'a'), second(100, 'b');
    Range in = range(first);
    EXPECT_TRUE(p.process(in).empty());
    EXPECT_TRUE(in.empty());
    in = range(second);
    Range packet = p.process(in);
    ASSERT_EQ(packet.size(), 160u);
    EXPECT_EQ(in.size(), 40u);
    EXPECT_EQ(std::string(packet.begin(), packet.end()), std::string(100, 'a') + std::string(60, 'b'));
    p.consume(Range(packet.end(), packet.end()));
    EXPECT_TRUE(p.process(in).empty());
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(p.size(), 40u);
    // A stage that left half the packet frees only the half it took.
    const Bytes more(120, 'c');
    in = range(more);
    packet = p.process(in);
    ASSERT_EQ(packet.size(), 160u);
    p.consume(Range(packet.begin() + 80, packet.end()));
    EXPECT_EQ(p.size(), 80u);
    // Packet size 0 takes nothing.
    PcmPacketizingFilter none;
    in = range(first);
    EXPECT_TRUE(none.process(in).empty());
    EXPECT_EQ(in.size(), 100u);
}

namespace {
struct Sent {
    std::vector<std::vector<unsigned char>> packets;
    RTPSendingFilter filter;
    Sent() {
        filter.setPackHandler([this](std::vector<unsigned char> p, const boost::posix_time::time_duration&) {
            packets.push_back(std::move(p));
        });
    }
    void send(std::size_t size) {
        const Bytes payload(size, 'x');
        Range r = range(payload);
        EXPECT_TRUE(filter.process(r).empty());
        EXPECT_TRUE(r.empty());
    }
    std::vector<unsigned char> header(std::size_t i) const {
        return std::vector<unsigned char>(packets[i].begin(), packets[i].begin() + 12);
    }
};
} // namespace

TEST(RtpSendingFilter, HeaderSequenceAndTime) {
    Sent s;
    s.send(160);
    s.send(160);
    ASSERT_EQ(s.packets.size(), 2u);
    EXPECT_EQ(s.header(0), (std::vector<unsigned char>{0x80, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The RTP time advances by the samples sent: one a byte for G.711.
    EXPECT_EQ(s.header(1), (std::vector<unsigned char>{0x80, 0, 0, 1, 0, 0, 0, 160, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(s.packets[1].size(), 172u);

    Sent l16;
    l16.filter.setPayload(11).setSSRC(0x01020304).setSampleSize(2);
    l16.send(320);
    l16.send(320);
    EXPECT_EQ(l16.header(1), (std::vector<unsigned char>{0x80, 11, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4}));

    // The sequence wraps after 65536 packets.
    Sent w;
    for (int i = 0; i < 65536; ++i)
        w.send(0);
    w.send(0);
    EXPECT_EQ(w.packets.back()[2], 0);
    EXPECT_EQ(w.packets.back()[3], 0);

    // Without a header: the payload alone, the sequence stays.
    Sent raw;
    raw.filter.skipRTPHeader(true);
    raw.send(5);
    raw.filter.skipRTPHeader(false);
    raw.send(1);
    EXPECT_EQ(raw.packets[0], std::vector<unsigned char>(5, 'x'));
    EXPECT_EQ(raw.packets[1][3], 0);

    RTPSendingFilter bare;
    const Bytes b(4, 'x');
    Range r = range(b);
    EXPECT_THROW(bare.process(r), boost::bad_function_call);
}

TEST(PcmTimeStamps, FromTheRunningByteTotal) {
    PCMTimeStampGenerator g(64000, 8000);
    EXPECT_EQ(g.postInc(160).microseconds, 0u);
    EXPECT_EQ(g.get().microseconds, 20000u);
    const auto t = g.inc(160);
    EXPECT_EQ(t.microseconds, 40000u);
    EXPECT_EQ(t.toFrequency(), 320u);
    EXPECT_EQ(t.toRegular(), boost::posix_time::microseconds(40000));
    for (int i = 0; i < 1000; ++i)
        g.inc(160);
    EXPECT_EQ(g.get().microseconds, 1002u * 20000u);
    g.reset();
    EXPECT_EQ(g.get().microseconds, 0u);

    const struct {
        unsigned int bitRate;
        unsigned int step;
        unsigned int steps;
        std::uint64_t expected;
    } cases[] = {
        // 7 bytes at 3000 bytes/s: 2333.33 µs a step, no drift over 3000 steps.
        {24000, 7, 3000, 7000000},
        // Steps of 4295 bytes and more no longer overflow.
        {64000, 10000, 4, 5000000},
        // Below one byte a second nothing advances.
        {7, 160, 10, 0},
    };
    for (const auto& k : cases) {
        PCMTimeStampGenerator gen(k.bitRate, 8000);
        for (unsigned int i = 0; i < k.steps; ++i)
            gen.inc(k.step);
        EXPECT_EQ(gen.get().microseconds, k.expected) << k.bitRate << "/" << k.step;
    }
    // RTP time wraps at 32 bits.
    EXPECT_EQ(PCMTimeStampGenerator::TimeStamp(600000000000ull, 90000).toFrequency(),
              static_cast<unsigned int>(54000000000ull));
}
