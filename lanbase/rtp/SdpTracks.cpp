// Playable tracks out of media descriptions: the static payload table and
// hand-written scanners for the rtpmap and fmtp values a device sends.
#include <cctype>
#include <cstring>

#include "Sdp.h"
#include "StringUtils.h"

namespace QRN8 {
namespace Utility {
namespace SDP {

// Builds MediaTrack records from parsed media descriptions. parseMediaTrackInfo takes the first
// format number, seeds the codec fields from the static table, then lets the rtpmap and fmtp
// attributes for that number override or extend them before it reads control, picture size and
// direction. Both attribute parsers walk the value with a Scanner and keep a copy to try a
// reading, assigning it back only on success. Of the two entry points at the end, one expands all
// formats and drops failures, the other takes one format per description and stops at the first
// failure.
const char RTPMAP_ATTRIBUTE[] = "rtpmap";
const char FMTP_ATTRIBUTE[] = "fmtp";
const char CONTROL_ATTRIBUTE[] = "control";
const char FRAMESIZE_ATTRIBUTE[] = "framesize";
const char XDIMENSIONS_ATTRIBUTE[] = "x-dimensions";
const char RECVONLY_ATTRIBUTE[] = "recvonly";
const char SENDONLY_ATTRIBUTE[] = "sendonly";
const char SENDRECV_ATTRIBUTE[] = "sendrecv";
const char MIME_TYPE_L8[] = "L8";
const char MIME_TYPE_L16[] = "L16";
const char MIME_TYPE_PCMU[] = "PCMU";
const char MIME_TYPE_PCMA[] = "PCMA";
const char MIME_TYPE_G723[] = "G723";
const char MIME_TYPE_G726_16[] = "G726-16";
const char MIME_TYPE_G726_24[] = "G726-24";
const char MIME_TYPE_G726_32[] = "G726-32";
const char MIME_TYPE_G726_40[] = "G726-40";
const char MIME_TYPE_AAL2_G726_16[] = "AAL2-G726-16";
const char MIME_TYPE_AAC[] = "AAC";
const char MIME_TYPE_MPA[] = "MPA";
const char MIME_TYPE_JPEG[] = "JPEG";
const char MIME_TYPE_H264[] = "H264";
const char MIME_TYPE_MP4VES[] = "MP4V-ES";
const char MIME_TYPE_MPV[] = "MPV";
const char MIME_TYPE_MP2T[] = "MP2T";
const char MIME_TYPE_H265[] = "H265";
const char MIME_TYPE_JPEG2000[] = "JPEG2000";
const char MIME_TYPE_MPEG4_GENERIC[] = "MPEG4-GENERIC";

namespace {

// Defaults for payload numbers that need no rtpmap: a bare 10 becomes L16 at 44100 with 2
// channels. A number absent from the table must get its name from rtpmap.
struct StaticPayload {
    int payloadType;
    const char* name;
    std::uint32_t clockRate;
    std::uint32_t channels;
};

const StaticPayload STATIC_PAYLOADS[] = {
    {0, MIME_TYPE_PCMU, 8000, 1},  {4, MIME_TYPE_G723, 8000, 1},   {8, MIME_TYPE_PCMA, 8000, 1},
    {10, MIME_TYPE_L16, 44100, 2}, {11, MIME_TYPE_L16, 44100, 1},  {26, MIME_TYPE_JPEG, 90000, 1},
    {14, MIME_TYPE_MPA, 90000, 1}, {32, MIME_TYPE_MPV, 90000, 1}, {33, MIME_TYPE_MP2T, 90000, 1},
};

// A cursor over an attribute value with the whitespace rule of both scanners.
struct Scanner {
    // Next unread character. Both pointers refer to the caller's string, so a Scanner must not
    // outlive it; copying one saves the position.
    const char* p;
    const char* end;

    void skip() {
        while (p != end && isSpace(*p))
            ++p;
    }
    // Decimal digits without sign into a 32-bit value; too large does not read.
    bool number(std::uint32_t& out) {
        skip();
        return parseUnsignedDecimal(p, end, out);
    }
    bool literal(char c) {
        skip();
        if (p != end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    // Matches a prefix, not a whole word, so callers ask for '=' next to rule out a longer key.
    bool keyNoCase(const char* key) {
        skip();
        std::size_t n = std::strlen(key);
        if (static_cast<std::size_t>(end - p) < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(p[i])) != std::tolower(static_cast<unsigned char>(key[i])))
                return false;
        p += n;
        return true;
    }
    // Stops in front of ';' without consuming it, because parseFMTP uses it to see whether another
    // parameter follows. Whitespace after the value stays in the text; a null out only skips.
    void restOfParameter(std::string* out) {
        skip();
        const char* start = p;
        while (p != end && *p != ';')
            ++p;
        if (out)
            out->assign(start, p);
    }
    bool atEnd() {
        skip();
        return p == end;
    }
};

// One fmtp parameter; false when its known key's value does not fit, so that
// the caller takes it as an unknown one.
bool knownParameter(Scanner& s, MediaFormat& format) {
    // Each attempt starts from a fresh copy of s, and s moves only on a match, so after false the
    // caller still sees the whole parameter.
    Scanner t = s;
    struct NumberKey {
        const char* key;
        std::uint32_t MediaFormat::*field;
    };
    static const NumberKey numberKeys[] = {{"sizeLength", &MediaFormat::sizeLength},
                                           {"indexLength", &MediaFormat::indexLength},
                                           {"indexDeltaLength", &MediaFormat::indexDeltaLength}};
    for (const NumberKey& k : numberKeys) {
        t = s;
        std::uint32_t v = 0;
        // "sizeLength=13" stores 13; "sizeLength=abc" leaves the field alone and ends up as an
        // unknown parameter.
        if (t.keyNoCase(k.key) && t.literal('=') && t.number(v)) {
            format.*k.field = v;
            s = t;
            return true;
        }
    }
    t = s;
    if (t.keyNoCase("config") && t.literal('=')) {
        t.skip();
        const char* start = t.p;
        // Two hex digits make one byte, high half first: "1210" appends 0x12 and 0x10. A lone last
        // digit stays unread, so "121" appends 0x12 and the leftover makes parseFMTP return false.
        while (t.end - t.p >= 2 && hexValue(t.p[0]) >= 0 && hexValue(t.p[1]) >= 0) {
            format.config.push_back(static_cast<char>(hexValue(t.p[0]) << 4 | hexValue(t.p[1])));
            t.p += 2;
        }
        if (t.p != start) {
            s = t;
            return true;
        }
    }
    struct TextKey {
        const char* key;
        std::string MediaFormat::*field;
    };
    static const TextKey textKeys[] = {{"sprop-parameter-sets", &MediaFormat::spropParameterSets},
                                       {"sprop-vps", &MediaFormat::spropVps},
                                       {"sprop-sps", &MediaFormat::spropSps},
                                       {"sprop-pps", &MediaFormat::spropPps}};
    for (const TextKey& k : textKeys) {
        t = s;
        if (t.keyNoCase(k.key) && t.literal('=')) {
            // Everything up to ';' is taken, so the '=' and ',' inside base64 parameter sets
            // survive.
            t.restOfParameter(&(format.*k.field));
            s = t;
            return true;
        }
    }
    return false;
}

// The attribute's value when its leading payload number is exactly the format.
const Attribute* attributeForFormat(const MediaDescriptionFields& fields, const char* name, const std::string& format) {
    for (const Attribute& a : fields.attributes) {
        // Attributes without a value are passed over, so callers may dereference the result's
        // value unchecked.
        if (a.name != name || !a.value)
            continue;
        const std::string& v = *a.value;
        if (v.compare(0, format.size(), format) != 0)
            continue;
        // Format "9" is also a prefix of "96 H264/90000"; the digit behind it shows a different
        // payload number.
        if (v.size() > format.size() && isDigit(v[format.size()]))
            continue;
        return &a;
    }
    return nullptr;
}

// Matches by name alone, which suits flags such as recvonly. The result may have no value, so
// check before reading one.
const Attribute* firstAttribute(const MediaDescriptionFields& fields, const char* name) {
    for (const Attribute& a : fields.attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

} // namespace

// "97 mpeg4-generic/16000/1" gives MPEG4-GENERIC, 16000 and 1. Absent parts keep what format
// already holds: "10 L16/44100" leaves the 2 channels from the static table. Leftover text makes
// the result false although the fields are already set.
bool parseRTPMap(const std::string& value, MediaFormat& format) {
    Scanner s{value.data(), value.data() + value.size()};
    std::uint32_t payload = 0;
    bool havePayload = s.number(payload);
    std::string name;
    for (;;) {
        s.skip();
        if (s.p == s.end || *s.p == '/')
            break;
        name.push_back(*s.p++);
    }
    if (name.empty())
        return false;
    std::uint32_t clockRate = 0;
    std::uint32_t channels = 0;
    bool haveClock = false;
    bool haveChannels = false;
    Scanner t = s;
    // A slash without a readable clock rate stays unread and makes atEnd fail below, whereas a
    // second slash with nothing after it is accepted.
    if (t.literal('/') && t.number(clockRate)) {
        haveClock = true;
        s = t;
        if (t.literal('/')) {
            s = t;
            haveChannels = t.number(channels);
            if (haveChannels)
                s = t;
        }
    }
    // Compared in 64 bits so that 4294967295 cannot wrap to -1. The check precedes the first
    // write, so a mismatch leaves format untouched.
    if (havePayload && static_cast<std::int64_t>(payload) != format.payloadType)
        return false;
    // Upper case lets the name be compared exactly with the MIME_TYPE constants.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    format.encodingName = name;
    if (haveClock)
        format.clockRate = clockRate;
    if (haveChannels)
        format.channels = channels;
    return s.atEnd();
}

// In "96 packetization-mode=1;sprop-sps=AAA=" the 96 is consumed as the payload, the first
// parameter is skipped as unknown and the second stores "AAA=". A trailing ';' is accepted.
bool parseFMTP(const std::string& value, MediaFormat& format) {
    Scanner s{value.data(), value.data() + value.size()};
    Scanner t = s;
    std::uint32_t payload = 0;
    if (t.number(payload) && static_cast<std::int64_t>(payload) == format.payloadType)
        s = t;
    for (;;) {
        if (!knownParameter(s, format))
            s.restOfParameter(nullptr);
        // Each round consumes a ';' or leaves the loop, so it ends. Text behind a known number, as
        // in "sizeLength=13x", stops here and gives false.
        if (!s.literal(';'))
            break;
    }
    return s.atEnd();
}

// Looks at the first format only. The track should come in freshly constructed, since addresses
// are appended and fields without input keep their values.
bool parseMediaTrackInfo(const MediaDescription& md, MediaTrack& track) {
    track.media = md.media;
    track.port = static_cast<std::int32_t>(md.port);
    track.transport = md.protocol;
    if (md.fields)
        for (const ConnectionInfo& c : md.fields->connections)
            if (!c.address.empty())
                track.connectionAddresses.push_back(c.address);
    if (md.formats.empty())
        return false;
    const std::string& fmt = md.formats.front();
    const char* p = fmt.data();
    std::uint32_t payload = 0;
    // The whole text must be digits and fit a non-negative int32, so "96x" is refused before any
    // attribute lookup.
    if (!parseUnsignedDecimal(p, fmt.data() + fmt.size(), payload) || p != fmt.data() + fmt.size() ||
        payload > 0x7FFFFFFF)
        return false;
    MediaFormat& format = track.format;
    format.payloadType = static_cast<std::int32_t>(payload);
    for (const StaticPayload& row : STATIC_PAYLOADS) {
        if (row.payloadType == format.payloadType) {
            format.encodingName = row.name;
            format.clockRate = row.clockRate;
            format.channels = row.channels;
        }
    }
    if (md.fields) {
        const MediaDescriptionFields& f = *md.fields;
        // A missing rtpmap or fmtp is fine, but one that does not parse rejects the track.
        if (const Attribute* a = attributeForFormat(f, RTPMAP_ATTRIBUTE, fmt))
            if (!parseRTPMap(*a->value, format))
                return false;
        if (const Attribute* a = attributeForFormat(f, FMTP_ATTRIBUTE, fmt))
            if (!parseFMTP(*a->value, format))
                return false;
        if (const Attribute* a = firstAttribute(f, CONTROL_ATTRIBUTE))
            if (a->value)
                track.control = *a->value;
        const Attribute* framesize = firstAttribute(f, FRAMESIZE_ATTRIBUTE);
        const Attribute* xdim = firstAttribute(f, XDIMENSIONS_ATTRIBUTE);
        // "96 1920-1080" gives 1920 by 1080; x-dimensions is written "1920,1080" and consulted
        // only when framesize has no value. Text that does not fit ends the reading without
        // failing the track.
        if (framesize && framesize->value) {
            const std::string& v = *framesize->value;
            const char* q = v.data();
            const char* e = v.data() + v.size();
            std::uint32_t ignored = 0;
            if (parseUnsignedDecimal(q, e, ignored) && q != e && *q == ' ') {
                ++q;
                if (parseUnsignedDecimal(q, e, track.width) && q != e && *q == '-') {
                    ++q;
                    parseUnsignedDecimal(q, e, track.height);
                }
            }
        } else if (xdim && xdim->value) {
            const std::string& v = *xdim->value;
            const char* q = v.data();
            const char* e = v.data() + v.size();
            if (parseUnsignedDecimal(q, e, track.width) && q != e && *q == ',') {
                ++q;
                parseUnsignedDecimal(q, e, track.height);
            }
        }
        // The first flag present in this order wins; with none of them direction keeps its earlier
        // value.
        if (firstAttribute(f, RECVONLY_ATTRIBUTE))
            track.direction = 0;
        else if (firstAttribute(f, SENDONLY_ATTRIBUTE))
            track.direction = 1;
        else if (firstAttribute(f, SENDRECV_ATTRIBUTE))
            track.direction = 2;
    }
    // The name is still empty when the number is not in the table and no rtpmap matched, as with a
    // bare 96.
    return format.payloadType != -1 && !format.encodingName.empty();
}

// Formats 96 and 97 in one description give two tracks with the same port and addresses. Formats
// that fail are left out, so the result is true even when tracks ends up empty.
bool getMediaTracksFromSDP(const SessionDescription& sd, std::vector<MediaTrack>& tracks) {
    tracks.clear();
    for (const MediaDescription& md : sd.mediaDescriptions) {
        MediaDescription copy = md;
        while (!copy.formats.empty()) {
            MediaTrack track;
            if (parseMediaTrackInfo(copy, track))
                tracks.push_back(std::move(track));
            // Dropping the front format makes the next one the first, which is the one
            // parseMediaTrackInfo reads.
            copy.formats.erase(copy.formats.begin());
        }
    }
    return true;
}

// Here tracks[i] belongs to mds[i]. After a failure the vector still has its full size, with the
// later entries left at their defaults.
bool getMediaTracksFromMediaDescription(const std::vector<MediaDescription>& mds, std::vector<MediaTrack>& tracks) {
    tracks.assign(mds.size(), MediaTrack());
    for (std::size_t i = 0; i < mds.size(); ++i)
        if (!parseMediaTrackInfo(mds[i], tracks[i]))
            return false;
    return true;
}

} // namespace SDP
} // namespace Utility
} // namespace QRN8
