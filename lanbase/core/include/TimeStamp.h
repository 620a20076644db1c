// The framework time stamp: an unsigned 64-bit count of milliseconds in bits
// 0-55 (since 1970-01-01 UTC, or from a producer's origin when bit 56 marks the
// stamp as relative), its conversions to Boost.Date_Time and POSIX types, and
// its text forms.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "AsyncHandlers.h"
#include "LanbaseExport.h"
#include "MultimediaFrames.h"

namespace QRN8 {
namespace Utility {

constexpr std::uint64_t TIMESTAMP_MILLISECONDS_MASK = 0x00FFFFFFFFFFFFFFull;
constexpr std::uint64_t TIMESTAMP_RELATIVE_FLAG = 0x0100000000000000ull;
// 9999-12-31 00:00:00.000 UTC: every valid absolute stamp lies below it.
constexpr std::uint64_t MAX_TIMESTAMP = 253402214400000ull;

inline bool isRelativeTimestamp(std::uint64_t stamp) {
    return (stamp & TIMESTAMP_RELATIVE_FLAG) != 0;
}

// The current UTC time.
LANBASE_API std::uint64_t timeStamp();
// Seconds since the epoch plus milliseconds; milliseconds of 1000 or more simply add.
LANBASE_API std::uint64_t timeStamp(unsigned int seconds, unsigned int milliseconds);
// Truncated toward zero; a negative time gives its two's complement.
LANBASE_API std::uint64_t timeStamp(timeval tv);
// The current UTC time since the epoch at full microsecond resolution.
LANBASE_API boost::posix_time::time_duration timeDuration();

LANBASE_API boost::gregorian::date startOfEpoch();
LANBASE_API boost::posix_time::ptime startOfEpochPtime();

// Both ignore the flag byte: the caller knows which kind of stamp it holds.
LANBASE_API boost::posix_time::ptime absoluteTimestampToPtime(std::uint64_t stamp);
LANBASE_API boost::posix_time::time_duration relativeTimeStampToTimeduration(std::uint64_t stamp);

// Truncated toward zero; special values pass through as their tick counts / 1000.
LANBASE_API std::uint64_t toOrlanTime(boost::posix_time::ptime t);
LANBASE_API std::uint64_t toOrlanTimeFromPosix(const boost::posix_time::ptime& t);

// True for absolute stamps before 9999-12-31 00:00:00 UTC; a relative stamp never passes.
LANBASE_API bool isTimestampCorrect(std::uint64_t stamp);

// A frame buffer stamped 0 from the host's factory; null without a factory.
LANBASE_API MFF::ICompressedBuffer* AllocateBuffer(MFF::IMultimediaFrameFactory* factory, const char* formatName,
                                                   unsigned int size, bool keyFrame);

// Diagnostic text: "2020-Jan-05 10:00:00[.ffffff]" for an absolute stamp,
// "HH:MM:SS[.ffffff]" for a relative one, "~" and the number when neither works.
LANBASE_API std::string timestampToString(std::uint64_t stamp);
// Reads the absolute diagnostic form back; the library's errors reach the caller.
LANBASE_API std::uint64_t stringToTimestamp(const std::string& text);
// text parsed with a Boost.Date_Time input format; the library's errors reach the caller.
LANBASE_API boost::posix_time::ptime getPTime(const std::string& text, const std::string& format);
LANBASE_API std::uint64_t toOrlanTime(const std::string& text, const std::string& format);
// An absolute stamp written with a Boost.Date_Time output format.
LANBASE_API std::string toDeviceTime(std::uint64_t stamp, const std::string& format);
// "[start(start) - end(end)]" with both stamps in diagnostic and decimal form.
LANBASE_API std::string rangeToString(const GDRV::DateTimeRange& range);
// The offset of a trailing "+HH:MM" or "-HH:MM" in milliseconds, 0 without one.
LANBASE_API int getTimeZone(const std::string& text);
// "5:30", "-5:30", "-0:30" for an offset in minutes.
LANBASE_API std::string timeZoneToString(int minutes);

} // namespace Utility
} // namespace QRN8
