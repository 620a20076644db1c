// The session and media-section grammars of SDP as a hand-written line
// parser. Every line rule either takes a whole line (or, for the session
// grammar's a= line, a prefix of one) or leaves the position where it was.
#include "Sdp.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "StringUtils.h"

namespace QRN8 {
namespace Utility {
namespace SDP {

const char AUDIO_MEDIA_DESCRIPTION[] = "audio";
const char VIDEO_MEDIA_DESCRIPTION[] = "video";
const char APPLICATION_MEDIA_DESCRIPTION[] = "application";
const char TRANSPORT_RTP_AVP[] = "RTP/AVP";
const char TRANSPORT_UDP[] = "udp";

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isTokenChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x21 && u <= 0x7E;
}
bool isAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isNameChar(char c) {
    return isAlnum(c) || c == '_' || c == '-';
}

// The two grammars differ in three rules only.
struct Dialect {
    bool connectionAddressOptional;
    bool attributeLineEndOptional;
    bool timeTakesRepeat;
};
constexpr Dialect SESSION_DIALECT{true, true, true};
constexpr Dialect MEDIA_DIALECT{false, false, false};

class Parser {
public:
    Parser(const char* first, const char* last, const Dialect& dialect) : p_(first), end_(last), d_(dialect) {}

    const char* position() const { return p_; }
    void skipBlanks() {
        while (p_ != end_ && isBlank(*p_))
            ++p_;
    }

    bool versionLine(std::uint32_t& version) {
        const char* save = p_;
        if (key('v') && number(version) && lineEnd())
            return true;
        p_ = save;
        return false;
    }

    // Session level: a permutation of twelve entries.
    bool sessionFields(SessionDescription& sd) {
        enum { O, S, I, U, E, P, C, B, T, K, A1, A2, COUNT };
        return permutation<COUNT>([&](int entry) {
            switch (entry) {
            case O:
                return originLine(sd.origin);
            case S:
                return textLine('s', sd.sessionName);
            case I:
                return optionalTextLine('i', sd.information);
            case U:
                return optionalTextLine('u', sd.uri);
            case E:
                return textRun('e', sd.emails);
            case P:
                return textRun('p', sd.phones);
            case C: {
                ConnectionInfo info;
                if (!connectionLine(info))
                    return false;
                sd.connection = info;
                return true;
            }
            case B:
                return run(sd.bandwidths, &Parser::bandwidthLine);
            case T:
                return run(sd.times, &Parser::timeLine);
            case K:
                return optionalKeyLine(sd.encryption);
            default: // A1, A2
                return run(sd.attributes, &Parser::attributeLine, SDP_MAX_ATTRIBUTES);
            }
        });
    }

    bool mediaSection(MediaDescription& md) {
        const char* save = p_;
        MediaAnnouncement ann;
        if (!mediaLine(ann)) {
            p_ = save;
            return false;
        }
        md = MediaDescription();
        md.media = std::move(ann.media);
        md.port = ann.port;
        md.numberOfPorts = ann.numberOfPorts;
        md.protocol = std::move(ann.protocol);
        md.formats = std::move(ann.formats);
        MediaDescriptionFields fields;
        if (mediaFields(fields))
            md.fields = std::move(fields);
        return true;
    }

    void mediaSections(std::vector<MediaDescription>& out) {
        MediaDescription md;
        while (out.size() < SDP_MAX_MEDIA_SECTIONS && mediaSection(md))
            out.push_back(std::move(md));
    }

private:
    bool mediaFields(MediaDescriptionFields& f) {
        enum { I, C, B1, B2, K, T, A1, A2, COUNT };
        return permutation<COUNT>([&](int entry) {
            switch (entry) {
            case I:
                return optionalTextLine('i', f.information);
            case C:
                return run(f.connections, &Parser::connectionLine);
            case B1:
            case B2:
                return run(f.bandwidths, &Parser::bandwidthLine);
            case K:
                return optionalKeyLine(f.encryption);
            case T: {
                TimeDescription ignored;
                return timeLine(ignored);
            }
            default: // A1, A2
                return run(f.attributes, &Parser::attributeLine, SDP_MAX_ATTRIBUTES);
            }
        });
    }

    // Entries in any order, each at most once: every round takes the first
    // unused entry that matches. True when at least one was read.
    template <int COUNT, typename MatchEntry> bool permutation(MatchEntry matchEntry) {
        bool used[COUNT] = {};
        bool any = false;
        for (;;) {
            bool matched = false;
            for (int entry = 0; entry < COUNT && !matched; ++entry) {
                if (used[entry])
                    continue;
                matched = matchEntry(entry);
                if (matched)
                    used[entry] = true;
            }
            if (!matched)
                return any;
            any = true;
        }
    }

    // The line key: blanks, the letter and "=" with nothing between them. A
    // line longer than the limit is refused here, like a malformed one.
    bool key(char letter) {
        skipBlanks();
        if (end_ - p_ < 2 || p_[0] != letter || p_[1] != '=')
            return false;
        const char* q = p_;
        const char* limit = (static_cast<std::size_t>(end_ - p_) > SDP_MAX_LINE) ? p_ + SDP_MAX_LINE + 1 : end_;
        while (q != limit && *q != '\r' && *q != '\n')
            ++q;
        if (static_cast<std::size_t>(q - p_) > SDP_MAX_LINE)
            return false;
        p_ += 2;
        return true;
    }

    bool lineEnd() {
        skipBlanks();
        if (p_ == end_)
            return false;
        if (*p_ == '\r') {
            ++p_;
            if (p_ != end_ && *p_ == '\n')
                ++p_;
            return true;
        }
        if (*p_ == '\n') {
            ++p_;
            return true;
        }
        return false;
    }

    // Blanks, then a non-empty run of the characters the class accepts.
    bool word(bool (*accepts)(char), std::string& out) {
        skipBlanks();
        const char* start = p_;
        while (p_ != end_ && accepts(*p_))
            ++p_;
        if (p_ == start)
            return false;
        out.assign(start, p_);
        return true;
    }

    bool token(std::string& out) { return word(isTokenChar, out); }

    // Bytes up to the line end; bytes of 0x80 and above are taken as well.
    void text(std::string& out) {
        skipBlanks();
        const char* start = p_;
        while (p_ != end_ && *p_ != '\r' && *p_ != '\n')
            ++p_;
        out.assign(start, p_);
    }

    bool number(std::uint32_t& out) {
        skipBlanks();
        return parseUnsignedDecimal(p_, end_, out);
    }

    bool literal(char c) {
        skipBlanks();
        if (p_ != end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    bool symbol(const char* const* names, const int* values, int count, int& out) {
        skipBlanks();
        std::size_t best = 0;
        for (int i = 0; i < count; ++i) {
            std::size_t n = std::strlen(names[i]);
            if (n > best && static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, names[i], n) == 0) {
                best = n;
                out = values[i];
            }
        }
        p_ += best;
        return best != 0;
    }

    bool networkType(NetworkType& out) {
        static const char* const names[] = {"IN"};
        static const int values[] = {NETWORK_TYPE_IN};
        int v = 0;
        if (!symbol(names, values, 1, v))
            return false;
        out = static_cast<NetworkType>(v);
        return true;
    }

    bool addressType(AddressType& out) {
        static const char* const names[] = {"IP4", "IP6"};
        static const int values[] = {ADDRESS_TYPE_IP4, ADDRESS_TYPE_IP6};
        int v = 0;
        if (!symbol(names, values, 2, v))
            return false;
        out = static_cast<AddressType>(v);
        return true;
    }

    bool encryptionMethod(EncryptionMethod& out) {
        static const char* const names[] = {"clear", "base64", "uri", "prompt"};
        static const int values[] = {ENCRYPTION_CLEAR, ENCRYPTION_BASE64, ENCRYPTION_URI, ENCRYPTION_PROMPT};
        int v = 0;
        if (!symbol(names, values, 4, v))
            return false;
        out = static_cast<EncryptionMethod>(v);
        return true;
    }

    // Sign, digits with an optional fraction and exponent, or inf / infinity /
    // nan / nan(...) in any case, as a standard real parser reads them.
    bool real(double& out) {
        skipBlanks();
        const char* start = p_;
        const char* q = p_;
        bool negative = false;
        if (q != end_ && (*q == '+' || *q == '-')) {
            negative = *q == '-';
            ++q;
        }
        auto matchNoCase = [&](const char* word) {
            std::size_t n = std::strlen(word);
            if (static_cast<std::size_t>(end_ - q) < n)
                return false;
            for (std::size_t i = 0; i < n; ++i)
                if ((q[i] | 0x20) != word[i])
                    return false;
            q += n;
            return true;
        };
        if (matchNoCase("nan")) {
            if (q != end_ && *q == '(') {
                const char* r = q + 1;
                while (r != end_ && *r != ')' && *r != '\r' && *r != '\n')
                    ++r;
                if (r != end_ && *r == ')')
                    q = r + 1;
            }
            out = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
            p_ = q;
            return true;
        }
        if (matchNoCase("inf")) {
            matchNoCase("inity");
            out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            p_ = q;
            return true;
        }
        const char* digits = q;
        while (q != end_ && isDigit(*q))
            ++q;
        bool intDigits = q != digits;
        bool fracDigits = false;
        if (q != end_ && *q == '.') {
            const char* f = q + 1;
            const char* fs = f;
            while (f != end_ && isDigit(*f))
                ++f;
            fracDigits = f != fs;
            if (intDigits || fracDigits)
                q = f;
        }
        if (!intDigits && !fracDigits) {
            p_ = start;
            return false;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            const char* e = q + 1;
            if (e != end_ && (*e == '+' || *e == '-'))
                ++e;
            const char* es = e;
            while (e != end_ && isDigit(*e))
                ++e;
            if (e != es)
                q = e;
        }
        const char* numberStart = (start != end_ && *start == '+') ? start + 1 : start;
        double value = 0.0;
        auto result = std::from_chars(numberStart, q, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            value = (*start == '-' ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
        } else if (result.ec != std::errc() || result.ptr != q) {
            // "5." and ".5" forms that from_chars reads differently.
            std::string copy(numberStart, q);
            value = std::strtod(copy.c_str(), nullptr);
        }
        out = value;
        p_ = q;
        return true;
    }

    bool textLine(char letter, std::string& out) {
        const char* save = p_;
        std::string value;
        if (key(letter)) {
            text(value);
            if (lineEnd()) {
                out = std::move(value);
                return true;
            }
        }
        p_ = save;
        return false;
    }

    bool optionalTextLine(char letter, boost::optional<std::string>& out) {
        std::string value;
        if (!textLine(letter, value))
            return false;
        out = std::move(value);
        return true;
    }

    bool textRun(char letter, std::vector<std::string>& out) {
        return run(out, [this, letter](std::string& value) { return textLine(letter, value); });
    }

    // Lines of one kind in a row; true when at least one was read.
    template <typename T, typename ReadLine>
    bool run(std::vector<T>& out, ReadLine readLine, std::size_t most = static_cast<std::size_t>(-1)) {
        T item;
        bool any = false;
        while (out.size() < most && readLine(item)) {
            out.push_back(std::move(item));
            any = true;
        }
        return any;
    }

    template <typename T>
    bool run(std::vector<T>& out, bool (Parser::*readLine)(T&), std::size_t most = static_cast<std::size_t>(-1)) {
        return run(out, [this, readLine](T& item) { return (this->*readLine)(item); }, most);
    }

    bool originLine(Origin& out) {
        const char* save = p_;
        Origin o;
        if (key('o') && token(o.userName) && token(o.sessionId) && token(o.sessionVersion) &&
            networkType(o.connectionInfo.networkType) && addressType(o.connectionInfo.addressType) &&
            token(o.connectionInfo.address) && lineEnd()) {
            out = std::move(o);
            return true;
        }
        p_ = save;
        return false;
    }

    bool connectionLine(ConnectionInfo& out) {
        const char* save = p_;
        ConnectionInfo c;
        if (key('c') && networkType(c.networkType) && addressType(c.addressType)) {
            bool haveAddress = token(c.address);
            if ((haveAddress || d_.connectionAddressOptional) && lineEnd()) {
                out = std::move(c);
                return true;
            }
        }
        p_ = save;
        return false;
    }

    bool bandwidthLine(Bandwidth& out) {
        const char* save = p_;
        Bandwidth b;
        if (key('b') && word(isAlnum, b.type) && literal(':') && real(b.value) && lineEnd()) {
            out = std::move(b);
            return true;
        }
        p_ = save;
        return false;
    }

    bool timeLine(TimeDescription& out) {
        const char* save = p_;
        TimeDescription t;
        if (key('t') && number(t.start) && number(t.stop) && lineEnd()) {
            if (d_.timeTakesRepeat) {
                std::string repeat;
                if (textLine('r', repeat))
                    t.repeat = std::move(repeat);
            }
            out = std::move(t);
            return true;
        }
        p_ = save;
        return false;
    }

    bool keyLine(Encryption& out) {
        const char* save = p_;
        Encryption e;
        if (key('k') && encryptionMethod(e.method)) {
            const char* beforeKey = p_;
            std::string k;
            if (literal(':') && token(k))
                e.key = std::move(k);
            else
                p_ = beforeKey;
            if (lineEnd()) {
                out = std::move(e);
                return true;
            }
        }
        p_ = save;
        return false;
    }

    bool optionalKeyLine(boost::optional<Encryption>& out) {
        Encryption e;
        if (!keyLine(e))
            return false;
        out = std::move(e);
        return true;
    }

    bool attributeLine(Attribute& out) {
        const char* save = p_;
        Attribute a;
        if (key('a') && word(isNameChar, a.name)) {
            if (literal(':') || literal('=')) {
                std::string value;
                text(value);
                a.value = std::move(value);
            }
            if (lineEnd() || d_.attributeLineEndOptional) {
                out = std::move(a);
                return true;
            }
        }
        p_ = save;
        return false;
    }

    bool mediaLine(MediaAnnouncement& out) {
        const char* save = p_;
        MediaAnnouncement m;
        if (key('m') && token(m.media) && number(m.port)) {
            const char* beforeSlash = p_;
            if (!(literal('/') && number(m.numberOfPorts))) {
                p_ = beforeSlash;
                m.numberOfPorts = 0;
            }
            std::string format;
            if (token(m.protocol)) {
                while (token(format))
                    m.formats.push_back(std::move(format));
                if (!m.formats.empty() && lineEnd()) {
                    out = std::move(m);
                    return true;
                }
            }
        }
        p_ = save;
        return false;
    }

    const char* p_;
    const char* end_;
    Dialect d_;
};

} // namespace

template <> bool parseSDP<const char*>(const char*& first, const char* last, SessionDescription& out) {
    if (first == nullptr || last < first || static_cast<std::size_t>(last - first) > SDP_MAX_DESCRIPTION)
        return false;
    Parser parser(first, last, SESSION_DIALECT);
    std::uint32_t version = 0;
    if (!parser.versionLine(version))
        return false;
    SessionDescription fields;
    if (parser.sessionFields(fields))
        out = std::move(fields);
    out.version = static_cast<std::int32_t>(version);
    out.mediaDescriptions.clear();
    parser.mediaSections(out.mediaDescriptions);
    parser.skipBlanks();
    first = parser.position();
    return true;
}

template <>
bool parseMediaDescription<const char*>(const char*& first, const char* last, std::vector<MediaDescription>& out) {
    if (first == nullptr || last < first || static_cast<std::size_t>(last - first) > SDP_MAX_DESCRIPTION)
        return false;
    Parser parser(first, last, MEDIA_DIALECT);
    std::vector<MediaDescription> sections;
    parser.mediaSections(sections);
    out = std::move(sections);
    parser.skipBlanks();
    first = parser.position();
    return true;
}

std::vector<MediaDescription>::const_iterator findMediaDescription(const SessionDescription& sd,
                                                                   const std::string& media) {
    auto it = sd.mediaDescriptions.begin();
    for (; it != sd.mediaDescriptions.end(); ++it)
        if (it->media == media)
            break;
    return it;
}

bool getMediaDescAttributeValue(const SessionDescription& sd, const std::string& media, const std::string& name,
                                std::string& value) {
    auto md = findMediaDescription(sd, media);
    if (md == sd.mediaDescriptions.end() || !md->fields)
        return false;
    for (const Attribute& a : md->fields->attributes) {
        if (a.name == name) {
            if (!a.value)
                return false;
            value = *a.value;
            return true;
        }
    }
    return false;
}

bool getMediaDescAttributeValue(const SessionDescription& sd, const std::string& media, const std::string& name,
                                std::vector<std::string>& values, LookupScope scope) {
    auto md = findMediaDescription(sd, media);
    if (md == sd.mediaDescriptions.end())
        return false;
    if (md->fields)
        for (const Attribute& a : md->fields->attributes)
            if (a.name == name && a.value)
                values.push_back(*a.value);
    if (values.empty() && scope == LookupMediaThenSession)
        for (const Attribute& a : sd.attributes)
            if (a.name == name && a.value)
                values.push_back(*a.value);
    return true;
}

bool getMediaDescList(const SessionDescription& sd, const std::string& media, std::vector<std::string>& formats) {
    auto md = findMediaDescription(sd, media);
    if (md == sd.mediaDescriptions.end())
        return false;
    formats = md->formats;
    return true;
}

} // namespace SDP
} // namespace Utility
} // namespace QRN8
