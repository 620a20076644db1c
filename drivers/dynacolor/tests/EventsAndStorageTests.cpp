// Tables without a network: the motion stream parser, the position reply of the PTZ channel, the storage list,
// the time zone, file names and record times of the recording download, and the file writer.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>

#include "DriverModule.h"
#include "EventRaising.h"
#include "FakeHost.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "dynacolor/MetadataReader.h"
#include "dynacolor/StorageReaders.h"
#include "dynacolor/TelemetryChannel.h"

using namespace Dynacolor;

namespace {

struct Detector : QRN8::Analytics::IDetector {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Destroy() override {}
};

// The host sees only the changes of the motion state: "B" for a begin, "E" for an end.
struct MotionFixture {
    MotionFixture() {
        factory = boost::make_shared<QRN8::Utility::Detector::EventFactory>(&detector, &host, &log);
        parser.setEventFactory(factory);
        parser.setLogger(&log);
    }
    // The parser consumes every chunk whole; digits it holds stay in it.
    std::string feed(const std::string& chunk) {
        MetadataParser::Range rest = parser.process(MetadataParser::Range(chunk.data(), chunk.data() + chunk.size()));
        EXPECT_TRUE(rest.empty());
        return phases();
    }
    std::string phases() {
        std::string phases;
        for (const AnalyticsTest::EventRecord& event : host.events())
            phases += event.phase == 1 ? "B" : "E";
        return phases;
    }
    OrlanTest::RecordingLogger log{0};
    Detector detector;
    AnalyticsTest::FakeEventHost host;
    boost::shared_ptr<QRN8::Utility::Detector::EventFactory> factory;
    MetadataParser parser;
};

} // namespace

TEST(MotionParser, ChunksGiveTheStateChanges) {
    struct Row {
        std::vector<std::string> chunks;
        std::string events; // after the last chunk
        std::string held;   // digits held for the next read
        std::int32_t threshold;
    } rows[] = {
        {{"$1e$"}, "", "", 0},           // 30 ends what is not open: nothing
        {{"$78$", "$5a$"}, "B", "", 20}, // threshold 20, 90 > 80 begins
        {{"$78$", "$5a$", "$5b$", "$10$"}, "BE", "", 20},
        {{"0$$000$"}, "", "", 0}, // two zeros
        {{"$$$"}, "", "", 0},
        {{"$65$3$x5$7$", "$5$"}, "", "", 1},  // threshold 1, 3 ends nothing; x stops the scan
        {{"$c8$5$ffffffff$"}, "BE", "", 100}, // threshold 100: 5 begins, -1 ends
        {{"$c8$123456789$5$"}, "", "", 100},  // nine significant digits stop the scan
        // Held digits: a value split over two reads is one value (20 begins above 15; 1 and 4 would not).
        {{"$b9$1", "4$"}, "B", "", 85},
        {{"$5a"}, "", "5a", 0},              // no "$" yet: waits
        {{"00000000000000005a"}, "", "", 0}, // beyond 16 bytes: taken as it stands (90, threshold 0: end)
        // "$" before each value: the read after the first shows the held digits were whole; from then on the digits
        // at the end of a read are a value.
        {{"$78", "$5a"}, "B", "", 20},
        {{"$78", "$5a", "$10"}, "BE", "", 20},
        {{"$78", "$5a$5b$10"}, "BE", "", 20},
        // A camera seen closing its values keeps its split values whole.
        {{"$78$", "$5a"}, "", "5a", 20},
        {{"$78$$5a"}, "", "5a", 20},
        {{"$78$", "$5", "a$"}, "B", "", 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.chunks));
        MotionFixture f;
        std::string events;
        for (const std::string& chunk : row.chunks)
            events = f.feed(chunk);
        EXPECT_EQ(events, row.events);
        EXPECT_EQ(f.parser.held(), row.held);
        EXPECT_EQ(f.parser.threshold(), row.threshold);
    }
}

TEST(MotionParser, HeldDigitsAreTheLastValueWhenTheStreamEndsAndDroppedWhenItIsCut) {
    MotionFixture f;
    f.feed("$78$$5a");
    f.parser.endOfStream();
    EXPECT_EQ(f.phases(), "B");
    EXPECT_EQ(f.parser.held(), "");
    // Cut after "6": the next connection's "4" is 4 (an end), not 100.
    f.feed("$6");
    f.parser.discardHeld();
    f.parser.endOfStream();
    EXPECT_EQ(f.feed("4$"), "BE");
}

TEST(MotionParser, EmptyInputIsLoggedAndLeft) {
    MotionFixture f;
    const char* text = "";
    MetadataParser::Range rest = f.parser.process(MetadataParser::Range(text, text));
    EXPECT_TRUE(rest.empty());
    EXPECT_TRUE(f.log.contains(" Input is empty."));
}

TEST(PositionReply, LinesInOrderWithLineBreaks) {
    struct Row {
        const char* body;
        bool parsed;
        bool castFails;
        int pan, tilt, zoom;
    } rows[] = {
        {"zoom = 10\r\npan = 12.7\r\ntilt = -3.9\r\n", true, false, 12, -3, 10},
        {"x\nzoom = 1\nother\npan = 2\ntilt = 3\nrest", true, false, 2, 3, 1},
        {"zoom = 1e1\rpan = -0.5\ftilt = +4\n", true, false, 0, 4, 10},
        {"pan = 12\r\ntilt = 3\r\nzoom = 10\r\n", false, false, 0, 0, 0},
        {"zoom = 10\r\npan = 12\r\ntilt = 3", false, false, 0, 0, 0},
        {"zoom = 10\r\npan = 1 2\r\ntilt = 3\r\n", true, true, 0, 0, 0},
        {"zoom = 10\r\npan = 0x10\r\ntilt = 3\r\n", true, true, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        int pan = 0, tilt = 0, zoom = 0;
        if (row.castFails) {
            EXPECT_THROW(parsePositionReply(row.body, pan, tilt, zoom), std::exception);
            continue;
        }
        EXPECT_EQ(parsePositionReply(row.body, pan, tilt, zoom), row.parsed);
        if (row.parsed) {
            EXPECT_EQ(pan, row.pan);
            EXPECT_EQ(tilt, row.tilt);
            EXPECT_EQ(zoom, row.zoom);
        }
    }
}

TEST(StorageReaders, TimeZoneItem) {
    struct Row {
        const char* body;
        boost::optional<std::int32_t> hours;
    } rows[] = {
        {"root.Time.TimeZone=GMT+8\n", 8},
        {"TimeZone=GMT8\n", 8},
        {"TimeZone=GMT-5\n", -5},
        {"TimeZone=GMT+05:30\n", 5},
        {"TimeZone=GMT10\n", 10}, // both digits are the hours
        {"TimeZone=GMT-11\n", -11},
        {"TimeZone=UTC\nTimeZone=GMT+3\n", 3},
        {"Network.RTSP.Port=554\n", boost::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(readTimeZone(row.body), row.hours);
    }
    EXPECT_THROW(readTimeZone("TimeZone=GMT+99999999999\n"), std::out_of_range);
}

TEST(StorageReaders, RecordTimesFromNameAndList) {
    // 2019-01-01 04:00:00 and 12:15:00 UTC.
    const std::uint64_t four = 1546315200000ull;
    const std::uint64_t quarterPastTwelve = 1546344900000ull;
    struct Row {
        const char* name;
        const char* end;
        std::int32_t zone;
        bool made;
        std::uint64_t begin;
    } rows[] = {
        {"20190101_120000.avi", "2019-01-01 12:15:00", 8, true, four},
        {"20190101_040000.avi", "2019-01-01 12:15:00", 0, true, four},
        {"ch1-20190101_000000.avi", "2019-01-01 12:15:00", -4, true, four},
        {"cam1_20190101_120000.avi", "2019-01-01 12:15:00", 0, false, 0}, // "1" + "20190101": no valid time
        {"recording.avi", "2019-01-01 12:15:00", 0, false, 0},
        {"20191301_120000.avi", "2019-01-01 12:15:00", 0, false, 0}, // month 13
        {"20190230_120000.avi", "2019-01-01 12:15:00", 0, false, 0}, // 30 February
        {"20190101_120000.avi", "2019-01-01 12:15", 0, false, 0},    // end without seconds
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boost::optional<Record> record = makeRecord(row.name, row.end, row.zone);
        ASSERT_EQ(static_cast<bool>(record), row.made);
        if (!record)
            continue;
        EXPECT_EQ(record->begin, row.begin);
        EXPECT_EQ(record->end, quarterPastTwelve);
        EXPECT_EQ(record->fileName, row.name);
    }
}

TEST(StorageReaders, OverlapWithTheRange) {
    const std::uint64_t B = 1000, E = 2000;
    struct Row {
        std::uint64_t begin, end;
        bool selected;
    } rows[] = {
        {1100, 1900, true},  // inside
        {500, 1500, true},   // across the begin
        {1500, 2500, true},  // across the end
        {500, 2500, true},   // covers it
        {1000, 2000, true},  // the range itself
        {500, 1000, false},  // ends at the begin
        {2000, 2500, false}, // begins at the end
        {100, 900, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(overlaps(Record{row.begin, row.end, "f"}, B, E), row.selected) << row.begin << "-" << row.end;
}

TEST(StorageReaders, ListLinesOneAtATime) {
    struct Row {
        std::vector<std::string> chunks;
        std::map<std::string, std::string> entries;
        std::string left;
    } rows[] = {
        {{"20190101_120000.avi 2019-01-01 12:15:00 1048576\r\n"}, {{"20190101_120000.avi", "2019-01-01 12:15:00"}}, ""},
        // Cut in the middle of a line: read once the next chunk completes it.
        {{"a_1.avi 2019-01-01 12:1", "5:00 10\nb_2.avi 2019-01-02 00:00:00 7\r"},
         {{"a_1.avi", "2019-01-01 12:15:00"}, {"b_2.avi", "2019-01-02 00:00:00"}},
         ""},
        // A line without its size is skipped, not joined with the next.
        {{"a.avi 2019-01-01 12:15:00\nb.avi 2019-01-01 13:00:00 5\n"}, {{"b.avi", "2019-01-01 13:00:00"}}, ""},
        {{"lonely\n\n\nc.avi  2019-01-01 14:00:00   9\n"}, {{"c.avi", "2019-01-01 14:00:00"}}, ""},
        // The later line of a name wins; an unfinished line waits.
        {{"d.avi 2019-01-01 01:00:00 1\nd.avi 2019-01-01 02:00:00 1\ne.avi 2019"},
         {{"d.avi", "2019-01-01 02:00:00"}},
         "e.avi 2019"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.chunks));
        RecordsReader reader;
        std::string buffer;
        for (const std::string& chunk : row.chunks) {
            buffer += chunk;
            RecordsReader::Range rest =
                reader.process(RecordsReader::Range(buffer.data(), buffer.data() + buffer.size()));
            buffer.assign(rest.begin(), rest.end());
        }
        EXPECT_EQ(reader.entries(), row.entries);
        EXPECT_EQ(buffer, row.left);
    }
}

TEST(StorageReaders, PlainFileNamesOnly) {
    for (const char* good : {"20190101_120000.avi", "a", "a b.avi", ".hidden", "..x"})
        EXPECT_TRUE(isPlainFileName(good)) << good;
    for (const std::string& bad :
         {std::string(), std::string("."), std::string(".."), std::string("../x.avi"), std::string("a/b"),
          std::string("a\\b"), std::string("a\tb"), std::string(256, 'a'), std::string("a\0b", 3)})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
}

TEST(StorageReaders, FileWriterReplacesThenAppendsAndRemoves) {
    OrlanTest::TempFolder folder("dynacolor-writer");
    const std::string path = folder.write("f.avi", "old bytes of an earlier run");
    StreamReader writer;
    writer.setPath(path);
    const std::string first = "abc", second = "defg";
    EXPECT_TRUE(writer.process(StreamReader::Range(first.data(), first.data() + first.size())).empty());
    EXPECT_TRUE(writer.process(StreamReader::Range(second.data(), second.data() + second.size())).empty());
    EXPECT_EQ(folder.read("f.avi"), "abcdefg");
    EXPECT_FALSE(writer.error());
    writer.removeFile();
    EXPECT_FALSE(std::ifstream(path).good());

    // A folder that does not exist: the writer fails, consumes nothing and leaves no file.
    StreamReader missing;
    missing.setPath(folder.file("none/f.avi"));
    EXPECT_EQ(missing.process(StreamReader::Range(first.data(), first.data() + first.size())).size(), 3);
    EXPECT_TRUE(missing.error());
}
