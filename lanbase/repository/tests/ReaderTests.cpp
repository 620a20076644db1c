// Reader behaviour on small documents: what each reader accepts, what it
// skips and which error text it raises, one table per area of the format.
#include <functional>

#include <gtest/gtest.h>

#include "RepositoryTestSupport.h"

using namespace QRN8::GDRV;
using RepositoryTest::loadText;
using RepositoryTest::repository;

namespace {

// The reader texts in this group carry no colon, because runCases takes a colon in the expected
// error as the sign of a complete reason. A text added here with a colon in it would be compared
// without the "SAXParseException: " prefix and would not match.
const std::string MISSING = "Missing required attribute";
const std::string VALUE = "The value doesn't confirm schema";
const std::string STRUCTURE = "XML structure doesn't confirm schema";
const std::string INCONSISTENT = "The data is inconsistent";
const std::string NOT_SUPPORTED = "The repository format is not supported";
// The parser reports the library's number-format exception as a parse error.
const std::string NOT_A_NUMBER = "SAXParseException: invalid character encountered;";
// This text has colons, so runCases compares it as it stands against the start of the reason. The
// closing semicolon belongs to the comparison: it pins the end of the message, while the position
// that follows stays open.
const std::string TOO_LARGE = "SAXParseException: string representation overflows output binary result;";

// A detector needs its group to load.
const std::string GROUP = R"(<property id="detectorsGroup" xsi:type="PropertyStringType" value="Tracker"/>)";

// The caller supplies the root's attributes, so a row can leave out or alter type and version.
// Both namespaces are declared here already, which lets the content use xsi:type and unprefixed
// elements of the format. Attributes and content go in unescaped, so each caller has to pass
// well-formed XML.
std::string root(const std::string& attributes, const std::string& content = "") {
    return std::string("<?xml version=\"1.0\"?>\n<repository xmlns=\"") + TYPES_NAMESPACE_URI +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " + attributes + ">" + content + "</repository>";
}

// The id "vs" is the key that sourceProperties looks up, so the two must change together.
std::string inVideoSource(const std::string& properties) {
    return repository("<videoSource id=\"vs\">" + properties + "</videoSource>");
}

// GROUP comes along so that a row expected to load is not turned down by the detector group check.
// The id "d" is the key that detector() looks up.
std::string inDetector(const std::string& content) {
    return repository("<detector id=\"d\" name=\"D\">" + GROUP + content + "</detector>");
}

// Defines the codec "c" that CODEC refers to. Without that definition even a well-formed streaming
// would fail, since a reference to an undefined codec ends the load with an error.
std::string streaming(const std::string& content) {
    return repository("<videoCodec id=\"c\" name=\"C\"/><videoStreaming id=\"s\">" + content + "</videoStreaming>");
}

// One reference that is also the default. A streaming needs exactly one default codec, so a row
// gets the two-defaults error simply by adding this constant twice.
const std::string CODEC = R"(<videoCodecRef id="c" default="true"/>)";
// One default resolution and one default frame rate, enough for a picture set to be accepted. It
// can stand directly in the streaming or inside a tvStandard, and the rows of the media test use
// it in both places.
const std::string PICTURE = R"(<resolution name="r" width="1" height="2" default="true">r</resolution>)"
                            R"(<fps default="true">5</fps>)";

// Fails loudly in two ways: at() throws when the id was not read, and the cast throws when the
// entry holds another record type, since any_cast needs the exact type and converts nothing. The
// result refers into the map, so it must not outlive the DriverInfo.
template <class Record> const Record& propertyAs(const PropertyMap& map, const std::string& id) {
    return boost::any_cast<const Record&>(map.at(id));
}
// Reads back what inVideoSource wrapped. If the source never reached the record, at() throws and
// the test fails there.
const PropertyMap& sourceProperties(const DriverInfo& info) {
    return info.videoSources.at("vs").properties;
}
// Reads back what inDetector wrapped, with the same throwing lookup as sourceProperties.
const DetectorInfo& detector(const DriverInfo& info) {
    return info.detectors.at("d");
}

// One row of a table: a document, the error it must raise and an optional look at the record. An
// empty error and a missing check are both meaningful, so a row that sets neither still demands a
// successful load.
struct Case {
    const char* what;
    std::string document;
    // Empty: the document loads. Otherwise the start of the failure's reason:
    // a reader text (given without the "SAXParseException: " in front), or the
    // start of a whole reason.
    std::string error;
    // A row passing nullptr gets an empty function, which runCases tests for before calling. The
    // check receives the record after a failed load as well, so a row can state what was stored
    // before the error.
    std::function<void(const DriverInfo&)> check;
};

// Loads each row and compares result, reason and record. The expectations here are non-fatal, so
// one bad row does not hide the next. An exception thrown by a check, such as a failed at(), does
// end the whole test, whereas an ASSERT inside a check leaves only that check.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The rows share the same expectation lines, so without the trace a failure would not tell
        // which document caused it.
        SCOPED_TRACE(c.what);
        RepositoryTest::Load load = loadText(c.document);
        if (c.error.empty()) {
            // The logged error is printed to explain an unexpected failure. The empty test guards
            // front(), which is undefined on an empty list.
            EXPECT_EQ(0, load.result) << (load.errors.empty() ? "" : load.errors.front());
        } else {
            // The result is checked apart from the reason, so a load that logs the right text but
            // returns success still fails the row.
            EXPECT_EQ(1, load.result);
            std::string reason = load.reason();
            // Tells the two forms of expected error apart. MISSING has no colon and becomes
            // "SAXParseException: Missing required attribute;", whereas NOT_A_NUMBER has one and
            // is used unchanged.
            bool readerText = c.error.find(':') == std::string::npos;
            std::string expected = readerText ? "SAXParseException: " + c.error + ";" : c.error;
            // Only the start is compared, because file, line and column follow the text. When the
            // reason is shorter than expected, substr returns what there is and the comparison
            // fails instead of throwing. The full reason is printed for that case.
            EXPECT_EQ(expected, reason.substr(0, expected.size())) << reason;
        }
        // This stands outside the branches on purpose: the row for a codec without name expects an
        // error and still looks at the record. Calling an empty std::function would throw, hence
        // the condition.
        if (c.check)
            c.check(load.info);
    }
}

} // namespace

// The root is judged by namespace, type and version, and each has its own kind of failure: an
// absent attribute is MISSING, a version that is no number is VALUE, and a readable but foreign
// type or version is NOT_SUPPORTED. Format versions 0 and 3 both load here, while 4 is refused.
TEST(DriverReader, ChecksTheRootAndTheDriver) {
    runCases({
        {"format version 3", root(R"(type="at:orlan30" version="3")"), "", nullptr},
        {"format version 4", root(R"(type="at:orlan30" version="4")"), NOT_SUPPORTED, nullptr},
        {"format version not a number", root(R"(type="at:orlan30" version="three")"), VALUE, nullptr},
        {"another format", root(R"(type="at:orlan20" version="3")"), NOT_SUPPORTED, nullptr},
        {"no format type", root(R"(version="3")"), MISSING, nullptr},
        {"no format version", root(R"(type="at:orlan30")"), MISSING, nullptr},
        {"root outside the types namespace", R"(<repository xmlns="urn:example:other" type="at:orlan30" version="3"/>)",
         NOT_SUPPORTED, nullptr},
        {"no repository element reaches the reader",
         std::string("<driver xmlns=\"") + TYPES_NAMESPACE_URI + "\" name=\"bare\" version=\"2.0\"/>", "",
         [](const DriverInfo& info) { EXPECT_EQ("bare", info.name); }},
        {"two-part driver version", root(R"(type="at:orlan30" version="0")", R"(<driver name="n" version="1.2"/>)"), "",
         [](const DriverInfo& info) { EXPECT_EQ("1.2.0", info.version.toString()); }},
        {"driver version of letters", root(R"(type="at:orlan30" version="3")", R"(<driver name="n" version="1.x.3"/>)"),
         VALUE, nullptr},
        {"driver version beyond 255",
         root(R"(type="at:orlan30" version="3")", R"(<driver name="n" version="256.0.0"/>)"), VALUE, nullptr},
        {"driver version of four parts",
         root(R"(type="at:orlan30" version="3")", R"(<driver name="n" version="1.2.3.4"/>)"), VALUE, nullptr},
        {"driver without name", root(R"(type="at:orlan30" version="3")", R"(<driver version="1.0"/>)"), MISSING,
         nullptr},
        {"definition without id", repository("<telemetry/>"), MISSING, nullptr},
        {"codec without name keeps its entry", repository(R"(<videoCodec id="c"/>)"), MISSING,
         [](const DriverInfo& info) { EXPECT_EQ(1u, info.videoCodecs.count("c")); }},
    });
}

// Skipping covers a whole subtree: a definition that would count under the driver is ignored once
// an unknown or foreign element encloses it. Definitions with the same id are collected in one
// record, which is why a property id may not come back in the second element.
TEST(DriverReader, ReadsDefinitionsWhereverTheFormatPutsThem) {
    // Each id names the place where its element stands, so a wrong entry in the result explains
    // itself. The box is foreign by its namespace, while future belongs to the format's namespace
    // and is merely unknown, so both ways of skipping are covered.
    const std::string body = R"(<telemetry id="inDriver"/>
        <ext:box xmlns:ext="urn:example:other"><telemetry id="inForeign"/></ext:box>
        <future><telemetry id="inUnknown"/></future>)";
    // In the merging row the ids "a" and "b" come from two elements and give a property count of
    // 2. With "a" in both elements the second value does not replace the first; the load fails
    // with STRUCTURE.
    runCases({
        {"under driver, under repository, skipped inside foreign and unknown elements",
         root(R"(type="at:orlan30" version="3")",
              R"(<telemetry id="inRoot"/><driver name="n" version="1.0">)" + body + "</driver>"),
         "",
         [](const DriverInfo& info) {
             // The document holds four telemetry elements and two may arrive. The total is what
             // excludes inForeign and inUnknown; the two lookups alone would pass even if those
             // had been read.
             EXPECT_EQ(2u, info.telemetries.size());
             EXPECT_EQ(1u, info.telemetries.count("inRoot"));
             EXPECT_EQ(1u, info.telemetries.count("inDriver"));
         }},
        {"a repeated definition merges into one record",
         repository(R"(<telemetry id="t"><property id="a" xsi:type="PropertyIntType" value="1"/></telemetry>
                       <telemetry id="t"><property id="b" xsi:type="PropertyIntType" value="2"/></telemetry>)"),
         "", [](const DriverInfo& info) { EXPECT_EQ(2u, info.telemetries.at("t").properties.size()); }},
        {"a repeated definition may not repeat a property",
         repository(R"(<telemetry id="t"><property id="a" xsi:type="PropertyIntType" value="1"/></telemetry>
                       <telemetry id="t"><property id="a" xsi:type="PropertyIntType" value="2"/></telemetry>)"),
         STRUCTURE, nullptr},
    });
}

// The number kinds differ in what they tolerate, and the rows pin those differences. Unifying the
// conversions would change which documents load.
TEST(DataReader, ConvertsAttributesAndTexts) {
    // Carries the value into an unsigned attribute. The source "v" and the detector "d" are
    // defined as well, because the rows expected to load would otherwise fail on an undefined
    // reference.
    auto maxCount = [](const std::string& value) {
        return repository(R"(<videoSource id="v"/><detector id="d" name="D">)" + GROUP +
                          R"(</detector><device><videoSourceRef id="v"><detectorRef id="d" maxCount=")" + value +
                          R"("/></videoSourceRef></device>)");
    };
    // Builds a check for one expected number. The number is captured by value because the check
    // runs later, inside runCases, when this call's parameter no longer exists.
    auto firstMaxCount = [](std::uint32_t expected) {
        return [expected](const DriverInfo& info) {
            EXPECT_EQ(expected, *info.devices.at(0).videoSources.at(0).detectorMaxCounts.at(0));
        };
    };
    // The range from -9 to 9 is wider than the rows need, so that 0, 1.5 and 2 pass the range
    // check and a failure can only come from converting the text.
    auto realDefault = [](const std::string& text) {
        return inVideoSource(R"(<property id="p" xsi:type="PropertyDoubleRangeType"><value>)"
                             R"(<min>-9</min><max>9</max><default>)" +
                             text + "</default></value></property>");
    };
    // Captures by value for the same reason as firstMaxCount. EXPECT_DOUBLE_EQ allows for the last
    // bits of rounding, which an exact comparison would not.
    auto defaultIs = [](double expected) {
        return [expected](const DriverInfo& info) {
            EXPECT_DOUBLE_EQ(expected, propertyAs<PropertyDoubleRange>(sourceProperties(info), "p").range.defaultValue);
        };
    };
    // Two-, three- and four-byte characters, the last one a surrogate pair in the parser's text.
    const std::string nonAscii = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E";
    // Unsigned values may have blanks around them and a plus sign, but no minus, not even for
    // "-0". 4294967295 is the largest that fits in 32 bits; one more is a VALUE error instead of
    // wrapping to 0. An empty unsigned fails, whereas an empty real reads as 0.0. Reals accept a
    // blank in front but not behind. Signed values report overflow with the library's text:
    // 3000000000 exceeds 2147483647 and gives TOO_LARGE.
    runCases({
        {"unsigned between blanks", maxCount(" 5 "), "", firstMaxCount(5)},
        {"unsigned with plus sign", maxCount("+7"), "", firstMaxCount(7)},
        {"largest unsigned", maxCount("4294967295"), "", firstMaxCount(4294967295u)},
        {"unsigned empty", maxCount(""), VALUE, nullptr},
        {"unsigned minus zero", maxCount("-0"), VALUE, nullptr},
        {"unsigned beyond 32 bits", maxCount("4294967296"), VALUE, nullptr},
        {"real number", realDefault("1.5"), "", defaultIs(1.5)},
        {"real with a leading blank", realDefault(" 2"), "", defaultIs(2.0)},
        {"real with a trailing blank", realDefault("2 "), VALUE, nullptr},
        {"empty real", realDefault(""), "", defaultIs(0.0)},
        {"signed beyond 32 bits", inVideoSource(R"(<property id="p" xsi:type="PropertyIntType" value="3000000000"/>)"),
         TOO_LARGE, nullptr},
        {"signed not a number", inVideoSource(R"(<property id="p" xsi:type="PropertyIntType" value="12ab"/>)"),
         NOT_A_NUMBER, nullptr},
        {"text of every UTF-8 length",
         inVideoSource("<property id=\"p\" xsi:type=\"PropertyStringType\" value=\"" + nonAscii + "\"/>"), "",
         [nonAscii](const DriverInfo& info) {
             // The comparison is byte by byte. Should the two halves of the surrogate pair be
             // converted separately, the last character would come out as six bytes instead of
             // four and this would fail.
             EXPECT_EQ(nonAscii, propertyAs<PropertyString>(sourceProperties(info), "p").value);
         }},
        {"required boolean in capitals",
         inVideoSource(R"(<property id="p" xsi:type="PropertyBoolType" default="TRUE"/>)"), VALUE, nullptr},
        {"required boolean yes", inVideoSource(R"(<property id="p" xsi:type="PropertyBoolType" default="yes"/>)"),
         VALUE, nullptr},
        {"skipped element nests its own name",
         repository(
             "<device><extra><extra/><model><name>x</name></model></extra><model><name>y</name></model></device>"),
         "",
         [](const DriverInfo& info) {
             // The inner extra closes before the outer one, so the skipping must keep count of the
             // depth. If it stopped at the first closing tag of that name, the model "x" would be
             // read too and there would be two. This is an assertion because the next line indexes
             // the list.
             ASSERT_EQ(1u, info.devices.at(0).models.size());
             EXPECT_EQ("y", info.devices.at(0).models[0].name);
         }},
    });
}

// Errors fall into two groups: wrong or repeated elements are STRUCTURE, while well-formed content
// whose values contradict each other is INCONSISTENT.
TEST(PropertyTypeReader, ReadsTypesRangesAndEnumerations) {
    // The rows pass the value element themselves, so they can also supply two of them or a
    // different child.
    auto intRange = [](const std::string& value) {
        return inVideoSource(R"(<property id="p" xsi:type="PropertyIntRangeType">)" + value + "</property>");
    };
    // Here each value element is one entry of the enumeration, unlike in a range, where a single
    // value element holds min, max and default.
    auto intEnum = [](const std::string& values) {
        return inVideoSource(R"(<property id="p" xsi:type="PropertyIntEnumType">)" + values + "</property>");
    };
    // A property of an unknown type keeps its id in the map with nothing stored under it. That
    // matters beyond this test: the detector group check can then report a wrong type instead of a
    // missing property.
    auto emptyEntry = [](const DriverInfo& info) { EXPECT_TRUE(sourceProperties(info).at("p").empty()); };
    // The range limits are inclusive: with max 10, a default of 10 loads and 11 is INCONSISTENT.
    // An enumeration needs exactly one default, so none, two and an empty list all fail. Type
    // names are compared with their prefix, so "t:PropertyIntType" counts as unknown. A simple
    // property takes its value from the attribute: the row with value="4" and a child holding 9
    // reads 4.
    runCases({
        {"unknown type is skipped with its content",
         inVideoSource(R"(<property id="p" xsi:type="PropertyColourType"><value>x</value></property>)"), "",
         emptyEntry},
        {"prefixed type matches nothing",
         inVideoSource(R"(<property xmlns:t="urn:x" id="p" xsi:type="t:PropertyIntType" value="1"/>)"), "", emptyEntry},
        {"no type", inVideoSource(R"(<property id="p" value="1"/>)"), MISSING, nullptr},
        {"no id", inVideoSource(R"(<property xsi:type="PropertyIntType" value="1"/>)"), MISSING, nullptr},
        {"int without value", inVideoSource(R"(<property id="p" xsi:type="PropertyIntType"/>)"), MISSING, nullptr},
        {"string without value", inVideoSource(R"(<property id="p" xsi:type="PropertyStringType"/>)"), MISSING,
         nullptr},
        {"bool without default", inVideoSource(R"(<property id="p" xsi:type="PropertyBoolType"/>)"), MISSING, nullptr},
        {"children of a simple property are ignored",
         inVideoSource(R"(<property id="p" xsi:type="PropertyIntType" value="4"><value>9</value><x/></property>)"), "",
         [](const DriverInfo& info) { EXPECT_EQ(4, propertyAs<PropertyInt>(sourceProperties(info), "p").value); }},
        {"range default at the maximum", intRange("<value><min>0</min><max>10</max><default>10</default></value>"), "",
         nullptr},
        {"range default above the maximum", intRange("<value><min>0</min><max>10</max><default>11</default></value>"),
         INCONSISTENT, nullptr},
        {"range without max", intRange("<value><min>0</min><default>0</default></value>"), STRUCTURE, nullptr},
        {"range with min twice", intRange("<value><min>0</min><min>0</min><max>1</max><default>0</default></value>"),
         STRUCTURE, nullptr},
        {"range with another child", intRange("<value><min>0</min><max>1</max><default>0</default><step/></value>"),
         STRUCTURE, nullptr},
        {"range with two values", intRange("<value><min>0</min><max>1</max><default>0</default></value><value/>"),
         STRUCTURE, nullptr},
        {"range property with another child", intRange("<range/>"), STRUCTURE, nullptr},
        {"enumeration with one default",
         intEnum(R"(<value>1</value><value default="yes">2</value>)"
                 R"(<value default="1">3</value>)"),
         "",
         [](const DriverInfo& info) {
             // In this row default="yes" is quietly taken as false and default="1" as true. If
             // "yes" counted as true there would be two defaults and the load would fail.
             EXPECT_EQ(3, propertyAs<PropertyIntEnum>(sourceProperties(info), "p").defaultValue);
         }},
        {"enumeration without default", intEnum("<value>1</value>"), INCONSISTENT, nullptr},
        {"enumeration without values", intEnum(""), INCONSISTENT, nullptr},
        {"enumeration with two defaults", intEnum(R"(<value default="true">1</value><value default="true">2</value>)"),
         INCONSISTENT, nullptr},
        {"enumeration with another child", intEnum(R"(<value default="true">1</value><item/>)"), STRUCTURE, nullptr},
        {"enumeration value not a number", intEnum(R"(<value default="true">one</value>)"), NOT_A_NUMBER, nullptr},
    });
}

// Several elements are only valid under a particular parent: name and firmware inside a model,
// streaming and detector references inside a video source. Elsewhere they are STRUCTURE errors,
// not skipped like unknown elements.
TEST(DeviceTypeReader, ReadsModelsAndReferences) {
    // The booleans of devices are lenient, unlike the default of a boolean property, where "yes"
    // and "TRUE" are VALUE errors. The tolerant row defines every element it refers to, so that
    // nothing but the booleans is at stake.
    runCases({
        {"name outside a model", repository("<device><name>x</name></device>"), STRUCTURE, nullptr},
        {"firmware outside a model", repository("<device><firmware>1</firmware></device>"), STRUCTURE, nullptr},
        {"streaming reference outside a video source", repository(R"(<device><videoStreamingRef id="s"/></device>)"),
         STRUCTURE, nullptr},
        {"detector reference outside a video source", repository(R"(<device><detectorRef id="d"/></device>)"),
         STRUCTURE, nullptr},
        {"reference without id", repository("<device><telemetryRef/></device>"), MISSING, nullptr},
        {"unit count not a number", repository(R"(<device><unitRef id="u" defCount="two"/></device>)"), VALUE, nullptr},
        {"tolerant booleans",
         repository(R"(<videoSource id="v"/><videoStreaming id="s"><videoCodecRef id="c" default="true"/>)"
                    R"(<resolution name="r" width="1" height="1" default="true"/><fps default="true">1</fps>)"
                    R"(</videoStreaming><videoCodec id="c" name="c"/><device><model obsolete="yes"/>)"
                    R"(<videoSourceRef id="v"><videoStreamingRef id="s" default="TRUE"/></videoSourceRef></device>)"),
         "",
         [](const DriverInfo& info) {
             // The text "yes" turns into false without an error.
             EXPECT_FALSE(info.devices[0].models[0].obsolete);
             // The streaming reference is still accepted with default="TRUE", but it does not
             // become the default, so this text stays empty.
             EXPECT_EQ("", info.devices[0].videoSources[0].defaultStreaming);
         }},
        {"a unit reference inside a video source joins the unit tree",
         repository(R"(<videoSource id="v"/><device><unitRef id="outer"><videoSourceRef id="v">)"
                    R"(<unitRef id="inner"/></videoSourceRef></unitRef></device>)"),
         "",
         [](const DriverInfo& info) {
             // The video source between the two unit references does not break the nesting. One
             // top-level unit shows that "inner" was not added beside "outer". Both size checks
             // are assertions since the lookups after them index the lists.
             ASSERT_EQ(1u, info.devices[0].units.size());
             ASSERT_EQ(1u, info.devices[0].units[0].children.size());
             EXPECT_EQ("inner", info.devices[0].units[0].children[0].id);
         }},
        {"counts beyond the signed range mean no limit",
         repository(R"(<device><unitRef id="u" maxCount="4000000000" defCount="4000000000"/></device>)"), "",
         [](const DriverInfo& info) {
             // 4000000000 fits the unsigned attribute but not the signed field. It is held at the
             // largest signed value; a plain conversion would typically make it -294967296, a
             // negative count.
             EXPECT_EQ(2147483647, info.devices[0].units[0].maxCount);
             EXPECT_EQ(2147483647, info.devices[0].units[0].defCount);
         }},
    });
}

// The rules concern combinations, which the readers have to watch while elements arrive one after
// the other. That is why the forbidden mixtures appear as two rows, one for each order.
TEST(MediaReaders, ChecksCodecDefaultsAndPictures) {
    // Pictures stand either directly in the streaming or inside TV standards, and frame rates are
    // either a list or a range; a mixture is INCONSISTENT in both orders. Codec, resolution and
    // frame rate each need a default. A streaming with no picture at all is a STRUCTURE error
    // instead. In the accepted TV standard row the second one, NTSC, is marked, so a reader that
    // simply took the first would fail.
    runCases({
        {"audio stream without default codec",
         repository(R"(<audioCodec id="a" name="A"/><audioSource id="s"><audioCodecRef id="a"/>)"
                    R"(<audioCodecRef id="a"/></audioSource>)"),
         INCONSISTENT, nullptr},
        {"two default codecs", streaming(CODEC + CODEC + PICTURE), INCONSISTENT, nullptr},
        {"streaming without default codec", streaming(R"(<videoCodecRef id="c"/>)" + PICTURE), INCONSISTENT, nullptr},
        {"streaming without pictures", streaming(CODEC), STRUCTURE, nullptr},
        {"TV standard after direct pictures",
         streaming(CODEC + PICTURE + R"(<tvStandard name="PAL">)" + PICTURE + "</tvStandard>"), INCONSISTENT, nullptr},
        {"direct pictures after a TV standard",
         streaming(CODEC + R"(<tvStandard name="PAL">)" + PICTURE + "</tvStandard>" + PICTURE), INCONSISTENT, nullptr},
        {"two default TV standards",
         streaming(CODEC + R"(<tvStandard name="PAL" default="true">)" + PICTURE +
                   R"(</tvStandard><tvStandard name="NTSC" default="true">)" + PICTURE + "</tvStandard>"),
         INCONSISTENT, nullptr},
        {"default TV standard",
         streaming(CODEC + R"(<tvStandard name="PAL">)" + PICTURE +
                   R"(</tvStandard><tvStandard name="NTSC" )"
                   R"(default="true">)" +
                   PICTURE + "</tvStandard>"),
         "", [](const DriverInfo& info) { EXPECT_EQ("NTSC", info.videoStreamings.at("s").defaultTvStandard); }},
        {"fps after a range",
         streaming(CODEC + R"(<resolution name="r" width="1" height="1" default="true"/>)"
                           R"(<fpsRange><min>1</min><max>30</max><default>25</default></fpsRange><fps>5</fps>)"),
         INCONSISTENT, nullptr},
        {"range after fps",
         streaming(CODEC + PICTURE + "<fpsRange><min>1</min><max>30</max><default>25</default></fpsRange>"),
         INCONSISTENT, nullptr},
        {"picture without default resolution",
         streaming(CODEC + R"(<resolution name="r" width="1" height="1"/><fps default="true">5</fps>)"), INCONSISTENT,
         nullptr},
        {"fps without default",
         streaming(CODEC + R"(<resolution name="r" width="1" height="1" default="true"/><fps>5</fps>)"), INCONSISTENT,
         nullptr},
        {"picture without frame rates", streaming(CODEC + R"(<resolution name="r" width="1" height="1" default="1"/>)"),
         INCONSISTENT, nullptr},
        {"TV standard without name", streaming(CODEC + "<tvStandard>" + PICTURE + "</tvStandard>"), MISSING, nullptr},
        {"resolution without height", streaming(CODEC + R"(<resolution name="r" width="1" default="true"/>)"), MISSING,
         nullptr},
        {"fps not a number",
         streaming(CODEC + R"(<resolution name="r" width="1" height="1" default="true"/><fps default="1">x</fps>)"),
         NOT_A_NUMBER, nullptr},
        {"codec content other than properties is skipped",
         repository(R"(<videoCodec id="c" name="C"><tvStandard/><property id="p" xsi:type="PropertyIntType" )"
                    R"(value="1"/></videoCodec>)"),
         "", [](const DriverInfo& info) { EXPECT_EQ(1u, info.videoCodecs.at("c").properties.size()); }},
    });
}

// Events and detectors treat unknown children differently: inside an event they are an error,
// inside a detector they are passed over with all their content.
TEST(DetectorReader, ReadsEventsAndRejectsStrayContent) {
    // An event must have a type, yet the type is not matched against a known set:
    // "t:CustomEventType" is stored with its prefix. In the row with the future element, the event
    // inside has neither type nor name, so the load succeeds only if that subtree is never read.
    runCases({
        {"event without type", inDetector(R"(<event id="e" name="E"/>)"), MISSING, nullptr},
        {"event without name", inDetector(R"(<event id="e" xsi:type="DetectorOnePhaseEventType"/>)"), MISSING, nullptr},
        {"unknown child of an event",
         inDetector(R"(<event id="e" name="E" xsi:type="DetectorOnePhaseEventType"><note/></event>)"), STRUCTURE,
         nullptr},
        {"an event type is kept verbatim",
         inDetector(R"(<event id="e" name="E" xmlns:t="urn:x" xsi:type="t:CustomEventType"/>)"), "",
         [](const DriverInfo& info) { EXPECT_EQ("t:CustomEventType", detector(info).events.at("e").type); }},
        {"unknown child of a detector with content", inDetector("<future><event/></future>"), "", nullptr},
        {"detector reference of an engine without id",
         repository("<detectorEngine id=\"e\"><detectorRef/>"
                    "</detectorEngine>"),
         MISSING, nullptr},
    });
}

// A visualisation's type decides which attributes its styles require, so the same element can be
// complete for one type and incomplete for another.
TEST(UnitReader, ReadsUnitsAndVisualisations) {
    // The unit has every attribute it needs, so whatever a row reports comes from the content it
    // adds.
    auto unit = [](const std::string& content) {
        return repository(R"(<unit id="u" type="T" name="N" image="i.png">)" + content + "</unit>");
    };
    // The type is a parameter because "polyline" styles ask for a color, while "image" styles ask
    // for an image.
    auto visualisation = [](const std::string& type, const std::string& content) {
        return repository(R"(<visualisation id="v" name="V" type=")" + type + "\">" + content + "</visualisation>");
    };
    // A width must be a non-negative number and nothing else, so "-1" and "2px" are both VALUE
    // errors. A style is identified by what it applies to: a second default, or a second one for
    // the same event and processing type, is a STRUCTURE error. The row with the empty event also
    // lacks its image, and VALUE is expected, so the event has to be checked first.
    runCases({
        {"two default visualisations",
         unit(R"(<visualisationRef id="a" default="true"/><visualisationRef id="b" default="1"/>)"), INCONSISTENT,
         nullptr},
        {"unit without image", repository(R"(<unit id="u" type="T" name="N"/>)"), MISSING, nullptr},
        {"unknown child of a unit", unit("<note/>"), STRUCTURE, nullptr},
        {"a property inside an operation belongs to the unit",
         unit(R"(<operation id="o" name="O"><property id="p" xsi:type="PropertyIntType" value="1"/></operation>)"), "",
         [](const DriverInfo& info) { EXPECT_EQ(1u, info.units.at("u").properties.count("p")); }},
        {"unit event without type", unit(R"(<event id="e" name="E"/>)"), MISSING, nullptr},
        {"polyline style without color", visualisation("polyline", R"(<defaultVisualisation width="1" style="s"/>)"),
         MISSING, nullptr},
        {"negative width", visualisation("polyline", R"(<defaultVisualisation color="c" width="-1" style="s"/>)"),
         VALUE, nullptr},
        {"width with a unit", visualisation("polyline", R"(<defaultVisualisation color="c" width="2px" style="s"/>)"),
         VALUE, nullptr},
        {"image style without image", visualisation("image", "<defaultVisualisation/>"), MISSING, nullptr},
        {"second default style",
         visualisation("image", R"(<defaultVisualisation image="a"/><defaultVisualisation image="b"/>)"), STRUCTURE,
         nullptr},
        {"second style for one event",
         visualisation("image", R"(<eventVisualisation event="e" processingType="p" image="a"/>)"
                                R"(<eventVisualisation event="e" processingType="p" image="b"/>)"),
         STRUCTURE, nullptr},
        {"style for an empty event", visualisation("image", R"(<eventVisualisation event="" processingType="p"/>)"),
         VALUE, nullptr},
        {"style without event", visualisation("image", R"(<eventVisualisation processingType="p"/>)"), MISSING,
         nullptr},
        {"unknown child of a visualisation", visualisation("image", "<note/>"), STRUCTURE, nullptr},
    });
}

// Geometry attributes are read strictly for booleans and counts but leniently for the polyline
// type, where an unfamiliar word is recorded as unknown and does not stop the load.
TEST(VisualElementReader, ReadsGeometry) {
    // The ids "d" and "v" are fixed because the checks look the element up by both.
    auto element = [](const std::string& content) {
        return inDetector(R"(<visualElement id="v">)" + content + "</visualElement>");
    };
    // boost::get by reference throws if the variant holds some other geometry, so this also
    // verifies that the element was read as polylines.
    auto polylineType = [](std::int32_t expected) {
        return [expected](const DriverInfo& info) {
            EXPECT_EQ(expected, boost::get<Polylines>(detector(info).visualElements.at("v").geometry).type);
        };
    };
    // "yes" and "TRUE" are rejected here although device references accept them as false. The
    // polyline type has three outcomes: absent means open, "polygon" is recognised, and "POLYGON"
    // is unknown because letter case counts.
    runCases({
        {"strict boolean of polylines", element(R"(<polylines requiresNormal="yes"/>)"), VALUE, nullptr},
        {"strict boolean of a mask", element(R"(<mask width="1" height="1" required="TRUE"/>)"), VALUE, nullptr},
        {"mask without height", element(R"(<mask width="1"/>)"), MISSING, nullptr},
        {"negative count", element(R"(<rectangles minCount="-1"/>)"), VALUE, nullptr},
        {"empty count", element(R"(<rectangles maxCount=""/>)"), VALUE, nullptr},
        {"count between blanks", element(R"(<rectangles minCount=" 3 "/>)"), "",
         [](const DriverInfo& info) {
             // Blanks around a count are dropped, so " 3 " gives 3, as for the unsigned attributes
             // of devices; an empty count is an error in the row above.
             EXPECT_EQ(3u, boost::get<Rectangles>(detector(info).visualElements.at("v").geometry).minCount);
         }},
        {"polyline type absent", element("<polylines/>"), "", polylineType(POLYLINE_OPEN)},
        {"polyline type polygon", element(R"(<polylines type="polygon"/>)"), "", polylineType(POLYLINE_POLYGON)},
        {"polyline type in capitals", element(R"(<polylines type="POLYGON"/>)"), "", polylineType(POLYLINE_UNKNOWN)},
        {"unknown child of a visual element", element("<circle/>"), STRUCTURE, nullptr},
        {"unknown child of a geometry property is skipped",
         inDetector(R"(<property id="g" xsi:type="PropertyGeometryElementType"><circle><mask/></circle>)"
                    R"(<rectangles maxCount="2"/></property>)"),
         "",
         [](const DriverInfo& info) {
             // The mask inside the unknown circle must not become the geometry of the property.
             // Finding rectangles with the count 2 shows that the circle was skipped as a whole
             // and that reading went on after it.
             EXPECT_EQ(2u, *propertyAs<PropertyRectangles>(detector(info).properties, "g").geometry.maxCount);
         }},
    });
}
