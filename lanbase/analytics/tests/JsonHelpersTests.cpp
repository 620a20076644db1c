// The settings, catalogue and report texts exactly as the host reads them
// (JsonCpp's default writer: tabs, 17 significant digits), the descriptors the
// parameters container validates with, and the code-page round trips.
#include <gtest/gtest.h>

#include <json/value.h>

#include "CodecHelpers.h"
#include "GenericPropertiesHolder.h"
#include "JsonHelpers.h"
#include "NetworkNamespace.h"
#include "ParametersContainer.h"
#include "TempFolder.h"

namespace {

using namespace QRN8;
using namespace QRN8::Utility;

// Arguments run minimum, maximum, value, so intRange(0, 10, 5) is 5 within 0 to 10. Other fields
// of the record keep their defaults.
GDRV::PropertyIntRange intRange(int minimum, int maximum, int value) {
    GDRV::PropertyIntRange record;
    record.range.minimum = minimum;
    record.range.maximum = maximum;
    record.range.defaultValue = value;
    return record;
}

GDRV::PropertyBool boolean(bool value) {
    GDRV::PropertyBool record;
    record.value = value;
    return record;
}

// The records go in as b, a, c, d and come out as a, b, so the order follows the map's keys and
// not the insertion. The comparison covers the whole text, so a change of indent, member order or
// number format fails here as well.
TEST(SettingsJson, ConvertsKnownRecordsInNameOrder) {
    PropertyMap properties;
    properties["b"] = boolean(true);
    properties["a"] = intRange(0, 10, 5);
    properties["c"] = GDRV::PropertyInt(); // no setting kind
    // An empty any carries no record at all. With the PropertyInt above, it covers both ways an
    // entry can be passed over without disturbing its neighbours.
    properties["d"] = boost::any();
    Json::Value settings;
    // The default-constructed KeepFunction has nothing to call, and both settings must still be
    // written with keep false.
    propertiesToJson(properties, settings, KeepFunction());
    EXPECT_EQ(writeJson(settings), "[\n"
                                   "\t{\n"
                                   "\t\t\"current\" : 5,\n"
                                   "\t\t\"keep\" : false,\n"
                                   "\t\t\"maximum\" : 10,\n"
                                   "\t\t\"minimum\" : 0,\n"
                                   "\t\t\"name\" : \"a\",\n"
                                   "\t\t\"type\" : \"integer\"\n"
                                   "\t},\n"
                                   "\t{\n"
                                   "\t\t\"current\" : true,\n"
                                   "\t\t\"keep\" : false,\n"
                                   "\t\t\"name\" : \"b\",\n"
                                   "\t\t\"type\" : \"boolean\"\n"
                                   "\t}\n"
                                   "]");
    // With no properties the target has to stay null and not turn into an empty array: the writer
    // prints null for the one and [] for the other, and the host sees that difference. The report
    // of an empty GenericPropertiesHolder further down expects the same null.
    Json::Value untouched;
    propertiesToJson(PropertyMap(), untouched, KeepFunction());
    EXPECT_TRUE(untouched.isNull());
}

// The names sort as edit, level, mode, plain, which gives the indexes 0 to 3 used below.
TEST(SettingsJson, StringKindsAndTheKeepFunction) {
    PropertyMap properties;
    properties["plain"] = GDRV::PropertyString();
    properties["edit"] = GDRV::PropertyEditableString();
    GDRV::PropertyStringEnum modes;
    modes.values = {"slow", "fast"};
    modes.defaultValue = "fast";
    properties["mode"] = modes;
    GDRV::PropertyIntEnum levels;
    levels.values = {1, 2};
    levels.defaultValue = 2;
    properties["level"] = levels;
    Json::Value settings;
    // Answers true for whatever name it gets, so a keep of false in the result means the answer
    // was not taken from here.
    propertiesToJson(properties, settings, [](const std::string&) { return true; });
    ASSERT_EQ(settings.size(), 4u);
    const Json::Value& edit = settings[0];
    EXPECT_FALSE(edit["keep"].asBool()); // never asked for editable strings
    // An editable string left at its defaults still writes current, as an empty text and not as
    // null.
    EXPECT_EQ(edit["current"].asString(), "");
    EXPECT_TRUE(settings[1]["keep"].asBool());
    // Integer choices stay bare JSON numbers, while the string choices on the next line are
    // quoted. Both keep the order of the values vector: slow stays before fast although fast sorts
    // first.
    EXPECT_EQ(writeJson(settings[1]["enum"]), "[\n\t1,\n\t2\n]");
    EXPECT_EQ(writeJson(settings[2]["enum"]), "[\n\t\"slow\",\n\t\"fast\"\n]");
    const Json::Value& plain = settings[3];
    // getMemberNames returns the names sorted. Comparing the full list also shows that a plain
    // string has ancillary where the other kinds have keep.
    EXPECT_EQ(plain.getMemberNames(),
              (std::vector<std::string>{"ancillary", "current", "displayName", "name", "type"}));
    // The record's name was not set, yet displayName is written, as an empty text.
    EXPECT_EQ(plain["displayName"].asString(), "");
    EXPECT_TRUE(plain["ancillary"].asBool());
}

// Two results of one call are compared: the JSON setting, which repeats the caller's bounds, and
// the stored descriptor, whose range is widened where needed so that it contains the current
// value.
TEST(SettingsJson, RangePropertyWritesTheFloatAndStoresARangeHoldingIt) {
    // In the first row 0.7f has no exact binary form; widened to double it prints as
    // 0.69999998807907104. In the second row both bounds are 0, which stands for no limits, so the
    // stored range spans all finite doubles. In the third row 12 lies above the maximum of 10, so
    // the stored maximum grows to 12.
    const struct {
        float current, minimum, maximum;
        const char* text;
        double storedMinimum, storedMaximum;
    } cases[] = {
        {0.7f, 0.5f, 1.0f, "0.69999998807907104", 0.5, 1.0},
        {5, 0, 0, "5.0", std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()},
        {12, 0, 10, "12.0", 0, 12},
    };
    for (const auto& c : cases) {
        PropertyMap properties;
        Json::Value setting;
        setRangeProperty(setting, properties, "r", c.current, c.minimum, c.maximum, true);
        const std::string text = writeJson(setting);
        // The digits are searched in the written text because a comparison of parsed numbers would
        // not show how they are printed. The comma and line break after the number fix its end, so
        // 5.0 cannot match a longer number such as 5.01.
        EXPECT_NE(text.find(std::string("\"current\" : ") + c.text + ",\n"), std::string::npos) << text;
        // These are the bounds as passed in, even where the stored range differs: 0 and 0 in the
        // second row, 0 and 10 in the third.
        EXPECT_DOUBLE_EQ(setting["minimum"].asDouble(), c.minimum);
        EXPECT_DOUBLE_EQ(setting["maximum"].asDouble(), c.maximum);
        EXPECT_EQ(setting["type"].asString(), "double");
        // The cast throws if the any holds another type and at() throws if the name is absent, so
        // this line also checks that a PropertyDoubleRange was stored under r.
        const auto& stored = boost::any_cast<const GDRV::PropertyDoubleRange&>(properties.at("r"));
        EXPECT_EQ(stored.range.minimum, c.storedMinimum);
        EXPECT_EQ(stored.range.maximum, c.storedMaximum);
        EXPECT_DOUBLE_EQ(stored.range.defaultValue, c.current);
    }
}

// The second call writes its own value into the setting but finds the name on taken, so the map
// keeps the descriptor of the first call: the setting says false while the descriptor still says
// true.
TEST(SettingsJson, ADescriptorAlreadyThereStaysButTheSettingIsWritten) {
    PropertyMap properties;
    Json::Value first, second;
    setBoolProperty(first, properties, "on", true, false);
    setBoolProperty(second, properties, "on", false, true);
    EXPECT_FALSE(second["current"].asBool());
    EXPECT_TRUE(boost::any_cast<const GDRV::PropertyBool&>(properties.at("on")).value);

    // A stored unbounded range lets the container accept any value.
    ParametersContainer container;
    addDoubleRangeProperty(properties, "gain", 5, 0, 0);
    container.addPropertySet(properties);
    // 0 is the code for an accepted value. Read literally, a range from 0 to 0 would refuse
    // -1e300; stored as unbounded it lets it through. A value outside its range gets 6, as the
    // holder test below shows.
    EXPECT_EQ(container.validateValue("gain", boost::any(-1e300)), 0);
}

// A channel handler that may offer the settings-changed contract.
class ChannelHandler : public GDRV::IAsyncDeviceChannelHandler, public ISettingsChangedHandler {
public:
    explicit ChannelHandler(bool offer) : offer_(offer) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        // The cast to the contract type comes before the conversion to a void pointer. The class
        // has two bases, so the address of this base may differ from this, and a caller can turn
        // the void pointer back only into the type it was made from.
        return offer_ && isContractKey<ISettingsChangedHandler>(name)
                   ? static_cast<const ISettingsChangedHandler*>(this)
                   : nullptr;
    }
    void Failed(IContract*, long) override {}
    void Started(IContract*) override {}
    void Stopped(IContract*) override {}
    void SignalLost(IContract*, long) override {}
    void SettingsChanged(IContract*, const char* text, unsigned int length) override {
        // Builds the copy from pointer and length, so it needs no terminating zero and outlives
        // the caller's buffer.
        texts.emplace_back(text, length);
    }
    std::vector<std::string> texts;

private:
    bool offer_;
};

// Keeps texts and failure codes in call order. It answers null to each contract query, so a report
// can reach it only through the IDynamicParametersHandler pointer that is passed in.
class ParametersHandler : public IDynamicParametersHandler {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Failed(IContract*, long code) override { failures.push_back(code); }
    void Finished(IContract*, const char* text, unsigned int length) override { texts.emplace_back(text, length); }
    std::vector<std::string> texts;
    std::vector<long> failures;
};

TEST(SettingsReports, ReachOnlyHandlersThatTakeThem) {
    Json::Value document;
    document["schemaVersion"] = 1;
    document["name"] = "Caf\xC3\xA9";
    ChannelHandler with(true), without(false);
    reportSettingsChanged(&without, nullptr, document);
    reportSettingsChanged(&with, nullptr, document);
    // The string overload hands the text on untouched. Had it been taken as a JSON value, it would
    // arrive in quotes.
    reportSettingsChanged(&with, nullptr, std::string("{ready}"));
    // A null handler has to be accepted without effect, which is why the count below is two after
    // four calls.
    reportSettingsChanged(nullptr, nullptr, document);
    EXPECT_TRUE(without.texts.empty());
    ASSERT_EQ(with.texts.size(), 2u);
    EXPECT_EQ(with.texts[0], "{\n\t\"name\" : \"Caf\\u00e9\",\n\t\"schemaVersion\" : 1\n}");
    EXPECT_EQ(with.texts[1], "{ready}");

    ParametersHandler parameters;
    reportJsonSettings(nullptr, nullptr, document);
    reportAcquiredParameters(&parameters, nullptr, document);
    // The same document gives the same text by way of the dynamic parameters handler as by way of
    // the channel handler.
    EXPECT_EQ(parameters.texts, std::vector<std::string>{with.texts[0]});
}

// Builds two contrasting detectors. motion has an id, several property kinds, events and elements;
// bare has no id, just a name and a single boolean.
GDRV::DriverInfo catalogueDriver() {
    GDRV::DriverInfo driver;
    GDRV::DetectorInfo& motion = driver.detectors["motion"];
    motion.id = "motion";
    GDRV::PropertyInt count;
    count.value = 4;
    motion.properties["count"] = count;
    GDRV::PropertyString label;
    label.value = "x";
    label.name = "Label";
    motion.properties["label"] = label;
    motion.properties["on"] = boolean(true);
    // The periodical type of c is expected as onePhase. d differs from the type of b just in its
    // lower-case first letter; names are matched by exact case, so d is listed with its id and no
    // type.
    const std::pair<const char*, const char*> events[] = {{"a", "DetectorOnePhaseEventType"},
                                                          {"b", "DetectorTwoPhaseEventType"},
                                                          {"c", "DetectorPeriodicalEventType"},
                                                          {"d", "detectorTwoPhaseEventType"}};
    for (const auto& event : events) {
        motion.events[event.first].id = event.first;
        motion.events[event.first].type = event.second;
    }
    GDRV::Rectangles windows;
    windows.minCount = 1;
    windows.maxCount = 4;
    motion.visualElements["windows"].geometry = windows;
    GDRV::Polylines lines;
    // maxCount stays unset here, and the mask below has no counts at all. The expected text leaves
    // such members out instead of writing a zero.
    lines.minCount = 2;
    motion.visualElements["lines"].geometry = lines;
    motion.visualElements["mask"].geometry = GDRV::Mask();
    GDRV::DetectorInfo& bare = driver.detectors["bare"];
    bare.name = "Bare detector";
    bare.properties["on"] = boolean(false);
    return driver;
}

TEST(DetectorCatalogue, DescribesEventsElementsAndSettingsFromTheDescription) {
    const GDRV::DriverInfo driver = catalogueDriver();
    Json::Value catalogue;
    // An empty string means success and the detector is appended to the items. The failed lookup
    // of ghost returns its message and adds nothing, so two items remain.
    EXPECT_EQ(fillDetectorFromRepository(catalogue, "motion", driver, 2), "");
    EXPECT_EQ(fillDetectorFromRepository(catalogue, "bare", driver, 1), "");
    EXPECT_EQ(fillDetectorFromRepository(catalogue, "ghost", driver, 1),
              "Cannot find detector 'ghost' description in repository");
    const Json::Value& items = catalogue["detectors"]["items"];
    ASSERT_EQ(items.size(), 2u);
    const Json::Value& motion = items[0];
    EXPECT_EQ(motion["id"].asString(), "motion");
    EXPECT_EQ(motion["maxCount"].asInt(), 2);
    EXPECT_EQ(writeJson(motion["events"]), "[\n"
                                           "\t{\n\t\t\"id\" : \"a\",\n\t\t\"type\" : \"onePhase\"\n\t},\n"
                                           "\t{\n\t\t\"id\" : \"b\",\n\t\t\"type\" : \"twoPhase\"\n\t},\n"
                                           "\t{\n\t\t\"id\" : \"c\",\n\t\t\"type\" : \"onePhase\"\n\t},\n"
                                           "\t{\n\t\t\"id\" : \"d\"\n\t}\n"
                                           "]");
    EXPECT_EQ(writeJson(motion["visualElements"]),
              "[\n"
              "\t{\n\t\t\"id\" : \"lines\",\n\t\t\"minCount\" : 2,\n\t\t\"type\" : \"polylines\"\n\t},\n"
              "\t{\n\t\t\"id\" : \"mask\",\n\t\t\"type\" : \"mask\"\n\t},\n"
              "\t{\n\t\t\"id\" : \"windows\",\n\t\t\"maxCount\" : 4,\n\t\t\"minCount\" : 1,\n\t\t\"type\" : "
              "\"rectangles\"\n\t}\n"
              "]");
    // The catalogue selects other kinds than propertiesToJson does. The PropertyInt, skipped
    // there, is a setting here, and the boolean on is left out, so three properties give two
    // settings.
    ASSERT_EQ(motion["settings"].size(), 2u);
    EXPECT_EQ(motion["settings"][0]["current"].asInt(), 4);
    EXPECT_FALSE(motion["settings"][0].isMember("keep"));
    EXPECT_EQ(motion["settings"][1]["displayName"].asString(), "Label");
    // With no id in the description, the detector's name takes its place.
    EXPECT_EQ(items[1]["id"].asString(), "Bare detector");
    // bare has no events or elements, and its one property is a boolean, so the three members
    // events, visualElements and settings are absent instead of being empty arrays.
    EXPECT_EQ(items[1].getMemberNames(), (std::vector<std::string>{"id", "maxCount"}));
}

// Republishes inherited members through using declarations so that the tests can call them
// directly, and passes both base constructors on unchanged.
class Holder : public GenericPropertiesHolder {
public:
    explicit Holder(ParametersContainer& container) : GenericPropertiesHolder(container) {}
    Holder(const PropertyMap& rep, ParametersContainer& container) : GenericPropertiesHolder(rep, container) {}
    using GenericPropertiesHolder::acquireParameters;
    using GenericPropertiesHolder::properties;
    using GenericPropertiesHolder::removeProperties;
};

TEST(GenericPropertiesHolder, ReportsTheRepositoryRecordsWithCurrentValues) {
    ParametersContainer container;
    ParametersHandler handler;
    Holder empty(container);
    empty.acquireParameters(&handler, nullptr);
    ASSERT_EQ(handler.texts.size(), 1u);
    EXPECT_EQ(handler.texts[0], "{\n\t\"schemaVersion\" : 1,\n\t\"settings\" : null\n}");

    PropertyMap rep;
    rep["b"] = boolean(false);
    rep["a"] = intRange(0, 10, 3);
    ParametersContainer params;
    Holder holder(rep, params);
    // Set after the holder was built. The report must show 7 and not the record's default of 3, so
    // the current value is looked up when the parameters are acquired.
    params.setPersistentParam("a", boost::any(7));
    holder.acquireParameters(&handler, nullptr);
    ASSERT_EQ(handler.texts.size(), 2u);
    EXPECT_NE(handler.texts[1].find("\"current\" : 7,"), std::string::npos);
    // 11 exceeds the maximum of 10 and is refused with 6. Nothing but the holder gave the
    // container this range.
    EXPECT_EQ(params.validateValue("a", boost::any(11)), 6); // the working set validates

    // Copies share the working set.
    Holder copy(holder);
    Holder::removeProperties("a;b", copy.properties());
    EXPECT_TRUE(holder.properties().empty());
}

// The list a;;b has three parts: a, an empty one and b. The empty part removes the entry whose
// name is empty, so just c is left.
TEST(GenericPropertiesHolder, RemovesEverySemicolonPartIncludingEmptyOnes) {
    PropertyMap map;
    for (const char* name : {"a", "b", "", "c"})
        map[name] = boolean(true);
    Holder::removeProperties("a;;b", map);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.count("c"), 1u);
}

TEST(CodePages, RoundTripThroughUtf8AsIconvDoes) {
    OrlanTest::TempFolder folder("codepage");
    // In CP1252, E9 is the accented e, 80 the euro sign and B0 the degree sign. Byte 80 tells
    // CP1252 from Latin-1, where it is a control character.
    const std::string ansi = "Caf\xE9 \x80 5\xB0";
    // The expected text comes from the iconv program, independent of the code under test, so the
    // test needs that program on the machine.
    const std::string utf8 =
        OrlanTest::checkCommand({"iconv", "-f", "CP1252", "-t", "UTF-8", folder.write("ansi.txt", ansi)});
    EXPECT_EQ(ToUtf8(ansi), utf8);
    EXPECT_EQ(FromUtf8(utf8), ansi);
    EXPECT_EQ(ToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(FromUtf8("plain ascii"), "plain ascii");
    // These three bytes are one Chinese character, which has no place in CP1252, so one question
    // mark stands for it and not three.
    EXPECT_EQ(FromUtf8("\xE4\xB8\xAD"), "?");
    // The length of 3 is needed because a string built from the literal alone would end at the
    // zero. Both sides must carry the zero through.
    const std::string zero("a\0b", 3);
    EXPECT_EQ(ToUtf8(zero), zero);
    // A code page that cannot be used gives an empty result and no exception.
    EXPECT_EQ(MultiByteToWide("abc", 9999), L"");
    // 65001 is the Windows number for UTF-8, so the explicit code page path gives the same two
    // bytes as UTF-8 itself.
    EXPECT_EQ(WideToMultiByte(L"\u00e9", 65001), "\xC3\xA9");
    EXPECT_EQ(ToUtf8(""), "");
}

} // namespace
