// Program-stream demultiplexing and transport-stream parsing on hand-made
// packets.
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "MpegContainers.h"
#include "TimeStamp.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// MPEG program and transport streams are assembled from small byte builders, run through the
// demultiplexers, and the elementary data that reaches a recorder is compared with what was
// packed. PsHarness hands a whole buffer to the program-stream filter, which sends payloads to the
// chain registered for their stream number. TsHarness feeds 188-byte packets into a chain, where
// the tables must come before the media: the PAT names the PMT's PID, and the PMT names the
// streams to choose from. Further tests cover the clock, gaps and the end of the stream.
Bytes packHeader(int byte4 = 0x44) {
    return bytes({0, 0, 1, 0xBA, byte4, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8});
}
// The length is 16 bits, high byte first, and counts only the body, not the six bytes in front of
// it. A body must therefore stay below 65536 bytes.
Bytes unit(int code, const Bytes& body) {
    return bytes({0, 0, 1, code, static_cast<int>(body.size() >> 8), static_cast<int>(body.size() & 0xFF)}) + body;
}
// The third header byte tells how many header bytes follow before the payload. With 5 of them and
// 8 payload bytes the packet length is 3 + 5 + 8 = 16.
Bytes pesPacket(int id, const Bytes& payload, int headerData = 0) {
    Bytes body = bytes({0x80, 0x80, headerData}) + Bytes(static_cast<std::size_t>(headerData), 0x21) + payload;
    return unit(id, body);
}

// Only video stream 0, id 0xE0, is registered at the start. The audio chain exists but is
// connected to nothing until a test registers it.
struct PsHarness {
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter video, audio;
    Recorder* videoOut;
    Recorder* audioOut;
    MPEGPSFilter filter{&log};
    PsHarness() {
        videoOut = video.pushFilter<Recorder>();
        audioOut = audio.pushFilter<Recorder>();
        filter.setVideoStreamNum(0, video);
    }
    bool run(const Bytes& b) {
        Range r = range(b);
        const bool ok = filter.process(r);
        // The filter must use up the whole buffer on success and on failure alike, so this check
        // applies to every row of the table.
        EXPECT_TRUE(r.empty());
        return ok;
    }
};

} // namespace

TEST(MPEGPSFilter, PayloadsOfRegisteredStreams) {
    const Bytes payload = bytes({0, 0, 0, 1, 0x65, 1, 2, 3});
    // Kept as a variable because one row needs its first and last positions: it cuts two bytes off
    // the end while the length field still counts them.
    const Bytes video = pesPacket(0xE0, payload);
    const struct {
        const char* name;
        Bytes buffer;
        bool result;
        std::size_t delivered;
        const char* logged;
    } cases[] = {
        {"six bytes", bytes({0, 0, 1, 0xBA, 0, 0}), false, 0, nullptr},
        {"MPEG-1 pack", packHeader(0x21) + pesPacket(0xE0, payload), false, 0, "MPEGPS Pack Header (0x01BA) corrupted."},
        {"pack, system header, video", packHeader() + unit(0xBB, Bytes(12, 1)) + pesPacket(0xE0, payload, 5), true, 1,
         nullptr},
        {"unregistered audio skipped", packHeader() + pesPacket(0xC0, Bytes(20, 7)) + pesPacket(0xE0, payload), true, 1, nullptr},
        {"private stream 1 resynchronises",
         packHeader() + pesPacket(0xBD, Bytes(20, 7)) + bytes({1, 2, 3}) + packHeader() + pesPacket(0xE0, payload), true, 1,
         nullptr},
        {"a pack header that ends the buffer", packHeader() + pesPacket(0xE0, payload) + packHeader(), false, 1, nullptr},
        {"a payload of six bytes or less at the end", packHeader() + pesPacket(0xE0, bytes({0, 0, 1, 9, 0x10})), true, 1,
         nullptr},
        {"length past the end", packHeader() + Bytes(video.begin(), video.end() - 2), false,
         0, nullptr},
        {"header takes the whole length", packHeader() + pesPacket(0xE0, Bytes(), 0), true, 0,
         "MPEGPSFilter: empty result proceeded."},
        {"header data beyond the length",
         packHeader() + unit(0xE0, bytes({0x80, 0x80, 9, 1, 2})) + packHeader(), false, 0, nullptr},
        {"two video packets", packHeader() + pesPacket(0xE0, payload) + pesPacket(0xE0, payload), true, 2, nullptr},
    };
    for (const auto& c : cases) {
        PsHarness h;
        EXPECT_EQ(h.run(c.buffer), c.result) << c.name;
        EXPECT_EQ(h.videoOut->outputs.size(), c.delivered) << c.name;
        // The second condition admits the row with the 5-byte payload, which differs from the
        // common one.
        for (const auto& o : h.videoOut->outputs)
            EXPECT_TRUE(o.data == payload || o.data.size() <= 6) << c.name;
        if (c.logged) {
            EXPECT_TRUE(h.log.contains(c.logged)) << c.name;
        }
    }
    PsHarness h;
    h.filter.setVideoStreamNum(0, h.audio);
    EXPECT_TRUE(h.log.contains("MPEGPSFilter: Video Stream-Filter pair already exists, overwriting."));
    h.filter.setAudioStreamNum(0, h.video);
    // The two chains are crossed now: 0xE0 goes to the audio chain and 0xC0 to the video chain.
    // Had the second registration not replaced the first, the video chain would have received both
    // packets and the audio chain none.
    EXPECT_TRUE(h.run(packHeader() + pesPacket(0xE0, payload) + pesPacket(0xC0, payload)));
    EXPECT_EQ(h.audioOut->outputs.size(), 1u);
    EXPECT_EQ(h.videoOut->outputs.size(), 1u);
}

namespace {

// One 188-byte packet: PID, unit start, optional adaptation field, payload
// padded with 0xFF stuffing in the adaptation field.
Bytes tsPacket(int pid, bool start, const Bytes& payload, const Bytes& adaptation = Bytes(), bool pcrField = false) {
    // The 13-bit PID is split into 5 and 8 bits, next to the start flag 0x40. The continuity
    // counter in the fourth byte stays 0 in every packet built here, so the tests do not depend on
    // it.
    Bytes p = bytes({0x47, (start ? 0x40 : 0) | ((pid >> 8) & 0x1F), pid & 0xFF, 0});
    Bytes field = adaptation;
    // The payload may have at most 184 bytes, and at most 183 when an adaptation field is
    // requested, since the field needs its length byte; the subtractions are unsigned.
    const std::size_t room = 184 - payload.size();
    if (room > 0 || !field.empty() || pcrField) {
        // adaptation_field_length, then flags and stuffing
        const std::size_t length = room - 1;
        Bytes af;
        af.push_back(static_cast<char>(length));
        if (length > 0) {
            Bytes content = field.empty() ? bytes({0}) : field;
            content.resize(length, static_cast<char>(0xFF));
            af = af + content;
        }
        p[3] = static_cast<char>(payload.empty() ? 0x20 : 0x30);
        p = p + af;
    } else {
        p[3] = 0x10;
    }
    p = p + payload;
    EXPECT_EQ(p.size(), 188u);
    return p;
}

Bytes section(int tableId, const Bytes& body) {
    // The section length counts what follows it: 5 bytes of fixed header, the body, and 4 bytes in
    // the CRC's place, which are constants and not calculated. A PAT with one program has 5 + 4 +
    // 4 = 13.
    const std::size_t length = body.size() + 5 + 4;
    Bytes s = bytes({tableId, 0xB0 | static_cast<int>(length >> 8), static_cast<int>(length & 0xFF), 0, 1, 0xC1, 0, 0}) +
              body + bytes({0x11, 0x22, 0x33, 0x44});
    return s;
}

// Each program takes four bytes: its number, then the PMT's PID in 13 bits under three set
// reserved bits. PID 0x200 is written as E2 00.
Bytes pat(const std::vector<std::pair<int, int>>& programs) {
    Bytes body;
    for (const auto& p : programs)
        body = body + bytes({p.first >> 8, p.first & 0xFF, 0xE0 | (p.second >> 8), p.second & 0xFF});
    return section(0, body);
}

// Both descriptor lengths, F0 00, are zero, so the stream entries follow directly and take five
// bytes each.
Bytes pmt(int pcrPid, const std::vector<std::pair<int, int>>& streams) {
    Bytes body = bytes({0xE0 | (pcrPid >> 8), pcrPid & 0xFF, 0xF0, 0});
    for (const auto& s : streams)
        body = body + bytes({s.first, 0xE0 | (s.second >> 8), s.second & 0xFF, 0xF0, 0});
    return section(2, body);
}

// The clock base has 33 bits: four bytes take the upper 32, and the last one shares a byte with
// six reserved bits and the top bit of the 9-bit extension. The leading 0x10 is the adaptation
// flag announcing a PCR.
Bytes pcrField(std::uint64_t base, unsigned int extension) {
    return bytes({0x10, static_cast<int>(base >> 25), static_cast<int>((base >> 17) & 0xFF),
                  static_cast<int>((base >> 9) & 0xFF), static_cast<int>((base >> 1) & 0xFF),
                  static_cast<int>(((base & 1) << 7) | 0x7E | (extension >> 8)), static_cast<int>(extension & 0xFF)});
}

// The type of the third argument picks the overload: a bool selects this one, an int the
// program-stream version above. The length is the data plus 8, for three header bytes and a
// five-byte time stamp; 0 leaves the end of the packet open.
Bytes pesPacket(int id, const Bytes& es, bool withLength) {
    const std::size_t length = withLength ? es.size() + 8 : 0;
    return bytes({0, 0, 1, id, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF), 0x80, 0x80, 5, 0x21,
                  0, 1, 0, 1}) +
           es;
}

struct TsHarness {
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter chain{&log};
    MPEG2TSParser* parser;
    Recorder* out;
    std::vector<std::pair<std::string, std::string>> offers;
    // The callback captures this, so a harness must stay where it was built. Without an accepted
    // codec no callback is set, which is a case of its own in the selection test.
    explicit TsHarness(const char* accept = nullptr) {
        parser = chain.pushFilter<MPEG2TSParser>();
        out = chain.pushFilter<Recorder>();
        if (accept)
            parser->setStreamSelectCallback([this, accept](const std::string& media, const std::string& codec) {
                offers.emplace_back(media, codec);
                return codec == accept;
            });
    }
    void feed(const Bytes& b) {
        Range r = range(b);
        chain.filter(r);
    }
};

} // namespace

TEST(MPEG2TSParser, ProgramSelection) {
    const struct {
        const char* name;
        const char* accept;
        std::vector<std::pair<int, int>> streams;
        int pid;
    } cases[] = {
        {"audio and H.264, H.264 wanted", "H264", {{0x03, 0x101}, {0x1B, 0x102}}, 0x102},
        {"H.265 offered by its stream type", "H265", {{0x0F, 0x101}, {0x24, 0x103}}, 0x103},
        {"unknown type refused", "H264", {{0x0F, 0x101}}, -1},
        {"no callback takes the first", nullptr, {{0x0F, 0x101}, {0x1B, 0x102}}, 0x101},
    };
    for (const auto& c : cases) {
        TsHarness h(c.accept);
        // The leading 0 is the pointer field: the section starts right behind it. The PAT has to
        // come first, because PID 0x100 means nothing to the parser until it is named there.
        h.feed(tsPacket(0, true, bytes({0}) + pat({{1, 0x100}, {2, 0x200}})) +
               tsPacket(0x100, true, bytes({0}) + pmt(0x101, c.streams)));
        EXPECT_EQ(h.parser->pmtPid(), 0x100) << c.name;
        EXPECT_EQ(h.parser->pesPid(), c.pid) << c.name;
        EXPECT_TRUE(h.log.contains("MPEGTS, more than one PMT table in stream. Current PMT pid = 256, while in the "
                                   "stream found pid = 512"))
            << c.name;
        EXPECT_EQ(h.log.contains("MPEGTS, no PES stream selected from PMT."), c.pid == -1) << c.name;
    }
}

TEST(MPEG2TSParser, PayloadsAndClock) {
    TsHarness h("H264");
    h.feed(tsPacket(0, true, bytes({0}) + pat({{1, 0x100}})));
    // A PCR on another PID is not this program's clock.
    h.feed(tsPacket(0x300, false, Bytes(), pcrField(9000000, 0), true));
    // The PMT names 0x101 as both clock and video PID. The PCR seen earlier on 0x300 must have
    // left no stamp behind.
    h.feed(tsPacket(0x100, true, bytes({0}) + pmt(0x101, {{0x1B, 0x101}})));
    EXPECT_EQ(h.out->stamp, 0u);
    // 187 bytes stay in the input.
    const Bytes partial(187, 0x47);
    // One byte less than a packet. The parser cannot tell yet whether it is complete and leaves
    // all of it to the caller.
    Range r = range(partial);
    h.chain.filter(r);
    EXPECT_EQ(r.size(), 187u);
    // A garbage byte, then a packet with the clock and a PES without length.
    const Bytes es1 = bytes({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 1, 2});
    const Bytes es2 = bytes({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x41, 3});
    h.feed(bytes({0x12}) + tsPacket(0x101, true, pesPacket(0xE0, es1, false), pcrField(9000000, 0), true));
    EXPECT_EQ(h.log.count("MPEGTS, out of sync."), 1u);
    // The clock base runs at 90 kHz: 9000000 / 90 = 100000 milliseconds, marked as relative.
    EXPECT_EQ(h.out->stamp, 100000u | TIMESTAMP_RELATIVE_FLAG);
    EXPECT_TRUE(h.out->outputs.empty());
    // With a zero length, only the next packet's start shows that the first one is complete. So
    // es1 leaves now and es2 is the one held back.
    h.feed(tsPacket(0x101, true, pesPacket(0xE0, es2, false)));
    ASSERT_EQ(h.out->outputs.size(), 1u);
    EXPECT_EQ(h.out->outputs[0].data, es1);
    // A gap drops the partial packet; with a length a packet leaves at once.
    h.chain.processInfo(FilterInfo::StreamOutOfSync());
    // Had es2 survived the gap, it would have come out here ahead of es1. Instead the second
    // output is es1 again, and it needs no successor because its length is known.
    h.feed(tsPacket(0x101, true, pesPacket(0xE0, es1, true)));
    ASSERT_EQ(h.out->outputs.size(), 2u);
    EXPECT_EQ(h.out->outputs[1].data, es1);
    // A PES across packets.
    Bytes big(400, 0x5A);
    // 14 header bytes and 400 of data make 414, cut into 184, 184 and 46. Only the first TS packet
    // has the start flag; the last is filled up with stuffing.
    const Bytes whole = pesPacket(0xE0, big, true);
    h.feed(tsPacket(0x101, true, Bytes(whole.begin(), whole.begin() + 184)) +
           tsPacket(0x101, false, Bytes(whole.begin() + 184, whole.begin() + 368)) +
           tsPacket(0x101, false, Bytes(whole.begin() + 368, whole.end())));
    ASSERT_EQ(h.out->outputs.size(), 3u);
    EXPECT_EQ(h.out->outputs[2].data, big);
    // An adaptation field longer than its packet is dropped whole.
    Bytes bad = tsPacket(0x101, false, Bytes(), bytes({0}), true);
    // The packet now claims a payload as well, while its field length of 190 exceeds the 183 bytes
    // that are there. Taking the payload's position from it would point past the packet.
    bad[3] = 0x30;
    bad[4] = static_cast<char>(190);
    h.feed(bad);
    EXPECT_EQ(h.out->outputs.size(), 3u);
}

TEST(MPEG2TSParser, EndOfStreamDeliversThePacketItCompletes) {
    const Bytes es = bytes({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x41, 3});
    // The PES packet has 314 bytes by its length field, but only the first 184 are fed, so it can
    // be recognised as incomplete.
    const Bytes cut = pesPacket(0xE0, Bytes(300, 0x5A), true);
    const struct {
        const char* name;
        Bytes tail;
        bool delivered;
    } cases[] = {
        {"a PES packet without length ends with the stream", tsPacket(0x101, true, pesPacket(0xE0, es, false)), true},
        {"one with a length that did not come whole is dropped",
         tsPacket(0x101, true, Bytes(cut.begin(), cut.begin() + 184)), false},
        {"a TS packet cut by the end is no packet", Bytes(100, 0x47), false},
    };
    for (const auto& c : cases) {
        TsHarness h("H264");
        h.feed(tsPacket(0, true, bytes({0}) + pat({{1, 0x100}})) +
               tsPacket(0x100, true, bytes({0}) + pmt(0x101, {{0x1B, 0x101}})));
        Bytes tail = c.tail;
        Range r = range(tail);
        // The tail goes in with the end-of-stream call itself, so the parser must first process
        // these last bytes and then flush what they completed.
        h.chain.endOfStream(r);
        EXPECT_TRUE(r.empty()) << c.name;
        ASSERT_EQ(h.out->outputs.size(), c.delivered ? 1u : 0u) << c.name;
        if (c.delivered) {
            EXPECT_EQ(h.out->outputs[0].data, es) << c.name;
        }
        Range none;
        // A second end with no input must not deliver the same packet again.
        h.chain.endOfStream(none);
        EXPECT_EQ(h.out->outputs.size(), c.delivered ? 1u : 0u) << c.name;
    }
}
