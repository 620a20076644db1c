#include <gtest/gtest.h>

#include <string>

#include "Sdp.h"

using namespace QRN8::Utility::SDP;

namespace {

struct Parsed {
    bool ok;
    std::size_t consumed;
    SessionDescription sd;
};

Parsed parseSession(const std::string& text, SessionDescription start = SessionDescription()) {
    const char* first = text.data();
    bool ok = parseSDP(first, text.data() + text.size(), start);
    return {ok, static_cast<std::size_t>(first - text.data()), start};
}

std::vector<MediaDescription> parseMedia(const std::string& text, std::size_t& consumed) {
    std::vector<MediaDescription> out;
    const char* first = text.data();
    EXPECT_TRUE(parseMediaDescription(first, text.data() + text.size(), out));
    consumed = static_cast<std::size_t>(first - text.data());
    return out;
}

// Result and cursor of parseSDP over texts that end the parse early or not.
struct CursorCase {
    const char* text;
    bool ok;
    // Where the parse stops: the offset of this fragment (null: at the end).
    const char* stopsAt;
};

void PrintTo(const CursorCase& c, std::ostream* os) {
    for (const char* p = c.text; *p; ++p)
        *os << (*p == '\n' ? "\\n" : *p == '\r' ? "\\r" : std::string(1, *p));
}

class SdpCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(SdpCursor, StopsAtTheFirstLineNoRuleTakes) {
    const CursorCase& c = GetParam();
    std::string text = c.text;
    Parsed p = parseSession(text);
    EXPECT_EQ(p.ok, c.ok);
    if (!c.ok) {
        EXPECT_EQ(p.consumed, 0u);
        return;
    }
    std::size_t expected = c.stopsAt ? text.find(c.stopsAt) : text.size();
    EXPECT_EQ(p.consumed, expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdpCursor,
    ::testing::Values(
        CursorCase{"v=0\r\n", true, nullptr}, CursorCase{"v=0", false, nullptr},
        CursorCase{"\r\nv=0\r\n", false, nullptr}, CursorCase{"o=- 1 1 IN IP4 h\r\nv=0\r\n", false, nullptr},
        CursorCase{"v=0\ns=a\ns=b\n", true, "s=b"}, CursorCase{"v=0\nz=0 0\nm=video 0 RTP/AVP 96\n", true, "z="},
        CursorCase{"v=0\na=x\nb=AS:1\na=y\nc=IN IP4 h\na=z\n", true, "a=z"},
        CursorCase{"v=0\na=foo.bar:1\n", true, ".bar"}, CursorCase{"v=0\na=last", true, nullptr},
        CursorCase{"v=0\nt=0 0\nr=1\nr=2\n", true, "r=2"}, CursorCase{"v=0\nr=1\n", true, "r=1"},
        CursorCase{"v=0\nt=4294967296 0\n", true, "t="}, CursorCase{"v=0\nb=X-AV:64\n", true, "b="},
        CursorCase{"v=0\nm=video 0 RTP/AVP\n", true, "m="}, CursorCase{"v=0\n\nm=video 0 RTP/AVP 9\n", true, "\nm="},
        CursorCase{"v=0\nc=in ip4 1.2.3.4\n", true, "c="}, CursorCase{"v=0\nc=IN IP5 1.2.3.4\n", true, "c="},
        CursorCase{"v=0\nm=video 0 RTP/AVP 96\nt=0 0\nt=1 1\n", true, "t=1"},
        CursorCase{"  v=0  \r\n  s= x  \r\n  \t", true, nullptr}));

TEST(Sdp, SessionLevelLinesInAnyOrderFillTheirFields) {
    std::string text =
        "v=0\r\na=tool:x\r\nc=IN IP4 224.2.1.1/127\r\ns=Session\r\no=- 123 1 IN IP6 ::1\r\ni=info\r\n"
        "u=http://h/\r\ne=a@b\r\ne=c@d\r\np=+1\r\nb=AS:64\r\nb=TIAS:64000.5\r\nt=3600000000 0\r\nr=7d 1h\r\n"
        "k=clear:abc\r\na=recvonly\r\n"
        "m=audio 5004/2 RTP/AVP 0 8\r\nc=IN IP4 10.0.0.1\r\nb=AS : 1e3\r\nk=prompt\r\na=control:\r\n"
        "m=video 0 RTP/AVP 96\r\n";
    Parsed p = parseSession(text);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.consumed, text.size());
    const SessionDescription& sd = p.sd;
    EXPECT_EQ(sd.version, 0);
    EXPECT_EQ(sd.sessionName, "Session");
    EXPECT_EQ(sd.origin.sessionId, "123");
    EXPECT_EQ(sd.origin.connectionInfo.addressType, ADDRESS_TYPE_IP6);
    EXPECT_EQ(sd.origin.connectionInfo.address, "::1");
    ASSERT_TRUE(sd.connection);
    EXPECT_EQ(sd.connection->address, "224.2.1.1/127");
    EXPECT_EQ(*sd.information, "info");
    EXPECT_EQ(*sd.uri, "http://h/");
    EXPECT_EQ(sd.emails, (std::vector<std::string>{"a@b", "c@d"}));
    EXPECT_EQ(sd.phones.size(), 1u);
    ASSERT_EQ(sd.bandwidths.size(), 2u);
    EXPECT_EQ(sd.bandwidths[1].type, "TIAS");
    EXPECT_DOUBLE_EQ(sd.bandwidths[1].value, 64000.5);
    ASSERT_EQ(sd.times.size(), 1u);
    EXPECT_EQ(sd.times[0].start, 3600000000u);
    EXPECT_EQ(*sd.times[0].repeat, "7d 1h");
    EXPECT_EQ(sd.encryption->method, ENCRYPTION_CLEAR);
    EXPECT_EQ(*sd.encryption->key, "abc");
    ASSERT_EQ(sd.attributes.size(), 2u);
    EXPECT_EQ(sd.attributes[0].name, "tool");
    EXPECT_FALSE(sd.attributes[1].value);
    ASSERT_EQ(sd.mediaDescriptions.size(), 2u);
    const MediaDescription& audio = sd.mediaDescriptions[0];
    EXPECT_EQ(audio.port, 5004u);
    EXPECT_EQ(audio.numberOfPorts, 2u);
    EXPECT_EQ(audio.protocol, "RTP/AVP");
    EXPECT_EQ(audio.formats, (std::vector<std::string>{"0", "8"}));
    ASSERT_TRUE(audio.fields);
    EXPECT_DOUBLE_EQ(audio.fields->bandwidths[0].value, 1000.0);
    EXPECT_EQ(audio.fields->encryption->method, ENCRYPTION_PROMPT);
    EXPECT_FALSE(audio.fields->encryption->key);
    EXPECT_EQ(*audio.fields->attributes[0].value, "");
    EXPECT_EQ(sd.mediaDescriptions[1].numberOfPorts, 0u);
    EXPECT_FALSE(sd.mediaDescriptions[1].fields);
}

TEST(Sdp, WithoutSessionLinesTheCallersFieldsStay) {
    SessionDescription start;
    start.sessionName = "kept";
    start.mediaDescriptions.resize(3);
    Parsed p = parseSession("v=0\r\nm=video 0 RTP/AVP 96\r\n", start);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.sd.sessionName, "kept");
    EXPECT_EQ(p.sd.mediaDescriptions.size(), 1u);
    p = parseSession("v=0\r\n", start);
    EXPECT_EQ(p.sd.sessionName, "kept");
    EXPECT_TRUE(p.sd.mediaDescriptions.empty());
}

TEST(Sdp, AttributeForms) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {{"a=rtpmap:96 H264/90000", "rtpmap", "96 H264/90000"},
                 {"a=recvonly", "recvonly", nullptr},
                 {"a=range=npt=0-", "range", "npt=0-"},
                 {"a= control : trackID=1", "control", "trackID=1"},
                 {"a=x-name=1 ", "x-name", "1 "}};
    for (const Case& c : cases) {
        Parsed p = parseSession(std::string("v=0\n") + c.line + "\n");
        ASSERT_EQ(p.sd.attributes.size(), 1u) << c.line;
        EXPECT_EQ(p.sd.attributes[0].name, c.name);
        if (c.value)
            EXPECT_EQ(p.sd.attributes[0].value.value_or("<none>"), c.value) << c.line;
        else
            EXPECT_FALSE(p.sd.attributes[0].value);
    }
}

TEST(Sdp, SymbolsNeedNoSeparatorAndAddressIsOptionalOnlyInTheSessionGrammar) {
    Parsed p = parseSession("v=0\nc=INIP4 10.0.0.1\n");
    ASSERT_TRUE(p.sd.connection);
    EXPECT_EQ(p.sd.connection->networkType, NETWORK_TYPE_IN);
    EXPECT_EQ(p.sd.connection->address, "10.0.0.1");
    p = parseSession("v=0\nc=IN IP4\n");
    ASSERT_TRUE(p.sd.connection);
    EXPECT_EQ(p.sd.connection->address, "");

    std::size_t consumed = 0;
    std::string media = "m=video 0 RTP/AVP 96\nc=IN IP4\n";
    auto sections = parseMedia(media, consumed);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_FALSE(sections[0].fields);
    EXPECT_EQ(consumed, media.find("c="));
}

TEST(Sdp, MediaGrammarNeedsWholeAttributeLines) {
    std::size_t consumed = 0;
    std::string text = "m=video 0 RTP/AVP 96\na=ok\na=foo.bar:1\n";
    auto sections = parseMedia(text, consumed);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields->attributes.size(), 1u);
    EXPECT_EQ(consumed, text.find("a=foo"));
    text = "m=video 0 RTP/AVP 96\na=last";
    sections = parseMedia(text, consumed);
    EXPECT_FALSE(sections[0].fields);
    EXPECT_EQ(consumed, text.find("a=last"));
    text = "m=video 0 RTP/AVP 96\nt=0 0\nr=1\n";
    sections = parseMedia(text, consumed);
    EXPECT_EQ(consumed, text.find("r=1"));
    sections = parseMedia("garbage", consumed);
    EXPECT_TRUE(sections.empty());
    EXPECT_EQ(consumed, 0u);
}

TEST(Sdp, DeviceTextIsBoundedAndTakenAsBytes) {
    // A UTF-8 session name no longer costs the media sections.
    Parsed p = parseSession("v=0\ns=Kam\xc3\xa9ra\nm=video 0 RTP/AVP 96\n");
    EXPECT_EQ(p.sd.sessionName, "Kam\xc3\xa9ra");
    EXPECT_EQ(p.sd.mediaDescriptions.size(), 1u);

    std::string longLine = "v=0\ns=ok\na=x:" + std::string(SDP_MAX_LINE, 'y') + "\n";
    p = parseSession(longLine);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.sd.attributes.empty());
    EXPECT_EQ(p.consumed, longLine.find("a=x"));

    std::string many = "v=0\n";
    for (int i = 0; i < 70; ++i)
        many += "m=video 0 RTP/AVP 96\n";
    for (int i = 0; i < 1100; ++i)
        many += "a=x\n";
    p = parseSession(many);
    EXPECT_EQ(p.sd.mediaDescriptions.size(), SDP_MAX_MEDIA_SECTIONS);

    std::string attributes = "v=0\n";
    for (int i = 0; i < 1100; ++i)
        attributes += "a=x\n";
    p = parseSession(attributes);
    EXPECT_EQ(p.sd.attributes.size(), SDP_MAX_ATTRIBUTES);

    std::string huge = "v=0\n" + std::string(SDP_MAX_DESCRIPTION, '\n');
    SessionDescription sd;
    const char* first = huge.data();
    EXPECT_FALSE(parseSDP(first, static_cast<const char*>(huge.data() + huge.size()), sd));
    EXPECT_EQ(first, huge.data());
}

TEST(Sdp, LookupsAreExactAndFirstMatchWins) {
    Parsed p = parseSession("v=0\na=range:npt=0-\nm=video 0 RTP/AVP 96 97\na=control:one\na=control:two\na=flag\n"
                            "m=audio 0 RTP/AVP 0\n");
    const SessionDescription& sd = p.sd;
    EXPECT_EQ(findMediaDescription(sd, "Video"), sd.mediaDescriptions.end());
    std::string value = "unchanged";
    EXPECT_TRUE(getMediaDescAttributeValue(sd, "video", "control", value));
    EXPECT_EQ(value, "one");
    EXPECT_FALSE(getMediaDescAttributeValue(sd, "video", "flag", value));
    EXPECT_FALSE(getMediaDescAttributeValue(sd, "audio", "control", value));
    EXPECT_EQ(value, "one");

    std::vector<std::string> values;
    EXPECT_TRUE(getMediaDescAttributeValue(sd, "video", "control", values, LookupMedia));
    EXPECT_EQ(values, (std::vector<std::string>{"one", "two"}));
    values.clear();
    EXPECT_TRUE(getMediaDescAttributeValue(sd, "audio", "range", values, LookupMediaThenSession));
    EXPECT_EQ(values, (std::vector<std::string>{"npt=0-"}));
    values = {"x"};
    EXPECT_TRUE(getMediaDescAttributeValue(sd, "audio", "range", values, LookupMediaThenSession));
    EXPECT_EQ(values.size(), 1u);
    EXPECT_FALSE(getMediaDescAttributeValue(sd, "text", "range", values, LookupMediaThenSession));

    std::vector<std::string> formats{"old"};
    EXPECT_TRUE(getMediaDescList(sd, "video", formats));
    EXPECT_EQ(formats, (std::vector<std::string>{"96", "97"}));
    EXPECT_FALSE(getMediaDescList(sd, "text", formats));
}

// Tracks -------------------------------------------------------------------

std::vector<MediaTrack> tracksOf(const std::string& text) {
    Parsed p = parseSession(text);
    std::vector<MediaTrack> tracks;
    EXPECT_TRUE(getMediaTracksFromSDP(p.sd, tracks));
    return tracks;
}

TEST(SdpTracks, H264TrackFromACameraDescription) {
    auto tracks = tracksOf("v=0\nm=video 0 RTP/AVP 96\nc=IN IP4 0.0.0.0\na=rtpmap:96 H264/90000\n"
                           "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAKeKQ,aM48gA==\n"
                           "a=control:trackID=1\n");
    ASSERT_EQ(tracks.size(), 1u);
    const MediaTrack& t = tracks[0];
    EXPECT_EQ(t.media, "video");
    EXPECT_EQ(t.transport, "RTP/AVP");
    EXPECT_EQ(t.format.encodingName, "H264");
    EXPECT_EQ(t.format.clockRate, 90000u);
    EXPECT_EQ(t.format.channels, 1u);
    EXPECT_EQ(t.format.payloadType, 96);
    EXPECT_EQ(t.format.spropParameterSets, "Z0IAKeKQ,aM48gA==");
    EXPECT_EQ(t.control, "trackID=1");
    EXPECT_EQ(t.direction, 0);
    EXPECT_EQ(t.connectionAddresses, (std::vector<std::string>{"0.0.0.0"}));
}

TEST(SdpTracks, StaticTableAndUnusableFormats) {
    auto tracks = tracksOf("v=0\nm=audio 0 RTP/AVP 0\nm=video 0 RTP/AVP 96\nm=video 0 RTP/AVP 26\na=sendonly\n");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].format.encodingName, "PCMU");
    EXPECT_EQ(tracks[0].format.clockRate, 8000u);
    EXPECT_EQ(tracks[1].format.encodingName, "JPEG");
    EXPECT_EQ(tracks[1].direction, 1);

    for (const char* format : {"*", "96a"}) {
        MediaDescription md;
        md.formats = {format};
        MediaTrack track;
        EXPECT_FALSE(parseMediaTrackInfo(md, track)) << format;
    }
}

TEST(SdpTracks, EveryFormatGetsItsOwnRtpmapByTheWholePayloadNumber) {
    std::string text = "v=0\nm=video 0 RTP/AVP 96 97\na=rtpmap:96 H264/90000\na=rtpmap:97 H265/90000\n";
    auto tracks = tracksOf(text);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].format.encodingName, "H265");
    Parsed p = parseSession(text);
    std::vector<MediaTrack> one;
    EXPECT_TRUE(getMediaTracksFromMediaDescription(p.sd.mediaDescriptions, one));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].format.payloadType, 96);

    // Format 9 no longer takes the "96" line.
    tracks = tracksOf("v=0\nm=audio 0 RTP/AVP 9 96\na=rtpmap:96 H264/90000\na=rtpmap:9 G722/8000\n"
                      "a=fmtp:96 sizeLength=13\na=fmtp:9 sizeLength=7\n");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].format.encodingName, "G722");
    EXPECT_EQ(tracks[0].format.sizeLength, 7u);
    EXPECT_EQ(tracks[1].format.sizeLength, 13u);
}

TEST(SdpTracks, PictureSizeAndDirection) {
    struct Case {
        const char* attributes;
        std::uint32_t width, height;
        int direction;
    } cases[] = {{"a=framesize:96 1920-1080\n", 1920, 1080, 0},
                 {"a=x-dimensions:640,480\na=sendrecv\n", 640, 480, 2},
                 {"a=framesize\na=x-dimensions:640,480\n", 640, 480, 0},
                 {"a=framesize:96 1280-\n", 1280, 0, 0},
                 {"a=framesize:96  1280-720\n", 0, 0, 0},
                 {"a=sendrecv\na=recvonly\n", 0, 0, 0}};
    for (const Case& c : cases) {
        auto tracks = tracksOf(std::string("v=0\nm=video 0 RTP/AVP 26\n") + c.attributes);
        ASSERT_EQ(tracks.size(), 1u) << c.attributes;
        EXPECT_EQ(tracks[0].width, c.width) << c.attributes;
        EXPECT_EQ(tracks[0].height, c.height) << c.attributes;
        EXPECT_EQ(tracks[0].direction, c.direction) << c.attributes;
    }
}

TEST(SdpTracks, RtpmapValues) {
    struct Case {
        const char* value;
        bool ok;
        const char* name;
        std::uint32_t clock, channels;
    } cases[] = {{"96 H264/90000", true, "H264", 90000, 1},
                 {"97 mpeg4-generic/48000/2", false, "", 0, 0},
                 {"96 mpeg4-generic/48000/2", true, "MPEG4-GENERIC", 48000, 2},
                 {"96 H264", true, "H264", 5, 1},
                 {"96 H264/90000/", true, "H264", 90000, 1},
                 {"96/90000", false, "", 0, 0},
                 {"H 2 6 4 / 90000 ", true, "H264", 90000, 1},
                 {"96 H264/", false, "H264", 5, 1}};
    for (const Case& c : cases) {
        MediaFormat f;
        f.payloadType = 96;
        f.clockRate = 5;
        EXPECT_EQ(parseRTPMap(c.value, f), c.ok) << c.value;
        if (c.ok || c.name[0]) {
            EXPECT_EQ(f.encodingName, c.name) << c.value;
            EXPECT_EQ(f.clockRate, c.clock) << c.value;
            EXPECT_EQ(f.channels, c.channels) << c.value;
        }
    }
}

TEST(SdpTracks, FmtpValues) {
    MediaFormat f;
    f.payloadType = 96;
    EXPECT_TRUE(parseFMTP("96 SIZELENGTH=13; IndexLength=3", f));
    EXPECT_EQ(f.sizeLength, 13u);
    EXPECT_EQ(f.indexLength, 3u);

    MediaFormat g;
    g.payloadType = 96;
    EXPECT_TRUE(parseFMTP("97 sizeLength=13;indexLength=3", g));
    EXPECT_EQ(g.sizeLength, 0u);
    EXPECT_EQ(g.indexLength, 3u);

    MediaFormat h;
    EXPECT_TRUE(parseFMTP("config=1190;profile-level-id=42e01f;sizeLength=abc;", h));
    EXPECT_EQ(h.config, std::string("\x11\x90", 2));
    EXPECT_EQ(h.sizeLength, 0u);

    MediaFormat i;
    EXPECT_FALSE(parseFMTP("config=119", i));
    EXPECT_EQ(i.config, "\x11");

    MediaFormat j;
    EXPECT_TRUE(parseFMTP("sprop-vps= QAE ;sprop-sps=QgE;sprop-pps=RAH;sprop-parameter-sets=a,b", j));
    EXPECT_EQ(j.spropVps, "QAE ");
    EXPECT_EQ(j.spropSps, "QgE");
    EXPECT_EQ(j.spropPps, "RAH");
    EXPECT_EQ(j.spropParameterSets, "a,b");

    MediaFormat k;
    EXPECT_FALSE(parseFMTP("sizeLength=13x", k));
}

} // namespace
