#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "TimeStamp.h"

using namespace QRN8::Utility;
namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

namespace {

const std::uint64_t RELATIVE_STAMP = 0x0100000000000000ull;

struct CountingFactory : QRN8::MFF::IMultimediaFrameFactory {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8::MFF::ICompressedBuffer* AllocateCompressedFrame(const char* format, unsigned int size, std::uint64_t stamp,
                                                          bool key) override {
        ++calls;
        lastFormat = format;
        lastSize = size;
        lastStamp = stamp;
        lastKey = key;
        return result;
    }
    QRN8::MFF::ICompositeBuffer* AllocateCompositeFrame(const char*, unsigned int, unsigned int, std::uint64_t,
                                                        unsigned int, unsigned int) override {
        return nullptr;
    }
    QRN8::MFF::IPlanarBuffer* AllocatePlanarFrame(const char*, unsigned int, unsigned int, unsigned int, unsigned int,
                                                  unsigned int, unsigned int, std::uint64_t, unsigned int,
                                                  unsigned int) override {
        return nullptr;
    }
    QRN8::MFF::IAudioBuffer* AllocateAudioCompressedFrame(const char*, unsigned int, std::uint64_t) override {
        return nullptr;
    }
    QRN8::MFF::IAudioBuffer* AllocateAudioPcmFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                                   unsigned int, unsigned int) override {
        return nullptr;
    }
    QRN8::MFF::IAudioBuffer* AllocateAudioG7xxFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                                    QRN8::MFF::AudioEncoding) override {
        return nullptr;
    }
    int calls = 0;
    std::string lastFormat;
    unsigned int lastSize = 0;
    std::uint64_t lastStamp = 99;
    bool lastKey = false;
    QRN8::MFF::ICompressedBuffer* result = nullptr;
};

struct Buffer : QRN8::MFF::ICompressedBuffer {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    std::uint64_t GetTimeStamp() override { return 0; }
    const char* GetName() override { return ""; }
    QRN8::MFF::BufferTypes GetBufferType() override { return QRN8::MFF::BUFFER_COMPRESSED; }
    void Destroy() override {}
    unsigned char* GetData() override { return nullptr; }
    unsigned int GetSize() override { return 0; }
    bool IsKeyFrame() override { return false; }
};

} // namespace

TEST(TimeStamp, BuildsStampsFromSecondsAndTimeval) {
    EXPECT_EQ(timeStamp(0, 0), 0u);
    EXPECT_EQ(timeStamp(1, 500), 1500u);
    EXPECT_EQ(timeStamp(1, 1500), 2500u);
    EXPECT_EQ(timeStamp(4000000000u, 999), 4000000000999ull);
    EXPECT_EQ(timeStamp(timeval{1, 999999}), 1999u);
    EXPECT_EQ(timeStamp(timeval{-1, 0}), static_cast<std::uint64_t>(-1000));
}

TEST(TimeStamp, CurrentTimeAgreesWithTheDateLibrary) {
    std::uint64_t before = toOrlanTime(pt::microsec_clock::universal_time());
    std::uint64_t now = timeStamp();
    pt::time_duration duration = timeDuration();
    std::uint64_t after = toOrlanTime(pt::microsec_clock::universal_time());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GE(static_cast<std::uint64_t>(duration.total_milliseconds()), now);
    EXPECT_TRUE(isTimestampCorrect(now));
    EXPECT_EQ(startOfEpoch(), gr::date(1970, 1, 1));
    EXPECT_EQ(startOfEpochPtime(), pt::ptime(gr::date(1970, 1, 1)));
}

TEST(TimeStamp, ValidityTestCoversTheWholeValue) {
    EXPECT_TRUE(isTimestampCorrect(0));
    EXPECT_TRUE(isTimestampCorrect(MAX_TIMESTAMP - 1));
    EXPECT_FALSE(isTimestampCorrect(MAX_TIMESTAMP));
    EXPECT_FALSE(isTimestampCorrect(RELATIVE_STAMP));
    EXPECT_EQ(absoluteTimestampToPtime(MAX_TIMESTAMP), pt::ptime(gr::date(9999, 12, 31)));
}

TEST(TimeStamp, ConversionsToDateTimeIgnoreTheFlagByte) {
    EXPECT_EQ(absoluteTimestampToPtime(RELATIVE_STAMP + 1000), pt::ptime(gr::date(1970, 1, 1), pt::seconds(1)));
    EXPECT_EQ(absoluteTimestampToPtime(0xFE00000000000000ull + 1),
              pt::ptime(gr::date(1970, 1, 1), pt::milliseconds(1)));
    std::uint64_t stamp = RELATIVE_STAMP + ((25 * 60 + 1) * 60 + 1) * 1000 + 1;
    EXPECT_EQ(relativeTimeStampToTimeduration(stamp), pt::time_duration(25, 1, 1) + pt::milliseconds(1));
}

TEST(TimeStamp, ConversionsFromDateTimeTruncateTowardZero) {
    const pt::ptime epoch(gr::date(1970, 1, 1));
    EXPECT_EQ(toOrlanTime(epoch + pt::microseconds(1999)), 1u);
    EXPECT_EQ(toOrlanTime(epoch - pt::microseconds(1500)), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(toOrlanTimeFromPosix(epoch + pt::microseconds(1999)), 1u);
    EXPECT_EQ(toOrlanTime(pt::ptime(gr::date(2020, 1, 5), pt::hours(10))), 1578218400000ull);

    const std::uint64_t special = 9223372036854775ull;
    EXPECT_EQ(toOrlanTime(pt::ptime(boost::date_time::not_a_date_time)), special);
    EXPECT_EQ(toOrlanTime(pt::ptime(boost::date_time::pos_infin)), special);
    EXPECT_EQ(toOrlanTime(pt::ptime(boost::date_time::neg_infin)), static_cast<std::uint64_t>(-9223372036854775ll));
}

TEST(TimeStamp, AllocateBufferAsksTheFactoryForAFrameStampedZero) {
    EXPECT_EQ(AllocateBuffer(nullptr, "H264", 10, true), nullptr);

    CountingFactory factory;
    EXPECT_EQ(AllocateBuffer(&factory, "H264", 10, true), nullptr);
    Buffer buffer;
    factory.result = &buffer;
    EXPECT_EQ(AllocateBuffer(&factory, "JPEG", 20, false), &buffer);
    EXPECT_EQ(factory.calls, 2);
    EXPECT_EQ(factory.lastFormat, "JPEG");
    EXPECT_EQ(factory.lastSize, 20u);
    EXPECT_EQ(factory.lastStamp, 0u);
    EXPECT_FALSE(factory.lastKey);
}

TEST(TimeText, PrintsAbsoluteRelativeAndUnconvertibleStamps) {
    const struct {
        std::uint64_t stamp;
        const char* text;
    } cases[] = {
        {0, "1970-Jan-01 00:00:00"},
        {1500, "1970-Jan-01 00:00:01.500000"},
        {1578218400000ull, "2020-Jan-05 10:00:00"},
        {RELATIVE_STAMP + 1500, "00:00:01.500000"},
        {RELATIVE_STAMP + 100ull * 3600 * 1000, "100:00:00"},
        {0x0200000000000000ull + 1500, "1970-Jan-01 00:00:01.500000"},
        {253402300799999ull, "9999-Dec-31 23:59:59.999000"},
        {253402300800000ull, "~253402300800000"},
        {0x00FFFFFFFFFFFFFFull, "~72057594037927935"},
        {0xFFFFFFFFFFFFFFFFull, "~18446744073709551615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timestampToString(c.stamp), c.text) << c.stamp;
}

TEST(TimeText, PrintsRanges) {
    EXPECT_EQ(rangeToString(QRN8::GDRV::DateTimeRange{0, 1500}),
              "[1970-Jan-01 00:00:00(0) - 1970-Jan-01 00:00:01.500000(1500)]");
}

TEST(TimeText, DiagnosticFormReadsBack) {
    const std::uint64_t stamps[] = {
        0, 1, 999, 1500, 1578218400123ull, 951782400000ull /* 2000-02-29 */, 253402300799999ull};
    for (std::uint64_t stamp : stamps)
        EXPECT_EQ(stringToTimestamp(timestampToString(stamp)), stamp) << stamp;
}

TEST(TimeText, ParserIsLenientAboutFractionsAndSeparators) {
    const struct {
        const char* text;
        std::uint64_t stamp;
    } cases[] = {
        {"1970-Jan-01 00:00:01.5", 1500}, {"1970-Jan-01 00:00:01.1234567", 1123},
        {"1970-Jan-01 00:00:01", 1000},   {"1970-Jan-01 00:00:01Z trailing", 1000},
        {"1970/Jan/01T00-00-01", 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringToTimestamp(c.text), c.stamp) << c.text;
}

TEST(TimeText, ParserPassesTheLibraryErrorsOn) {
    EXPECT_ANY_THROW(stringToTimestamp("1970-Foo-01 00:00:00"));
    EXPECT_ANY_THROW(stringToTimestamp("70-Jan-01 00:00:00"));
    EXPECT_ANY_THROW(getPTime("2020-13-01", "%Y-%m-%d"));
}

TEST(TimeText, CallerFormatsParseAndPrint) {
    EXPECT_EQ(getPTime("2020-01-05T10:00:00", "%Y-%m-%dT%H:%M:%S"), pt::ptime(gr::date(2020, 1, 5), pt::hours(10)));
    EXPECT_EQ(toOrlanTime("2020-01-05T10:00:00", "%Y-%m-%dT%H:%M:%S"), 1578218400000ull);
    EXPECT_EQ(toDeviceTime(1578218400000ull, "%Y-%m-%dT%H:%M:%SZ"), "2020-01-05T10:00:00Z");
    EXPECT_EQ(toDeviceTime(1578218400250ull, "%Y%m%d %H%M%S%F"), "20200105 100000.250000");
}

TEST(TimeZone, ReadsTrailingOffsets) {
    const struct {
        const char* text;
        int offset;
    } cases[] = {
        {"2020-01-05T10:00:00+05:30", 5 * 3600000 + 30 * 60000},
        {"2020-01-05T10:00:00-05:30", -(5 * 3600000 + 30 * 60000)},
        {"+00:45", 45 * 60000},
        {"2020-01-05T10:00:00Z", 0},
        {"+5:30", 0},
        {"", 0},
        {"x+05-30", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getTimeZone(c.text), c.offset) << c.text;
}

TEST(TimeZone, WritesOffsetsKeepingTheSign) {
    const struct {
        int minutes;
        const char* text;
    } cases[] = {{180, "3:00"},  {330, "5:30"}, {-330, "-5:30"}, {0, "0:00"},
                 {-30, "-0:30"}, {45, "0:45"},  {-600, "-10:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(timeZoneToString(c.minutes), c.text) << c.minutes;
}
