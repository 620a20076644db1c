/*
 * Feeds hand-built H.264 byte streams to the splitter and compares what it hands back with units
 * joined from the same pieces. Helpers build the NAL units and put start codes in front, and a
 * recording subclass copies access units, key flags and SEI payloads out of the callbacks. A unit
 * is delivered only once later input shows that it has ended, so many streams close with a
 * parameter set that is not expected back.
 */
#include <gtest/gtest.h>

#include "H264Splitter.h"
#include "H264StreamBuilder.h"
#include "RtpTestSupport.h"

using namespace QRN8::Utility;
using namespace RtpTest;

namespace {

struct Unit {
    std::string bytes;
    bool key;
    bool operator==(const Unit& o) const { return bytes == o.bytes && key == o.key; }
};

// gtest prints a failed comparison through this; hex keeps the raw bytes readable.
std::ostream& operator<<(std::ostream& os, const Unit& u) {
    return os << (u.key ? "key " : "") << hex(u.bytes.data(), u.bytes.size());
}

class Splitter : public H264Splitter {
public:
    std::vector<Unit> units;
    std::vector<std::pair<int, std::string>> seis;
    // Returned by CallBack: 0 lets the splitter go on, 1 makes it stop after the unit just
    // delivered.
    int answer = 0;

    void enableSei() { seiParsing = true; }
    int push(const std::string& data) { return pushData(data.data(), static_cast<int>(data.size())); }
    // Each byte is a call of its own, so every start code arrives in pieces.
    void pushBytewise(const std::string& data) {
        for (char c : data)
            pushData(&c, 1);
    }

protected:
    int CallBack(unsigned char* data, unsigned int size, bool keyFrame) override {
        units.push_back({std::string(reinterpret_cast<char*>(data), size), keyFrame});
        return answer;
    }
    void CallBackSEI(int type, unsigned int size, unsigned char* payload) override {
        seis.emplace_back(type, std::string(reinterpret_cast<char*>(payload), size));
    }
};

Slice idr() {
    Slice s;
    s.header = 0x65;
    s.type = 7;
    return s;
}

// A nonzero firstMb with the same frame number carries on a picture: p(1) and p(1, 20) form one
// access unit, p(2) starts the next.
Slice p(unsigned frame, unsigned firstMb = 0) {
    Slice s;
    s.frameNum = frame;
    s.firstMb = firstMb;
    return s;
}

const std::string SPS = sc4(Sps().nal());
const std::string PPS = sc4(pps(0, 0));

TEST(H264Splitter, AccessUnitsWithParameterSetsInFrontOfKeyFrames) {
    std::string i = sc4(idr().nal());
    std::string p1 = sc3(p(1).nal());
    std::string p1b = sc4(p(1, 20).nal());
    std::string p2 = sc4(p(2).nal());
    // 12 34 lies before the first start code and must vanish; the final SPS only ends p2.
    std::string stream = std::string("\x12\x34", 2) + SPS + PPS + i + p1 + p1b + p2 + SPS;
    std::vector<Unit> expected{{SPS + PPS + i, true}, {p1 + p1b, false}, {p2, false}};

    Splitter whole;
    // -1 says that all input was taken; a push stopped by the callback gives 0.
    EXPECT_EQ(whole.push(stream), -1);
    EXPECT_EQ(whole.units, expected);
    Splitter bytewise;
    bytewise.pushBytewise(stream);
    EXPECT_EQ(bytewise.units, expected);
}

TEST(H264Splitter, StartCodesCutAtAnyPlaceBetweenPushes) {
    // Three- and four-byte codes, a zero the unit before keeps, and 01 bytes
    // that begin no code.
    std::string i = sc4(idr().nal());
    std::string p1 = sc3(p(1).nal());
    // With the four-byte code of p2 behind it this makes five zeros and 01. The code takes the
    // last three zeros, the first two stay in this unit.
    std::string p1b = sc4(p(1, 20).nal()) + std::string("\x01\x00\x01\x00\x00", 5);
    std::string p2 = sc4(p(2).nal());
    std::string stream = std::string("\x00\x01\x00", 3) + SPS + PPS + i + p1 + p1b + p2 + SPS;
    std::vector<Unit> expected{{SPS + PPS + i, true}, {p1 + p1b, false}, {p2, false}};
    Splitter whole;
    whole.push(stream);
    ASSERT_EQ(whole.units, expected);
    // The cuts at 0 and at the full size make one of the two pushes empty, which must change
    // nothing.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Splitter s;
        s.push(stream.substr(0, cut));
        s.push(stream.substr(cut));
        EXPECT_EQ(s.units, expected) << "cut at " << cut;
    }
    for (std::size_t chunk = 2; chunk <= 6; ++chunk) {
        Splitter s;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            s.push(stream.substr(at, chunk));
        EXPECT_EQ(s.units, expected) << chunk << "-byte pushes";
    }
}

TEST(H264Splitter, NothingBeforeBothParameterSets) {
    Splitter s;
    std::string p1 = sc4(p(1).nal());
    // Both slices ahead of the sets are dropped, yet p1 comes out with no key frame before it.
    s.push(sc4(idr().nal()) + sc4(p(0).nal()) + SPS + PPS + p1 + SPS);
    EXPECT_EQ(s.units, (std::vector<Unit>{{p1, false}}));
    Splitter none;
    none.push(std::string(100, '\x55'));
    EXPECT_TRUE(none.units.empty());
}

TEST(H264Splitter, TwoFieldsMakeOneAccessUnitAndIAndSiAreKeys) {
    Sps fields;
    fields.frameMbsOnly = false;
    std::string sps = sc4(fields.nal());
    Slice top = idr();
    top.field = 0;
    Slice bottom = idr();
    bottom.field = 1;
    Slice si = p(3);
    // Slice type 4 is SI. Its unit is expected as a key although the slice is made by p() and not
    // by idr().
    si.type = 4;
    std::string next = sc4(p(5).nal());
    Slice siFrame = si;
    siFrame.field = 0;
    Splitter s;
    s.push(sps + PPS + sc4(top.nal()) + sc4(bottom.nal()) + sc4(siFrame.nal()) + next + sps);
    ASSERT_EQ(s.units.size(), 3u);
    EXPECT_EQ(s.units[0], (Unit{sps + PPS + sc4(top.nal()) + sc4(bottom.nal()), true}));
    EXPECT_EQ(s.units[1], (Unit{sps + PPS + sc4(siFrame.nal()), true}));
    EXPECT_FALSE(s.units[2].key);
}

TEST(H264Splitter, SeiMessagesTakenOutWhenAsked) {
    // Type 5, size 4 with an emulation-prevention byte inside the payload.
    std::string sei = sc4(std::string("\x06\x05\x04\x00\x00\x03\x01\x02\x80", 9));
    std::string i = sc4(idr().nal());
    std::string p1 = sc4(p(1).nal());
    std::string p1b = sc4(p(1, 10).nal());
    Splitter s;
    s.enableSei();
    s.push(SPS + PPS + i + sei + sc4(p(2).nal()) + SPS);
    ASSERT_EQ(s.seis.size(), 1u);
    EXPECT_EQ(s.seis[0].first, 5);
    // The declared size 4 counts the payload without the 03, while the callback gets the bytes as
    // they travelled: five, with the 03 still in place.
    EXPECT_EQ(hex(s.seis[0].second.data(), s.seis[0].second.size()), "00 00 03 01 02");
    EXPECT_EQ(s.units[0], (Unit{SPS + PPS + i, true}));

    Splitter inside;
    inside.enableSei();
    inside.push(SPS + PPS + i + p1 + sei + p1b + SPS);
    // Taking the message out must not split the picture around it.
    EXPECT_EQ(inside.units[1], (Unit{p1 + p1b, false}));
    Splitter kept;
    kept.push(SPS + PPS + i + p1 + sei + p1b + SPS);
    EXPECT_EQ(kept.units[1], (Unit{p1 + sei + p1b, false}));
    EXPECT_TRUE(kept.seis.empty());

    // An SEI size that runs past its unit delivers nothing.
    Splitter cut;
    cut.enableSei();
    // 0x40 announces 64 bytes where two follow.
    cut.push(SPS + PPS + i + sc4(std::string("\x06\x05\x40\x01\x02", 5)) + p1 + SPS);
    EXPECT_TRUE(cut.seis.empty());
}

TEST(H264Splitter, DelimiterAfterAParameterSetIsDropped) {
    std::string aud = sc4(std::string("\x09\xF0", 2));
    std::string i = sc4(idr().nal());
    std::string p1 = sc4(p(1).nal());
    std::string pps1 = sc4(pps(1, 0));
    Splitter s;
    s.push(SPS + PPS + i + p1 + SPS + pps1 + aud + i + p1 + aud + p1 + SPS);
    ASSERT_EQ(s.units.size(), 5u);
    // Only SPS and pps1 were sent again; PPS comes from the stored sets, and the delimiter between
    // pps1 and the slice is gone.
    EXPECT_EQ(s.units[2], (Unit{SPS + PPS + pps1 + i, true}));
    EXPECT_EQ(s.units[3], (Unit{p1, false}));
    EXPECT_EQ(s.units[4], (Unit{p1, false}));
}

TEST(H264Splitter, EmulationPreventionIsRemovedBeforeParameterSetsAreRead) {
    // profile, constraints and level 0 make 00 00 00, which travels as 00 00 03 00.
    Sps zeros;
    zeros.profile = 0;
    zeros.level = 0;
    std::string sps = sc4(zeros.nal());
    // Makes sure the builder did insert the 03, without which the test would prove nothing.
    ASSERT_NE(sps.find(std::string("\x00\x00\x03", 3)), std::string::npos);
    std::string i = sc4(idr().nal());
    Splitter s;
    s.push(sps + PPS + i + sc4(p(1).nal()) + sps);
    ASSERT_EQ(s.units.size(), 2u);
    // The 03 is skipped only for reading; the unit delivered keeps the set as it travelled.
    EXPECT_EQ(s.units[0], (Unit{sps + PPS + i, true}));
}

TEST(H264Splitter, BadParameterSetsSendTheStreamIntoRecovery) {
    // In the last set 40 zero bits precede the first one bit, more than an Exp-Golomb code of a
    // 32-bit value can have.
    struct Case {
        std::string bad;
    } cases[] = {{sc4(pps(300, 0))}, {sc4(pps(0, 40))}, {sc4(std::string("\x68\x00\x00\x00\x00\x00\x80", 7))}};
    for (const Case& c : cases) {
        Splitter s;
        std::string i = sc4(idr().nal());
        s.push(SPS + PPS + i + c.bad + sc4(p(1).nal()) + sc4(p(2).nal()) + i + sc4(p(3).nal()));
        // The key frame after the recovery still carries the good sets only.
        ASSERT_FALSE(s.units.empty()) << hex(c.bad.data(), c.bad.size());
        for (const Unit& u : s.units) {
            if (u.key) {
                EXPECT_EQ(u.bytes.substr(0, SPS.size() + PPS.size()), SPS + PPS);
            }
        }
        // p(3) serves only to end the key frame and is itself still pending.
        EXPECT_EQ(s.units.back().bytes, SPS + PPS + i);
    }
}

TEST(H264Splitter, ResetStartsClean) {
    std::string i = sc4(idr().nal());
    std::string p1 = sc4(p(1).nal());
    Splitter s;
    s.push(SPS + PPS + i + p1 + std::string("\x41\x22\x00\x00", 4));
    std::size_t before = s.units.size();
    s.resetState();
    // The zeros fed before the reset do not join these bytes into a start code.
    s.push(std::string("\x01\x41\x99", 3) + sc4(p(2).nal()) + i + p1 + SPS);
    // p(2) is not delivered after the reset, but the stored parameter sets survive it: the key
    // frame has both though neither was sent again.
    ASSERT_EQ(s.units.size(), before + 2);
    EXPECT_EQ(s.units[before], (Unit{SPS + PPS + i, true}));
    EXPECT_EQ(s.units[before + 1], (Unit{p1, false}));
}

TEST(H264Splitter, RecoveryDropsTheUnitItBeganWith) {
    // Before any parameter set: the slice taken when recovery began must not be
    // read as the SPS that follows it.
    Splitter s;
    // A reset before any input is what puts the splitter into recovery here.
    s.resetState();
    std::string i = sc4(idr().nal());
    s.push(sc4(p(7).nal()) + SPS + PPS + i + sc4(p(1).nal()) + SPS);
    ASSERT_FALSE(s.units.empty());
    EXPECT_EQ(s.units[0], (Unit{SPS + PPS + i, true}));
}

TEST(H264Splitter, CallbackStopsTheInputAndCapsResetTheStream) {
    std::string i = sc4(idr().nal());
    std::string p1 = sc4(p(1).nal());
    Splitter s;
    s.answer = 1;
    EXPECT_EQ(s.push(SPS + PPS + i + p1 + sc4(p(2).nal()) + SPS), 0);
    EXPECT_EQ(s.units.size(), 1u);
    s.answer = 0;
    // The rest of the stopped push was kept, so an empty push with answer 0 delivers the two units
    // still due.
    EXPECT_EQ(s.push(""), -1);
    EXPECT_EQ(s.units.size(), 3u);

    Splitter big;
    big.push(SPS + PPS + i);
    // Five pushes of a quarter each pass the cap by a quarter, with no start code to end the unit.
    std::string noise(H264Splitter::MAX_BUFFER / 4, '\x55');
    for (int k = 0; k < 5; ++k)
        big.push(noise);
    big.push(p1 + sc4(p(2).nal()) + i + p1 + SPS);
    ASSERT_FALSE(big.units.empty());
    EXPECT_EQ(big.units.back(), (Unit{p1, false}));
}

} // namespace
