/*
 * Parses the repository's short description texts into plain structures. The TV-system description
 * is read by hand: Cursor walks the text, readStandard and readExposure take single items,
 * readEntry joins them into one entry and readTVSystemDescription collects entries until one
 * fails. The other descriptions are matched by regular expressions, with split and items cutting
 * up the lists they capture. Malformed text gives an empty or shortened result instead of an
 * exception.
 */
#include "dynacolor/DescriptionTexts.h"

#include <cctype>
#include <climits>
#include <regex>

#include "LoggerHelper.h"

namespace Dynacolor {

namespace {

// A cursor over the TV-system description; every read either consumes what it matched or leaves the cursor.
class Cursor {
public:
    // Keeps a reference to the text, so the string must outlive the cursor.
    explicit Cursor(const std::string& text) : text_(text) {}

    bool literal(const char* word) {
        const std::size_t length = std::char_traits<char>::length(word);
        // position_ never passes the end of the text, so compare can't throw; near the end it sees
        // a shorter piece, which simply differs.
        if (text_.compare(position_, length, word) != 0)
            return false;
        position_ += length;
        return true;
    }
    // Takes everything up to ":", "=", ")" or ",", including blanks and "(". An empty name is a
    // failure.
    bool name(std::string& out) {
        std::size_t end = position_;
        while (end < text_.size() && text_[end] != ':' && text_[end] != '=' && text_[end] != ')' && text_[end] != ',')
            ++end;
        if (end == position_)
            return false;
        out = text_.substr(position_, end - position_);
        position_ = end;
        return true;
    }
    // Reads an optional sign and decimal digits; out and the position change only on success.
    bool integer(int& out) {
        std::size_t at = position_;
        bool negative = false;
        if (at < text_.size() && (text_[at] == '+' || text_[at] == '-'))
            negative = text_[at++] == '-';
        long long value = 0;
        const std::size_t digits = at;
        while (at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at]))) {
            value = value * 10 + (text_[at++] - '0');
            // One more than INT_MAX is let through so that INT_MIN can be read; the same digits
            // without a minus fail the range test below. Stopping here also keeps long digit
            // strings from overflowing.
            if (value > static_cast<long long>(INT_MAX) + 1)
                return false;
        }
        if (at == digits)
            return false;
        if (negative)
            value = -value;
        if (value > INT_MAX || value < INT_MIN)
            return false;
        out = static_cast<int>(value);
        position_ = at;
        return true;
    }
    std::size_t position() const { return position_; }
    void rewind(std::size_t position) { position_ = position; }

private:
    const std::string& text_;
    std::size_t position_ = 0;
};

bool readStandard(Cursor& cursor, TVSystemEntry& entry) {
    const std::size_t start = cursor.position();
    std::string name;
    int code = 0;
    if (cursor.name(name) && cursor.literal("=") && cursor.integer(code)) {
        entry.standards.emplace_back(name, code);
        return true;
    }
    cursor.rewind(start);
    return false;
}

// "wdr:true" gives the flag true, and plain "wdr" leaves it unset. For a ":" with any other word
// the cursor goes back before the colon, where readEntry finds neither "," nor ")" and refuses the
// entry.
bool readExposure(Cursor& cursor, TVSystemEntry& entry) {
    TVSystemExposure exposure;
    if (!cursor.name(exposure.name))
        return false;
    const std::size_t afterName = cursor.position();
    if (cursor.literal(":")) {
        if (cursor.literal("true"))
            exposure.flag = true;
        else if (cursor.literal("false"))
            exposure.flag = false;
        else
            cursor.rewind(afterName);
    }
    entry.exposures.push_back(exposure);
    return true;
}

// Reads one entry such as "tvStandards(pal=25,ntsc=30):exposures(auto,wdr:true)", with at least
// one item in each list. On failure it leaves the cursor and the entry half advanced; the caller
// rewinds the one and drops the other.
bool readEntry(Cursor& cursor, TVSystemEntry& entry) {
    if (!cursor.literal("tvStandards(") || !readStandard(cursor, entry))
        return false;
    while (true) {
        const std::size_t at = cursor.position();
        if (!cursor.literal(","))
            break;
        if (!readStandard(cursor, entry)) {
            // A comma without an item after it is put back, so the closing literal then fails and
            // the entry is refused.
            cursor.rewind(at);
            break;
        }
    }
    if (!cursor.literal("):exposures(") || !readExposure(cursor, entry))
        return false;
    while (true) {
        const std::size_t at = cursor.position();
        if (!cursor.literal(","))
            break;
        if (!readExposure(cursor, entry)) {
            cursor.rewind(at);
            break;
        }
    }
    return cursor.literal(")");
}

std::vector<std::string> split(const std::string& text, char separator) {
    // Starts with one piece, so an empty text gives one empty piece and a trailing separator gives
    // an empty last one.
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

// "a;b;" as its items a and b.
std::vector<std::string> items(const std::string& text) {
    std::vector<std::string> result = split(text, ';');
    // The pattern lets through only an empty list or one ending in ";", so the last piece is
    // always empty: "a;b;" splits into "a", "b" and "", and an empty text leaves no items.
    result.pop_back();
    return result;
}

} // namespace

std::vector<TVSystemEntry> readTVSystemDescription(const std::string& text) {
    std::vector<TVSystemEntry> entries;
    Cursor cursor(text);
    while (true) {
        const std::size_t start = cursor.position();
        // Entries after the first need a comma before them; when it is missing, reading ends and
        // the rest of the text is ignored.
        if (!entries.empty() && !cursor.literal(","))
            break;
        TVSystemEntry entry;
        if (!readEntry(cursor, entry)) {
            cursor.rewind(start);
            break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// "CODECS(h264;jpeg;)CODECS_IN_STREAMING(h264/jpeg;h264;)" gives the codecs h264 and jpeg, and the
// sets {h264, jpeg} and {h264}.
CodecDescription readCodecDescription(const std::string& text) {
    static const std::regex pattern(R"(CODECS\(((?:[\s\S]*?;)*)\)CODECS_IN_STREAMING\(((?:[\s\S]*?;)*)\))");
    CodecDescription description;
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        return description;
    description.codecs = items(match[1].str());
    for (const std::string& set : items(match[2].str()))
        description.codecSets.push_back(split(set, '/'));
    return description;
}

// Codec and resolution must consist of letters, digits or "_";
// "FIRST_CODEC(h264/1080p)SECOND_CODEC(jpeg/720p)" matches, a resolution with a "-" doesn't.
boost::optional<Restriction> findRestriction(const std::string& text) {
    static const std::regex pattern(R"(FIRST_CODEC\((\w+)/(\w+)\)SECOND_CODEC\((\w+)/(\w+)\))");
    std::smatch match;
    if (!std::regex_search(text, match, pattern))
        return boost::none;
    return Restriction{match[1].str(), match[2].str(), match[3].str(), match[4].str()};
}

std::map<int, int> readFrameSkipTable(const std::string& text) {
    static const std::regex whole(R"(FpsToFrameSkip\(((?:\(\d+,\d+\))*)\))");
    static const std::regex pair(R"(\((\d+),(\d+)\))");
    std::map<int, int> table;
    std::smatch match;
    if (!std::regex_match(text, match, whole))
        return table;
    const std::string pairs = match[1].str();
    try {
        // emplace keeps an existing key: "FpsToFrameSkip((30,0)(15,1)(30,2))" maps 30 to 0 and 15
        // to 1.
        for (std::sregex_iterator it(pairs.begin(), pairs.end(), pair), end; it != end; ++it)
            table.emplace(std::stoi((*it)[1].str()), std::stoi((*it)[2].str()));
    } catch (const std::exception&) {
        // stoi throws for a number beyond int. Clearing the table makes the result all or nothing.
        table.clear();
    }
    return table;
}

// "25/30" gives "25" for pal_25 and "30" for ntsc_30; a lone "25" serves both. With more than two
// parts NTSC gets the last one, since a repeated group keeps its final match. Blanks after the
// slash stay in the result.
std::string getSubStringFromTVStandard(const std::string& value, const std::string& standard, QRN8::ILogger* logger) {
    static const std::regex pattern(R"(((?:\s*\w)+)(?:\s*/((?:\s*\w)+))*\s*)");
    std::smatch match;
    if (!std::regex_match(value, match, pattern))
        return std::string();
    if (standard.compare(0, 3, "pal") == 0)
        return match[1].str();
    if (standard.compare(0, 4, "ntsc") == 0)
        return match[2].length() > 0 ? match[2].str() : match[1].str();
    QRN8_LOG_ERROR(logger) << " Dynacolor: can't get value dependent on tv standard";
    return std::string();
}

std::string getTVSystemName(const std::string& standard) {
    std::size_t letters = 0;
    while (letters < standard.size() && std::isalpha(static_cast<unsigned char>(standard[letters])))
        ++letters;
    // "_30", "ntsc" and "ntsc30_x" all give an empty name: the letters must exist and run right up
    // to the underscore.
    if (letters == 0 || letters >= standard.size() || standard[letters] != '_')
        return std::string();
    return standard.substr(0, letters);
}

} // namespace Dynacolor
