// The loader: its result and its one ERROR line, the checks after the parse,
// schema validation against xmllint's verdict, and what a document may not ask for.
#include <gtest/gtest.h>

#include "RepoLoader.h"
#include "RepositoryTestSupport.h"
#include "TempFolder.h"

using namespace QRN8::GDRV;
using OrlanTest::TempFolder;
using RepositoryTest::dataFile;
using RepositoryTest::Load;
using RepositoryTest::loadFile;
using RepositoryTest::loadText;
using RepositoryTest::repository;

namespace {

// Lets a detector pass the group check, so that a row about references or validation does not fail
// for that reason first.
const std::string TRACKER_GROUP = R"(<property id="detectorsGroup" xsi:type="PropertyStringType" value="Tracker"/>)";

// Definitions every reference below may name.
const std::string DEFINED = R"(
    <videoCodec id="vc" name="VC"/>
    <audioCodec id="ac" name="AC"/>
    <videoSource id="vs"/>
    <videoStreaming id="st"><videoCodecRef id="vc" default="true"/>
      <resolution name="r" width="1" height="1" default="true">r</resolution><fps default="true">1</fps></videoStreaming>
    <audioSource id="as"><audioCodecRef id="ac" default="true"/></audioSource>
    <audioDestination id="ad"><audioCodecRef id="ac" default="true"/></audioDestination>
    <detector id="dt" name="DT">)" +
                            TRACKER_GROUP + R"(</detector>
    <ioDevice id="io"/><serialPort id="sp"/><telemetry id="tm"/><credentials id="cr"/>
    <embeddedStorage id="es"/><textEventSource id="te"/>)";

// Puts the definitions in front of the device, so the outcome of a row depends only on the
// references it adds.
std::string device(const std::string& content) {
    return repository(DEFINED + "<device>" + content + "</device>");
}

// This is a whole reason, with no exception name and no position, because the references are
// checked after the parse. An empty id leaves two quotes side by side.
std::string undefined(const std::string& id) {
    return "Referenced element with id '" + id + "' is not defined.";
}

// Takes the entire property, so a row can omit it or give it another type. No valid group is added
// here, unlike in DEFINED.
std::string detectorsGroup(const std::string& property) {
    return repository(R"(<detector id="d" name="D">)" + property + "</detector>");
}

// For rows that vary only the value. The value goes into a double-quoted attribute unescaped, so
// it must not contain such quotes itself.
std::string groupValue(const std::string& value) {
    return detectorsGroup(R"(<property id="detectorsGroup" xsi:type="PropertyStringType" value=")" + value + "\"/>");
}

// A fixture with one text in it replaced.
std::string fixtureWith(const std::string& name, const std::string& from, const std::string& to) {
    // If the text to replace is not in the fixture, find returns npos and replace throws. A
    // changed fixture therefore breaks the test instead of letting it run on an unmodified
    // document. Only the first occurrence is replaced, so the text passed in has to be specific
    // enough.
    std::string text = RepositoryTest::readFile(dataFile(name));
    return text.replace(text.find(from), from.size(), to);
}

// The id in these messages is the "d" that detectorsGroup writes.
const std::string NO_GROUP = "Detector with id 'd' has no 'detectorsGroup' property";
// Expected both for a property of another known type and for one whose type is unknown, since in
// either case the id is present but holds no string property.
const std::string WRONG_TYPE =
    "Detector with id 'd' has 'detectorsGroup' property with wrong type, PropertyStringType expected";
// The token is a single piece of the list, not the whole value, and any blanks in it are kept in
// the message.
std::string unknownGroup(const std::string& token) {
    return "Detector with id 'd' has 'detectorsGroup' property with unknown value '" + token + "'";
}

} // namespace

// Every kind of reference is looked up among the definitions of its own kind. An id that exists
// for a different kind does not help.
TEST(RepoLoader, RejectsUndefinedReference) {
    // The reason is compared in full here, so it needs no rule for prefixes like the one in the
    // reader tests.
    struct Case {
        const char* what;
        std::string document;
        std::string reason; // empty: the load succeeds
    };
    // The ids "as" and "ad" are both defined, yet each fails when used for the other kind of audio
    // element. Letter case counts, so "TM" does not find "tm". The first row also shows what is
    // not checked: audio redirection and unit references load with the undefined id "free".
    // Leaving out the credentials reference is fine, but an empty telemetry id is treated as an
    // undefined one.
    const Case cases[] = {
        {"all defined",
         device(R"(<credentialsRef id="cr"/><videoSourceRef id="vs"><videoStreamingRef id="st"/>)"
                R"(<detectorRef id="dt"/></videoSourceRef><telemetryRef id="tm"/><audioSourceRef id="as"/>)"
                R"(<audioDestinationRef id="ad"/><serialPortRef id="sp"/><ioDeviceRef id="io"/>)"
                R"(<embeddedStorageRef id="es"/><textEventSourceRef id="te"/><audioRedirectionRef id="free"/>)"
                R"(<unitRef id="free"/>)"),
         ""},
        {"no credentials reference", device(""), ""},
        {"video codec",
         repository(R"(<videoStreaming id="s"><videoCodecRef id="nope" default="true"/>)"
                    R"(<resolution name="r" width="1" height="1" default="true"/><fps default="1">1</fps>)"
                    "</videoStreaming>"),
         undefined("nope")},
        {"audio codec of a source",
         repository(R"(<audioSource id="s"><audioCodecRef id="nope" default="1"/></audioSource>)"), undefined("nope")},
        {"audio codec of a destination",
         repository(R"(<audioDestination id="s"><audioCodecRef id="nope" default="1"/></audioDestination>)"),
         undefined("nope")},
        {"audio destination", device(R"(<audioDestinationRef id="as"/>)"), undefined("as")},
        {"video source", device(R"(<videoSourceRef id="vx"/>)"), undefined("vx")},
        {"video streaming", device(R"(<videoSourceRef id="vs"><videoStreamingRef id="sx"/></videoSourceRef>)"),
         undefined("sx")},
        {"detector", device(R"(<videoSourceRef id="vs"><detectorRef id="dx"/></videoSourceRef>)"), undefined("dx")},
        {"audio source", device(R"(<audioSourceRef id="ad"/>)"), undefined("ad")},
        {"I/O device", device(R"(<ioDeviceRef id="ix"/>)"), undefined("ix")},
        {"serial port", device(R"(<serialPortRef id="px"/>)"), undefined("px")},
        {"telemetry", device(R"(<telemetryRef id="TM"/>)"), undefined("TM")},
        {"credentials", device(R"(<credentialsRef id="cx"/>)"), undefined("cx")},
        {"embedded storage", device(R"(<embeddedStorageRef id="ex"/>)"), undefined("ex")},
        {"text event source", device(R"(<textEventSourceRef id="tx"/>)"), undefined("tx")},
        {"empty id in a list", device(R"(<telemetryRef id=""/>)"), undefined("")},
        // Row order decides: the audio source row comes after the video source rows.
        {"first failing check wins", device(R"(<audioSourceRef id="first"/><videoSourceRef id="second"/>)"),
         undefined("second")},
    };
    // A failing row does not stop the loop, as the expectations in it are non-fatal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load load = loadText(c.document);
        if (c.reason.empty()) {
            EXPECT_EQ(0, load.result) << (load.errors.empty() ? "" : load.errors[0]);
            // A successful load must also be quiet: no log line is accepted, whatever its level.
            EXPECT_EQ(0u, load.lines);
        } else {
            EXPECT_EQ(1, load.result);
            // Equality is possible because these reasons carry no file position that would vary.
            EXPECT_EQ(c.reason, load.reason());
        }
    }
}

// A failed reference check changes the result but does not clear the record. Callers have to go by
// the result, since the record looks complete either way.
TEST(RepoLoader, KeepsTheCompleteRecordWhenAReferenceFails) {
    // The model comes after the bad reference, so finding it later proves that reading did not
    // stop at the reference.
    Load load = loadText(device(R"(<audioSourceRef id="missing"/><model><name>M</name></model>)"));
    EXPECT_EQ(1, load.result);
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(1u, load.info.devices.size());
    EXPECT_EQ("M", load.info.devices[0].models.at(0).name);
    EXPECT_EQ(1u, load.info.detectors.count("dt"));
}

// The group value is a comma-separated list in which every piece must be a known word. The
// property has to belong to the detector itself: one inside an event leaves the detector without a
// group.
TEST(RepoLoader, ChecksDetectorGroups) {
    // The list is split at commas and nothing is trimmed. "Tracker, FaceDetector" gives "Tracker"
    // and " FaceDetector", and the blank makes the second piece unknown. "Tracker," gives
    // "Tracker" and an empty piece, which is just as unknown as an empty value. A repository
    // without detectors has nothing to check and loads.
    const struct {
        const char* what;
        std::string document;
        std::string reason;
    } cases[] = {
        {"two groups", groupValue("Tracker,FaceDetector"), ""},
        {"every group word",
         groupValue("MotionDetector,Tracker,FaceDetector,SituationDetector,LprDetector,"
                    "VehicleDetector,AudioDetector,FireDetector,VideoQualityDetector,Counter,"
                    "SceneChangeDetector,TemperatureDetector,GeoPosition,Mask,AIDetector,"
                    "Segmentation,FeatureExtractor,PoseEstimation,System,FaceEvasionDetector,"
                    "NoDetector,PrivacyDetector"),
         ""},
        {"no detectors", repository(""), ""},
        {"no group property", detectorsGroup(""), NO_GROUP},
        {"group only in an event",
         detectorsGroup(R"(<event id="e" name="E" xsi:type="DetectorOnePhaseEventType">)" + TRACKER_GROUP + "</event>"),
         NO_GROUP},
        {"group as enumeration",
         detectorsGroup(R"(<property id="detectorsGroup" xsi:type="PropertyStringEnumType">)"
                        R"(<value default="true">Tracker</value></property>)"),
         WRONG_TYPE},
        {"group of an unknown type", detectorsGroup(R"(<property id="detectorsGroup" xsi:type="Text" value="x"/>)"),
         WRONG_TYPE},
        {"blank after the comma", groupValue("Tracker, FaceDetector"), unknownGroup(" FaceDetector")},
        {"other letter case", groupValue("tracker"), unknownGroup("tracker")},
        {"trailing comma", groupValue("Tracker,"), unknownGroup("")},
        {"empty value", groupValue(""), unknownGroup("")},
    };
    // Every document here is well-formed and readable, so the failures come from the check that
    // follows the parse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load load = loadText(c.document);
        // The result is compared in both cases, but the reason only for failures.
        EXPECT_EQ(c.reason.empty() ? 0 : 1, load.result);
        if (!c.reason.empty()) {
            EXPECT_EQ(c.reason, load.reason());
        }
    }
}

// A reader error names the place where the parser stood. This is the one test that pins the
// complete text, whereas the tables compare only its start.
TEST(RepoLoader, ReportsReaderErrorsWithTheirPosition) {
    TempFolder dir("repo");
    // A named file is used because its path is part of the expected message.
    std::string path = dir.write("bad.rep", repository("<telemetry/>"));
    Load load = loadFile(path);
    EXPECT_EQ(1, load.result);
    EXPECT_EQ("SAXParseException: Missing required attribute; At file: " + path + "; Line number: 4; Column number: 13",
              load.reason());
}

// Broken XML and an unreadable path are reported in the same form as reader errors, so callers
// need only one kind of handling.
TEST(RepoLoader, ReportsMalformedAndMissingFiles) {
    TempFolder dir("repo");
    // The tag is never closed, so the parser itself gives up before a reader could object.
    Load malformed = loadFile(dir.write("bad.rep", "<repository"));
    EXPECT_EQ(1, malformed.result);
    // Comparing find() with 0 means "starts with". The rest is the parser's own wording, which
    // this test leaves open.
    EXPECT_EQ(0u, malformed.reason().find("SAXParseException: ")) << malformed.reason();
    // The folder exists but nothing was written under this name.
    Load missing = loadFile(dir.path() + "/absent.rep");
    EXPECT_EQ(1, missing.result);
    EXPECT_EQ(0u, missing.reason().find("SAXParseException: ")) << missing.reason();
}

// A null logger is allowed and costs only the message; the result still tells success from
// failure.
TEST(RepoLoader, FailsSilentlyWithoutLogger) {
    TempFolder dir("repo");
    RepoLoader loader(nullptr);
    DriverInfo info;
    // The same kind of document as in the position test, here with nobody to receive the text.
    EXPECT_EQ(1, loader.load(dir.write("bad.rep", repository("<telemetry/>")).c_str(), info));
    // A null path is an ordinary failure, not a crash.
    EXPECT_EQ(1, loader.load(nullptr, info));
    // The loader and the record have been through two failures by now, and a good file still
    // loads: an error does not leave the loader unusable.
    EXPECT_EQ(0, loader.load(dataFile("full.rep").c_str(), info));
}

// Loading does not reset the record. Someone who wants only the second file's content has to pass
// a fresh DriverInfo.
TEST(RepoLoader, AccumulatesLoadsIntoOneRecord) {
    OrlanTest::RecordingLogger logger;
    RepoLoader loader(&logger);
    DriverInfo info;
    // Fatal, since the counts below make sense only if both files were read.
    ASSERT_EQ(0, loader.load(dataFile("full.rep").c_str(), info));
    ASSERT_EQ(0, loader.load(dataFile("devices.rep").c_str(), info));
    // Single values such as the name are overwritten, so the last file wins.
    EXPECT_EQ("Orlan.Devices", info.name);
    // Devices form a list without keys, so they add up, while definitions are kept by id.
    EXPECT_EQ(4u, info.devices.size()); // appended
    EXPECT_EQ(3u, info.videoCodecs.size());
    // A repeated id reads into the same record.
    ASSERT_EQ(1u, info.videoSources.size());
    // Both files feed the source "vs", and its properties are the union of what they contribute.
    EXPECT_EQ(3u, info.videoSources.at("vs").properties.size());
}

// A program starts in the "C" locale unless it sets another. Converting the parser's text through
// the locale would lose these letters, so the conversion has to produce UTF-8 by itself.
TEST(RepoLoader, ReadsNonLatinTextsAsUtf8UnderTheCLocale) {
    Load load = loadFile(dataFile("full.rep"));
    // Fatal, because the device list cannot be relied on after a failed load.
    ASSERT_EQ(0, load.result);
    // The u8 prefix fixes the encoding of the expected text whatever the compiler's default. From
    // C++20 on such a literal has another character type and could not be compared with a
    // std::string like this.
    EXPECT_EQ(u8"Рекордер-8", load.info.devices.at(1).models.at(0).name);
}

// Each document is judged twice, by the loader with the schema and by xmllint with the same
// schema. A difference points at how the loader sets up validation, while a common deviation from
// the table points at the schema.
TEST(RepoLoader, ValidationAgreesWithXmllint) {
    TempFolder dir("repo");
    // Validation is stricter than the readers in places: the unknown element future is skipped in
    // a plain load but invalid here. Elements of a foreign namespace stay valid. Most other rows
    // repeat faults that the readers also report, to show that the schema catches them as well.
    const struct {
        const char* what;
        std::string document;
        bool valid;
    } cases[] = {
        {"minimal", repository(""), true},
        {"foreign extension", repository(R"(<ext:note xmlns:ext="urn:example:x"><anything/></ext:note>)"), true},
        {"unknown element", repository("<future/>"), false},
        {"unknown attribute", repository(R"(<telemetry id="t" colour="red"/>)"), false},
        {"format version 4", fixtureWith("full.rep", "version=\"3\"", "version=\"4\""), false},
        {"property without type", repository(R"(<telemetry id="t"><property id="p" value="1"/></telemetry>)"), false},
        {"property of an unknown type",
         repository(R"(<telemetry id="t"><property id="p" xsi:type="PropertyColourType"/></telemetry>)"), false},
        {"int property of a text",
         repository(R"(<telemetry id="t"><property id="p" xsi:type="PropertyIntType" )"
                    R"(value="x"/></telemetry>)"),
         false},
        {"repeated property id",
         repository(R"(<telemetry id="t"><property id="p" xsi:type="PropertyIntType" value="1"/>)"
                    R"(<property id="p" xsi:type="PropertyIntType" value="2"/></telemetry>)"),
         false},
        {"range without max",
         repository(R"(<telemetry id="t"><property id="p" xsi:type="PropertyIntRangeType">)"
                    R"(<value><min>0</min><default>0</default></value></property></telemetry>)"),
         false},
        {"bool property yes",
         repository(R"(<telemetry id="t"><property id="p" xsi:type="PropertyBoolType" default="yes"/></telemetry>)"),
         false},
        {"driver version beyond 255", fixtureWith("units.rep", "Units\" version=\"1.0\"", "Units\" version=\"1.256\""),
         false},
        {"mask without height",
         repository(R"(<detector id="d" name="D">)" + TRACKER_GROUP +
                    R"(<visualElement id="v"><mask width="1"/></visualElement></detector>)"),
         false},
        {"event without type",
         repository(R"(<detector id="d" name="D">)" + TRACKER_GROUP +
                    R"(<event id="e" name="E"/>)"
                    "</detector>"),
         false},
        {"two defaults of a visualisation",
         repository(R"(<visualisation id="v" name="V" type="image"><defaultVisualisation image="a"/>)"
                    R"(<defaultVisualisation image="b"/></visualisation>)"),
         false},
        {"two styles for one event",
         repository(R"(<visualisation id="v" name="V" type="image">)"
                    R"(<eventVisualisation event="e" processingType="p" image="a"/>)"
                    R"(<eventVisualisation event="e" processingType="p" image="b"/></visualisation>)"),
         false},
        {"name outside a model", repository("<device><name>x</name></device>"), false},
        {"negative count", repository(R"(<device><unitRef id="u" maxCount="-1"/></device>)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name is rewritten for each row. That works because both judgements are
        // made before the next row begins.
        std::string path = dir.write("case.rep", c.document);
        // The second argument turns validation on.
        Load load = loadFile(path, true);
        EXPECT_EQ(c.valid ? 0 : 1, load.result) << (load.errors.empty() ? "" : load.errors[0]);
        if (!c.valid) {
            // Only the start is compared, since the text of a validation error comes from the
            // parser.
            EXPECT_EQ(0u, load.reason().find("SAXParseException: ")) << load.reason();
        }
        // The path is the one just loaded, so both sides judge identical bytes.
        EXPECT_EQ(c.valid, RepositoryTest::xmllintAccepts(path, RepositoryTest::schemaFile()));
    }
}

// One loader runs three times over the same file, so the only thing that changes between the
// results is the schema setting.
TEST(RepoLoader, ValidatesOnlyWhileASchemaIsSet) {
    // Schema-invalid (an unknown element) but readable: the reader skips it.
    TempFolder dir("repo");
    // The document has to be readable yet invalid. One that the readers reject would fail all
    // three times and show nothing about validation.
    std::string path = dir.write("future.rep", repository("<future/>"));
    OrlanTest::RecordingLogger logger;
    RepoLoader loader(&logger);
    DriverInfo info;
    EXPECT_EQ(0, loader.load(path.c_str(), info));
    // The setting applies to later loads; the one already done is not affected.
    loader.setValidateBySchema(TYPES_NAMESPACE_URI, RepositoryTest::schemaFile());
    EXPECT_EQ(1, loader.load(path.c_str(), info));
    // The load after this call succeeds again, so validation can be switched off on a loader that
    // has already used it.
    loader.setValidateBySchema(TYPES_NAMESPACE_URI, "");
    EXPECT_EQ(0, loader.load(path.c_str(), info));
    // One entry for three loads: the failure in the middle logs a single line and the two
    // successes log none.
    EXPECT_EQ(1u, logger.entries().size());
}

// The schema's own namespace and the one it is registered for have to agree. The same fixture
// validates when the schema is given for the types namespace, so the failure here comes from the
// pairing alone.
TEST(RepoLoader, GivesASchemaWithoutNamespaceForDocumentsWithoutNamespace) {
    OrlanTest::RecordingLogger logger;
    RepoLoader loader(&logger);
    loader.setValidateBySchema("", RepositoryTest::schemaFile());
    DriverInfo info;
    // The schema declares no element without namespace, so nothing validates.
    EXPECT_EQ(1, loader.load(dataFile("full.rep").c_str(), info));
    // The fixture has many elements, but the first validation error ends the load, so exactly one
    // error is logged. It is fatal because the next line reads the first text.
    ASSERT_EQ(1u, logger.texts(QRN8::LOG_LEVEL_ERROR).size());
    // The text is searched for anywhere in the line, because this is the logged line itself and
    // not the reason that Load extracts from it.
    EXPECT_NE(std::string::npos, logger.texts()[0].find("SAXParseException: "));
}

// In XML, a list of schema locations is separated by blanks, so a path containing one could be cut
// in two. Driver folders may have such names.
TEST(RepoLoader, FindsTheSchemaInAFolderWithBlanks) {
    TempFolder dir("repo");
    // The schema is copied, so the folder name is the only difference from the setup of the other
    // tests.
    std::string schema =
        dir.write("Driver Folder/DeviceInfo.xsd", RepositoryTest::readFile(RepositoryTest::schemaFile()));
    OrlanTest::RecordingLogger logger;
    RepoLoader loader(&logger);
    loader.setValidateBySchema(TYPES_NAMESPACE_URI, schema);
    DriverInfo info;
    // The streamed text is evaluated only when the expectation fails, so at(0) does no harm after
    // a success that logged nothing.
    EXPECT_EQ(0, loader.load(dataFile("full.rep").c_str(), info)) << logger.texts().at(0);
    // Success alone could also mean that the schema was never applied. This document loads without
    // validation, so its failure proves that the schema was found and used.
    EXPECT_EQ(1, loader.load(dir.write("future.rep", repository("<future/>")).c_str(), info));
}

// A document may name external files in several ways: a DTD, an entity, a parameter entity or a
// schema hint. All are answered with the same error, which repeats the requested path. The DTD and
// entity rows are run with and without a schema, because the refusal must not depend on
// validation.
TEST(RepoLoader, RefusesEverythingADocumentAsksFor) {
    TempFolder dir("repo");
    // The file really exists and can be read, so the error cannot be explained by a missing file.
    std::string secret = dir.write("secret.txt", "secret");
    const std::string ns = TYPES_NAMESPACE_URI;
    const std::string xsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    // The start tag is left open so that a row can add a schema hint, close it at once or put
    // content after it.
    const std::string open = "<repository xmlns=\"" + ns + "\" " + xsi + " type=\"at:orlan30\" version=\"3\"";
    // The parameter entity that is declared but never referenced is refused too, in a load with
    // validation, so there the declaration is enough.
    const struct {
        const char* what;
        std::string document;
        bool validate;
        std::string reason;
    } cases[] = {
        {"external DTD", "<!DOCTYPE repository SYSTEM \"" + secret + "\">" + open + "/>", true,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"external entity",
         "<!DOCTYPE repository [<!ENTITY s SYSTEM \"" + secret + "\">]>" + open +
             "><device><model><name>&s;</name></model></device></repository>",
         true, "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"external entity without validation",
         "<!DOCTYPE repository [<!ENTITY s SYSTEM \"" + secret + "\">]>" + open +
             "><device><model><name>&s;</name></model></device></repository>",
         false, "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"external DTD without validation", "<!DOCTYPE repository SYSTEM \"" + secret + "\">" + open + "/>", false,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"public DTD without validation",
         "<!DOCTYPE repository PUBLIC \"-//Example//X\" \"" + secret + "\">" + open + "/>", false,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"external parameter entity",
         "<!DOCTYPE repository [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]>" + open + "/>", true,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"external parameter entity without validation",
         "<!DOCTYPE repository [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]>" + open + "/>", false,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"unreferenced external parameter entity",
         "<!DOCTYPE repository [<!ENTITY % p SYSTEM \"" + secret + "\">]>" + open + "/>", true,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"schema for another namespace", open + " xsi:schemaLocation=\"urn:example:x " + secret + "\"/>", true,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
        {"schema without namespace", open + " xsi:noNamespaceSchemaLocation=\"" + secret + "\"/>", true,
         "SAXParseException: External resource '" + secret + "' is not allowed;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row chooses whether the schema is set, since the two settings have to give the same
        // answer.
        Load load = loadFile(dir.write("case.rep", c.document), c.validate);
        EXPECT_EQ(1, load.result);
        // The expected text ends at the semicolon, and the position after it is ignored.
        EXPECT_EQ(c.reason, load.reason().substr(0, c.reason.size())) << load.reason();
        EXPECT_EQ(0u, load.info.name.size());
    }
    // A hint at another schema for the types namespace is never followed.
    Load own = loadFile(dir.write("own.rep", open + " xsi:schemaLocation=\"" + ns + " " + secret + "\"/>"), true);
    // Here the hint names the namespace for which the loader already has a schema. The hinted file
    // is plain text and could not serve as a schema, so success shows that the loader's own one
    // was used.
    EXPECT_EQ(0, own.result) << own.reason();
}

// Entities are not forbidden as such: a small internal one is expanded as usual, and only an
// excessive number ends the load.
TEST(RepoLoader, CapsEntityExpansion) {
    TempFolder dir("repo");
    // Ends inside the driver's name attribute, so whatever is appended next becomes the name.
    const std::string open = "<repository xmlns=\"" + std::string(TYPES_NAMESPACE_URI) +
                             "\" type=\"at:orlan30\" version=\"3\"><driver name=\"";
    // Closes the attribute opened above and then the elements.
    const std::string close = "\" version=\"1.0.0\"/></repository>";
    // Internal entities without an external id are allowed.
    Load plain =
        loadFile(dir.write("plain.rep", "<!DOCTYPE repository [<!ENTITY n \"Orlan\">]>" + open + "&n;" + close), true);
    EXPECT_EQ(0, plain.result) << plain.reason();
    // The name shows that the reference was replaced by its text and not dropped.
    EXPECT_EQ("Orlan", plain.info.name);
    // Five levels of ten references each: 11,110 expansions.
    std::string declarations = "<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each entity consists of ten references to the one before. With ten characters in e0, e1
    // stands for 100, e2 for 1,000 and e5 for 1,000,000, although the declarations themselves are
    // short.
    for (int level = 1; level <= 5; ++level) {
        declarations += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&e" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    // The "x" completes the name that the opening text began. The large entity is used in element
    // text, while the small one above is used in an attribute, so both places are covered. The
    // closing text is not reused because the driver needs content here.
    std::string nested = dir.write(
        "nested.rep",
        "<!DOCTYPE repository [" + declarations + "]>" + open +
            "x\" version=\"1.0.0\"><device><model><brand>&e5;</brand></model></device></driver></repository>");
    // The limit has to hold for both ways of loading, so the same file is loaded twice.
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "with a schema" : "without a schema");
        Load load = loadFile(nested, validate);
        EXPECT_EQ(1, load.result);
        // Only the load with a schema pins the wording. Without one the load must fail as well,
        // but the reason is left open.
        if (validate) {
            EXPECT_NE(std::string::npos, load.reason().find("entity expansions")) << load.reason();
        }
    }
}

// A version is two or three decimal parts, each at most 255 and separated by single dots, with
// nothing before, between or after them.
TEST(Version, ParsesAndPrints) {
    // Every part takes one byte: "1.2.3" is 0x010203, and in "1.2" the absent third part counts as
    // 0. Leading zeros are accepted, so "01.002.3" equals 1.2.3. A sign, a trailing blank or dot,
    // a single part and a fourth part are all refused. "99999999999.1" exceeds 32 bits and must be
    // refused instead of wrapping to a small number.
    const struct {
        const char* text;
        bool parses;
        std::uint32_t value;
        const char* printed;
    } cases[] = {
        {"1.2.3", true, 0x010203, "1.2.3"},
        {"1.2", true, 0x010200, "1.2.0"},
        {"01.002.3", true, 0x010203, "1.2.3"},
        {"255.255.255", true, 0xFFFFFF, "255.255.255"},
        {"0.0.0", true, 0, ""},
        {"1.2.256", false, 0, ""},
        {"1.2.3.4", false, 0, ""},
        {"1.2.", false, 0, ""},
        {".1.2", false, 0, ""},
        {"1.2.3 ", false, 0, ""},
        {"1", false, 0, ""},
        {"1.x.3", false, 0, ""},
        {"+1.2", false, 0, ""},
        {"99999999999.1", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a value that no row expects, so a parse that leaves the old number in place
        // is noticed.
        Version version(0x123456);
        EXPECT_EQ(c.parses, version.parse(c.text));
        // After a failed parse the value must be 0, not the starting value and not the parts read
        // so far. For "1.2.256" that excludes a leftover 0x010200.
        EXPECT_EQ(c.value, version.value);
        // Zero prints as an empty text, so "0.0.0" parses but does not print back as it was
        // written, and it looks the same as a failed parse. Only the result of parse() tells the
        // two apart.
        EXPECT_EQ(c.printed, version.toString());
    }
}
