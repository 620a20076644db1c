/*
 * Feeds one arbitrary byte buffer per call to the SDP, RTP, RTCP, depacketizer and splitter code.
 * The packet-based entry points cut the input with packets() and run the pieces through a freshly
 * built chain; sdp and annexb work on the raw bytes. Options are derived from the input's length
 * or first byte, so the same bytes replay the same run. Nothing is returned: a failure shows as a
 * crash, a sanitizer report, an uncaught exception or a trap. Every object is local to its call,
 * so no state passes from one input to the next.
 */
#include "FuzzTargets.h"

#include <string>
#include <vector>

#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "H264OverRtpFilter.h"
#include "H264Splitter.h"
#include "H265OverRtpFilter.h"
#include "MjpegFilterRtp.h"
#include "RTCPResponder.h"
#include "RtpFilter.h"
#include "RtpReceptionStats.h"
#include "RtpReorderer.h"
#include "Sdp.h"
#include "../tests/SplitterLink.h"

using namespace QRN8::Utility;

namespace RtpFuzz {

namespace {

struct Packet {
    // Points into the caller's input without copying, so a Packet is valid only as long as that
    // buffer.
    ByteRange bytes;
    bool marker;
    bool lost;
};

// Input cut into packets: a 16-bit word before each, the low 11 bits its
// length (RFC 4571 framing for the shorter ones), bit 15 the RTP marker and
// bit 14 a loss before it.
std::vector<Packet> packets(const std::uint8_t* data, std::size_t size) {
    std::vector<Packet> out;
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t i = 0;
    // i never passes size because n is clamped below, so the unsigned subtraction cannot wrap. A
    // single leftover byte is ignored.
    while (size - i >= 2) {
        unsigned word = static_cast<unsigned>(data[i] << 8 | data[i + 1]);
        std::size_t n = word & 0x7FF;
        i += 2;
        // A length beyond the input is cut to what is left: for 80 03 61 62 the word asks for 3
        // bytes, 2 remain, and the packet is 61 62 with the marker set.
        n = std::min(n, size - i);
        out.push_back({ByteRange(p + i, p + i + n), (word & 0x8000) != 0, (word & 0x4000) != 0});
        i += n;
    }
    return out;
}

// Last link of a chain: it takes all its input and returns an empty range, so nothing is left over
// for the links before it.
struct Drain {
    ByteRange process(ByteRange& input) {
        input = ByteRange(input.end(), input.end());
        return input;
    }
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

class Splitter : public RtpTest::SplitterLink {
public:
    void enableSei() { seiParsing = true; }

protected:
    int CallBack(unsigned char* data, unsigned int size, bool) override {
        // Reading the last byte makes a size that overruns the buffer visible to a memory checker;
        // the volatile write keeps the read from being optimised away. Size 0 has no last byte.
        volatile unsigned char sink = size ? data[size - 1] : 0;
        (void)sink;
        // Non-zero would stop the current input early.
        return 0;
    }
    void CallBackSEI(int, unsigned int size, unsigned char* payload) override {
        volatile unsigned char sink = size ? payload[size - 1] : 0;
        (void)sink;
    }
};

// Payloads as the RTP header filter hands them on: a loss notice, the marker,
// then the payload.
void depacketize(DynamicStreamFilter& chain, const std::uint8_t* data, std::size_t size) {
    // A copy of each Packet, since filter() moves the beginning of the range it is given.
    for (Packet packet : packets(data, size)) {
        if (packet.lost)
            chain.processInfo(boost::any(FilterInfo::StreamOutOfSync{}));
        chain.processInfo(boost::any(FilterInfo::SetRTPMarker{packet.marker}));
        chain.filter(packet.bytes);
    }
}

} // namespace

void sdp(const std::uint8_t* data, std::size_t size) {
    const char* first = reinterpret_cast<const char*>(data);
    const char* last = first + size;
    SDP::SessionDescription sd;
    if (SDP::parseSDP(first, last, sd)) {
        std::vector<SDP::MediaTrack> tracks;
        SDP::getMediaTracksFromSDP(sd, tracks);
        SDP::getMediaTracksFromMediaDescription(sd.mediaDescriptions, tracks);
        std::string value;
        std::vector<std::string> values;
        SDP::getMediaDescAttributeValue(sd, "video", "control", value);
        SDP::getMediaDescAttributeValue(sd, "video", "fmtp", values, SDP::LookupMediaThenSession);
        for (const SDP::MediaDescription& md : sd.mediaDescriptions)
            if (md.fields)
                for (const SDP::Attribute& a : md.fields->attributes)
                    if (a.value) {
                        // Both parsers get every attribute value, whatever the attribute's name,
                        // and share one format that starts empty for each attribute.
                        SDP::MediaFormat f;
                        SDP::parseRTPMap(*a.value, f);
                        SDP::parseFMTP(*a.value, f);
                    }
        // Each track's parameter sets go to both depacketizers regardless of its codec; an empty
        // H.265 field still leaves its colon in the joined string.
        for (const SDP::MediaTrack& t : tracks) {
            DynamicStreamFilter chain;
            chain.pushFilter<H264OverRTPFilter>()->addSpropParameterSets(t.format.spropParameterSets);
            chain.pushFilter<H265OverRTPFilter>()->addSpropParameterSets(t.format.spropVps + ":" + t.format.spropSps +
                                                                         ":" + t.format.spropPps);
        }
    }
    // Back to the start, so the section parser sees the whole input even when parseSDP rejected
    // it.
    first = reinterpret_cast<const char*>(data);
    std::vector<SDP::MediaDescription> sections;
    SDP::parseMediaDescription(first, last, sections);
}

void rtp(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    RTPFilter* filter = chain.pushFilter<RTPFilter>();
    RTPReceptionStats stats;
    stats.setRtpTimeFrequency(90000);
    filter->setReceptionStats(&stats);
    // The filter and this callback refer to stats, so it must exist whenever the chain filters
    // data.
    filter->setTimeStampGenerator([&stats](std::uint32_t t) { return stats.handleRtpTime(t); });
    filter->headerExtensionHandler([](const RTPHeaderExtension&) {});
    filter->passFurtherOnMarker(size % 2 == 0);
    chain.pushFilter<Drain>();
    QRN8::rtsp::RtpReorderer reorderer;
    for (Packet packet : packets(data, size)) {
        // The casts matter where char is signed: 200 would read as -56 and never match. An RTP
        // packet with the marker set and payload type 72 to 76 also has 200 to 204 here (128 + 72
        // = 200) and counts as RTCP.
        ByteRange datagram = packet.bytes;
        // Datagrams of type 200-204 are RTCP, the rest RTP.
        if (datagram.size() > 1 && static_cast<unsigned char>(datagram[1]) >= 200 &&
            static_cast<unsigned char>(datagram[1]) <= 204) {
            stats.processSRPacket(datagram);
            std::vector<std::uint8_t> report;
            generateReportPrefix(report, 1);
            generateReportBlock(report, stats);
            generateSDES(report, "fuzz", 1);
            continue;
        }
        // Parsed through a copy, so the reorderer still gets the full datagram, even one whose
        // header was rejected.
        ByteRange header = datagram;
        try {
            parseRtpDatagram(header);
        } catch (const std::runtime_error&) {
        }
        for (const auto& ready : reorderer.process(datagram)) {
            ByteRange r(ready->data(), ready->data() + ready->size());
            chain.filter(r);
        }
    }
}

// RTP datagrams to the reception statistics, RTCP ones (types 200-204) to the
// responder of an interleaved track; each frame it answers with must carry its
// own length and whole RTCP packets.
void rtcp(const std::uint8_t* data, std::size_t size) {
    RTCPResponder responder;
    responder.setChannel(static_cast<std::uint8_t>(size));
    responder.stats().setRtpTimeFrequency(size % 2 ? 8000 : 90000);
    for (Packet packet : packets(data, size)) {
        ByteRange datagram = packet.bytes;
        if (datagram.size() > 1 && static_cast<unsigned char>(datagram[1]) >= 200 &&
            static_cast<unsigned char>(datagram[1]) <= 204) {
            responder.process(datagram);
            const std::vector<std::uint8_t>& frame = responder.lastFrame();
            // The interleaved frame is '$', a channel byte and a 16-bit big-endian length that
            // excludes these 4 bytes: a 56-byte frame must say 52. The size test comes first so
            // that the indexing stays in bounds.
            if (frame.size() < 4 || frame[0] != 0x24 ||
                static_cast<std::size_t>(frame[2] << 8 | frame[3]) != frame.size() - 4)
                __builtin_trap();
            for (std::size_t at = 4; at < frame.size();) {
                // RTCP counts its length in 32-bit words minus one, so a field of 7 means 32
                // bytes.
                const std::size_t length = 4 * (static_cast<std::size_t>(frame[at + 2] << 8 | frame[at + 3]) + 1);
                if (frame.size() - at < length)
                    __builtin_trap();
                at += length;
            }
            continue;
        }
        try {
            RtpPacketHeader header;
            parseRtpDatagram(datagram, header);
            // A header that fails to parse throws before this, leaving the statistics untouched.
            responder.stats().processPacket(header);
            responder.stats().handleRtpTime(header.timestamp);
        } catch (const std::runtime_error&) {
        }
    }
}

void h264(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    H264OverRTPFilter* filter = chain.pushFilter<H264OverRTPFilter>();
    filter->addSpropParameterSets("Z0IAKeKQFAe2AtwEBAaQeJEV,aM48gA==");
    Splitter* splitter = chain.pushFilter<Splitter>();
    if (size % 2)
        splitter->enableSei();
    depacketize(chain, data, size);
}

void h265(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    H265OverRTPFilter* filter = chain.pushFilter<H265OverRTPFilter>();
    // Under RFC 7798 a value above 0 means payloads carry decoding order numbers, so the length's
    // parity selects between the two payload layouts.
    if (size % 2)
        filter->addSpropParameterSets("sprop-max-don-diff=2;");
    chain.pushFilter<Drain>();
    depacketize(chain, data, size);
}

void jpeg(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    MJPEGFilterRTP* filter = chain.pushFilter<MJPEGFilterRTP>();
    // The remainders by 3, 2 and 5 vary independently: length 15 turns on all three settings,
    // length 1 only the flag.
    filter->setDefaultResolution(size % 3 == 0 ? 3840 : 0, size % 3 == 0 ? 2160 : 0);
    filter->setDimensionsFromTypeSpecificFlag(size % 2);
    // 1080 goes in the upper 16 bits and 1920 in the lower.
    filter->setExtensionResolution(std::make_shared<std::uint32_t>(size % 5 == 0 ? (1080u << 16 | 1920u) : 0));
    chain.pushFilter<Drain>();
    depacketize(chain, data, size);
    ByteRange all(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    // The same bytes again, unframed and in one piece: the image cutter's output feeds the comment
    // parser.
    DynamicStreamFilter helpers;
    helpers.pushFilter<MJPEGFilter>();
    helpers.pushFilter<JpegCommentParser>();
    helpers.pushFilter<Drain>();
    helpers.filter(all);
}

void annexb(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    Splitter* splitter = chain.pushFilter<Splitter>();
    if (size % 2)
        splitter->enableSei();
    // Chunks of sizes taken from the input itself, with a reset now and then.
    std::size_t i = 0;
    // Between 1 and 61 bytes: a first byte of 100 gives 100 % 61 + 1 = 40, so 100 bytes arrive as
    // 40, 40 and 20. Empty input has no first byte to read.
    std::size_t step = size ? (data[0] % 61) + 1 : 1;
    while (i < size) {
        std::size_t n = std::min(step, size - i);
        ByteRange r(reinterpret_cast<const char*>(data) + i, reinterpret_cast<const char*>(data) + i + n);
        chain.filter(r);
        i += n;
        // Tests the last byte of the chunk just filtered, so the chunk size decides which 0xA5
        // bytes cause a reset.
        if (data[i - 1] == 0xA5)
            chain.processInfo(boost::any(FilterInfo::StreamOutOfSync{}));
    }
}

} // namespace RtpFuzz
