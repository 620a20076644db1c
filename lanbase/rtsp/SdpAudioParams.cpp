/*
 * Picks an audio payload type from a session description and passes its codec settings to a
 * sending filter. The constructor gathers the payload numbers and rtpmap values once; the two
 * setters then choose a number, turn it into an encoding name and accept it only if they know that
 * name. The G.7xx setter also stores its result in the parser, where getG7xxInfo reads it, so that
 * getter reflects the latest call of the setter.
 */
#include "SdpAudioParams.h"

#include <cctype>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/lexical_cast.hpp>

namespace QRN8 {
namespace Utility {
namespace SDP {
namespace {

struct StaticPayloadType {
    std::uint32_t payloadType;
    const char* name;
};

// These numbers have a fixed meaning in RTP, so a description may list them without an rtpmap.
const StaticPayloadType STATIC_PAYLOAD_TYPES[] = {{0, "PCMU"}, {8, "PCMA"}};

struct G7xxEncoding {
    const char* name;
    const char* codec;
    std::uint32_t bitRate;
    MFF::AudioEncoding encoding;
};

// Rows are matched by whole name, ignoring case. The rates follow from 8000 samples a second: 8
// bits each give 64000, and G726-32 with 4 bits gives 32000.
const G7xxEncoding G7XX_ENCODINGS[] = {
    {"PCMU", "G.711", 64000, MFF::AUDIO_G7XX_ENCODING_ULAW},   {"PCMA", "G.711", 64000, MFF::AUDIO_G7XX_ENCODING_ALAW},
    {"G726-16", "G.726", 16000, MFF::AUDIO_G7XX_ENCODING_ULAW}, {"G726-24", "G.726", 24000, MFF::AUDIO_G7XX_ENCODING_ULAW},
    {"G726-32", "G.726", 32000, MFF::AUDIO_G7XX_ENCODING_ULAW}, {"G726-40", "G.726", 40000, MFF::AUDIO_G7XX_ENCODING_ULAW},
};

const char AAC_ENCODING[] = "mpeg4-generic";
const char AAC_CODEC[] = "AAC";

// The cast matters because isspace is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The length of the leading payload number when digits are followed by white
// space (the form of rtpmap and fmtp values), else 0.
std::size_t leadingNumber(const std::string& value) {
    std::size_t n = 0;
    while (n < value.size() && value[n] >= '0' && value[n] <= '9')
        ++n;
    // "96 mode=x" gives 2, while "96" alone and "mode=x" give 0. The size test has to precede
    // value[n].
    return n != 0 && n < value.size() && isSpace(value[n]) ? n : 0;
}

} // namespace

// Only a pointer to the description is kept, so it must outlive the parser. Without audio formats
// payloadTypes stays empty and both setters return false.
SDPAudioParamsParser::SDPAudioParamsParser(const SessionDescription& sd) : description(&sd) {
    std::vector<std::string> formats;
    if (!getMediaDescList(sd, AUDIO_MEDIA_DESCRIPTION, formats))
        return;
    getMediaDescAttributeValue(sd, AUDIO_MEDIA_DESCRIPTION, RTPMAP_ATTRIBUTE, rtpmaps, LookupMedia);
    for (const std::string& format : formats) {
        try {
            payloadTypes.push_back(boost::lexical_cast<std::uint32_t>(format));
        } catch (const boost::bad_lexical_cast&) {
            // One format that is not a number discards the whole list, so no choice is made from a
            // half-read one.
            payloadTypes.clear();
            return;
        }
    }
}

bool SDPAudioParamsParser::findPayloadTypes(bool useFirst, unsigned int requested, std::uint32_t& chosen) const {
    if (payloadTypes.empty())
        return false;
    // The first entry in the description's order wins and requested is ignored. On failure chosen
    // keeps its old value.
    if (useFirst) {
        chosen = payloadTypes.front();
        return true;
    }
    for (std::uint32_t pt : payloadTypes)
        if (pt == requested) {
            chosen = pt;
            return true;
        }
    return false;
}

// Only at the value's start: "96 G726-32/8000" names 96, not 6.
bool SDPAudioParamsParser::getEncodingName(std::uint32_t payloadType, std::string& name) const {
    const std::string number = std::to_string(payloadType);
    for (const std::string& value : rtpmaps) {
        // Index of the name, after the number and one white space. For 96 and "96 G726-32/8000"
        // start is 3 and the slash is at 10, so 7 characters give "G726-32". "960 X" fails because
        // a digit, not a space, follows "96". Without a slash the name runs to the end of the
        // value.
        const std::size_t start = number.size() + 1;
        if (value.size() <= start || value.compare(0, number.size(), number) != 0 || !isSpace(value[number.size()]) ||
            value[start] == '/')
            continue;
        name = value.substr(start, value.find('/', start) - start);
        return true;
    }
    return false;
}

bool SDPAudioParamsParser::SetCodecParamsInAACFilter(AudioBufferAACSendingFilter& sender, AACFilter& splitter,
                                                     bool useFirst, unsigned int payloadType) const {
    std::uint32_t chosen = 0;
    std::string name;
    // Every refusal comes before the filters are touched, so false leaves sender and splitter
    // unchanged.
    if (!findPayloadTypes(useFirst, payloadType, chosen) || !getEncodingName(chosen, name) ||
        !boost::iequals(name, AAC_ENCODING))
        return false;
    std::vector<std::string> fmtps;
    getMediaDescAttributeValue(*description, AUDIO_MEDIA_DESCRIPTION, FMTP_ATTRIBUTE, fmtps, LookupMedia);
    if (fmtps.empty())
        return false;
    const std::string number = std::to_string(chosen);
    // The first fmtp serves as fallback when none carries the chosen number.
    const std::string* fmtp = &fmtps.front();
    // Comparing the digit count as well keeps payload 9 from matching a value that starts with
    // "96".
    for (const std::string& value : fmtps)
        if (leadingNumber(value) == number.size() && value.compare(0, number.size(), number) == 0) {
            fmtp = &value;
            break;
        }
    // The parameters follow the payload number; left in front, it would
    // swallow the first of them.
    std::size_t skip = leadingNumber(*fmtp);
    // For "96 mode=x" skip moves from 2 to 3 and "mode=x" is parsed. A value without a leading
    // number is passed whole.
    if (skip != 0)
        while (skip < fmtp->size() && isSpace((*fmtp)[skip]))
            ++skip;
    std::string config;
    parseMpeg4MIME(fmtp->substr(skip), splitter, config);
    sender.config(config);
    sender.codec(AAC_CODEC);
    return true;
}

bool SDPAudioParamsParser::setCodecParamsInG7xxFilter(AudioBufferG7xxSendingFilter& sender, bool useFirst,
                                                      unsigned int payloadType) {
    // Reset first, so after a failed call getG7xxInfo reports an empty codec and rate 0 instead of
    // an earlier result.
    codec = nullptr;
    bitRate = 0;
    encoding = MFF::AUDIO_G7XX_ENCODING_ALAW;
    std::uint32_t chosen = 0;
    if (!findPayloadTypes(useFirst, payloadType, chosen))
        return false;
    std::string name;
    bool named = false;
    // The fixed numbers take precedence over an rtpmap; other numbers need one to get a name.
    for (const StaticPayloadType& s : STATIC_PAYLOAD_TYPES)
        if (s.payloadType == chosen) {
            name = s.name;
            named = true;
        }
    if (!named && !getEncodingName(chosen, name))
        return false;
    for (const G7xxEncoding& row : G7XX_ENCODINGS) {
        if (!boost::iequals(name, row.name))
            continue;
        codec = row.codec;
        bitRate = row.bitRate;
        encoding = row.encoding;
        sender.codec(codec);
        sender.bitRate(bitRate);
        sender.encoding(encoding);
        return true;
    }
    // The name is known but not in the table: the sender was not touched and the fields keep their
    // reset values.
    return false;
}

G7xxInfo SDPAudioParamsParser::getG7xxInfo() const {
    G7xxInfo info;
    // codec is null until a setter call succeeds, and a string must not be built from a null
    // pointer.
    info.codec = codec != nullptr ? codec : "";
    info.bitRate = bitRate;
    info.encoding = static_cast<std::uint32_t>(encoding);
    return info;
}

} // namespace SDP
} // namespace Utility
} // namespace QRN8
