// One fixture per kind of definition, read with and without validation.
#include <gtest/gtest.h>

#include "RepositoryTestSupport.h"

using namespace QRN8::GDRV;
using RepositoryTest::dataFile;
using RepositoryTest::Load;
using RepositoryTest::loadFile;

namespace {

// Finds a property by id and returns it as the given record type. The cast throws
// boost::bad_any_cast when the loader stored another type, so each use also checks the chosen
// type. The reference points into the map, so the DriverInfo must outlive it.
template <class Record> const Record& property(const PropertyMap& properties, const std::string& id) {
    auto entry = properties.find(id);
    if (entry == properties.end())
        throw std::runtime_error("no property " + id);
    return boost::any_cast<const Record&>(entry->second);
}

// Every fixture loads the same with validation off and on.
class Fixture : public ::testing::TestWithParam<bool> {
protected:
    // Takes validation on or off from the test parameter. The checks are EXPECTs because an ASSERT
    // cannot be used in a function that returns a value; after a failed load the caller therefore
    // goes on with whatever was read.
    DriverInfo load(const std::string& name) {
        Load load = loadFile(dataFile(name), GetParam());
        // Shows the first logged error, if there is one, so a failed load explains itself in the
        // test output.
        EXPECT_EQ(0, load.result) << (load.errors.empty() ? "" : load.errors.front());
        EXPECT_EQ(0u, load.lines);
        return load.info;
    }
};

// Looks up one definition of each kind by its id. The at() calls throw on a missing id, which
// fails the test at once instead of comparing against a default record.
TEST_P(Fixture, ReadsEveryDefinitionKind) {
    DriverInfo info = load("full.rep");
    EXPECT_EQ("Orlan.Sample", info.name);
    EXPECT_EQ("1.2.3", info.version.toString());
    EXPECT_EQ(2u, info.videoCodecs.size());
    EXPECT_EQ("H.264", info.videoCodecs.at("h264").name);
    EXPECT_EQ(3u, info.videoSources.at("vs").properties.size());
    EXPECT_EQ("PAL", info.videoStreamings.at("main").defaultTvStandard);
    EXPECT_EQ("G.711", info.audioCodecs.at("g711").name);
    EXPECT_EQ("g711", info.audioSources.at("mic").defaultCodec);
    EXPECT_EQ("g711", info.audioDestinations.at("speaker").defaultCodec);
    EXPECT_TRUE(property<PropertyBool>(info.audioRedirections.at("loop").properties, "enabled").value);
    EXPECT_EQ(9600, property<PropertyInt>(info.serialPorts.at("rs485").properties, "baudRate").value);
    EXPECT_EQ(256, property<PropertyInt>(info.telemetries.at("ptz").properties, "presetCount").value);
    // The value of an editable string is optional, hence the dereference; directory paths and
    // string lists below are read the same way.
    EXPECT_EQ("admin", *property<PropertyEditableString>(info.credentials.at("login").properties, "user").value);
    EXPECT_EQ(2, property<PropertyInt>(info.ioDevices.at("io").properties, "relayCount").value);
    EXPECT_EQ("/mnt/sd",
              *property<PropertyDirectoryPathType>(info.embeddedStorages.at("sd").properties, "folder").value);
    EXPECT_EQ("utf-8;cp1251",
              *property<PropertyStringList>(info.textEventSources.at("pos").properties, "codepages").value);
    EXPECT_EQ("Motion detector", info.detectors.at("motion").name);
    EXPECT_EQ(std::vector<std::string>{"motion"}, info.detectorEngines.at("engine").detectorRefs);
    // An ASSERT, because indexing a shorter vector below would be undefined behaviour.
    ASSERT_EQ(2u, info.devices.size());
    // Devices are kept in a vector and have no id to look up, so these checks rely on their order.
    EXPECT_EQ("ipDevice", info.devices[0].type);
    EXPECT_EQ("nvr", info.devices[1].type);
    EXPECT_EQ("Camera", info.units.at("camera").type);
    EXPECT_EQ("cameraIcon", info.units.at("camera").defaultVisualisationRef);
    EXPECT_EQ("camera.png", info.visualisations.at("cameraIcon").defaultVisualisation.image);
    EXPECT_EQ(3u, info.visualisations.at("track").eventVisualisations.at("alarm").width);
}

// Reads the properties of one video source, each through the record type that its declared type
// should produce.
TEST_P(Fixture, ReadsPropertiesOfEveryType) {
    DriverInfo info = load("properties.rep");
    const PropertyMap& p = info.videoSources.at("all").properties;
    const PropertyIntRange& intRange = property<PropertyIntRange>(p, "intRange");
    EXPECT_EQ("Int range", *intRange.name);
    EXPECT_FALSE(intRange.flag);
    EXPECT_FALSE(intRange.note);
    // The three numbers differ and none is zero, so a swapped or unread bound cannot pass: -10 and
    // 10 enclose the default -5.
    EXPECT_EQ(-10, intRange.range.minimum);
    EXPECT_EQ(10, intRange.range.maximum);
    EXPECT_EQ(-5, intRange.range.defaultValue);
    // A range without content still yields a record, with its bounds at zero and no name, rather
    // than a missing property.
    const PropertyIntRange& empty = property<PropertyIntRange>(p, "emptyIntRange");
    EXPECT_FALSE(empty.name);
    EXPECT_EQ(0, empty.range.minimum);
    EXPECT_EQ(0, empty.range.maximum);
    const PropertyDoubleRange& doubleRange = property<PropertyDoubleRange>(p, "doubleRange");
    EXPECT_DOUBLE_EQ(0.25, doubleRange.range.minimum);
    EXPECT_DOUBLE_EQ(10.0, doubleRange.range.maximum);
    EXPECT_DOUBLE_EQ(1.5, doubleRange.range.defaultValue);
    const PropertyIntEnum& intEnum = property<PropertyIntEnum>(p, "intEnum");
    // values and names run in parallel. The third value, 3, has no name, yet names still has three
    // entries and the last is unset, so an index fits both vectors.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), intEnum.values);
    ASSERT_EQ(3u, intEnum.names.size());
    EXPECT_EQ("one", *intEnum.names[0]);
    EXPECT_FALSE(intEnum.names[2]);
    EXPECT_EQ(2, intEnum.defaultValue);
    EXPECT_DOUBLE_EQ(2.5, property<PropertyDoubleEnum>(p, "doubleEnum").defaultValue);
    const PropertyStringEnum& stringEnum = property<PropertyStringEnum>(p, "stringEnum");
    // The spaces around " day " must survive. The default is held as the value's text, not as an
    // index, so it needs the same spaces to match its entry.
    EXPECT_EQ((std::vector<std::string>{" day ", "night"}), stringEnum.values);
    EXPECT_EQ(" day ", stringEnum.defaultValue);
    EXPECT_EQ("Mode", *stringEnum.name);
    EXPECT_EQ(42, property<PropertyInt>(p, "int").value);
    EXPECT_EQ(" spaced ", property<PropertyString>(p, "string").value);
    EXPECT_EQ("a;b;c", *property<PropertyStringList>(p, "stringList").value);
    // The property exists but its value is unset, so dereferencing it here would be an error.
    EXPECT_FALSE(property<PropertyEditableString>(p, "editable").value);
    // File and directory properties share one record type, so the type alone does not tell them
    // apart.
    EXPECT_EQ("/etc/orlan.conf", *property<PropertyDirectoryPathType>(p, "file").value);
    EXPECT_EQ("/var/lib/orlan", *property<PropertyDirectoryPathType>(p, "directory").value);
    EXPECT_TRUE(property<PropertyBool>(p, "bool").value);
    const PropertyMask& mask = property<PropertyMask>(p, "geometry");
    EXPECT_FALSE(mask.name); // geometry properties keep no display name
    EXPECT_EQ(8u, mask.geometry.width);
    EXPECT_EQ(6u, mask.geometry.height);
    EXPECT_FALSE(mask.geometry.required);
}

// Covers pictures with and without a TV standard, and the codec lists of audio streams.
TEST_P(Fixture, ReadsCodecsStreamingsAndAudioStreams) {
    DriverInfo info = load("media.rep");
    EXPECT_EQ("main10", property<PropertyString>(info.videoCodecs.at("h265").properties, "profile").value);

    const VideoStreamingInfo& direct = info.videoStreamings.at("direct");
    EXPECT_EQ("h265", direct.defaultCodec);
    EXPECT_EQ("", direct.defaultTvStandard);
    // Three frame rates and two resolutions are gathered into this one picture entry instead of
    // making an entry each.
    ASSERT_EQ(1u, direct.pictures.size());
    const PictureInfo& picture = direct.pictures.at("");
    // The default, 30, is also a member of the list: it is stored beside the rates, not taken out
    // of them.
    EXPECT_EQ((std::vector<std::int32_t>{15, 25, 30}), picture.fps);
    EXPECT_EQ(30, picture.defaultFps); // the later default wins
    ASSERT_EQ(2u, picture.resolutions.size());
    EXPECT_EQ("1920x1080", picture.resolutions[0].value);
    EXPECT_EQ("FHD", picture.resolutions[0].name);
    EXPECT_EQ(1080, picture.resolutions[0].height);
    // The default is named by the resolution's value, such as "1280x720", and not by a display
    // name such as "FHD".
    EXPECT_EQ("1280x720", picture.defaultResolution); // each run of pictures names its default
    EXPECT_EQ(1u, direct.properties.count("restriction"));

    const VideoStreamingInfo& standards = info.videoStreamings.at("standards");
    EXPECT_EQ("", standards.defaultTvStandard); // none marked default
    ASSERT_EQ(2u, standards.pictures.size());
    EXPECT_EQ("", standards.pictures.at("PAL").defaultResolution); // the element's text, empty
    EXPECT_EQ(25, standards.pictures.at("PAL").fpsRange.defaultValue);
    // Sizes and rates are signed, and negative ones are kept as they stand: the load succeeds with
    // -720 and -30, with validation on as well as off.
    EXPECT_EQ(-720, standards.pictures.at("NTSC").resolutions[0].width);
    EXPECT_EQ(-30, standards.pictures.at("NTSC").defaultFps);

    EXPECT_EQ(64000, property<PropertyInt>(info.audioCodecs.at("aac").properties, "bitrate").value);
    const AudioStreamInfo& line = info.audioSources.at("line");
    // Codecs keep their order. The default is the second of the two, so a loader that simply took
    // the first would fail here.
    EXPECT_EQ((std::vector<std::string>{"aac", "pcm"}), line.codecs);
    EXPECT_EQ("pcm", line.defaultCodec);
    EXPECT_EQ(2, property<PropertyInt>(line.properties, "channels").value);
    EXPECT_EQ("pcm", info.audioDestinations.at("out").defaultCodec);
}

// Contrasts a device that has hardly any content with one that repeats most kinds of child
// element.
TEST_P(Fixture, ReadsDeviceTypes) {
    DriverInfo info = load("devices.rep");
    ASSERT_EQ(2u, info.devices.size());
    const DeviceInfo& bare = info.devices[0];
    EXPECT_EQ("ipDevice", bare.type);
    // Absent parts stay empty and do not make the load fail.
    EXPECT_TRUE(bare.models.empty());
    EXPECT_TRUE(bare.credentials.empty());

    const DeviceInfo& device = info.devices[1];
    EXPECT_EQ("encoder", device.type);
    ASSERT_EQ(2u, device.models.size());
    EXPECT_TRUE(device.models[0].obsolete);
    EXPECT_EQ("Orlan", device.models[0].brand);
    EXPECT_EQ("NV-201", device.models[0].name); // the last name wins
    // Unlike the name, which is overwritten, each firmware is added to the list, in order.
    EXPECT_EQ((std::vector<std::string>{"2.0", "2.1"}), device.models[0].firmwares);
    EXPECT_FALSE(device.models[1].obsolete);
    EXPECT_EQ("c2", device.credentials);
    ASSERT_EQ(2u, device.videoSources.size());
    const VideoSourceRef& source = device.videoSources[0];
    EXPECT_EQ((std::vector<std::string>{"s1", "s2"}), source.streamings);
    EXPECT_EQ("s1", source.defaultStreaming);
    EXPECT_EQ("s2", device.videoSources[1].defaultStreaming); // the second default wins
    // Repeated references are not merged. detectorMaxCounts runs parallel to detectors: the first
    // "d" has no limit set, the second has 3, so dropping a duplicate would shift the limits.
    EXPECT_EQ((std::vector<std::string>{"d", "d"}), source.detectors);
    ASSERT_EQ(2u, source.detectorMaxCounts.size());
    EXPECT_FALSE(source.detectorMaxCounts[0]);
    EXPECT_EQ(3u, *source.detectorMaxCounts[1]);
    // Telemetry references keep their duplicates too.
    EXPECT_EQ((std::vector<std::string>{"t", "t"}), device.telemetries);

    // Unit references form a tree: the first of two top-level units is "root", its first child
    // holds "grandchild", and "sibling" is the second child of "root", not a third top-level unit.
    ASSERT_EQ(2u, device.units.size());
    const UnitRef& root = device.units[0];
    EXPECT_EQ("root", root.id);
    // The largest 32-bit signed value must come through without wrapping.
    EXPECT_EQ(2147483647, root.maxCount);
    ASSERT_EQ(2u, root.children.size());
    // maxCount and defCount differ here, 4 against 1, so mixing them up would show.
    EXPECT_EQ(4, root.children[0].maxCount);
    EXPECT_EQ(1, root.children[0].defCount);
    ASSERT_EQ(1u, root.children[0].children.size());
    EXPECT_EQ("grandchild", root.children[0].children[0].id);
    EXPECT_EQ("sibling", root.children[1].id);
    EXPECT_EQ(2, device.units[1].defCount);
    EXPECT_EQ("second", property<PropertyString>(device.properties, "deviceType").value);
}

// Events, properties and visual elements may sit directly in a detector or inside containers; both
// end up in the detector's own maps.
TEST_P(Fixture, ReadsDetectorsAndEngines) {
    DriverInfo info = load("detectors.rep");
    const DetectorInfo& detector = info.detectors.at("line");
    EXPECT_EQ("line", detector.id);
    EXPECT_EQ("Line crossing, merged", detector.name);
    EXPECT_EQ(3u, detector.events.size()); // direct, grouped, input; the skipped one is not read
    EXPECT_EQ("Direct again", detector.events.at("direct").name);
    EXPECT_EQ("DetectorTwoPhaseEventType", detector.events.at("direct").type);
    EXPECT_EQ(3, property<PropertyInt>(detector.events.at("grouped").properties, "duration").value);
    EXPECT_EQ("DetectorPeriodicalEventType", detector.events.at("input").type);
    // Properties and elements inside the containers belong to the detector.
    EXPECT_EQ(7, property<PropertyInt>(detector.properties, "sensitivity").value);
    EXPECT_EQ(1, property<PropertyInt>(detector.properties, "threshold").value);
    EXPECT_EQ(1u, detector.visualElements.count("line"));

    const DetectorEngineInfo& engine = info.detectorEngines.at("analytics");
    // References keep their order and their duplicates: "line" is listed twice and stays twice.
    EXPECT_EQ((std::vector<std::string>{"line", "line", "elsewhere"}), engine.detectorRefs);
    // An engine holds properties and visual elements of its own, apart from those of the detectors
    // it refers to.
    EXPECT_EQ(4, property<PropertyInt>(engine.properties, "threads").value);
    EXPECT_EQ(1u, engine.visualElements.count("roi"));
}

// Checks units together with the visualisations they name. A unit stores just the id of its
// default visualisation; the record itself is looked up in info.visualisations.
TEST_P(Fixture, ReadsUnitsAndVisualisations) {
    DriverInfo info = load("units.rep");
    const UnitInfo& door = info.units.at("door");
    EXPECT_EQ("door", door.id);
    EXPECT_EQ("door.png", door.image);
    EXPECT_EQ(2u, door.operations.size());
    EXPECT_EQ("Close", door.operations.at("close").name);
    EXPECT_EQ("DetectorOnePhaseEventType", door.events.at("opened").type);
    EXPECT_EQ("doorIcon", door.defaultVisualisationRef); // the only reference
    EXPECT_EQ("", info.units.at("gate").defaultVisualisationRef);
    EXPECT_EQ("lockIcon", info.units.at("lock").defaultVisualisationRef);

    const VisualisationInfo& icon = info.visualisations.at("doorIcon");
    EXPECT_EQ("door.png", icon.defaultVisualisation.image);
    EXPECT_EQ("", icon.defaultVisualisation.color); // not read for images
    // An event's image is stored apart from the default one, so "door-open.png" does not replace
    // "door.png".
    EXPECT_EQ("door-open.png", icon.eventVisualisations.at("opened").image);
    EXPECT_EQ("blink", icon.eventVisualisations.at("opened").processingType);
    const VisualisationInfo& path = info.visualisations.at("path");
    // Default and event widths are separate: 1 for the path at rest, 4 once "crossed" applies.
    EXPECT_EQ(1u, path.defaultVisualisation.width);
    const EventVisualisation& crossed = path.eventVisualisations.at("crossed");
    EXPECT_EQ(4u, crossed.width);
    EXPECT_EQ("dotted", crossed.style);
    EXPECT_EQ("", crossed.image);
    const EventVisualisation& any = info.visualisations.at("plain").eventVisualisations.at("any");
    EXPECT_EQ("any", any.event);
    EXPECT_EQ("", any.image); // "Image" selects no style
}

// A geometry is a variant holding one shape at a time. boost::get on a reference throws when
// another shape is held, so each get below also checks the kind.
TEST_P(Fixture, ReadsVisualElementsAndGeometry) {
    DriverInfo info = load("geometry.rep");
    const DetectorInfo& detector = info.detectors.at("zones");
    const Rectangles& none = boost::get<Rectangles>(detector.visualElements.at("none").geometry);
    EXPECT_EQ(0u, none.minCount);
    // An absent maximum stays unset, which keeps it distinct from a maximum of 0.
    EXPECT_FALSE(none.maxCount);
    const VisualElement& replaced = detector.visualElements.at("replaced");
    const Mask& mask = boost::get<Mask>(replaced.geometry); // the mask replaced the rectangles
    EXPECT_TRUE(mask.required);
    EXPECT_EQ(32u, mask.width);
    const VisualElement& lines = detector.visualElements.at("lines");
    EXPECT_EQ("Lines", *lines.name);
    EXPECT_EQ(2u, lines.properties.size()); // merged over both elements
    const Polylines& polylines = boost::get<Polylines>(lines.geometry);
    // The minimum of 3 exceeds the maximum of 1 and the load still succeeds: the two counts are
    // stored as given, without being compared.
    EXPECT_EQ(3u, polylines.minCount);
    EXPECT_EQ(1u, *polylines.maxCount);
    EXPECT_EQ(POLYLINE_CLOSED, polylines.type);
    EXPECT_FALSE(polylines.requiresNormal);
    // The same kind of geometry can be a property of the detector, where it is found by property
    // id instead of among the visual elements.
    const PropertyPolylines& area = property<PropertyPolylines>(detector.properties, "area");
    EXPECT_EQ(POLYLINE_OPEN, area.geometry.type);
    // The id is in the map, but its boost::any holds nothing. The property helper would throw
    // here, so the entry is examined directly.
    EXPECT_TRUE(detector.properties.at("nothing").empty());
}

// Runs the seven parameterised tests twice, 14 runs in all. The lambda ends each test name in Off
// or On, so a failure tells which mode broke.
INSTANTIATE_TEST_SUITE_P(Validation, Fixture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Checks the fixtures against the schema with xmllint, independently of the loader, so a mistake
// in a fixture can be told from one in RepoLoader. The names are listed by hand: a new fixture has
// to be added here to be covered. EXPECT lets the loop go on, and the streamed name says which
// file was refused.
TEST(RepoLoader, FixturesPassXmllint) {
    for (const char* name :
         {"full.rep", "properties.rep", "media.rep", "devices.rep", "detectors.rep", "units.rep", "geometry.rep"})
        EXPECT_TRUE(RepositoryTest::xmllintAccepts(dataFile(name), RepositoryTest::schemaFile())) << name;
}

} // namespace
