#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "RTCPResponder.h"
#include "RecordingLogger.h"
#include "RtpReceptionStats.h"
#include "RtpReorderer.h"
#include "RtpTestSupport.h"
#include "TimeStamp.h"

using namespace QRN8::Utility;
using namespace RtpTest;

namespace {

TEST(RtpHeader, ParsesFixedHeaderCsrcAndExtension) {
    Packet p;
    p.seq = 0xBEEF;
    p.timestamp = 0x01020304;
    p.marker = true;
    p.payloadType = 26;
    p.csrcCount = 2;
    p.extension = true;
    p.extensionProfile = 0xABAC;
    p.extensionData = Bytes(12, 7);
    p.payload = bytes({1, 2, 3});
    Bytes d = p.build();
    ByteRange r = range(d);
    RtpPacketHeader h = parseRtpDatagram(r);
    EXPECT_TRUE(h.marker);
    EXPECT_EQ(h.sequenceNumber, 0xBEEF);
    EXPECT_EQ(h.payloadType, 26);
    EXPECT_EQ(h.timestamp, 0x01020304u);
    EXPECT_EQ(h.ssrc, 0x11223344u);
    ASSERT_TRUE(h.extension);
    EXPECT_EQ(h.extension->profile, 0xABAC);
    EXPECT_EQ(h.extension->data, Bytes(12, 7));
    EXPECT_EQ(hex(r), "01 02 03");

    Packet bare;
    bare.extension = true;
    Bytes e = bare.build();
    r = range(e);
    h = parseRtpDatagram(r);
    ASSERT_TRUE(h.extension);
    EXPECT_TRUE(h.extension->data.empty());
    EXPECT_TRUE(r.empty());
}

TEST(RtpHeader, EveryLengthIsCheckedAgainstTheBytesPresent) {
    struct Case {
        Bytes datagram;
        const char* error;
    };
    Packet csrc;
    csrc.csrcCount = 2;
    Bytes shortCsrc = csrc.build();
    shortCsrc.resize(12 + 4);
    Packet ext;
    ext.extension = true;
    ext.extensionData = Bytes(8, 1);
    Bytes shortExtension = ext.build();
    shortExtension.resize(shortExtension.size() - 1);
    Bytes noExtensionHead = Packet().build();
    noExtensionHead[0] |= 0x10;
    noExtensionHead.push_back(0);
    Bytes version1 = Packet().build();
    version1[0] = 0x40;
    Case cases[] = {{Bytes(11, 0), "Invalid buffer"},
                    {version1, "Invalid rtp version"},
                    {shortCsrc, "Invalid CSRC identifiers length"},
                    {shortExtension, "Invalid extension length"},
                    {noExtensionHead, "Invalid extension length"}};
    for (const Case& c : cases) {
        ByteRange r = range(c.datagram);
        ByteRange before = r;
        try {
            parseRtpDatagram(r);
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(r.begin(), before.begin());
    }
}

TEST(RtpHeader, RtpTimeToMilliseconds) {
    EXPECT_EQ(rtpTime2OrLanTime(90000, 90000), 1000u);
    EXPECT_EQ(static_cast<std::int64_t>(rtpTime2OrLanTime(-45000, 90000)), -500);
    EXPECT_EQ(rtpTime2OrLanTime(12345, 0), 0u);
}

// Reception statistics ----------------------------------------------------

RtpPacketHeader header(std::uint16_t seq, std::uint32_t ssrc = 0x11223344) {
    RtpPacketHeader h;
    h.sequenceNumber = seq;
    h.ssrc = ssrc;
    return h;
}

std::vector<std::uint8_t> block(const RTPReceptionStats& stats) {
    std::vector<std::uint8_t> out;
    generateReportBlock(out, stats);
    return out;
}

TEST(ReceptionStats, LossesWrapAndLatePackets) {
    RTPReceptionStats s;
    for (int n = 1000; n <= 1100; ++n)
        if (n != 1050)
            s.processPacket(header(static_cast<std::uint16_t>(n)));
    EXPECT_EQ(s.totalPacketsLost(), 1u);
    EXPECT_EQ(s.highestExtSeqNumReceived(), 1100u);
    auto b = block(s);
    EXPECT_EQ(b[7], 1);
    s.processPacket(header(1050));
    EXPECT_EQ(s.highestExtSeqNumReceived(), 1100u);
    EXPECT_EQ(s.totalPacketsLost(), 1u);
    EXPECT_EQ(block(s)[7], 0);

    RTPReceptionStats w;
    for (int n : {65534, 65535, 0, 1})
        w.processPacket(header(static_cast<std::uint16_t>(n)));
    EXPECT_EQ(w.highestExtSeqNumReceived(), 65537u);
    EXPECT_EQ(w.totalPacketsLost(), 0u);
}

TEST(ReceptionStats, FractionLostCoversTheIntervalSinceReset) {
    RTPReceptionStats s;
    s.processPacket(header(0));
    s.reset();
    for (int n = 1; n <= 100; ++n)
        if (n % 10 != 5)
            s.processPacket(header(static_cast<std::uint16_t>(n)));
    EXPECT_EQ(block(s)[4], 25);
    s.reset();
    s.processPacket(header(100));
    s.processPacket(header(101));
    EXPECT_EQ(block(s)[4], 0);
}

Bytes senderReport(std::uint32_t ssrc, std::uint32_t ntpSeconds, std::uint32_t ntpFraction, std::uint32_t rtp) {
    Bytes sr = bytes({0x80, 200, 0, 6});
    for (std::uint32_t v : {ssrc, ntpSeconds, ntpFraction, rtp, 10u, 1000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            sr.push_back(static_cast<char>(v >> shift));
    return sr;
}

Bytes bye(std::initializer_list<std::uint32_t> sources) {
    Bytes b = bytes({0x80 | static_cast<int>(sources.size()), 203, 0, static_cast<int>(sources.size())});
    for (std::uint32_t v : sources)
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<char>(v >> shift));
    return b;
}

TEST(ReceptionStats, SenderReportsAndTheirTimes) {
    RTPReceptionStats s;
    s.setRtpTimeFrequency(90000);
    EXPECT_EQ(*s.handleRtpTime(5000), TIMESTAMP_RELATIVE_FLAG);
    EXPECT_EQ(*s.handleRtpTime(95000), TIMESTAMP_RELATIVE_FLAG | 1000);

    std::vector<std::uint8_t> sdes;
    generateSDES(sdes, "cam", 0x11223344);
    Bytes compound = senderReport(0x11223344, 3900000000u, 0, 1000);
    compound.insert(compound.end(), sdes.begin(), sdes.end());
    ByteRange r = range(compound);
    EXPECT_TRUE(s.processSRPacket(r));
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(s.lastReceivedSR_NTPmsw(), 3900000000u);
    std::uint64_t wall = static_cast<std::uint64_t>(3900000000u - 2208988800u) * 1000;
    EXPECT_EQ(*s.handleRtpTime(91000), wall + 1000);
    // Across the clock wrap the difference stays small and signed.
    Bytes nearWrap = senderReport(0x11223344, 3900000000u, 0, 0xFFFFFF00u);
    r = range(nearWrap);
    EXPECT_TRUE(s.processSRPacket(r));
    EXPECT_EQ(*s.handleRtpTime(0xFFFFFF00u + 90000u), wall + 1000);
    EXPECT_EQ(*s.handleRtpTime(0xFFFFFF00u - 90000u), wall - 1000);
    EXPECT_FALSE(s.getGoodbyeStatus());

    std::vector<std::uint8_t> after = block(s);
    EXPECT_EQ(after[16], 0x47);
    EXPECT_EQ(after[17], 0x00);
}

TEST(ReceptionStats, RtcpLengthsAreCheckedBeforeUse) {
    struct Case {
        Bytes datagram;
        bool ok;
    };
    Bytes stray = senderReport(1, 2, 3, 4);
    stray.insert(stray.end(), {1, 2, 3});
    Bytes cutSr = bytes({0x80, 200, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2});
    Bytes overLength = bytes({0x80, 201, 0, 9, 0, 0, 0, 1});
    Case cases[] = {{Bytes(), true},     {senderReport(1, 2, 3, 4), true}, {stray, false}, {cutSr, false},
                    {overLength, false}, {bytes({0x80, 201}), false}};
    for (const Case& c : cases) {
        RTPReceptionStats s;
        ByteRange r = range(c.datagram);
        EXPECT_EQ(s.processSRPacket(r), c.ok) << hex(c.datagram);
        EXPECT_TRUE(r.empty());
    }
}

TEST(ReceptionStats, ByeEndsTheStreamOnlyForItsSource) {
    RTPReceptionStats s;
    s.processPacket(header(1, 0xAAAA));
    Bytes other = bye({0xBBBB});
    ByteRange r = range(other);
    EXPECT_TRUE(s.processSRPacket(r));
    EXPECT_FALSE(s.getGoodbyeStatus());
    Bytes both = concat(senderReport(0xAAAA, 1, 2, 3), bye({0xCCCC, 0xAAAA}));
    r = range(both);
    EXPECT_TRUE(s.processSRPacket(r));
    EXPECT_TRUE(s.getGoodbyeStatus());

    RTPReceptionStats early;
    Bytes first = bye({0xBBBB});
    r = range(first);
    EXPECT_TRUE(early.processSRPacket(r));
    EXPECT_TRUE(early.getGoodbyeStatus());
}

TEST(ReceptionStats, RelativeTimeFollowsSignedSteps) {
    RelativeTsGenerator g;
    EXPECT_FALSE(g(0, 0));
    EXPECT_EQ(*g(1000, 90000), TIMESTAMP_RELATIVE_FLAG);
    EXPECT_EQ(*g(1000 + 3 * 3600, 90000), TIMESTAMP_RELATIVE_FLAG | 120);
    // A B-frame shown earlier steps back instead of 13 hours on.
    EXPECT_EQ(*g(1000 + 3600, 90000), TIMESTAMP_RELATIVE_FLAG | 40);
    EXPECT_EQ(*g(0, 90000), TIMESTAMP_RELATIVE_FLAG);
    EXPECT_EQ(*g(0xFFFFFFFFu - 89999, 90000), TIMESTAMP_RELATIVE_FLAG);
    EXPECT_EQ(*g(0, 90000), TIMESTAMP_RELATIVE_FLAG | 1000);
}

TEST(Rtcp, ReportBytes) {
    std::vector<std::uint8_t> out;
    generateReportPrefix(out, 0x01020304);
    EXPECT_EQ(hex(reinterpret_cast<const char*>(out.data()), out.size()), "81 C9 00 07 01 02 03 04");
    out.clear();
    generateSDES(out, "abc", 0x01020304);
    EXPECT_EQ(hex(reinterpret_cast<const char*>(out.data()), out.size()),
              "81 CA 00 03 01 02 03 04 01 03 61 62 63 00 00 00");
    out.clear();
    generateSDES(out, std::string(300, 'x'), 1);
    EXPECT_EQ(out[9], 255);
    EXPECT_EQ(out.size() % 4, 0u);
    EXPECT_EQ(out.size(), 4u * (1 + ((out[2] << 8) | out[3])));

    RTPReceptionStats fresh;
    auto b = block(fresh);
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(b[20] | b[21] | b[22] | b[23], 0);
    EXPECT_EQ(ntp2OrLanTime(2208988800u + 1, 0x80000000u), 1500u);
}

TEST(Rtcp, ResponderAnswersWithOneInterleavedFrame) {
    RTCPResponder responder;
    responder.setChannel(3);
    Bytes sr = senderReport(0x55, 3900000000u, 0, 0);
    ByteRange r = range(sr);
    responder.process(r);
    EXPECT_TRUE(r.empty());
    const auto& frame = responder.lastFrame();
    ASSERT_GE(frame.size(), 4u + 32 + 12);
    EXPECT_EQ(frame[0], 0x24);
    EXPECT_EQ(frame[1], 3);
    EXPECT_EQ(static_cast<std::size_t>(frame[2] << 8 | frame[3]), frame.size() - 4);
    EXPECT_EQ(frame[4], 0x81);
    EXPECT_EQ(frame[5], 201);
    EXPECT_EQ(frame[36 + 1], 202);
    EXPECT_EQ(frame[12 + 3], 0x55);
}

// Reorder buffer ---------------------------------------------------------

std::vector<int> released(QRN8::rtsp::RtpReorderer& reorderer, int seq) {
    Packet p;
    p.seq = static_cast<std::uint16_t>(seq);
    Bytes d = p.build();
    std::vector<int> out;
    for (const auto& datagram : reorderer.process(range(d)))
        out.push_back(static_cast<unsigned char>((*datagram)[2]) << 8 | static_cast<unsigned char>((*datagram)[3]));
    return out;
}

TEST(Reorderer, Sequences) {
    struct Case {
        std::vector<int> input;
        std::vector<std::vector<int>> output;
    };
    std::vector<int> lost;
    std::vector<std::vector<int>> lostOut{{10}};
    std::vector<int> flushed;
    for (int n = 12; n <= 32; ++n) {
        lost.push_back(n);
        lostOut.push_back({});
        flushed.push_back(n);
    }
    lost.insert(lost.begin(), 10);
    lostOut.back() = flushed;
    Case cases[] = {
        {{500, 501, 502}, {{500}, {501}, {502}}},
        {{10, 12, 11}, {{10}, {}, {11, 12}}},
        {lost, lostOut},
        {{65534, 65535, 0, 1}, {{65534}, {65535}, {0}, {1}}},
        // Serial order across the wrap: 0 waits for 65535.
        {{65534, 0, 65535, 1}, {{65534}, {}, {65535, 0}, {1}}},
        // Two waiting packets half the number space apart each lie before the
        // other: the one continued with goes out, the other keeps waiting.
        {{10, 12, 32780}, {{10}, {}, {32780}}},
    };
    for (const Case& c : cases) {
        QRN8::rtsp::RtpReorderer reorderer;
        for (std::size_t i = 0; i < c.input.size(); ++i)
            EXPECT_EQ(released(reorderer, c.input[i]), c.output[i]) << "step " << i;
        EXPECT_LE(reorderer.waiting(), 20u);
    }
}

TEST(Reorderer, DuplicatesOldPacketsAndBadDatagrams) {
    OrlanTest::RecordingLogger log;
    QRN8::rtsp::RtpReorderer reorderer(&log);
    EXPECT_EQ(released(reorderer, 10), std::vector<int>{10});
    EXPECT_TRUE(released(reorderer, 12).empty());
    EXPECT_TRUE(released(reorderer, 12).empty());
    EXPECT_TRUE(log.contains("Packet already in buffer, skipping 12"));
    EXPECT_EQ(released(reorderer, 11), (std::vector<int>{11, 12}));
    EXPECT_EQ(released(reorderer, 5), std::vector<int>{5});
    EXPECT_TRUE(log.contains("less then expected packet(13)"));
    Bytes junk(5, 0);
    EXPECT_TRUE(reorderer.process(range(junk)).empty());
    EXPECT_TRUE(log.contains("Dropped RTP packet with result: Invalid buffer"));
}

} // namespace
