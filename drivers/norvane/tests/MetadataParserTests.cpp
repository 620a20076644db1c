// The metadata document as the parser reads it: envelope, records, time stamps, trace lines, and camera input
// that must not escape the link (truncated, malformed, too deep).
#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>

#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "InputSweeps.h"
#include "RecordingLogger.h"
#include "norvane/MetadataParser.h"

using boost::property_tree::ptree;

namespace {

// One call of the parser's callback, copied out because the tree is only passed by reference.
// hasObjects is kept apart from objectCount, since a record without "objects" and one with an
// empty list both count 0.
struct Record {
    std::string detectorId;
    bool hasObjects;
    std::size_t objectCount;
    std::uint64_t timeStamp;
};

// The callback captures this, so a Fixture must stay where it was built. parser is declared last:
// the logger and the records it uses exist before it and are destroyed after it.
struct Fixture {
    explicit Fixture(bool fullDebug = false, bool failFirst = false)
        : parser(
              [this, failFirst](boost::optional<const ptree&> objects, std::uint64_t stamp, const std::string& id) {
                  // The record is stored before the throw, so ids() also lists the one whose
                  // handling failed. With failFirst only the first call throws; later ones show
                  // whether the parser went on. The size of the tree is its number of direct
                  // children, here the array's elements.
                  records.push_back({id, bool(objects), objects ? objects->size() : 0, stamp});
                  if (failFirst && records.size() == 1)
                      throw boost::property_tree::ptree_bad_data("bad width", std::string("x"));
              },
              &logger, fullDebug) {}

    // Each document must be consumed whole, whether it is delivered, dropped or empty. The
    // returned rest is empty and sits at the document's end, and process also moves the caller's
    // range up to its end.
    void feed(const std::string& document) {
        Norvane::MetadataParser::Range input(document.data(), document.data() + document.size());
        const Norvane::MetadataParser::Range rest = parser.process(input);
        EXPECT_EQ(rest.begin(), document.data() + (document.empty() ? 0 : document.size()));
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(input.begin(), input.end()) << "the chain sees the whole document taken";
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Record& record : records)
            out.push_back(record.detectorId);
        return out;
    }

    OrlanTest::RecordingLogger logger;
    std::vector<Record> records;
    Norvane::MetadataParser parser;
};

// The two records carry one and two objects, so the counts alone show which objects went with
// which record.
const std::string BOTH = R"({"PoseDetector":{"detectorId":"PoseDetector","objects":[{"id":1}]},)"
                         R"("CortiqTracker":{"detectorId":"CortiqTracker","objects":[{"id":7},{"id":8}]}})";
// Built from BOTH, so it has to stay below it: globals in one file are initialised in order of
// definition.
const std::string WRAPPED_BOTH =
    R"(<tt:MetadataStream xmlns:tt="http://www.onvif.org/ver10/schema">)" + BOTH + "</tt:MetadataStream>";

} // namespace

// Each row gets a fresh parser and compares the ids in order of arrival. Two rows mark the line
// between partial and no delivery: a missing "detectorId" is met while walking the records, so "A"
// has already gone out, whereas a missing brace fails the parse before any record is delivered.
TEST(NorvaneMetadataParser, DocumentsGiveTheirRecordsInOrder) {
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> ids;
    };
    // The marker row holds the characters "> inside a JSON string. Cutting there would leave b"}},
    // which is not JSON, so the expected id shows that the text was read as a whole.
    const std::vector<Case> cases = {
        {"unwrapped object", BOTH, {"PoseDetector", "CortiqTracker"}},
        {"wrapped", WRAPPED_BOTH, {"PoseDetector", "CortiqTracker"}},
        {"wrapper without closing tag", "  <tt:MetadataStream a=\"b\">" + BOTH, {"PoseDetector", "CortiqTracker"}},
        {"root array",
         R"([{"detectorId":"CortiqTracker"},{"detectorId":"PoseDetector"}])",
         {"CortiqTracker", "PoseDetector"}},
        {"empty id skipped",
         R"([{"detectorId":""},{"detectorId":{}},{"detectorId":"CortiqTracker"}])",
         {"CortiqTracker"}},
        {"number id", R"({"a":{"detectorId":12}})", {"12"}},
        {"routed by detectorId, duplicates kept",
         R"({"PoseDetector":{"detectorId":"CortiqTracker"},"x":{"detectorId":"CortiqTracker"}})",
         {"CortiqTracker", "CortiqTracker"}},
        // An unwrapped string holding the opening marker loses nothing.
        {"marker inside a string", R"({"r":{"detectorId":"CortiqTracker","note":"a\">b"}})", {"CortiqTracker"}},
        {"plain root", "42", {}},
        // A record without "detectorId" drops the rest; what came before stays delivered.
        {"missing detectorId", R"([{"detectorId":"A"},{"objects":[]},{"detectorId":"B"}])", {"A"}},
        {"unreadable JSON", R"({"r":{"detectorId":"A"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.feed(c.document);
        EXPECT_EQ(fixture.ids(), c.ids);
    }
}

// The first document comes before any stamp and gets 0. The stamp set afterwards applies to both
// records of the next document, and info of another type in between does not disturb it.
TEST(NorvaneMetadataParser, ObjectsAndTimeStamps) {
    Fixture fixture;
    fixture.feed(R"([{"detectorId":"CortiqTracker"}])");
    fixture.parser.handleInfo(boost::any(QRN8::Utility::FilterInfo::SetTimeStamp{123456789}));
    fixture.parser.handleInfo(boost::any(std::string("other info is ignored")));
    fixture.feed(BOTH);
    ASSERT_EQ(fixture.records.size(), 3u);
    EXPECT_FALSE(fixture.records[0].hasObjects);
    EXPECT_EQ(fixture.records[0].timeStamp, 0u);
    EXPECT_EQ(fixture.records[1].objectCount, 1u);
    EXPECT_EQ(fixture.records[2].objectCount, 2u);
    EXPECT_EQ(fixture.records[1].timeStamp, 123456789u);
    EXPECT_EQ(fixture.records[2].timeStamp, 123456789u);
}

// The first record's callback throws, yet both ids arrive and one "Can't get json data" line is
// logged for the two records. The second fixture feeds the same records unwrapped, which adds the
// "data without wrapper" line.
TEST(NorvaneMetadataParser, FailingDetectorLosesOnlyItsRecordAndTracesWithFullDebug) {
    Fixture fixture(true, true);
    fixture.feed(WRAPPED_BOTH);
    EXPECT_EQ(fixture.ids(), (std::vector<std::string>{"PoseDetector", "CortiqTracker"}));
    EXPECT_EQ(fixture.logger.count(" TRACE: [ex] Can't get json data"), 1u);
    EXPECT_EQ(fixture.logger.count(" TRACE: [ex] buffer: " + WRAPPED_BOTH), 1u);
    EXPECT_FALSE(fixture.logger.contains("data without wrapper"));

    Fixture plain(true);
    plain.feed(BOTH);
    EXPECT_EQ(plain.logger.count(" TRACE: [ex] buffer: " + BOTH), 2u);
    EXPECT_EQ(plain.logger.count(" TRACE: [ex] data without wrapper : " + BOTH), 1u);
    // Even the trace lines are logged at error level and under one function name, so a change of
    // either shows up here.
    for (const OrlanTest::LogEntry& entry : plain.logger.entries()) {
        EXPECT_EQ(entry.level, QRN8::LOG_LEVEL_ERROR);
        EXPECT_EQ(entry.function, "Norvane::MetadataParser::parseInput");
    }

    // Without full debug a good document leaves the log empty.
    Fixture quiet;
    quiet.feed(BOTH);
    EXPECT_TRUE(quiet.logger.entries().empty());
}

TEST(NorvaneMetadataParser, BadCameraInputIsDroppedAndLoggedOncePerSession) {
    Fixture fixture;
    // Balanced and valid as JSON, so only its depth can get it refused: 65 levels against the
    // limit of 64 named in the log.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    // Brackets inside a string do not count as depth, so 100 of them pass and "A" is delivered. It
    // is fed after two bad documents, which also shows that a drop does not stop the parser.
    const std::string deepInString = "[{\"detectorId\":\"A\",\"s\":\"" + std::string(100, '[') + "\"}]";
    fixture.feed(deep);
    fixture.feed("{");
    fixture.feed(deepInString);
    EXPECT_EQ(fixture.ids(), std::vector<std::string>{"A"});
    // Two documents were dropped but one line is written, and it is the first drop's, hence the
    // mention of the level limit.
    EXPECT_EQ(fixture.logger.count(" Metadata document dropped: "), 1u);
    EXPECT_TRUE(fixture.logger.contains("64 levels"));

    // With full debug, two dropped documents still give just one line of each kind.
    Fixture traced(true);
    traced.feed("{");
    traced.feed("{");
    EXPECT_EQ(traced.logger.count(" Metadata document dropped: "), 1u);
    EXPECT_EQ(traced.logger.count(" TRACE: [ex] document dropped: "), 1u);

    Fixture empty;
    empty.feed("");
    EXPECT_EQ(empty.logger.count(" Input is empty."), 1u);
}

// A cut document gives no record it does not hold whole: what it delivers is the whole document's first records,
// each with all its objects.
TEST(NorvaneMetadataParser, TruncatedDocumentsNeverEscape) {
    // Folds a record into one comparable string. In the array below, the first record becomes
    // "A:2@0" and the second "B:none@0", so a lost object shows as clearly as a lost record.
    const auto described = [](const std::vector<Record>& records) {
        std::vector<std::string> out;
        for (const Record& r : records)
            out.push_back(r.detectorId + (r.hasObjects ? ":" + std::to_string(r.objectCount) : ":none") + "@" +
                          std::to_string(r.timeStamp));
        return out;
    };
    const std::string array = R"([{"detectorId":"A","objects":[{"id":1},{"id":2}]},{"detectorId":"B"}])";
    for (const std::string& document : {BOTH, WRAPPED_BOTH, array}) {
        SCOPED_TRACE(document);
        Fixture whole;
        whole.feed(document);
        const std::vector<std::string> all = described(whole.records);
        ASSERT_EQ(all.size(), 2u);
        // A prefix need not give nothing: a wrapped document cut right after its JSON still holds
        // both records, as the closing tag is optional. The test therefore asks for a leading part
        // of the full list.
        OrlanTest::forEachPrefix(document, [&](const std::string& prefix) {
            SCOPED_TRACE(prefix.size());
            // Full debug is on so that the trace output also meets cut input.
            Fixture fixture(true);
            EXPECT_NO_THROW(fixture.feed(prefix));
            const std::vector<std::string> got = described(fixture.records);
            // This guards the next line, where more records than the whole document has would move
            // the iterator past the end.
            ASSERT_LE(got.size(), all.size());
            EXPECT_EQ(got, std::vector<std::string>(all.begin(), all.begin() + got.size()));
        });
    }
}

TEST(NorvaneMetadataParser, ExtractWrapped) {
    struct Case {
        const char* text;
        bool found;
        const char* result;
    };
    // The result runs from the first opening marker to the first closing tag after it, or to the
    // end of the text if there is none. In the third row the closing tag stands before the marker
    // and is ignored. In the fourth, the second marker belongs to the content, giving x">y.
    const Case cases[] = {
        {"a\">json</tt:MetadataStream>", true, "json"},
        {"a\">json", true, "json"},
        {"</tt:MetadataStream>a\">json", true, "json"},
        {"a\">x\">y</tt:MetadataStream>z</tt:MetadataStream>", true, "x\">y"},
        {"no marker", false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The preset value shows that a failed search leaves the output as it was.
        std::string result = "untouched";
        EXPECT_EQ(Norvane::extractWrapped(c.text, "\">", "</tt:MetadataStream>", result), c.found);
        EXPECT_EQ(result, c.result);
    }
}

// Blanks around a number are accepted, but everything between them must belong to it.
TEST(NorvaneMetadataNumbers, WholeTextOrBadData) {
    EXPECT_EQ(Norvane::readNumber<int>(" -12\t"), -12);
    EXPECT_EQ(Norvane::readNumber<unsigned int>("7"), 7u);
    EXPECT_EQ(Norvane::readNumber<unsigned int>("4294967295"), 4294967295u);
    EXPECT_DOUBLE_EQ(Norvane::readNumber<double>(" 0.25 "), 0.25);
    EXPECT_DOUBLE_EQ(Norvane::readNumber<double>("1e2"), 100.0);
    // 4294967296 is one above the largest 32-bit value and "-1" is below zero; both must be
    // refused, not wrapped round. "1x" and "1 2" begin with a valid number but do not end with it.
    const char* const badUnsigned[] = {"-1", "", "  ", "1x", "1 2", "4294967296", "1.5", "0x10", "+1"};
    for (const char* text : badUnsigned) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Norvane::readNumber<unsigned int>(text), boost::property_tree::ptree_bad_data);
    }
    // "nan" and "inf" are refused although they name floating-point values, and "1e999" because it
    // exceeds the range of a double.
    const char* const badDouble[] = {"nan", "inf", "1,5", "abc", "1e999"};
    for (const char* text : badDouble) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Norvane::readNumber<double>(text), boost::property_tree::ptree_bad_data);
    }
    // A missing child throws ptree_bad_path, unlike unreadable text, which throws ptree_bad_data.
    // Both derive from ptree_error, so one handler can catch either.
    ptree node;
    node.put("width", " 640 ");
    EXPECT_EQ(Norvane::childNumber<int>(node, "width"), 640);
    EXPECT_THROW(Norvane::childNumber<int>(node, "height"), boost::property_tree::ptree_bad_path);
}
