// The H.265 stream context and filter on hand-made NAL units.
#include <gtest/gtest.h>

#include <random>

#include "H265Filter.h"
#include "MediaTestSupport.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// Small H.265 streams are written bit by bit and given either to the stream context alone, to
// check its error codes, or to the filter in a chain, to check how NAL units are grouped into
// access units. Parameter sets come first, since a slice can be parsed only with their help. A
// unit leaves the filter when the next one begins, so the last slice fed in a test is normally
// still pending, and the expected counts are one lower than the pictures sent. The remaining tests
// cover cut input, lost sync, repeated picture order counts and size limits.
const Bytes SC4 = bytes({0, 0, 0, 1});
const Bytes SC3 = bytes({0, 0, 1});

// The type sits in bits 1 to 6 of the first byte, so 33 gives 0x42; the second byte holds the
// temporal id plus one, and the layer id stays 0. The body must already be escaped, as nothing is
// inserted here.
Bytes nal(unsigned int type, const Bytes& rbspEscaped, unsigned int tidPlus1 = 1) {
    return bytes({static_cast<int>(type << 1), static_cast<int>(tidPlus1)}) + rbspEscaped;
}

Bytes vps() { return nal(32, bytes({0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x60})); }

// The defaults fit slice(), which writes an 8-bit picture order count and a 4-bit address.
// Changing them for a stream with slices means changing those widths too.
struct SpsParams {
    unsigned int log2LsbMinus4 = 4;
    unsigned int width = 64, height = 64;
    unsigned int minCbMinus3 = 0, diff = 1; // 16x16 CTBs: 4 x 4 of them
};

Bytes sps(const SpsParams& s = SpsParams()) {
    BitWriter w;
    w.u(0, 4);
    w.u(0, 3);
    w.u(1, 1);
    w.u(0x01600000, 32); // profile_tier_level: 96 bits
    w.u(0x90000000, 32);
    w.u(0x0000005D, 32);
    w.ue(0);
    w.ue(1);
    w.ue(s.width);
    w.ue(s.height);
    w.u(0, 1);
    w.ue(0);
    w.ue(0);
    // The field holds the width less 4: the default 4 gives 8 bits, so the count wraps at 256.
    w.ue(s.log2LsbMinus4);
    w.u(1, 1);
    w.ue(1);
    w.ue(0);
    w.ue(0);
    // The smallest coding block is 2^(3 + 0) = 8, and the difference of 1 doubles it to 16. A 64 x
    // 64 picture then has 4 x 4 = 16 CTBs.
    w.ue(s.minCbMinus3);
    w.ue(s.diff);
    w.u(0x55, 8);
    w.trailing();
    // Escaping is needed here: the profile words contain six zero bytes in a row, which would
    // otherwise be read as a start code inside the unit.
    return nal(33, w.escaped());
}

Bytes pps() {
    BitWriter w;
    w.ue(0);
    w.ue(0);
    // These zeros switch off dependent slices, the output flag and extra slice header bits.
    // slice() leaves those fields out, so setting any of them would shift all that follows in its
    // header.
    w.u(0, 1);
    w.u(0, 1);
    w.u(0, 3);
    w.u(0xA5, 8);
    w.trailing();
    return nal(34, w.escaped());
}

struct SliceParams {
    unsigned int type = 1;
    bool first = true;
    unsigned int address = 0;
    unsigned int sliceType = 1; // P
    unsigned int lsb = 0;
    unsigned int tidPlus1 = 1;
    std::size_t payload = 20;
};

Bytes slice(const SliceParams& p) {
    BitWriter w;
    w.u(p.first, 1);
    // Types 16 to 23 are the random-access range and carry one more flag before the parameter set
    // id.
    if (p.type >= 16 && p.type <= 23)
        w.u(0, 1);
    w.ue(0);
    // Only a slice that is not the first in its picture carries an address. Sixteen CTBs need 4
    // bits for it, so 0 to 15 can be written.
    if (!p.first)
        w.u(p.address, 4);
    w.ue(p.sliceType);
    // IDR pictures, types 19 and 20, have no count in their header because it restarts at 0 with
    // them.
    if (p.type != 19 && p.type != 20)
        w.u(p.lsb, 8);
    for (std::size_t i = 0; i < p.payload; ++i)
        w.u(0xA0 + (i % 7), 8);
    w.trailing();
    return nal(p.type, w.escaped(), p.tidPlus1);
}

Bytes idr() {
    SliceParams p;
    p.type = 19;
    p.sliceType = 2;
    return slice(p);
}
Bytes trail(unsigned int lsb, unsigned int sliceType = 1) {
    SliceParams p;
    p.lsb = lsb;
    p.sliceType = sliceType;
    return slice(p);
}
// Unlike an IDR, a CRA picture carries its count, so the value passed in really is written.
Bytes cra(unsigned int lsb) {
    SliceParams p;
    p.type = 21;
    p.sliceType = 2;
    p.lsb = lsb;
    return slice(p);
}

struct H265Chain {
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter chain{&log};
    H265Filter* filter;
    Recorder* out;
    H265Chain() {
        filter = chain.pushFilter<H265Filter>();
        out = chain.pushFilter<Recorder>();
    }
    void feed(const Bytes& b) {
        Range r = range(b);
        chain.filter(r);
    }
};

// Parses the unit in a fresh context and returns the error's code, or 0 if nothing is thrown. The
// preparatory units run inside the same try, so an error in one of them would appear as the
// result. The 4 is the length of the start code put in front.
int errorCode(const Bytes& unit, const std::vector<Bytes>& before = {}) {
    H265StreamContext context(nullptr, false);
    try {
        for (const Bytes& b : before) {
            const Bytes whole = SC4 + b;
            context.parseNalUnit(whole.data(), whole.data() + whole.size(), 4);
        }
        const Bytes whole = SC4 + unit;
        context.parseNalUnit(whole.data(), whole.data() + whole.size(), 4);
    } catch (const H265FilterException::StreamError& e) {
        return e.get();
    }
    return 0;
}

} // namespace

TEST(H265StreamContext, StreamErrorsByCode) {
    SliceParams zeroTid;
    zeroTid.tidPlus1 = 0;
    SliceParams pInIdr;
    pInIdr.type = 19;
    pInIdr.sliceType = 1;
    SliceParams badAddress;
    badAddress.first = false;
    badAddress.address = 0;
    SliceParams badType;
    badType.sliceType = 3;
    SpsParams longLsb;
    // 13 + 4 = 17 bits, one more than the 16 that are allowed.
    longLsb.log2LsbMinus4 = 13;
    SpsParams smallCtb;
    // Without the difference the CTB size equals the smallest coding block, 8, which is below the
    // minimum of 16.
    smallCtb.diff = 0;
    SpsParams noCtbs;
    noCtbs.width = 0;
    const std::vector<Bytes> sets = {vps(), sps(), pps()};
    const struct {
        const char* name;
        Bytes unit;
        std::vector<Bytes> before;
        int code;
    } cases[] = {
        {"forbidden bit", bytes({0x80 | 0x02, 0x01, 0x10}), {}, 1},
        {"temporal id 0", slice(zeroTid), sets, 5},
        {"slice before parameter sets", trail(1), {}, 3},
        {"P slice in IDR", slice(pInIdr), sets, 9},
        {"slice type 3", slice(badType), sets, 8},
        {"poc lsb of 17 bits", sps(longLsb), {}, 12},
        {"8x8 CTBs", sps(smallCtb), {}, 12},
        {"picture of no CTBs", sps(noCtbs), {}, 12},
        {"SPS cut short", bytes({0x42, 0x01, 0x01}), {}, 12},
        {"reserved type 41", nal(41, bytes({0x10})), {}, 14},
        {"reserved type 22", nal(22, bytes({0x10})), {}, 14},
        {"suffix SEI", nal(40, bytes({0x05, 0x01, 0x00, 0x80})), {}, 0},
        {"end of bitstream", nal(37, bytes({})), {}, 0},
        {"filler", nal(38, bytes({0xFF, 0x80})), {}, 0},
        {"unspecified 50", nal(50, bytes({0x01})), {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorCode(c.unit, c.before), c.code) << c.name;
    // 16 CTBs: an address of 16 in 4 bits cannot be written, 15 is the last.
    badAddress.address = 15;
    EXPECT_EQ(errorCode(slice(badAddress), sets), 0);

    // Texts: the table text, one blank, the detail.
    EXPECT_EQ(std::string(H265FilterException::StreamError(5, "").what()), "TemporalID violation. ");
    EXPECT_EQ(std::string(H265FilterException::StreamError(14, ": 41").what()), "Unknown NALU type : 41");
    // A code outside the table gives a general text, and the detail is left out.
    EXPECT_EQ(std::string(H265FilterException::StreamError(99, "x").what()), "Unknown error.");
    H265StreamContext context(nullptr, false);
    const Bytes lonely = SC4 + trail(1);
    try {
        context.parseNalUnit(lonely.data(), lonely.data() + lonely.size(), 4);
        // Without this line the test would pass silently if the slice were accepted.
        ADD_FAILURE();
    } catch (const H265FilterException::StreamError& e) {
        EXPECT_EQ(std::string(e.what()), "General parsing error.Invalid pointer.  Don't have service info. SPS pointer "
                                         "is invalid. PPS pointer is invalid.");
    }
}

TEST(H265Filter, AccessUnitsLeaveWhenTheNextOneBegins) {
    H265Chain c;
    // One unit per call: the IDR unit leaves with the first TRAIL, that one
    // with the second.
    c.feed(SC4 + vps());
    c.feed(SC4 + sps());
    c.feed(SC4 + pps());
    c.feed(SC4 + idr());
    // The IDR picture is complete in fact, but more slices of it could follow, so it must wait.
    EXPECT_TRUE(c.out->outputs.empty());
    c.feed(SC4 + trail(1));
    ASSERT_EQ(c.out->outputs.size(), 1u);
    EXPECT_EQ(c.out->outputs[0].data, SC4 + vps() + SC4 + sps() + SC4 + pps() + SC4 + idr());
    EXPECT_TRUE(c.out->outputs[0].key);
    c.feed(SC4 + trail(2));
    ASSERT_EQ(c.out->outputs.size(), 2u);
    EXPECT_EQ(c.out->outputs[1].data, SC4 + trail(1));
    EXPECT_FALSE(c.out->outputs[1].key);

    // A TRAIL closed by an IDR is no key frame; the IDR unit is.
    c.feed(SC4 + idr());
    c.feed(SC4 + trail(1));
    ASSERT_EQ(c.out->outputs.size(), 4u);
    EXPECT_FALSE(c.out->outputs[2].key);
    EXPECT_TRUE(c.out->outputs[3].key);
    EXPECT_EQ(c.out->outputs[3].data, SC4 + idr());

    // Prefix SEI leaves as user data; suffix SEI and end of sequence join
    // the unit; filler and unspecified types are dropped; a delimiter ends
    // the unit and is dropped too.
    const Bytes prefix = nal(39, bytes({0x05, 0x02, 0xAB, 0xCD, 0x80}));
    const Bytes suffix = nal(40, bytes({0x84, 0x02, 0x11, 0x22, 0x80}));
    // TRAIL 1 is pending here, so the suffix SEI and the end of sequence attach to it. The filler
    // in between must not end the unit or show up in it.
    c.feed(SC4 + suffix);
    c.feed(SC4 + nal(38, bytes({0xFF, 0xFF, 0x80})));
    c.feed(SC4 + nal(36, bytes({})));
    c.feed(SC4 + nal(55, bytes({0x01, 0x02})));
    c.feed(SC4 + nal(35, bytes({0x50})));
    c.feed(SC4 + prefix);
    c.feed(SC4 + trail(2));
    // Needed to push TRAIL 2 out; this slice itself stays pending, which is why the total is six.
    c.feed(SC4 + trail(3));
    ASSERT_EQ(c.out->outputs.size(), 6u);
    EXPECT_EQ(c.out->outputs[4].data, SC4 + trail(1) + SC4 + suffix + SC4 + nal(36, bytes({})));
    EXPECT_EQ(c.out->outputs[5].data, SC4 + trail(2));
    ASSERT_EQ(c.out->userData.size(), 1u);
    EXPECT_EQ(c.out->userData[0], SC4 + prefix);
    EXPECT_FALSE(c.log.contains("Unknown NALU type"));
}

TEST(H265Filter, ChunksOfAnySizeAndMixedStartCodesGiveTheSameUnits) {
    Bytes stream = SC4 + vps() + SC3 + sps() + SC4 + pps() + SC3 + idr();
    // Odd pictures get the short start code and even ones the long one; each third is a B slice.
    for (unsigned int i = 1; i < 12; ++i)
        stream = stream + (i % 2 ? SC3 : SC4) + trail(i, i % 3 == 0 ? 0 : 1);
    stream = stream + SC4 + idr() + SC3 + trail(1);
    std::vector<Recorder::Output> whole;
    {
        H265Chain c;
        c.feed(stream);
        whole = c.out->outputs;
    }
    // One IDR, eleven TRAILs and the second IDR make 13. The TRAIL at the end only releases that
    // IDR and stays inside.
    ASSERT_EQ(whole.size(), 13u);
    EXPECT_TRUE(whole[0].key);
    EXPECT_TRUE(whole[12].key);
    // A leading zero belongs to the next start code, never to the unit before.
    EXPECT_EQ(whole[1].data, SC3 + trail(1));
    EXPECT_EQ(whole[2].data, SC4 + trail(2, 1));
    // The fixed seed gives the same cuts in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        H265Chain c;
        for (std::size_t i = 0; i < stream.size();) {
            const std::size_t n = std::min<std::size_t>(1 + random() % 40, stream.size() - i);
            // The chunk is a temporary and feed discards the range after the call. The filter must
            // therefore keep a cut NAL unit, or a cut start code, in storage of its own.
            c.feed(Bytes(stream.begin() + i, stream.begin() + i + n));
            i += n;
        }
        ASSERT_EQ(c.out->outputs.size(), whole.size()) << round;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(c.out->outputs[i].data, whole[i].data) << round << " " << i;
            EXPECT_EQ(c.out->outputs[i].key, whole[i].key);
        }
    }
}

TEST(H265Filter, PictureOrderCountMessageOnlyForARepeat) {
    const struct {
        const char* name;
        // With 8 bits, 200 followed by 44 is a step back of 156, more than half of 256, so it
        // counts as a wrap to 300. The row thus rises in steps of 100. B-frame order goes back
        // only by small amounts and repeats nothing.
        std::vector<unsigned int> pocs;
        bool message;
    } cases[] = {
        {"steps of one", {1, 2, 3, 4}, false},
        {"steps of two", {2, 4, 6, 8}, false},
        {"B-frame order", {4, 2, 1, 3, 8, 6, 5, 7}, false},
        {"wrap of the lsb", {100, 200, 44, 144}, false},
        {"repeat", {1, 2, 2, 3}, true},
    };
    for (const auto& k : cases) {
        for (bool stop : {false, true}) {
            H265Chain c;
            VideoFilterContext context;
            context.stopOnPocError = stop;
            c.filter->setContext(context);
            Bytes stream = SC4 + vps() + SC4 + sps() + SC4 + pps() + SC4 + idr();
            for (unsigned int poc : k.pocs)
                stream = stream + SC4 + trail(poc, 0);
            stream = stream + SC4 + idr();
            c.feed(stream);
            EXPECT_EQ(c.log.contains("POC number doesn't increase monotonously"), k.message) << k.name;
            // Stopping on the error drops the stream until the next IDR.
            const std::size_t expected = k.message && stop ? 2 : k.pocs.size() + 1;
            EXPECT_EQ(c.out->outputs.size(), expected) << k.name << " stop " << stop;
            if (k.message) {
                EXPECT_TRUE(c.log.contains("Current poc is 2 previous poc is 2")) << k.name;
                EXPECT_EQ(c.log.contains("Invalid input sequence. Picture may be broken."), !stop);
            }
        }
    }
}

TEST(H265Filter, LossAndResynchronisation) {
    H265Chain c;
    c.feed(bytes({0x41, 0x01, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_TRUE(c.log.contains("Don't find Annex B header 0x000001 or 0x00000001. You need send in this filter AnnexB "
                               "format"));
    EXPECT_TRUE(c.log.contains("Stream Context construction failed."));
    // Out of sync: a TRAIL is no clean start, a VPS is.
    c.feed(SC4 + trail(1));
    // The VPS restores the stream instead of the IDR, so that the parameter sets are kept in front
    // of the picture they belong to.
    c.feed(SC4 + vps() + SC4 + sps() + SC4 + pps() + SC4 + idr() + SC4 + trail(1));
    EXPECT_TRUE(c.log.contains("Got keyframe (nalu type: 32). Stream will be restored."));
    ASSERT_EQ(c.out->outputs.size(), 1u);
    EXPECT_TRUE(c.out->outputs[0].key);

    // A gap drops what is pending; an open-GOP CRA restores the stream.
    c.feed(SC4 + trail(2));
    // TRAIL 1 left when TRAIL 2 arrived, so just TRAIL 2 is lost here. It must not turn up later
    // in front of the CRA picture.
    c.chain.processInfo(FilterInfo::StreamOutOfSync());
    EXPECT_TRUE(c.log.contains("H265Filter stream out of sync"));
    c.feed(SC4 + trail(3) + SC4 + trail(4));
    // The CRA slice parses without new parameter sets: those received before the gap are still
    // known. TRAIL 10 releases TRAIL 9 and remains pending.
    c.feed(SC4 + cra(8) + SC4 + trail(9) + SC4 + trail(10));
    EXPECT_TRUE(c.log.contains("Got keyframe (nalu type: 21)"));
    ASSERT_EQ(c.out->outputs.size(), 4u);
    EXPECT_EQ(c.out->outputs[1].data, SC4 + trail(1));
    EXPECT_EQ(c.out->outputs[2].data, SC4 + cra(8));
    EXPECT_TRUE(c.out->outputs[2].key);
    EXPECT_FALSE(c.out->outputs[3].key);
}

TEST(H265Filter, StoredParameterSetsGoInFrontOfKeyUnitsLackingThem) {
    H265Chain c;
    SpropParameters sprop;
    const Bytes sets = SC4 + vps() + SC4 + sps() + SC4 + pps();
    sprop.parameterSets.assign(sets.begin(), sets.end());
    c.chain.processInfo(sprop);
    // The sets are logged as hexadecimal bytes: the start code, then 40 01, the header of a type
    // 32 unit.
    EXPECT_TRUE(c.log.contains("H265Filter. Set sprops params. Value : '00.00.00.01.40.01."));
    c.feed(SC4 + idr());
    c.feed(SC4 + trail(1));
    // This unit brings its own sets and first releases the TRAIL before it, which is no key unit
    // and gets nothing put in front.
    c.feed(SC4 + vps() + SC4 + sps() + SC4 + pps() + SC4 + idr());
    c.feed(SC4 + trail(1));
    ASSERT_EQ(c.out->outputs.size(), 3u);
    EXPECT_EQ(c.out->outputs[0].data, sets + SC4 + idr());
    EXPECT_EQ(c.out->outputs[1].data, SC4 + trail(1));
    EXPECT_EQ(c.out->outputs[2].data, sets + SC4 + idr()); // its own, not the stored ones twice
}

TEST(H265Filter, AnAccessUnitBeyondItsLimitIsDroppedAndTheStreamGoesOn) {
    H265Chain c;
    c.feed(SC4 + vps() + SC4 + sps() + SC4 + pps() + SC4 + idr());
    SliceParams huge;
    huge.lsb = 1;
    // The payload alone is above the limit, so the result does not depend on the exact size of
    // headers and escaping.
    huge.payload = H265StreamContext::MAX_ACCESS_UNIT + 16;
    // The start of the oversized slice still releases the IDR unit, which becomes the first
    // output; only the new unit is dropped.
    c.feed(SC4 + slice(huge));
    EXPECT_EQ(c.out->outOfSync, 1);
    // After the drop, TRAIL 2 is no clean start and is skipped. The IDR restores the stream, again
    // without new parameter sets, and the last TRAIL lets it out.
    c.feed(SC4 + trail(2) + SC4 + idr() + SC4 + trail(1));
    ASSERT_EQ(c.out->outputs.size(), 2u);
    EXPECT_TRUE(c.out->outputs[1].key);
    EXPECT_EQ(c.out->outputs[1].data, SC4 + idr());
}
