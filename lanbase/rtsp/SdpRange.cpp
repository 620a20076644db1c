/*
 * Reads an SDP range value, "npt=" or "clock=", into a pair of variant times, writes such a pair
 * back as text, and turns it into begin and end numbers. Parsing walks one cursor along the value:
 * the prefix picks the grammar, a dash must follow the first time, and each time is stored only
 * once it has passed its checks. Both output functions choose their branch by the types the two
 * variants hold, where blank means an absent time.
 */
#include "SdpRange.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "StringUtils.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {
namespace SDP {
namespace {

// A cursor over the value; every rule either takes its characters or gives
// them all back.
class Cursor {
public:
    explicit Cursor(const std::string& text) : text_(text) {}

    std::size_t position() const { return position_; }
    void rewind(std::size_t position) { position_ = position; }
    bool atDigit() const { return position_ < text_.size() && isDigit(text_[position_]); }
    bool atClockCharacter() const {
        return position_ < text_.size() && (isDigit(text_[position_]) || text_[position_] == 'T' ||
                                            text_[position_] == 'Z' || text_[position_] == '.');
    }

    bool literal(const char* word) {
        std::size_t length = std::char_traits<char>::length(word);
        // The position never passes the end of the text, so compare cannot throw; a remainder
        // shorter than the word simply compares unequal.
        if (text_.compare(position_, length, word) != 0)
            return false;
        position_ += length;
        return true;
    }

    // One or more digits making an unsigned 32-bit number.
    bool count(std::uint32_t& value) {
        const char* p = text_.data() + position_;
        if (!parseUnsignedDecimal(p, text_.data() + text_.size(), value))
            return false;
        // The position moves only on success, so a failed parse takes nothing, wherever p was
        // left.
        position_ = static_cast<std::size_t>(p - text_.data());
        return true;
    }

    // An unsigned real: digits with an optional fraction (a trailing point
    // allowed), or a point and digits; an optional exponent; or one of the
    // words for infinity and not-a-number, in any letter case.
    bool real(double& value) {
        // The longer word goes first: "inf" would also match the start of "infinity" and leave
        // "inity" unread.
        if (word("infinity") || word("inf")) {
            value = std::numeric_limits<double>::infinity();
            return true;
        }
        // Accepted as a number here; toOffset refuses it with its finiteness check.
        if (word("nan")) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        std::size_t start = position_;
        std::size_t whole = digits();
        std::size_t fraction = 0;
        if (position_ < text_.size() && text_[position_] == '.') {
            ++position_;
            fraction = digits();
            if (whole == 0 && fraction == 0) {
                position_ = start;
                return false;
            }
        } else if (whole == 0) {
            position_ = start;
            return false;
        }
        std::size_t mantissaEnd = position_;
        if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
            ++position_;
            if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-'))
                ++position_;
            // An "e" without digits after it is not an exponent: for "10e-" the number is 10 and
            // the cursor returns to the "e".
            if (digits() == 0)
                position_ = mantissaEnd;
        }
        std::istringstream number(text_.substr(start, position_ - start));
        // The classic locale keeps "." the decimal point whatever the program's global locale is.
        number.imbue(std::locale::classic());
        number >> value;
        // Beyond double's range: the caller refuses infinity.
        if (number.fail())
            value = std::numeric_limits<double>::infinity();
        return true;
    }

    // One or more of the characters a clock time is written with.
    bool clockText(std::string& value) {
        std::size_t start = position_;
        while (atClockCharacter())
            ++position_;
        value = text_.substr(start, position_ - start);
        return !value.empty();
    }

private:
    bool word(const char* lower) {
        std::size_t length = std::char_traits<char>::length(lower);
        // The position is at most the size, so this unsigned subtraction cannot wrap.
        if (text_.size() - position_ < length)
            return false;
        for (std::size_t i = 0; i < length; ++i)
            // ASCII letters only: the words are letters.
            if ((text_[position_ + i] | 0x20) != lower[i])
                return false;
        position_ += length;
        return true;
    }

    std::size_t digits() {
        std::size_t start = position_;
        while (atDigit())
            ++position_;
        return position_ - start;
    }

    // Held by reference: the text must outlive the cursor.
    const std::string& text_;
    std::size_t position_ = 0;
};

// Largest npt offset kept: the 32-bit range of seconds.
const double MAX_NPT_SECONDS = std::numeric_limits<std::int32_t>::max();

// Seconds to an offset rounded to the nearest millisecond; false for
// infinity, not-a-number and offsets whose whole seconds, once rounded, are
// beyond the range.
bool toOffset(double hoursAndMinutes, double seconds, boost::posix_time::time_duration& offset) {
    const double total = hoursAndMinutes + seconds;
    // The margin keeps the rounding below within a long long.
    if (!std::isfinite(total) || total >= MAX_NPT_SECONDS + 2)
        return false;
    // Only the seconds field can carry a fraction; hours and minutes already make whole seconds,
    // so rounding this part alone is enough.
    const long long milliseconds = std::llround(seconds * 1000.0);
    // Rounding can carry into the next second, so the limit is checked again on the result:
    // 2147483647.4 gives 2147483647 and is kept, while 2147483647.9996 rounds up to 2147483648 and
    // is refused.
    const long long whole = static_cast<long long>(hoursAndMinutes) + milliseconds / 1000;
    if (whole > static_cast<long long>(MAX_NPT_SECONDS))
        return false;
    offset =
        boost::posix_time::seconds(static_cast<long>(hoursAndMinutes)) + boost::posix_time::milliseconds(milliseconds);
    return true;
}

// An optional npt time: absent leaves the member as it is; false only for a
// time that is there but cannot be kept.
bool nptTime(Cursor& cursor, RangeTime& time) {
    std::size_t start = cursor.position();
    NptClassicFormat classic;
    // The form with colons is tried first, since the plain form would take just the "1" of
    // "1:02:03.5". That text gives 3600 + 120 = 3720 whole seconds plus 3.5, an offset of 3723500
    // ms. Minutes and seconds are not held below 60, so "0:90:00" is 5400 seconds.
    if (cursor.count(classic.hours) && cursor.literal(":") && cursor.count(classic.minutes) && cursor.literal(":") &&
        cursor.real(classic.seconds)) {
        boost::posix_time::time_duration offset;
        // Multiplying as double avoids 32-bit wrap-around: 2000000 hours are 7.2e9 seconds, which
        // toOffset can then refuse.
        if (!toOffset(classic.hours * 3600.0 + classic.minutes * 60.0, classic.seconds, offset))
            return false;
        time = offset;
        return true;
    }
    // The count may already have taken digits, such as the "10" of "10.5"; the plain form has to
    // start from the same place.
    cursor.rewind(start);
    NptSecondsFormat plain;
    if (cursor.real(plain.seconds)) {
        boost::posix_time::time_duration offset;
        if (!toOffset(0, plain.seconds, offset))
            return false;
        time = offset;
        return true;
    }
    cursor.rewind(start);
    if (cursor.literal("now"))
        time = Now();
    return true;
}

// The ISO basic form, date "T" time; trailing "Z" (UTC) removed first.
bool clockTime(Cursor& cursor, RangeTime& time) {
    // A dash is not a clock character, so the text taken stops before the separator between the
    // two times.
    std::string text;
    if (!cursor.clockText(text))
        return false;
    while (!text.empty() && text.back() == 'Z')
        text.pop_back();
    // A date alone is refused; the time part is required.
    if (text.find('T') == std::string::npos)
        return false;
    try {
        boost::posix_time::ptime parsed = boost::posix_time::from_iso_string(text);
        if (parsed.is_special())
            return false;
        time = parsed;
        return true;
    } catch (const std::exception&) {
        // Boost throws for fields out of range, such as month 13; that becomes an ordinary refusal
        // and leaves the time unchanged.
        return false;
    }
}

std::string nptText(const boost::posix_time::time_duration& offset) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // The value has millisecond resolution, so the last three of the six decimals are zeros:
    // 3723500 ms is written "3723.500000".
    text << std::fixed << std::setprecision(6) << static_cast<double>(offset.total_milliseconds()) / 1000.0;
    return text.str();
}

std::string clockText(const boost::posix_time::ptime& time) {
    // Room for 19 characters and the terminator: date, "T" and time take 15, the point and three
    // digits the other 4. A longer fraction is cut, not rounded: "20240102T030405.123456" becomes
    // "20240102T030405.123". Without a fraction the text stays whole.
    char cut[20];
    std::snprintf(cut, sizeof(cut), "%.19s", boost::posix_time::to_iso_string(time).c_str());
    return cut;
}

template <class T> const T* as(const RangeTime& time) {
    // The pointer form of get returns null when the variant holds another type, so callers can use
    // it as a test.
    return boost::get<T>(&time);
}

} // namespace

// Absent times are not reset, so the range should come in blank. On false it may be half filled,
// as the first time is stored before the dash and the second time are checked.
bool parseRangeAttribute(const std::string& text, RangeAttribute& range) {
    Cursor cursor(text);
    if (cursor.literal("npt=")) {
        // The first time may be absent, as in "npt=-10", but the dash may not; it also stops text
        // that is no time at all, which nptTime lets through untouched.
        if (!nptTime(cursor, range.from) || !cursor.literal("-"))
            return false;
        return nptTime(cursor, range.to);
    }
    if (cursor.literal("clock=")) {
        if (!clockTime(cursor, range.from) || !cursor.literal("-"))
            return false;
        // An open end is accepted when no clock character follows the dash; once one does, it must
        // begin a complete time. Unlike npt, the first time is mandatory here.
        return !cursor.atClockCharacter() || clockTime(cursor, range.to);
    }
    return false;
}

std::string toString(const RangeAttribute& range) {
    using boost::posix_time::ptime;
    using boost::posix_time::time_duration;
    const bool fromNone = as<boost::blank>(range.from) != nullptr;
    const bool toNone = as<boost::blank>(range.to) != nullptr;
    if (fromNone && as<time_duration>(range.to))
        return "npt=-" + nptText(*as<time_duration>(range.to));
    if (const ptime* from = as<ptime>(range.from)) {
        if (toNone)
            return "clock=" + clockText(*from) + "Z-";
        if (const ptime* to = as<ptime>(range.to))
            return "clock=" + clockText(*from) + "Z-" + clockText(*to) + "Z";
    }
    if (const time_duration* from = as<time_duration>(range.from)) {
        if (toNone)
            return "npt=" + nptText(*from) + "-";
        if (const time_duration* to = as<time_duration>(range.to))
            return "npt=" + nptText(*from) + "-" + nptText(*to);
    }
    if (as<Now>(range.from) && toNone)
        return "npt=now-";
    // Pairs without a text form here give an empty string: both times absent, an offset mixed with
    // a clock time, or "now" with an end.
    return std::string();
}

// An end of 0 stands for an open range. Pairs that match no branch leave begin and end as the
// caller set them, so the caller should initialise both.
void toTimestamps(const RangeAttribute& range, std::uint64_t& begin, std::uint64_t& end) {
    using boost::posix_time::ptime;
    using boost::posix_time::time_duration;
    const bool fromNone = as<boost::blank>(range.from) != nullptr;
    const bool toNone = as<boost::blank>(range.to) != nullptr;
    // Offsets made by toOffset are never negative, so the cast to unsigned keeps their value.
    auto milliseconds = [](const time_duration& d) { return static_cast<std::uint64_t>(d.total_milliseconds()); };
    if (fromNone && as<time_duration>(range.to)) {
        begin = 0;
        end = milliseconds(*as<time_duration>(range.to));
    } else if (as<ptime>(range.from) && (toNone || as<ptime>(range.to))) {
        begin = toOrlanTime(*as<ptime>(range.from));
        end = toNone ? 0 : toOrlanTime(*as<ptime>(range.to));
    } else if (as<time_duration>(range.from) && (toNone || as<time_duration>(range.to))) {
        begin = milliseconds(*as<time_duration>(range.from));
        end = toNone ? 0 : milliseconds(*as<time_duration>(range.to));
    } else if (as<Now>(range.from) && toNone) {
        // The same result as for "npt=0-": a caller who must tell "now" from the start has to look
        // at the range itself.
        begin = 0;
        end = 0;
    }
}

} // namespace SDP
} // namespace Utility
} // namespace QRN8
