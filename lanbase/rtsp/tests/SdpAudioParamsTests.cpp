// Audio parameters from a session description: which payload type is taken,
// what its rtpmap and fmtp values set on the G.711/G.726 and AAC senders.
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>

#include "SdpAudioParams.h"

using namespace QRN8::Utility;
using namespace QRN8::Utility::SDP;

namespace {

// Runs the AAC filter by itself: the chain hooks are stubbed out, so process() can be called
// directly with no filter behind it and no logger.
struct Splitter : AACFilter {
    void notifyChain(const boost::any&) override {}
    QRN8::ILogger* chainLogger() override { return nullptr; }
};

// Gives either sender a null chain logger, so it can be configured and queried without being
// pushed into a filter chain.
template <class Sender> struct Standalone : Sender {
    QRN8::ILogger* chainLogger() override { return nullptr; }
};
typedef Standalone<AudioBufferG7xxSendingFilter> G7xxSender;
typedef Standalone<AudioBufferAACSendingFilter> AacSender;

// One access unit "AB" behind a 13/3-bit AU header; a splitter left as it
// was hands the whole payload on.
const std::string AU_PAYLOAD("\x00\x10\x00\x10" "AB", 6);
// The three length values match the header in AU_PAYLOAD. Its first two bytes give 16 header bits;
// the next two, 0x0010, split into a 13-bit size of 2 and a 3-bit index of 0, so the unit is the
// two bytes "AB".
const char AAC_FMTP[] = "streamtype=5;profile-level-id=2;mode=AAC-hbr;config=1210;sizelength=13;indexlength=3;"
                        "indexdeltalength=3";

// Builds a description from the media lines, with "|" standing for a line end. A failed parse is
// only recorded, since a fatal assertion cannot be used in a function returning a value; the
// caller goes on with whatever was filled in.
SessionDescription parse(const std::string& media) {
    // The video section comes first, so the audio section has to be searched for, and a row
    // without an "m=audio" line leaves its attributes on the video section.
    std::string text = "v=0|o=- 1 1 IN IP4 192.0.2.1|s=-|t=0 0|m=video 0 RTP/AVP 26|" + media;
    boost::replace_all(text, "|", "\r\n");
    text += "\r\n";
    SessionDescription sd;
    const char* first = text.c_str();
    const char* last = first + text.size();
    EXPECT_TRUE(parseSDP(first, last, sd)) << media;
    return sd;
}

} // namespace

// Every row goes through both setters on one parser. No row is accepted by both, so each accepted
// row also checks that the other setter refuses it.
TEST(SdpAudioParams, ChoosesAndConfiguresTheSenders) {
    const std::string aac = std::string("m=audio 0 RTP/AVP 96|a=rtpmap:96 mpeg4-generic/44100/2|a=fmtp:96 ") + AAC_FMTP;
    struct Case {
        std::string media;
        // Expected list from the audio line. One bad entry empties it: "0 x 8" gives nothing, not
        // {0}, and 4294967296, one past the 32-bit range, must not wrap round to 0, which would be
        // a valid type.
        std::vector<std::uint32_t> payloadTypes;
        // When true the first listed type is taken and payloadType is ignored: the rows listing
        // only 96 pass 0 and still succeed.
        bool useFirst;
        unsigned int payloadType;
        const char* g7xx; // codec, null when refused
        std::uint32_t bitRate;
        // In these rows 0 goes with A-law, and 1 with mu-law and G.726; a refusal also leaves 0,
        // so the codec has to be read with it.
        std::uint32_t encoding;
        bool aac;
        // Hex bytes of the fmtp config, each followed by a dot: config=1210 gives "12.10.". It
        // stays "empty" when the setter refuses.
        const char* extradata; // as the sender reports it
        // Acceptance alone does not make this "AB": the row with only config=1588 sets the sender
        // but gives no lengths, so the payload comes out whole.
        std::string unit;      // what the splitter makes of AU_PAYLOAD
    } cases[] = {
        // Static payload types need no rtpmap, and win over one.
        {"m=audio 0 RTP/AVP 0 8", {0, 8}, true, 0, "G.711", 64000, 1, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 0 8", {0, 8}, false, 8, "G.711", 64000, 0, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 0|a=rtpmap:0 G726-32/8000", {0}, true, 0, "G.711", 64000, 1, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 96 97|a=rtpmap:96 G726-32/8000|a=rtpmap:97 G726-24/8000", {96, 97}, false, 96, "G.726",
         32000, 1, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 96 97|a=rtpmap:96 G726-32/8000|a=rtpmap:97 G726-24/8000", {96, 97}, false, 97, "G.726",
         24000, 1, false, "empty", AU_PAYLOAD},
        // Encoding names in any letter case.
        {"m=audio 0 RTP/AVP 96|a=rtpmap:96 pcma/8000", {96}, true, 0, "G.711", 64000, 0, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 97|a=rtpmap:97 g726-40/8000", {97}, true, 0, "G.726", 40000, 1, false, "empty",
         AU_PAYLOAD},
        {aac, {96}, true, 0, nullptr, 0, 0, true, "12.10.", "AB"},
        {"m=audio 0 RTP/AVP 96|a=rtpmap:96 MPEG4-GENERIC/44100/2|a=fmtp:96 " + std::string(AAC_FMTP), {96}, false, 96,
         nullptr, 0, 0, true, "12.10.", "AB"},
        // The rtpmap value must begin with the payload type: 6 is not 96.
        {"m=audio 0 RTP/AVP 6 96|a=rtpmap:96 G726-32/8000", {6, 96}, true, 0, nullptr, 0, 0, false, "empty",
         AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 6 96|a=rtpmap:96 mpeg4-generic/8000|a=fmtp:96 config=1210", {6, 96}, true, 0, nullptr, 0,
         0, false, "empty", AU_PAYLOAD},
        // The fmtp naming the payload type, else the first; its first
        // parameter counts even right after the payload number.
        {"m=audio 0 RTP/AVP 96 97|a=rtpmap:96 mpeg4-generic/8000|a=rtpmap:97 mpeg4-generic/16000|"
         "a=fmtp:96 config=1588|a=fmtp:97 sizelength=13;indexlength=3;indexdeltalength=3;config=1408",
         {96, 97}, false, 97, nullptr, 0, 0, true, "14.08.", "AB"},
        {"m=audio 0 RTP/AVP 96 97|a=rtpmap:96 mpeg4-generic/8000|a=rtpmap:97 mpeg4-generic/16000|"
         "a=fmtp:96 config=1588|a=fmtp:97 sizelength=13;indexlength=3;indexdeltalength=3;config=1408",
         {96, 97}, false, 96, nullptr, 0, 0, true, "15.88.", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 96|a=rtpmap:96 mpeg4-generic/8000|a=fmtp:97 " + std::string(AAC_FMTP), {96}, true, 0,
         nullptr, 0, 0, true, "12.10.", "AB"},
        {"m=audio 0 RTP/AVP 96|a=rtpmap:96 mpeg4-generic/8000", {96}, true, 0, nullptr, 0, 0, false, "empty",
         AU_PAYLOAD},
        // Refused: a listed type only, a known encoding only, usable formats.
        {"m=audio 0 RTP/AVP 96|a=rtpmap:97 PCMU/8000", {96}, false, 97, nullptr, 0, 0, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 96|a=rtpmap:96 G723/8000", {96}, true, 0, nullptr, 0, 0, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 96|a=rtpmap:96 /8000", {96}, true, 0, nullptr, 0, 0, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 0 x 8", {}, true, 0, nullptr, 0, 0, false, "empty", AU_PAYLOAD},
        {"m=audio 0 RTP/AVP 0 4294967296", {}, true, 0, nullptr, 0, 0, false, "empty", AU_PAYLOAD},
        {"a=rtpmap:0 PCMU/8000", {}, true, 0, nullptr, 0, 0, false, "empty", AU_PAYLOAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media + " / " + std::to_string(c.payloadType));
        const SessionDescription sd = parse(c.media);
        SDPAudioParamsParser parser(sd);
        EXPECT_EQ(parser.getPayloadTypes(), c.payloadTypes);

        G7xxSender g7xx;
        // Must run before getG7xxInfo(), which reports the outcome of the latest call.
        EXPECT_EQ(parser.setCodecParamsInG7xxFilter(g7xx, c.useFirst, c.payloadType), c.g7xx != nullptr);
        const G7xxInfo info = parser.getG7xxInfo();
        EXPECT_EQ(info.codec, c.g7xx ? c.g7xx : "");
        EXPECT_EQ(info.bitRate, c.bitRate);
        EXPECT_EQ(info.encoding, c.encoding);
        // The codec is a null pointer until one is set, and a std::string must not be built from
        // null, hence the test first.
        EXPECT_EQ(g7xx.getCodec() ? std::string(g7xx.getCodec()) : "", info.codec);
        // Holds for refused rows too: the untouched sender must have the multiplicity that belongs
        // to bit rate 0.
        EXPECT_EQ(g7xx.multiplicity(), AudioBufferG7xxSendingFilter::getMultiplicityForBitrate(c.bitRate));
        if (c.g7xx) {
            EXPECT_NE(g7xx.getAdditionalInfo().find("encoding: " +
                                                    AudioBufferG7xxSendingFilter::getAudioEncodingStr(c.encoding)),
                      std::string::npos);
        }

        AacSender sender;
        Splitter splitter;
        EXPECT_EQ(parser.SetCodecParamsInAACFilter(sender, splitter, c.useFirst, c.payloadType), c.aac);
        EXPECT_EQ(sender.getCodec() ? std::string(sender.getCodec()) : "", c.aac ? "AAC" : "");
        // Checked on refusal as well, so a setter that returns false after storing a config would
        // fail here.
        EXPECT_NE(sender.getAdditionalInfo().find(std::string("extradata: ") + c.extradata), std::string::npos)
            << sender.getAdditionalInfo();
        AACFilter::Range input(AU_PAYLOAD.data(), AU_PAYLOAD.data() + AU_PAYLOAD.size());
        const AACFilter::Range unit = splitter.process(input);
        EXPECT_EQ(std::string(unit.begin(), unit.end()), c.unit);
    }
}

// Both types are on the audio line, so 96 is refused for its encoding, not for being unlisted. The
// parser must then forget the G.711 result of the first call instead of reporting it for the
// second sender.
TEST(SdpAudioParams, RefusalClearsTheEarlierChoice) {
    const SessionDescription sd = parse("m=audio 0 RTP/AVP 0 96|a=rtpmap:96 G723/8000");
    SDPAudioParamsParser parser(sd);
    G7xxSender first, second;
    ASSERT_TRUE(parser.setCodecParamsInG7xxFilter(first, false, 0));
    EXPECT_FALSE(parser.setCodecParamsInG7xxFilter(second, false, 96));
    EXPECT_EQ(parser.getG7xxInfo().codec, "");
    EXPECT_EQ(parser.getG7xxInfo().bitRate, 0u);
    EXPECT_EQ(second.getCodec(), nullptr);
}
