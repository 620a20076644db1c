/*
 * Pins down how the H.264, H.265 and JPEG depacketizers turn RTP payloads into byte streams, by
 * feeding hand-built packets and comparing the output as hex text. Each packet enters a small
 * chain whose first link is the filter under test and whose second link collects what comes out,
 * with log lines kept for checks by text. State carries from one packet to the next inside a
 * fixture, so the order of the feeds is part of each test and a fresh fixture stands for a new
 * stream. Loss of sync and the RTP marker travel through the chain as notices, apart from the
 * payload bytes.
 */
#include <gtest/gtest.h>

#include "FilterInfo.h"
#include "H264OverRtpFilter.h"
#include "H265OverRtpFilter.h"
#include "MjpegFilterRtp.h"
#include "RecordingLogger.h"
#include "RtpTestSupport.h"

using namespace QRN8::Utility;
using namespace RtpTest;

namespace {

// A chain of the depacketizer under test and a collector.
template <class F> struct Depacketizer {
    // Must stay ahead of the chain: members are built in declaration order and the chain takes
    // this logger's address. For the same reason filter is pushed before sink, which makes the
    // collector the link behind it.
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter chain{&log};
    F* filter = chain.pushFilter<F>();
    Collector* sink = chain.pushFilter<Collector>();

    // Runs one payload; returns what the collector got from it ("" for nothing).
    std::string feed(const Bytes& payload, bool marker = false) {
        // The count taken before the run tells "no output" from an older output still in the list.
        // When one payload causes several outputs, the result is the last of them.
        std::size_t before = sink->outputs.size();
        if (marker)
            chain.processInfo(boost::any(FilterInfo::SetRTPMarker{true}));
        // A local range, so bytes the filter leaves unused are lost to the caller. Tests that care
        // about the unused rest call process on the filter directly.
        ByteRange r = range(payload);
        chain.filter(r);
        return sink->outputs.size() == before ? std::string() : hex(sink->outputs.back());
    }
    void outOfSync() { chain.processInfo(boost::any(FilterInfo::StreamOutOfSync{})); }
};

TEST(H264Depacketizer, PacketForms) {
    // The payloads of a case are one stream and outputs[i] belongs to payloads[i], so both lists
    // need the same length. In the FU-A case 0x7C has type 28 and 0x85 is the start bit plus type
    // 5; the rebuilt header is (0x7C & 0xE0) | 0x05 = 0x65, which gives "00 00 00 01 65". Later
    // fragments add bare payload bytes, without a start code.
    struct Case {
        std::vector<Bytes> payloads;
        std::vector<std::string> outputs;
    } cases[] = {
        {{bytes({0x65, 1, 2})}, {"00 00 00 01 65 01 02"}},
        {{bytes({0x09, 0xF0})}, {""}},
        {{bytes({0x18, 0, 2, 0x67, 1, 0, 3, 0x68, 2, 3})}, {"00 00 00 01 67 01 00 00 00 01 68 02 03"}},
        {{bytes({0x18, 0, 2, 0x67, 1, 0, 9, 0x68})}, {"00 00 00 01 67 01"}},
        {{bytes({0x18})}, {""}},
        {{bytes({0x18, 0, 0})}, {"00 00 00 01"}},
        {{bytes({0x7C, 0x85, 1}), bytes({0x7C, 0x05, 2}), bytes({0x7C, 0x45, 3})}, {"00 00 00 01 65 01", "02", "03"}},
        // FU-B: the decoding order number does not appear.
        {{bytes({0x7D, 0x85, 0xAA, 0xBB, 1}), bytes({0x7D, 0x45, 0xAA, 0xBC, 2})}, {"00 00 00 01 65 01", "02"}},
        {{bytes({0x7C, 0x05, 2})}, {""}},
        // After the end fragment, fragments of a unit whose start was lost are dropped.
        {{bytes({0x7C, 0x85, 1}), bytes({0x7C, 0x45, 2}), bytes({0x7C, 0x05, 3}), bytes({0x7C, 0x45, 4})},
         {"00 00 00 01 65 01", "02", "", ""}},
        {{bytes({0x00, 7, 8})}, {"00 07 08"}},
    };
    for (const Case& c : cases) {
        // A new depacketizer for each case, otherwise a fragment left open by one case would
        // change the next.
        Depacketizer<H264OverRTPFilter> d;
        for (std::size_t i = 0; i < c.payloads.size(); ++i)
            EXPECT_EQ(d.feed(c.payloads[i]), c.outputs[i]) << hex(c.payloads[i]);
    }
}

TEST(H264Depacketizer, ShortFragmentStaysUnusedAndNoticeClearsTheFragment) {
    Depacketizer<H264OverRTPFilter> d;
    // The FU indicator alone, without the FU header that should follow it. The filter returns
    // nothing and leaves the byte in the range, which feed would not show.
    Bytes one = bytes({0x7C});
    ByteRange r = range(one);
    EXPECT_TRUE(d.filter->process(r).empty());
    EXPECT_EQ(r.size(), 1u);
    d.feed(bytes({0x7C, 0x85, 1}));
    // Without this notice the middle fragment below would come out as "02", as it does in
    // PacketForms.
    d.outOfSync();
    EXPECT_EQ(d.feed(bytes({0x7C, 0x05, 2})), "");
}

TEST(H264Depacketizer, ParameterSetsFromTheSdp) {
    Depacketizer<H264OverRTPFilter> d;
    // The base64 sets are held and put before the next unit, each behind its own start code. The
    // trailing comma does no harm, whereas the loop below shows that a leading or doubled comma
    // makes the whole value count for nothing.
    d.filter->addSpropParameterSets("Z0IAKeKQ,aM48gA==,");
    EXPECT_EQ(d.feed(bytes({0x41, 9})), "00 00 00 01 67 42 00 29 E2 90 00 00 00 01 68 CE 3C 80 00 00 00 01 41 09");
    for (const char* refused : {"Z0IA;aM48", ",Z0IA", "Z0IA,,aM48", ""}) {
        Depacketizer<H264OverRTPFilter> e;
        e.filter->addSpropParameterSets(refused);
        EXPECT_EQ(e.feed(bytes({0x41})), "00 00 00 01 41") << refused;
    }
    Depacketizer<H264OverRTPFilter> unpadded;
    // Seven characters are not a whole number of base64 groups. The set then adds a start code
    // with no bytes after it.
    unpadded.filter->addSpropParameterSets("Z0IAKeK");
    EXPECT_EQ(unpadded.feed(bytes({0x41})), "00 00 00 01 00 00 00 01 41");
    Depacketizer<H264OverRTPFilter> dropped;
    dropped.filter->addSpropParameterSets("Z0IAKeKQ");
    // Loss of sync also discards parameter sets that are still waiting to be sent.
    dropped.outOfSync();
    EXPECT_EQ(dropped.feed(bytes({0x41})), "00 00 00 01 41");

    SDP::SessionDescription sd;
    sd.mediaDescriptions.resize(1);
    sd.mediaDescriptions[0].media = "video";
    sd.mediaDescriptions[0].fields.emplace();
    sd.mediaDescriptions[0].fields->attributes.push_back(
        {"fmtp", std::string("96 packetization-mode=1;sprop-parameter-sets=Z0IAKeKQ,aM48gA==;x=1")});
    Depacketizer<H264OverRTPFilter> fromSdp;
    // The value is cut out of the fmtp text between "sprop-parameter-sets=" and the next
    // semicolon. A list of two descriptions, as fed to the fixture named two, adds no sets at all.
    fromSdp.filter->addSdp({sd});
    EXPECT_EQ(fromSdp.feed(bytes({0x41})), "00 00 00 01 67 42 00 29 E2 90 00 00 00 01 68 CE 3C 80 00 00 00 01 41");
    Depacketizer<H264OverRTPFilter> two;
    two.filter->addSdp({sd, sd});
    EXPECT_EQ(two.feed(bytes({0x41})), "00 00 00 01 41");
}

TEST(H264Depacketizer, OutputIsCappedAndTheOverflowIsALossOfSync) {
    Depacketizer<H264OverRTPFilter> d;
    // With H.264, fragments are passed on as they arrive, so the collector has to stop taking
    // bytes for the output to pile up to the cap.
    d.sink->take = 0;
    Bytes fragment(60000, 1);
    fragment[0] = 0x7C;
    fragment[1] = static_cast<char>(0x85);
    d.feed(fragment);
    fragment[1] = 0x05;
    // With the start fragment this sends two packets more than the whole quotient, enough to pass
    // the cap although each packet loses its two header bytes.
    for (std::size_t i = 0; i < H264OverRTPFilter::MAX_OUTPUT / fragment.size() + 1; ++i)
        d.feed(fragment);
    EXPECT_EQ(d.log.count("H264OverRTPFilter output is overflowed"), 1u);
    EXPECT_NE(std::find(d.sink->infos.begin(), d.sink->infos.end(), "outOfSync"), d.sink->infos.end());
    d.sink->take = -1;
    // The overflow closed the open unit, so a further middle fragment is dropped, while a complete
    // unit passes at once.
    EXPECT_EQ(d.feed(fragment), "");
    EXPECT_EQ(d.feed(bytes({0x41, 1})), "00 00 00 01 41 01");
}

// H.265 ----------------------------------------------------------------------

TEST(H265Depacketizer, SingleFragmentedAndAggregated) {
    Depacketizer<H265OverRTPFilter> d;
    EXPECT_EQ(d.feed(bytes({0x02, 0x01, 7})), "00 00 00 01 02 01 07");
    // 0x62 is type 49, a fragment, and 0x93 is the start bit plus type 19. The rebuilt first byte
    // is (0x62 & 0x81) | 19 << 1 = 0x26. Unlike H.264, nothing comes out until the end fragment,
    // 0x53, completes the unit.
    EXPECT_EQ(d.feed(bytes({0x62, 0x01, 0x93, 1})), "");
    EXPECT_EQ(d.feed(bytes({0x62, 0x01, 0x13, 2})), "");
    EXPECT_EQ(d.feed(bytes({0x62, 0x01, 0x53, 3})), "00 00 00 01 26 01 01 02 03");
    EXPECT_EQ(d.feed(bytes({0x60, 0x01, 0, 2, 0x40, 0x01, 0, 3, 0x42, 0x01, 9})),
              "00 00 00 01 40 01 00 00 00 01 42 01 09");
    // A unit shorter than its NAL header ends the packet.
    EXPECT_EQ(d.feed(bytes({0x60, 0x01, 0, 2, 0x40, 0x01, 0, 1, 0x42, 0, 2, 0x44, 0x01})), "00 00 00 01 40 01");

    Depacketizer<H265OverRTPFilter> don;
    // A non-zero value means that two bytes of decoding order number follow the FU header. 0xAA
    // 0xBB and 0xAA 0xBC are therefore skipped; without this call they would be taken as unit
    // data.
    don.filter->addSpropParameterSets("sprop-max-don-diff=2;");
    EXPECT_EQ(don.feed(bytes({0x62, 0x01, 0x93, 0xAA, 0xBB, 1})), "");
    EXPECT_EQ(don.feed(bytes({0x62, 0x01, 0x53, 0xAA, 0xBC, 2})), "00 00 00 01 26 01 01 02");
}

TEST(H265Depacketizer, BrokenHeadersWaitForAKeyFrame) {
    // The three headers break one rule each: 0xD3 sets the start and end bits together, 0xE2 sets
    // the forbidden top bit, and a second byte of 0x00 carries a temporal id of zero. Afterwards a
    // type 1 unit (0x02) is dropped and a type 32 unit (0x40) lets the stream resume.
    for (Bytes bad : {bytes({0x62, 0x01, 0xD3, 1}), bytes({0xE2, 0x01, 0x93, 1}), bytes({0x62, 0x00, 0x93, 1})}) {
        Depacketizer<H265OverRTPFilter> d;
        EXPECT_EQ(d.feed(bytes({0x62, 0x01, 0x93, 1})), "");
        EXPECT_EQ(d.feed(bad), "");
        EXPECT_EQ(d.log.count("Invalid sequence") + d.log.count("TemporalID"), 1u) << hex(bad);
        EXPECT_EQ(d.feed(bytes({0x02, 0x01, 1})), "");
        EXPECT_EQ(d.feed(bytes({0x40, 0x01, 1})), "00 00 00 01 40 01 01");
    }
    Depacketizer<H265OverRTPFilter> d;
    d.outOfSync();
    EXPECT_TRUE(d.log.contains("H265OverRTPFilter stream out of sync"));
    // The first fragment of a type 19 unit is enough to end the wait. The empty result here only
    // means that the unit is not complete yet.
    EXPECT_EQ(d.feed(bytes({0x62, 0x01, 0x93, 1})), "");
    EXPECT_TRUE(d.log.contains("Got keyframe (nalu type: 19). Stream will be restored."));
    EXPECT_EQ(d.feed(bytes({0x62, 0x01, 0x53, 2})), "00 00 00 01 26 01 01 02");

    Depacketizer<H265OverRTPFilter> s;
    Bytes three = bytes({0x60, 0x01, 0});
    ByteRange r = range(three);
    EXPECT_TRUE(s.filter->process(r).empty());
    EXPECT_EQ(r.size(), 3u);
    EXPECT_TRUE(s.log.contains("Insufficient input size.3"));
    Depacketizer<H265OverRTPFilter> f;
    // The same three bytes turned from an aggregation packet into a fragment. The two forms log
    // slightly different texts, "size.3" and "size: 3", and the checks depend on that.
    three[0] = 0x62;
    r = range(three);
    f.filter->process(r);
    EXPECT_TRUE(f.log.contains("Insufficient input size: 3"));

    Depacketizer<H265OverRTPFilter> a;
    // Leaves a unit open. The aggregation packet that follows discards it, logs the fact and is
    // still delivered itself.
    a.feed(bytes({0x62, 0x01, 0x93, 1}));
    EXPECT_EQ(a.feed(bytes({0x60, 0x01, 0, 2, 0x40, 0x01})), "00 00 00 01 40 01");
    EXPECT_TRUE(a.log.contains("The aggregation packet was received before"));
}

TEST(H265Depacketizer, AFragmentThatNeverEndsIsALossNotACrash) {
    Depacketizer<H265OverRTPFilter> d;
    Bytes fragment(60000, 1);
    fragment[0] = 0x62;
    fragment[1] = 0x01;
    fragment[2] = static_cast<char>(0x93);
    // Fragments stay in the filter until the end bit arrives, so this test reaches the cap with
    // the collector still taking bytes. After the overflow the filter waits for a key frame, which
    // the H.264 one does not.
    d.feed(fragment);
    fragment[2] = 0x13;
    for (std::size_t i = 0; i < H265OverRTPFilter::MAX_OUTPUT / fragment.size() + 1; ++i)
        d.feed(fragment);
    EXPECT_EQ(d.log.count("H265OverRTPFilter output is overflowed"), 1u);
    EXPECT_EQ(d.feed(bytes({0x02, 0x01, 1})), "");
    EXPECT_EQ(d.feed(bytes({0x40, 0x01, 1})), "00 00 00 01 40 01 01");
}

TEST(H265Depacketizer, ParameterSets) {
    // Exactly three sets separated by colons are accepted; one, four or an empty one in the middle
    // send nothing. A null logged text means that the log is not checked.
    struct Case {
        const char* value;
        bool sent;
        const char* logged;
    } cases[] = {{"QAE=:QgE=:RAE=", true, nullptr},
                 {"QAE=", false, "SpropParameterSets doesn't include VPS, SPS and PPS."},
                 {"QAE=:QgE=:RAE=:RAE=", false, "SpropParameterSets doesn't include VPS, SPS and PPS."},
                 {"QAE=::RAE=", false, "Cannot parse sprop-max-don-diff from SDP: Could not write full decoded string"},
                 {"", false, "SpropParameterSets doesn't include VPS, SPS and PPS."},
                 {"sprop-max-don-diff=2", false, "SpropParameterSets doesn't include"},
                 {"sprop-max-don-diff=99999999999;", false, "Cannot parse sprop-max-don-diff from SDP: "}};
    for (const Case& c : cases) {
        Depacketizer<H265OverRTPFilter> d;
        SpropParameters got;
        bool sent = false;
        // Sits behind the collector and listens for the notice that carries the sets, since here
        // they are announced and not put before the next output.
        struct Catch {
            SpropParameters* got;
            bool* sent;
            Catch(SpropParameters* g, bool* s) : got(g), sent(s) {}
            ByteRange process(ByteRange& r) { return ByteRange(r.end(), r.end()); }
            void consume(ByteRange) {}
            void handleInfo(const boost::any& info) {
                if (const SpropParameters* p = boost::any_cast<SpropParameters>(&info)) {
                    *got = *p;
                    *sent = true;
                }
            }
        };
        // Has to be in the chain before the sets are added: no payload is fed afterwards, so the
        // notice goes out during that call.
        d.chain.pushFilter<Catch>(&got, &sent);
        d.filter->addSpropParameterSets(c.value);
        EXPECT_EQ(sent, c.sent) << c.value;
        if (c.sent) {
            EXPECT_EQ(hex(got.parameterSets.data(), got.parameterSets.size()),
                      "00 00 00 01 40 01 00 00 00 01 42 01 00 00 00 01 44 01");
        }
        if (c.logged) {
            EXPECT_TRUE(d.log.contains(c.logged)) << c.value;
        }
    }
}

// JPEG -----------------------------------------------------------------------

Bytes jpegHeader(std::uint32_t offset, int type, int q, int w8, int h8) {
    // The 8-byte JPEG header of RFC 2435, with the fragment offset in 24 bits, high byte first:
    // 60000 becomes 00 EA 60. Width and height count in units of 8 pixels, so 80 and 60 mean 640 x
    // 480.
    return bytes({0, static_cast<int>(offset >> 16 & 0xFF), static_cast<int>(offset >> 8 & 0xFF),
                  static_cast<int>(offset & 0xFF), type, q, w8, h8});
}

struct Jpeg : Depacketizer<MJPEGFilterRTP> {
    std::string frame(const std::vector<Bytes>& packets) {
        std::string out;
        // The marker goes with the last packet, which completes the image, so the result is what
        // that packet produced.
        for (std::size_t i = 0; i < packets.size(); ++i)
            out = feed(packets[i], i + 1 == packets.size());
        return out;
    }
    Bytes lastImage() const { return sink->outputs.empty() ? Bytes() : sink->outputs.back(); }
};

std::size_t find(const Bytes& image, std::initializer_list<int> marker) {
    Bytes m = bytes(marker);
    auto it = std::search(image.begin(), image.end(), m.begin(), m.end());
    return it == image.end() ? std::string::npos : static_cast<std::size_t>(it - image.begin());
}

TEST(JpegDepacketizer, FragmentsMakeOneImageWithRebuiltHeaders) {
    Jpeg j;
    std::string image =
        j.frame({concat(jpegHeader(0, 1, 50, 80, 60), bytes({1, 2})), concat(jpegHeader(2, 1, 50, 80, 60), bytes({3})),
                 concat(jpegHeader(3, 1, 50, 80, 60), bytes({4}))});
    Bytes img = j.lastImage();
    ASSERT_EQ(img.size(), 623u + 4 + 2);
    EXPECT_EQ(hex(Bytes(img.end() - 6, img.end())), "01 02 03 04 FF D9");
    std::size_t sof = find(img, {0xFF, 0xC0});
    EXPECT_EQ(hex(Bytes(img.begin() + sof, img.begin() + sof + 13)), "FF C0 00 11 08 01 E0 02 80 03 01 22 00");
    std::size_t dqt = find(img, {0xFF, 0xDB});
    // At Q 50 the tables are the base tables, in zig-zag order.
    EXPECT_EQ(hex(Bytes(img.begin() + dqt, img.begin() + dqt + 10)), "FF DB 00 43 00 10 0B 0C 0E 0C");
    EXPECT_EQ(j.sink->keyFrames, std::vector<bool>{true});

    Jpeg q99;
    q99.frame({concat(jpegHeader(0, 0, 99, 1, 1), bytes({1}))});
    Bytes a = q99.lastImage();
    dqt = find(a, {0xFF, 0xDB});
    // The formula gives 1 or 2 at Q 99 (121 x 2 + 50 rounds to 2).
    for (auto it = a.begin() + dqt + 5; it != a.begin() + dqt + 69; ++it)
        EXPECT_TRUE(*it == 1 || *it == 2);
    // Index 11 of the frame header is the sampling of the first component: 0x21 for type 0, 0x22
    // for type 1 as above.
    EXPECT_EQ(static_cast<unsigned char>(a[find(a, {0xFF, 0xC0}) + 11]), 0x21);
    Jpeg q1;
    q1.frame({concat(jpegHeader(0, 0, 1, 1, 1), bytes({1}))});
    Bytes b = q1.lastImage();
    dqt = find(b, {0xFF, 0xDB});
    // At Q 1 the scale is 5000 / 1 = 5000, so even a base value of 10 gives 500 and is clamped to
    // 255.
    EXPECT_EQ(Bytes(b.begin() + dqt + 5, b.begin() + dqt + 69), Bytes(64, static_cast<char>(255)));

    Jpeg eoi;
    // The scan already ends with the end-of-image marker, and a second one must not be added.
    eoi.frame({concat(jpegHeader(0, 1, 50, 1, 1), bytes({1, 0xFF, 0xD9}))});
    Bytes e = eoi.lastImage();
    EXPECT_EQ(hex(Bytes(e.end() - 3, e.end())), "01 FF D9");
}

TEST(JpegDepacketizer, InBandTablesRestartMarkersAndTheirCache) {
    Jpeg j;
    Bytes tables(128, 7);
    // Type 65 is type 1 plus 64, which announces a 4-byte restart header with interval 0x0040. Q
    // 255 then calls for a table header, whose length of 128 covers two tables of 64 bytes.
    Bytes first = concat(concat(jpegHeader(0, 65, 255, 2, 2), bytes({0, 0x40, 0, 0})),
                         concat(concat(bytes({0, 0, 0, 128}), tables), bytes({9})));
    j.frame({first});
    Bytes img = j.lastImage();
    std::size_t dri = find(img, {0xFF, 0xDD});
    ASSERT_NE(dri, std::string::npos);
    EXPECT_EQ(hex(Bytes(img.begin() + dri, img.begin() + dri + 6)), "FF DD 00 04 00 40");
    std::size_t dqt = find(img, {0xFF, 0xDB});
    EXPECT_EQ(hex(Bytes(img.begin() + dqt, img.begin() + dqt + 6)), "FF DB 00 43 00 07");
    EXPECT_NE(find(img, {0xFF, 0xDB, 0x00, 0x43, 0x01}), std::string::npos);

    // Q 255 with no tables in this frame takes the ones sent before.
    Bytes later = concat(jpegHeader(0, 1, 255, 2, 2), bytes({0, 0, 0, 0, 5}));
    j.frame({later});
    Bytes again = j.lastImage();
    // Both scans are one byte long; the difference is the 6-byte restart interval segment, which
    // type 1 does not have.
    EXPECT_EQ(again.size(), img.size() - 6);
    // Without earlier tables of that Q the frame is dropped.
    Jpeg none;
    EXPECT_EQ(none.frame({later}), "");

    // Tables beyond 256 bytes are refused; 256 bytes need a 16-bit length.
    Jpeg big;
    Bytes large(256, 3);
    big.frame({concat(concat(jpegHeader(0, 1, 200, 2, 2), bytes({0, 0, 1, 0})), concat(large, bytes({1})))});
    Bytes bigImage = big.lastImage();
    // 0x83 is 131: two length bytes, one table id byte and 128 table bytes, half of the 256 sent.
    EXPECT_NE(find(bigImage, {0xFF, 0xDB, 0x00, 0x83, 0x00}), std::string::npos);
    Jpeg tooBig;
    Bytes huge(300, 3);
    EXPECT_EQ(tooBig.frame({concat(concat(jpegHeader(0, 1, 200, 2, 2), bytes({0, 0, 1, 0x2C})), huge)}), "");
}

TEST(JpegDepacketizer, AnImageBeyondItsCapIsDroppedToTheNextMarker) {
    Jpeg j;
    Bytes scan(60000, 1);
    j.feed(concat(jpegHeader(0, 1, 50, 1, 1), scan));
    std::uint32_t offset = static_cast<std::uint32_t>(scan.size());
    for (std::size_t i = 0; i < MJPEGFilterRTP::MAX_FRAME / scan.size() + 1; ++i) {
        j.feed(concat(jpegHeader(offset, 1, 50, 1, 1), scan));
        // The offset has to keep step with the data, or the frame would be dropped for a mismatch
        // before the cap is reached.
        offset += static_cast<std::uint32_t>(scan.size());
    }
    EXPECT_EQ(j.feed(concat(jpegHeader(offset, 1, 50, 1, 1), bytes({2})), true), "");
    EXPECT_EQ(j.log.count("frame too large"), 1u);
    EXPECT_NE(j.frame({concat(jpegHeader(0, 1, 50, 1, 1), bytes({3}))}), "");
}

TEST(JpegDepacketizer, ResolutionChoice) {
    // Each row sets at most one source of the size, so the table says nothing about which one
    // wins. The extension value holds the height in its upper 16 bits and the width in its lower
    // ones. The expected bytes give the height first; with no source at all both sides are 2048.
    struct Case {
        std::uint32_t defaultW, defaultH, extension;
        int w8, h8;
        const char* size;
    } cases[] = {{3840, 2160, 0, 0, 0, "08 70 0F 00"},
                 {0, 0, (1080u << 16) | 1920, 0, 0, "04 38 07 80"},
                 {0, 0, 0, 0, 0, "08 00 08 00"},
                 {0, 0, 0, 80, 60, "01 E0 02 80"}};
    for (const Case& c : cases) {
        Jpeg j;
        j.filter->setDefaultResolution(c.defaultW, c.defaultH);
        j.filter->setExtensionResolution(std::make_shared<std::uint32_t>(c.extension));
        j.frame({concat(jpegHeader(0, 1, 50, c.w8, c.h8), bytes({1}))});
        Bytes img = j.lastImage();
        std::size_t sof = find(img, {0xFF, 0xC0});
        EXPECT_EQ(hex(Bytes(img.begin() + sof + 5, img.begin() + sof + 9)), c.size);
    }
}

TEST(JpegDepacketizer, LossesAndTornFrames) {
    Jpeg j;
    j.feed(concat(jpegHeader(0, 1, 50, 1, 1), bytes({1})));
    j.outOfSync();
    // The offset fits the byte already received, so it is the notice alone that makes this frame
    // fail.
    EXPECT_EQ(j.feed(concat(jpegHeader(1, 1, 50, 1, 1), bytes({2})), true), "");
    EXPECT_NE(j.frame({concat(jpegHeader(0, 1, 50, 1, 1), bytes({3}))}), "");
    // A frame whose first fragment was lost is not delivered.
    EXPECT_EQ(j.frame({concat(jpegHeader(5, 1, 50, 1, 1), bytes({4}))}), "");
    EXPECT_TRUE(
        j.log.contains("JPEG over RTP: frame offset number mismatch. Current payload size: 0, received offset: 5"));
    EXPECT_EQ(j.frame({bytes({1, 2, 3})}), "");
    // Type 64 needs a 4-byte restart header, but one byte follows the main header.
    EXPECT_EQ(j.frame({concat(jpegHeader(0, 64, 50, 1, 1), bytes({1}))}), "");
}

TEST(JpegHelpers, ImageCutterAndComments) {
    DynamicStreamFilter chain;
    MJPEGFilter* cutter = chain.pushFilter<MJPEGFilter>();
    Bytes stream = bytes({7, 0xFF, 0xD8, 1, 0xFF, 0xD9, 8});
    ByteRange r = range(stream);
    ByteRange image = cutter->process(r);
    // The byte before the start marker is skipped and the one after the end marker stays in the
    // range for the next call. An image without its end, as in open below, is left whole in the
    // range.
    EXPECT_EQ(hex(image), "FF D8 01 FF D9");
    EXPECT_EQ(r.size(), 1u);
    Bytes open = bytes({0xFF, 0xD8, 1, 2});
    r = range(open);
    EXPECT_TRUE(cutter->process(r).empty());
    EXPECT_EQ(r.size(), 4u);

    DynamicStreamFilter comments;
    JpegCommentParser* parser = comments.pushFilter<JpegCommentParser>();
    std::vector<std::string> texts;
    struct Catch {
        std::vector<std::string>* texts;
        explicit Catch(std::vector<std::string>* t) : texts(t) {}
        ByteRange process(ByteRange& r) { return ByteRange(r.end(), r.end()); }
        void consume(ByteRange) {}
        void handleInfo(const boost::any& info) {
            if (const FilterInfo::UserData* d = boost::any_cast<FilterInfo::UserData>(&info))
                texts->emplace_back(d->begin, d->end);
        }
    };
    comments.pushFilter<Catch>(&texts);
    // The length of a comment counts its own two bytes, so 4 means the two characters "hi". The
    // second comment claims 9, which runs past the data, and is not reported. The parser hands the
    // image on at its full size either way.
    Bytes jpeg = bytes({0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'h', 'i', 0xFF, 0xFE, 0, 9, 'x', 0xFF, 0xDA, 0});
    r = range(jpeg);
    EXPECT_EQ(parser->process(r).size(), jpeg.size());
    EXPECT_EQ(texts, std::vector<std::string>{"hi"});
}

} // namespace
