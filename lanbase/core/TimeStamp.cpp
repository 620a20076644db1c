/*
 * Converts between 64-bit millisecond stamps, Boost times and durations, timeval and text, with
 * absolute times measured from 1970-01-01 UTC. Going to a stamp, microseconds are divided by 1000;
 * going back, the stamp is cut to its millisecond bits and multiplied by 1000, except in
 * toDeviceTime, which skips the mask. Printing chooses between a duration and a date through
 * isRelativeTimestamp. The two time zone helpers use different units: getTimeZone returns
 * milliseconds, timeZoneToString takes minutes.
 */
#include "TimeStamp.h"

#include <cstdlib>
#include <exception>
#include <iterator>
#include <limits>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace QRN8 {
namespace Utility {

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

namespace {

// Matches the date form timestampToString prints, such as 1970-Jan-01 00:00:01.500000, so
// stringToTimestamp can read it back.
const char* const DIAGNOSTIC_FORMAT = "%Y-%b-%d %H:%M:%S%F";
// 10000-01-01 00:00:00 UTC: the date library cannot split later days into a calendar date.
constexpr std::uint64_t FIRST_UNPRINTABLE_STAMP = 253402300800000ull;

// Built on first use, so code that runs during static initialization can already convert times.
const gr::date& epochDate() {
    static const gr::date value(1970, 1, 1);
    return value;
}

const pt::ptime& epochPtime() {
    static const pt::ptime value(epochDate(), pt::time_duration(0, 0, 0));
    return value;
}

std::uint64_t microsecondsOf(std::uint64_t stamp) {
    // The mask comes before the scaling; a bit outside it would otherwise be multiplied into the
    // time.
    return (stamp & TIMESTAMP_MILLISECONDS_MASK) * 1000u;
}

// Truncates toward zero, as C++ division does; specials keep their tick counts.
std::uint64_t toStamp(const pt::time_duration& sinceEpoch) {
    std::int64_t micro = sinceEpoch.total_microseconds();
    // A time before the epoch wraps: -1500 microseconds give -1, stored as 18446744073709551615.
    return static_cast<std::uint64_t>(micro / 1000);
}

} // namespace

std::uint64_t timeStamp() {
    return toStamp(pt::microsec_clock::universal_time() - epochPtime());
}

std::uint64_t timeStamp(unsigned int seconds, unsigned int milliseconds) {
    return toStamp(pt::seconds(static_cast<long>(seconds)) + pt::milliseconds(static_cast<long>(milliseconds)));
}

std::uint64_t timeStamp(timeval tv) {
    // Widened before multiplying, so a 32-bit tv_sec cannot overflow; 1 s and 999999 us give 1999.
    std::int64_t micro = static_cast<std::int64_t>(tv.tv_sec) * 1000000 + static_cast<std::int64_t>(tv.tv_usec);
    return static_cast<std::uint64_t>(micro / 1000);
}

pt::time_duration timeDuration() {
    return pt::microsec_clock::universal_time() - epochPtime();
}

gr::date startOfEpoch() {
    return epochDate();
}

pt::ptime startOfEpochPtime() {
    return epochPtime();
}

pt::ptime absoluteTimestampToPtime(std::uint64_t stamp) {
    return epochPtime() + pt::microseconds(static_cast<std::int64_t>(microsecondsOf(stamp)));
}

pt::time_duration relativeTimeStampToTimeduration(std::uint64_t stamp) {
    return pt::microseconds(static_cast<std::int64_t>(microsecondsOf(stamp)));
}

std::uint64_t toOrlanTime(pt::ptime t) {
    return toStamp(t - epochPtime());
}

std::uint64_t toOrlanTimeFromPosix(const pt::ptime& t) {
    return toStamp(t - epochPtime());
}

bool isTimestampCorrect(std::uint64_t stamp) {
    return stamp < MAX_TIMESTAMP;
}

MFF::ICompressedBuffer* AllocateBuffer(MFF::IMultimediaFrameFactory* factory, const char* formatName, unsigned int size,
                                       bool keyFrame) {
    if (factory == nullptr)
        return nullptr;
    return factory->AllocateCompressedFrame(formatName, size, 0, keyFrame);
}

std::string timestampToString(std::uint64_t stamp) {
    const std::uint64_t milliseconds = stamp & TIMESTAMP_MILLISECONDS_MASK;
    try {
        if (isRelativeTimestamp(stamp)) {
            // Beyond this the microsecond count no longer fits the duration type.
            if (milliseconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1000)
                return pt::to_simple_string(relativeTimeStampToTimeduration(stamp));
        } else if (milliseconds < FIRST_UNPRINTABLE_STAMP) {
            return pt::to_simple_string(absoluteTimestampToPtime(stamp));
        }
    } catch (const std::exception&) {
    }
    // Reached when the value is out of range or the library threw; prints the whole stamp, bits
    // outside the mask included.
    return "~" + std::to_string(stamp);
}

std::uint64_t stringToTimestamp(const std::string& text) {
    return toOrlanTime(text, DIAGNOSTIC_FORMAT);
}

// The result stays not_a_date_time unless the facet writes it. Nothing is caught here, so a
// parsing exception reaches the caller.
pt::ptime getPTime(const std::string& text, const std::string& format) {
    pt::ptime result(boost::date_time::not_a_date_time);
    std::istringstream in(text);
    // Owned here (one reference), never installed in a locale.
    pt::time_input_facet facet(format, 1);
    std::istreambuf_iterator<char> begin(in), end;
    facet.get(begin, end, in, result);
    return result;
}

std::uint64_t toOrlanTime(const std::string& text, const std::string& format) {
    return toStamp(getPTime(text, format) - epochPtime());
}

std::string toDeviceTime(std::uint64_t stamp, const std::string& format) {
    // The stamp is scaled unmasked, so it must be plain milliseconds since the epoch.
    pt::ptime t = epochPtime() + pt::microseconds(static_cast<std::int64_t>(stamp * 1000u));
    std::ostringstream out;
    pt::time_facet facet(format.c_str(), pt::time_facet::period_formatter_type(),
                         pt::time_facet::special_values_formatter_type(), pt::time_facet::date_gen_formatter_type(), 1);
    facet.put(std::ostreambuf_iterator<char>(out), out, out.fill(), t);
    return out.str();
}

std::string rangeToString(const GDRV::DateTimeRange& range) {
    std::ostringstream out;
    out << "[" << timestampToString(range.start) << "(" << range.start << ") - " << timestampToString(range.end) << "("
        << range.end << ")]";
    return out.str();
}

int getTimeZone(const std::string& text) {
    if (text.size() < 6)
        return 0;
    const std::string suffix = text.substr(text.size() - 6);
    // The colon test keeps a bare date from passing as an offset: 2024-01-01 ends in "-01-01",
    // which has a sign but no colon.
    if ((suffix[0] != '+' && suffix[0] != '-') || suffix[3] != ':')
        return 0;
    int hours = std::atoi(suffix.c_str() + 1);
    int minutes = std::atoi(suffix.c_str() + 4);
    // "+05:30" gives (5 * 60 + 30) * 60000 = 19800000. The sign is applied last, so "-00:30" still
    // comes out negative.
    int offset = (hours * 60 + minutes) * 60000;
    return suffix[0] == '-' ? -offset : offset;
}

std::string timeZoneToString(int minutes) {
    // Computed on the magnitude so that offsets under an hour keep their sign.
    long long value = minutes;
    // In long long even the smallest int can be negated. -90 becomes 90 and prints as "-1:30"; 5
    // prints as "0:05".
    long long magnitude = value < 0 ? -value : value;
    std::ostringstream out;
    if (value < 0)
        out << '-';
    out << magnitude / 60 << ':';
    long long rest = magnitude % 60;
    if (rest < 10)
        out << '0';
    out << rest;
    return out.str();
}

} // namespace Utility
} // namespace QRN8
