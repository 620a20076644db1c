// Range values: read, written back, as numbers; every value also cut at every
// length.
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "SdpRange.h"
#include "TimeStamp.h"

using namespace QRN8::Utility;
using namespace QRN8::Utility::SDP;

namespace {

const std::uint64_t UNTOUCHED = 0xDEADBEEF;

std::uint64_t stampOf(const char* iso) {
    return QRN8::Utility::toOrlanTime(boost::posix_time::from_iso_string(iso));
}

} // namespace

TEST(SdpRange, ReadWriteAndNumbers) {
    struct Case {
        const char* text;
        bool parses;
        const char* written;
        std::uint64_t begin;
        std::uint64_t end;
    } cases[] = {
        {"npt=now-", true, "npt=now-", 0, 0},
        {"npt=10-20", true, "npt=10.000000-20.000000", 10000, 20000},
        {"npt=0:01:30.5-", true, "npt=90.500000-", 90500, 0},
        {"npt=-15", true, "npt=-15.000000", 0, 15000},
        // Rounded to the nearest millisecond, in both forms.
        {"npt=35.3-", true, "npt=35.300000-", 35300, 0},
        {"npt=0:00:35.3-", true, "npt=35.300000-", 35300, 0},
        {"npt=.5-5.", true, "npt=0.500000-5.000000", 500, 5000},
        {"npt=1.5e1-", true, "npt=15.000000-", 15000, 0},
        {"npt=10-20;x", true, "npt=10.000000-20.000000", 10000, 20000},
        {"npt=10-now", true, "", UNTOUCHED, UNTOUCHED},
        {"npt=now-now", true, "", UNTOUCHED, UNTOUCHED},
        {"npt=-", true, "", UNTOUCHED, UNTOUCHED},
        {"clock=20200101T120000.123456Z-20200101T130000Z", true, "clock=20200101T120000.123Z-20200101T130000Z",
         stampOf("20200101T120000.123456"), stampOf("20200101T130000")},
        {"clock=20200101T120000Z-", true, "clock=20200101T120000Z-", stampOf("20200101T120000"), 0},
        {"NPT=10-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt= 10-", false, "", UNTOUCHED, UNTOUCHED},
        {"clock=-5", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=12:30-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=10", false, "", UNTOUCHED, UNTOUCHED},
        {"", false, "", UNTOUCHED, UNTOUCHED},
        // Values no time stamp can hold.
        {"clock=20201301T000000Z-", false, "", UNTOUCHED, UNTOUCHED},
        {"clock=20200101Z-", false, "", UNTOUCHED, UNTOUCHED},
        {"clock=20200101T120000Z-2020T", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=1e400-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=2147483648-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=596524:00:00-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=4294967296:00:00-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=inf-", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=nan-", false, "", UNTOUCHED, UNTOUCHED},
        // The words count at either end, in any letter case.
        {"npt=10-inf", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=-NaN", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=0-Infinity", false, "", UNTOUCHED, UNTOUCHED},
        {"npt=2147483647-", true, "npt=2147483647.000000-", 2147483647000ull, 0},
        // The whole seconds, once rounded, decide.
        {"npt=2147483647.5-", true, "npt=2147483647.500000-", 2147483647500ull, 0},
        {"npt=596523:14:07.5-", true, "npt=2147483647.500000-", 2147483647500ull, 0},
        {"npt=2147483647.9996-", false, "", UNTOUCHED, UNTOUCHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RangeAttribute range;
        ASSERT_EQ(c.parses, parseRangeAttribute(c.text, range));
        if (!c.parses)
            continue;
        EXPECT_EQ(c.written, toString(range));
        std::uint64_t begin = UNTOUCHED, end = UNTOUCHED;
        toTimestamps(range, begin, end);
        EXPECT_EQ(c.begin, begin);
        EXPECT_EQ(c.end, end);
        // What is written reads back to the same text.
        if (*c.written != '\0') {
            RangeAttribute again;
            ASSERT_TRUE(parseRangeAttribute(c.written, again));
            EXPECT_EQ(c.written, toString(again));
        }
        // Cut short, a value parses or fails but never reads past its end.
        std::string text = c.text;
        for (std::size_t length = 0; length < text.size(); ++length) {
            RangeAttribute cut;
            parseRangeAttribute(text.substr(0, length), cut);
        }
    }
}

// The record a replay writes: a clock start, no end; "now" alone as live.
TEST(SdpRange, RecordsWrittenByTheirOwners) {
    RangeAttribute replay;
    replay.from = boost::posix_time::ptime(boost::gregorian::date(2020, 1, 1),
                                           boost::posix_time::hours(12) + boost::posix_time::microseconds(5));
    // At most three fraction digits are written.
    EXPECT_EQ("clock=20200101T120000.000Z-", toString(replay));
    RangeAttribute live;
    live.from = Now();
    EXPECT_EQ("npt=now-", toString(live));
    // No text form: a start after now, or an end alone as clock time.
    RangeAttribute odd;
    odd.to = boost::posix_time::ptime(boost::gregorian::date(2020, 1, 1));
    EXPECT_EQ("", toString(odd));
}
