/*
 * Checks how the codec helpers turn a driver description into channel parameters and how they read
 * current values back. The initialisers follow the ids from a device to its sources, streams and
 * codecs, register the property sets found there, and add descriptors computed from them, such as
 * codec, resolution and fps, to a separate set. The readers then combine persistent values with
 * the description and a caller's fallback. One shared description feeds most of the tests, and
 * each test builds a fresh copy it may alter.
 */
#include "CodecHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;
using Utility::ParametersContainer;
using Utility::PropertySet;

// Throws when the name is missing or the stored descriptor has another type, which fails the test.
// The reference points into the set and is valid while that entry lives.
template <class T> const T& descriptor(const PropertySet& set, const std::string& name) {
    return boost::any_cast<const T&>(set.at(name));
}

// PropertyString carries a fixed value, unlike PropertyStringAny, which is used here where no
// value is given.
PropertyString text(const std::string& value) {
    PropertyString p;
    p.value = value;
    return p;
}

// One device type with a PAL/NTSC stream of two codecs, an audio input and a unit.
struct Description {
    DriverInfo driver;
    DeviceInfo device;

    Description() {
        PictureInfo pal;
        pal.resolutions = {{"704x576", "704x576", 704, 576}, {"352x288", "352x288", 352, 288}};
        // PAL gives its rates as a range and NTSC below as a list, so both forms pass through the
        // fps calculation.
        pal.fpsRange = {1, 25, 25};
        PictureInfo ntsc;
        ntsc.resolutions = {{"704x480", "704x480", 704, 480}, {"352x240", "352x240", 352, 240}};
        ntsc.fps = {30, 15};
        ntsc.defaultFps = 15;
        VideoStreamingInfo streaming;
        // The last name has no entry in videoCodecs, unlike the other two.
        streaming.codecs = {"h264", "mjpeg", "undefined"};
        streaming.defaultCodec = "h264";
        streaming.pictures = {{"PAL", pal}, {"NTSC", ntsc}};
        streaming.defaultTvStandard = "PAL";
        streaming.properties["bitrate"] = PropertyInt();
        driver.videoStreamings["main"] = streaming;
        driver.videoSources["vs"].properties["brightness"] = PropertyInt();
        driver.videoCodecs["h264"].name = "H264";
        driver.videoCodecs["h264"].properties["value"] = text("1");
        driver.videoCodecs["h264"].properties["profile"] = PropertyStringAny();
        driver.videoCodecs["mjpeg"].name = "MJPEG";
        driver.audioSources["mic"].codecs = {"g711"};
        driver.audioSources["mic"].defaultCodec = "g711";
        driver.audioSources["mic"].properties["gain"] = PropertyInt();
        driver.audioCodecs["g711"].properties["algorithm"] = text("ulaw");
        driver.units["u"].properties["speed"] = PropertyInt();
        // The device refers to the driver's entries by id: vs must match a key of videoSources and
        // main one of videoStreamings.
        VideoSourceRef ref;
        ref.id = "vs";
        ref.streamings = {"main"};
        device.videoSources = {ref};
        device.audioSources = {"mic"};
    }
};

TEST(CodecHelpers, VideoStreamDeclaresCodecResolutionFpsAndTvStandard) {
    Description d;
    ParametersContainer params;
    PropertySet artificial;
    Utility::videoSourceInitializeParams(params, 0, 0, &d.device, &d.driver, &artificial);
    // The resolutions of both TV standards are merged and sorted as text, so 352x240 from NTSC
    // comes ahead of PAL's 352x288.
    EXPECT_EQ(descriptor<PropertyStringEnum>(artificial, "resolution").values,
              (std::vector<std::string>{"352x240", "352x288", "704x480", "704x576"}));
    // PAL contributes 1 to 25. Of the NTSC rates 30 and 15, the 15 is already there and must not
    // appear twice, so just 30 is added.
    std::vector<int> rates;
    for (int i = 1; i <= 25; ++i)
        rates.push_back(i);
    rates.push_back(30);
    EXPECT_EQ(descriptor<PropertyIntEnum>(artificial, "fps").values, rates);
    EXPECT_EQ(descriptor<PropertyStringEnum>(artificial, "tvStandard").values,
              (std::vector<std::string>{"NTSC", "PAL"}));
    EXPECT_EQ(descriptor<PropertyStringEnum>(artificial, "tvStandard").defaultValue, "PAL");
    EXPECT_EQ(descriptor<PropertyStringEnum>(artificial, "codec").defaultValue, "h264");
    // Source, stream and codec sets are all registered.
    for (const char* name : {"brightness", "bitrate", "profile", "fps"})
        EXPECT_FALSE(params.getConstantParam(name).empty()) << name;
}

TEST(CodecHelpers, NoTvStandardWithoutDefaultAndEmptyRanges) {
    Description d;
    d.driver.videoStreamings["main"].defaultTvStandard.clear();
    // A range whose start 30 lies above its end 10 yields no rates, so what is left is NTSC's
    // list, sorted to 15 and 30.
    d.driver.videoStreamings["main"].pictures["PAL"].fpsRange = {30, 10, 0};
    ParametersContainer params;
    PropertySet artificial;
    Utility::videoSourceInitializeParams(params, 0, 0, &d.device, &d.driver, &artificial);
    EXPECT_EQ(artificial.count("tvStandard"), 0u);
    EXPECT_EQ(descriptor<PropertyIntEnum>(artificial, "fps").values, (std::vector<int>{15, 30}));

    ParametersContainer untouched;
    PropertySet none;
    // The device has one source with one stream, so source 1 and stream 1 are both past the end.
    // Like a null device, they leave the container and the set as they were.
    Utility::videoSourceInitializeParams(untouched, 1, 0, &d.device, &d.driver, &none);
    Utility::videoSourceInitializeParams(untouched, 0, 1, &d.device, &d.driver, &none);
    Utility::videoSourceInitializeParams(untouched, 0, 0, nullptr, &d.driver, &none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(untouched.getConstantParam("brightness").empty());
}

// A persistent fps wins. Without one, the rate comes from the picture of the persistent TV
// standard, or of the stream's default standard: 25 for PAL, then 15 once NTSC is stored, then 12
// once fps is set.
TEST(CodecHelpers, FrameRateFromPersistentValuesOrThePicture) {
    Description d;
    ParametersContainer params;
    PropertySet artificial;
    Utility::videoSourceInitializeParams(params, 0, 0, &d.device, &d.driver, &artificial);
    EXPECT_EQ(Utility::getPersistentParamOrDefaultValueForFps(params, d.driver, d.device, 0, 0, -1), 25);
    params.setPersistentParam("tvStandard", boost::any(std::string("NTSC")));
    EXPECT_EQ(Utility::getPersistentParamOrDefaultValueForFps(params, d.driver, d.device, 0, 0, -1), 15);
    params.setPersistentParam("fps", boost::any(12));
    EXPECT_EQ(Utility::getPersistentParamOrDefaultValueForFps(params, d.driver, d.device, 0, 0, -1), 12);
    // A stored double is not accepted as a rate. The answer is the caller's -1, not the picture's
    // 15, so a wrong type does not fall through to the description.
    params.setPersistentParam("fps", boost::any(12.0));
    EXPECT_EQ(Utility::getPersistentParamOrDefaultValueForFps(params, d.driver, d.device, 0, 0, -1), -1);
    // An unknown source also gives the fallback; a different number, -2, shows that it is the
    // caller's value.
    EXPECT_EQ(Utility::getPersistentParamOrDefaultValueForFps(ParametersContainer(), d.driver, d.device, 3, 0, -2), -2);
    // Asked directly for an unknown stream, the picture lookup throws instead of using a fallback.
    EXPECT_THROW(Utility::getStreamingPictureParams(d.driver, "other"), std::runtime_error);
}

// The persistent codec parameter holds an id such as h264, which is looked up in the codec map.
// The name H264 and the value property 1 come from that entry.
TEST(CodecHelpers, CurrentCodecNameAndProperties) {
    Description d;
    ParametersContainer params;
    EXPECT_EQ(Utility::getCodecName(params, &d.driver, "none"), "none");
    params.setPersistentParam("codec", boost::any(std::string("h264")));
    EXPECT_EQ(Utility::getCodecName(params, &d.driver, "none"), "H264");
    EXPECT_EQ(Utility::getCodecValue(params, &d.driver, "?"), "1");
    // The codec does declare profile, but as a PropertyStringAny without a fixed value, so the
    // fallback is returned.
    EXPECT_EQ(Utility::getCurrentCodecProperty("profile", params, d.driver.videoCodecs, "fb"), "fb");
    params.setPersistentParam("codec", boost::any(std::string("g711")));
    // The caller picks the map, so the same persistent parameter serves audio codecs too.
    EXPECT_EQ(Utility::getCurrentCodecProperty("algorithm", params, d.driver.audioCodecs), "ulaw");
    // An integer codec is treated like an unset one: the fallback comes back and nothing is
    // thrown.
    params.setPersistentParam("codec", boost::any(1));
    EXPECT_EQ(Utility::getCodecName(params, &d.driver, "none"), "none");
}

TEST(CodecHelpers, AudioAndUnitParameters) {
    Description d;
    ParametersContainer params;
    PropertySet artificial;
    Utility::audioSourceInitializeParams(params, 0, &d.device, &d.driver, &artificial);
    EXPECT_FALSE(params.getConstantParam("gain").empty());
    EXPECT_FALSE(params.getConstantParam("algorithm").empty());
    EXPECT_EQ(descriptor<PropertyStringEnum>(artificial, "codec").values, std::vector<std::string>{"g711"});
    ParametersContainer none;
    // The description lists no audio destinations, so index 0 finds nothing; the null set for
    // computed descriptors is allowed here.
    Utility::audioDestinationInitializeParams(none, 0, &d.device, &d.driver, nullptr);
    EXPECT_TRUE(none.getConstantParam("gain").empty());

    ParametersContainer unit;
    Utility::unitInitializeParams(unit, "unknown", &d.driver);
    // blockConfiguration is accepted even for a unit id the driver does not know, while the unit's
    // own properties, such as speed, are absent.
    EXPECT_EQ(unit.validateValue("blockConfiguration", boost::any(true)), 0);
    EXPECT_TRUE(unit.getConstantParam("speed").empty());
    // Initialising the same container again with a known id adds that unit's properties.
    Utility::unitInitializeParams(unit, "u", &d.driver);
    EXPECT_FALSE(unit.getConstantParam("speed").empty());
}

TEST(CodecHelpers, PropertyAndStringParameterReaders) {
    PropertySet set{{"t", text("abc")}, {"i", PropertyInt()}, {"s", PropertyStringAny()}};
    // The any holds the descriptor itself, so it is changed in place through a reference cast.
    boost::any_cast<PropertyInt&>(set["i"]).value = 42;
    EXPECT_EQ(Utility::getPropertyValue(set, "t", std::string("x")), "abc");
    EXPECT_EQ(Utility::getPropertyValue(set, "s", std::string("x")), "x");
    EXPECT_EQ(Utility::getPropertyValue(set, "i", 0), 42);
    // The type of the fallback decides what is read: a text property asked for as an integer gives
    // the fallback 5.
    EXPECT_EQ(Utility::getPropertyValue(set, "t", 5), 5);

    PropertySet declared{{"mode", PropertyStringEnum()}};
    boost::any_cast<PropertyStringEnum&>(declared["mode"]).defaultValue = "auto";
    ParametersContainer params;
    params.addPropertySet(declared);
    // With nothing stored, the declared default auto is used; the caller's fallback serves only
    // for names that are not declared. A stored value overrides both.
    EXPECT_EQ(Utility::getPersistentStringParam(params, "mode", "fb"), "auto");
    EXPECT_EQ(Utility::getPersistentStringParam(params, "other", "fb"), "fb");
    params.setPersistentParam("mode", boost::any(std::string("manual")));
    EXPECT_EQ(Utility::getPersistentStringParam(params, "mode", "fb"), "manual");
    params.setPersistentParam("mode", boost::any(3));
    // A stored value of the wrong type throws here, whereas getCodecName falls back, so callers of
    // this reader must expect the exception.
    EXPECT_THROW(Utility::getPersistentStringParam(params, "mode", "fb"), boost::bad_any_cast);

    EXPECT_EQ(Utility::TypeExtractor<int>::type, "integer");
    EXPECT_EQ(Utility::TypeExtractor<double>::type, "double");
    EXPECT_EQ(Utility::TypeExtractor<std::string>::type, "string");
    EXPECT_EQ(Utility::TypeExtractor<bool>::type, "boolean");
}

} // namespace
