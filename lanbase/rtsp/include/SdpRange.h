// The value of a Range (the RTSP header and the SDP attribute): normal play
// time ("npt=") or absolute time ("clock="), read, written and turned into
// framework time stamps.
#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/variant.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {
namespace SDP {

// The live point.
struct Now {};

// An npt time as written: hours:minutes:seconds, or seconds alone.
struct NptClassicFormat {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    double seconds = 0;
};
struct NptSecondsFormat {
    double seconds = 0;
};

// Absent, a clock time (UTC, no zone), an npt offset, or now.
typedef boost::variant<boost::blank, boost::posix_time::ptime, boost::posix_time::time_duration, Now> RangeTime;

struct RangeAttribute {
    RangeTime from;
    RangeTime to;
};

// True when the text begins with a whole Range value; what follows it is
// ignored. On false the record may hold part of the value.
LANBASE_API bool parseRangeAttribute(const std::string& text, RangeAttribute& range);
// The header text; empty for a record that has no text form.
LANBASE_API std::string toString(const RangeAttribute& range);
// Milliseconds of npt offsets, framework time stamps of clock times; a record
// without a number form leaves both as they were.
LANBASE_API void toTimestamps(const RangeAttribute& range, std::uint64_t& begin, std::uint64_t& end);

} // namespace SDP
} // namespace Utility
} // namespace QRN8
