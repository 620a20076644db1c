#include <gtest/gtest.h>

#include "FilterInfo.h"
#include "H264OverRtpFilter.h"
#include "H265Filter.h"
#include "H265OverRtpFilter.h"
#include "MjpegFilterRtp.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RtpFilter.h"
#include "RtpReceptionStats.h"
#include "RtpTestSupport.h"
#include "StreamParsersDynamic.h"
#include "TimeStamp.h"
#include "VideoBufferSendingFilter.h"

using namespace QRN8::Utility;
using namespace RtpTest;

namespace {

struct HeaderFilterChain {
    OrlanTest::RecordingLogger log{0};
    DynamicStreamFilter chain{&log};
    RTPFilter* rtp = chain.pushFilter<RTPFilter>();
    Collector* sink = chain.pushFilter<Collector>();

    void feed(const Packet& p) {
        Bytes d = p.build();
        ByteRange r = range(d);
        chain.filter(r);
        EXPECT_TRUE(r.empty());
    }
    void feed(std::uint16_t seq, Bytes payload, bool marker = false) {
        Packet p;
        p.seq = seq;
        p.payload = std::move(payload);
        p.marker = marker;
        feed(p);
    }
};

TEST(RtpFilter, SequenceGapsAcrossTheWrap) {
    HeaderFilterChain c;
    c.rtp->passFurtherOnMarker(false);
    c.feed(65535, bytes({1}));
    c.feed(0, bytes({2}));
    EXPECT_EQ(c.log.count("mismatch"), 0u);
    c.feed(2, bytes({3}));
    EXPECT_TRUE(c.log.contains("[collapsed 500]RTP sequence number mismatch expected: 1, got: 2"));
    EXPECT_EQ(std::count(c.sink->infos.begin(), c.sink->infos.end(), "outOfSync"), 1);
    // A duplicate is a gap too.
    c.feed(2, bytes({4}));
    EXPECT_EQ(std::count(c.sink->infos.begin(), c.sink->infos.end(), "outOfSync"), 2);
    EXPECT_EQ(c.sink->outputs.size(), 4u);
}

TEST(RtpFilter, MarkerFramingGathersUnitsAndDropsBrokenOnes) {
    HeaderFilterChain c;
    c.feed(1, bytes({1}));
    c.feed(2, bytes({2}), true);
    ASSERT_EQ(c.sink->outputs.size(), 1u);
    EXPECT_EQ(hex(c.sink->outputs[0]), "01 02");
    c.feed(3, bytes({3}));
    c.feed(5, bytes({5}));
    c.feed(6, bytes({6}), true);
    EXPECT_EQ(c.sink->outputs.size(), 1u);
    c.feed(7, bytes({7}));
    c.feed(8, bytes({8}), true);
    ASSERT_EQ(c.sink->outputs.size(), 2u);
    EXPECT_EQ(hex(c.sink->outputs[1]), "07 08");
}

TEST(RtpFilter, WithoutMarkerFramingLeftBytesComeFirst) {
    HeaderFilterChain c;
    c.rtp->passFurtherOnMarker(false);
    c.sink->take = 1;
    c.feed(1, bytes({1, 2}));
    c.sink->take = -1;
    c.feed(2, bytes({3}));
    ASSERT_EQ(c.sink->outputs.size(), 2u);
    EXPECT_EQ(hex(c.sink->outputs[0]), "01");
    EXPECT_EQ(hex(c.sink->outputs[1]), "02 03");
}

TEST(RtpFilter, PaddingPayloadTypeAndSource) {
    HeaderFilterChain c;
    c.rtp->passFurtherOnMarker(false);
    // A count byte of 0 strips nothing, 200 of a 100-byte payload is refused,
    // 200 of 300 bytes strips 200.
    struct Case {
        std::size_t payload;
        int count;
        std::size_t delivered;
    } cases[] = {{100, 0, 100}, {100, 200, 0}, {300, 200, 100}};
    std::uint16_t seq = 0;
    for (const Case& k : cases) {
        Packet p;
        p.seq = seq++;
        p.payload = Bytes(k.payload, 1);
        p.payload.back() = static_cast<char>(k.count);
        Bytes d = p.build();
        d[0] |= 0x20;
        std::size_t before = c.sink->outputs.size();
        ByteRange r = range(d);
        c.chain.filter(r);
        if (k.delivered == 0) {
            EXPECT_EQ(c.sink->outputs.size(), before);
        } else {
            ASSERT_EQ(c.sink->outputs.size(), before + 1);
            EXPECT_EQ(c.sink->outputs.back().size(), k.delivered);
        }
    }
    EXPECT_TRUE(c.log.contains("Failed to parse RTP packet: incorrect memory padding size. Rtp packet is invalid."));

    c.rtp->payloadType(96);
    c.rtp->synchronizationSource(0);
    Packet q;
    q.seq = 3;
    q.payloadType = 97;
    c.feed(q);
    EXPECT_TRUE(c.log.contains("Packet with unknown RTP payload type: 97 seqnum: 3 ssrc: 287454020 skipped."));
    q.payloadType = 96;
    c.feed(q);
    EXPECT_TRUE(c.log.contains("Dropping RTP packet with invalid source. expected source = 0 received = 11223344"));
    c.rtp->setInitEmptySsrc(true);
    q.payload = bytes({9});
    c.feed(q);
    c.feed(q);
    EXPECT_EQ(c.log.count("Initializing ssrc from RTP packet to 11223344 value"), 1u);
    EXPECT_EQ(hex(c.sink->outputs.back()), "09");
    Bytes junk(4, 0);
    ByteRange r = range(junk);
    c.chain.filter(r);
    EXPECT_TRUE(c.log.contains("Failed to parse RTP header: Invalid buffer"));
}

TEST(RtpFilter, StatisticsTimeStampsAndExtensions) {
    HeaderFilterChain c;
    c.rtp->passFurtherOnMarker(false);
    RTPReceptionStats stats;
    stats.setRtpTimeFrequency(90000);
    c.rtp->setReceptionStats(&stats);
    c.rtp->setTimeStampGenerator([&stats](std::uint32_t t) { return stats.handleRtpTime(t); });
    std::vector<std::string> reports;
    c.rtp->setUpdateStatistic([&](const std::string& n, const std::string& v) { reports.push_back(n + "=" + v); });
    int extensions = 0;
    c.rtp->headerExtensionHandler([&](const RTPHeaderExtension& e) { extensions += e.profile == 0xABAC; });
    Packet p;
    p.timestamp = 1000;
    p.extension = true;
    p.extensionProfile = 0xABAC;
    p.extensionData = Bytes(12, 0);
    c.feed(p);
    p.seq = 2;
    p.timestamp = 91000;
    p.extension = false;
    p.marker = true;
    c.feed(p);
    EXPECT_EQ(stats.totalPacketsReceived(), 2u);
    EXPECT_EQ(reports.back(), "drv_lost_packets=1");
    EXPECT_EQ(extensions, 1);
    ASSERT_EQ(c.sink->timeStamps.size(), 2u);
    EXPECT_EQ(c.sink->timeStamps[1], TIMESTAMP_RELATIVE_FLAG | 1000);
    EXPECT_EQ(c.sink->infos.back(), "marker");
}

TEST(RtpFilter, PulledDeviceTimeTurnsRelativeStampsAbsolute) {
    HeaderFilterChain c;
    c.rtp->passFurtherOnMarker(false);
    RTPFilter::DeviceTimeCallback answer;
    int requests = 0;
    c.rtp->setPullDeviceTimeHandler(
        [&](RTPFilter::DeviceTimeCallback cb) {
            ++requests;
            answer = cb;
        },
        1000000);
    RelativeTsGenerator relative;
    c.rtp->setTimeStampGenerator([&](std::uint32_t t) { return relative(t, 90000); });
    for (std::uint16_t i = 0; i < 3; ++i) {
        Packet p;
        p.seq = i;
        p.timestamp = 90000u * i;
        c.feed(p);
    }
    EXPECT_EQ(requests, 1);
    ASSERT_EQ(c.sink->timeStamps.size(), 3u);
    EXPECT_EQ(c.sink->timeStamps[2], 2000u);
    std::uint64_t device = timeStamp() + 100000;
    answer(device);
    Packet p;
    p.seq = 3;
    p.timestamp = 90000u * 3;
    c.feed(p);
    EXPECT_NEAR(static_cast<double>(c.sink->timeStamps[3]), static_cast<double>(device + 1000), 2000.0);
}

TEST(RtpFilter, OverflowDropsToTheNextMarkerAndTheStreamGoesOn) {
    HeaderFilterChain c;
    Packet p;
    p.payload = Bytes(60000, 1);
    std::size_t packets = RTPFilter::MAX_FRAME_BUFFER / p.payload.size() + 1;
    for (std::size_t i = 0; i < packets; ++i) {
        p.seq = static_cast<std::uint16_t>(i);
        c.feed(p);
    }
    EXPECT_EQ(c.log.count("RTPFilter internal buffer is overflowed"), 1u);
    EXPECT_TRUE(c.sink->outputs.empty());
    p.seq = static_cast<std::uint16_t>(packets);
    p.marker = true;
    c.feed(p);
    EXPECT_TRUE(c.sink->outputs.empty());
    p.seq = static_cast<std::uint16_t>(packets + 1);
    p.payload = bytes({5});
    c.feed(p);
    ASSERT_EQ(c.sink->outputs.size(), 1u);
    EXPECT_EQ(hex(c.sink->outputs[0]), "05");
}

// Chain ------------------------------------------------------------------

struct Echo {
    std::vector<std::string>* trace;
    std::string name;
    int takeAtMost = -1;
    Echo(std::vector<std::string>* t, std::string n, int limit = -1)
        : trace(t), name(std::move(n)), takeAtMost(limit) {}
    ByteRange process(ByteRange& input) {
        trace->push_back(name + ".process " + std::to_string(input.size()));
        if (takeAtMost == 0)
            return ByteRange(input.begin(), input.begin());
        std::size_t n = takeAtMost < 0 ? input.size() : std::min<std::size_t>(input.size(), takeAtMost);
        ByteRange out(input.begin(), input.begin() + n);
        input = ByteRange(input.begin() + n, input.end());
        return out;
    }
    void consume(ByteRange rest) { trace->push_back(name + ".consume " + std::to_string(rest.size())); }
    void handleInfo(const boost::any&) { trace->push_back(name + ".info"); }
};

struct Notifier {
    virtual void notifyChain(const boost::any& info) = 0;
    virtual QRN8::ILogger* chainLogger() = 0;
    ByteRange process(ByteRange& input) {
        notifyChain(boost::any(1));
        return ByteRange(input.end(), input.end());
    }
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

TEST(DynamicChain, WalkConsumeAndInformation) {
    std::vector<std::string> trace;
    DynamicStreamFilter empty;
    Bytes data(5, 0);
    ByteRange r = range(data);
    empty.filter(r);
    EXPECT_TRUE(r.empty());

    DynamicStreamFilter chain;
    chain.pushFilter<Echo>(&trace, "a", 2);
    chain.pushFilter<Echo>(&trace, "b", 1);
    r = range(data);
    chain.filter(r);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(trace, (std::vector<std::string>{"a.process 5", "b.process 2", "b.consume 0", "b.process 1",
                                               "b.consume 0", "a.consume 0", "a.process 3", "b.process 2",
                                               "b.consume 0", "b.process 1", "b.consume 0", "a.consume 0",
                                               "a.process 1", "b.process 1", "b.consume 0", "a.consume 0"}));
    trace.clear();
    DynamicStreamFilter stalls;
    stalls.pushFilter<Echo>(&trace, "c", 0);
    r = range(data);
    stalls.filter(r);
    EXPECT_EQ(r.size(), 5u);

    trace.clear();
    DynamicStreamFilter three;
    three.pushFilter<Echo>(&trace, "x");
    three.pushFilter<Notifier>();
    three.pushFilter<Echo>(&trace, "z");
    r = range(data);
    three.filter(r);
    EXPECT_EQ(trace, (std::vector<std::string>{"x.process 5", "x.info", "z.info", "x.consume 5"}));
    EXPECT_EQ(three.size(), 3u);
    EXPECT_NE(three.findFilter<Notifier>(), nullptr);
    EXPECT_EQ(three.findFilter<Collector>(), nullptr);

    OrlanTest::RecordingLogger log;
    three.setLogger(&log);
    three.logLastFrameStatistic();
    EXPECT_TRUE(log.entries().empty());
    three.reset();
    EXPECT_EQ(three.size(), 0u);
}

TEST(DynamicChain, StreambufLosesOnlyWhatTheFirstLinkTook) {
    DynamicStreamFilter chain;
    chain.pushFilter<Collector>()->take = 3;
    boost::asio::streambuf buffer;
    std::ostream(&buffer) << "abcdef";
    chain.filter(buffer);
    EXPECT_EQ(buffer.size(), 3u);
}

// Codec set-up ---------------------------------------------------------------

SDP::MediaTrack videoTrack(const char* codec) {
    SDP::MediaTrack t;
    t.media = "video";
    t.transport = "RTP/AVP";
    t.format.encodingName = codec;
    t.format.payloadType = 96;
    return t;
}

TEST(CodecSetup, MediaTypeTransportAndRows) {
    OrlanTest::RecordingLogger log;
    struct Case {
        const char* media;
        const char* transport;
        const char* codec;
        bool built;
        std::size_t links;
        bool logged;
    } cases[] = {{"audio", "RTP/AVP", "H264", false, 0, false}, {"video", "RTP/SAVP", "H264", false, 0, false},
                 {"video", "udp", "H264", true, 1, false},      {"video", "RTP/AVP", "H264", true, 3, false},
                 {"video", "RTP/AVP", "H265", true, 4, false},  {"video", "RTP/AVP", "JPEG", true, 4, false},
                 {"video", "RTP/AVP", "h264", false, 1, true},  {"video", "RTP/AVP", "MP4V-ES", true, 3, false},
                 {"video", "RTP/AVP", "MPV", true, 4, false},   {"video", "RTP/AVP", "JPEG2000", true, 3, false},
                 {"video", "RTP/AVP", "MP2T", true, 2, false}};
    for (const Case& c : cases) {
        log.clear();
        SDP::MediaTrack t = videoTrack(c.codec);
        t.media = c.media;
        t.transport = c.transport;
        DynamicStreamFilter chain;
        EXPECT_EQ(initializeVideoFilter(t, chain, VideoSinkParams(), StatisticUpdate(), &log), c.built) << c.codec;
        EXPECT_EQ(chain.size(), c.links) << c.codec << " " << c.transport;
        EXPECT_EQ(log.contains(" Failed to find codec"), c.logged) << c.codec;
    }
}

TEST(CodecSetup, RtpFilterSettingsAndParameterSets) {
    SDP::MediaTrack t = videoTrack("H265");
    t.format.spropVps = "QAEMAf//AWAAAAMAkAAAAwAAAwB4mZgJ";
    t.format.spropSps = "QgEBAWAAAAMAkAAAAwAAAwB4oAUCAXHy5mZpJMrg";
    OrlanTest::RecordingLogger log;
    DynamicStreamFilter chain(&log);
    std::vector<std::string> reports;
    initializeVideoFilter(
        t, chain, VideoSinkParams(), [&](const std::string& n, const std::string&) { reports.push_back(n); }, &log);
    // Two parts joined by ":" and a trailing ":" make three; the empty one fails.
    EXPECT_TRUE(log.contains("Cannot parse sprop-max-don-diff from SDP: Could not write full decoded string"));
    RTPFilter* rtp = chain.findFilter<RTPFilter>();
    ASSERT_NE(rtp, nullptr);
    // Depacketizer, access-unit filter and the sender named after the codec.
    ASSERT_NE(chain.findFilter<H265OverRTPFilter>(), nullptr);
    ASSERT_NE(chain.findFilter<H265Filter>(), nullptr);
    VideoBufferSendingFilter* sender = chain.findFilter<VideoBufferSendingFilter>();
    ASSERT_NE(sender, nullptr);
    EXPECT_STREQ(sender->getCodec(), "H265");
    // A datagram of another payload type is refused without a word.
    Packet wrongType;
    wrongType.payloadType = 97;
    wrongType.payload = bytes({0x40, 0x01, 1});
    Bytes d = wrongType.build();
    ByteRange r = range(d);
    log.clear();
    chain.filter(r);
    EXPECT_FALSE(log.contains("H265Filter"));
    EXPECT_EQ(reports, std::vector<std::string>{});
}

// The audio chains, fed one RTP packet each: the frame the host gets names the codec with its parameters.
TEST(CodecSetup, AudioChainsDeliverFramesOfTheirCodec) {
    struct Case {
        const char* codec;
        std::uint32_t clockRate;
        std::uint32_t channels;
        bool built;
        const char* frameName;
        unsigned int bitRate;
        // The test factory shows interleaved channels as one at their combined rate.
        unsigned int sampleRate;
    } cases[] = {{"PCMU", 8000, 1, true, "G.711", 64000, 0},     {"PCMA", 16000, 1, true, "G.711", 128000, 0},
                 {"PCMA", 0, 1, true, "G.711", 64000, 0},        {"G726-32", 8000, 1, true, "G.726", 32000, 0},
                 {"L16", 44100, 2, true, "PCM", 0, 88200},       {"L8", 8000, 1, true, "PCM", 0, 8000},
                 {"MPEG4-GENERIC", 16000, 1, true, "AAC", 0, 0}, {"G723", 8000, 1, false, nullptr, 0, 0}};
    for (const Case& c : cases) {
        SDP::MediaTrack t = videoTrack(c.codec);
        t.media = "audio";
        t.format.clockRate = c.clockRate;
        t.format.channels = c.channels;
        Bytes payload = bytes({1, 2, 3, 4});
        if (std::string(c.codec) == "MPEG4-GENERIC") {
            t.format.config = std::string("\x14\x08", 2);
            t.format.sizeLength = 13;
            t.format.indexLength = 3;
            t.format.indexDeltaLength = 3;
            // AU-headers-length 16 bits, one header: size 4, index 0.
            payload = bytes({0x00, 0x10, 0x00, 0x20, 1, 2, 3, 4});
        }
        OrlanTest::RecordingFrameFactory factory;
        OrlanTest::RecordingAudioHandler handler;
        AudioSinkParams sink;
        sink.factory = &factory;
        sink.handler = &handler;
        DynamicStreamFilter chain;
        ASSERT_EQ(initializeAudioFilter(t, chain, sink), c.built) << c.codec;
        if (!c.built)
            continue;
        Packet packet;
        packet.payload = payload;
        // AAC access units go on at the marker; the other codecs do not wait for it.
        packet.marker = true;
        Bytes d = packet.build();
        ByteRange r = range(d);
        chain.filter(r);
        const auto frames = handler.frames();
        ASSERT_EQ(frames.size(), 1u) << c.codec;
        EXPECT_EQ(frames[0].name, c.frameName) << c.codec;
        // L16 arrives in network byte order and leaves little-endian.
        EXPECT_EQ(frames[0].data, std::string(c.codec) == "L16" ? bytes({2, 1, 4, 3}) : bytes({1, 2, 3, 4})) << c.codec;
        EXPECT_EQ(frames[0].bitRate, c.bitRate) << c.codec;
        EXPECT_EQ(frames[0].sampleRate, c.sampleRate) << c.codec;
    }
    // No decoder configuration: refused, the RTP filter stays.
    SDP::MediaTrack aac = videoTrack("MPEG4-GENERIC");
    aac.media = "audio";
    aac.format.sizeLength = 13;
    DynamicStreamFilter chain;
    EXPECT_FALSE(initializeAudioFilter(aac, chain, AudioSinkParams()));
    EXPECT_EQ(chain.size(), 1u);
}

} // namespace
