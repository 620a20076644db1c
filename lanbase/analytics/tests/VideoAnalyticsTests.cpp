// The detector channel base as a host and a driver meet it: contract lookup,
// identity from the driver description, settings, geometry look-ups, and the
// licence-plate event with its JSON description.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include "AnprEvent.h"
#include "Base64.h"
#include "DriverInfo.h"
#include "FakeHost.h"
#include "InputSweeps.h"
#include "RecordingLogger.h"
#include "TimeStamp.h"
#include "VideoAnalyticsBase.h"

namespace AnalyticsTest {

using QRN8::Utility::ANPREventData;
using QRN8::Utility::VideoAnalyticsBase;

// The host's handler of a detector channel: its events go to a recording host.
class AnalyticsHandler : public GDRV::IVideoAnalyticsHandler {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Failed(IContract*, long) override {}
    void Started(IContract*) override {}
    void Stopped(IContract*) override {}
    void SignalLost(IContract*, long) override {}
    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* name,
                                                                 std::uint64_t time, unsigned int phase) override {
        return host.BeginOccasionalEventRaising(sender, name, time, phase);
    }
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* name,
                                                                 std::uint64_t time) override {
        return host.BeginPeriodicalEventRaising(sender, name, time);
    }
    FakeEventHost host;
};

class Detector : public VideoAnalyticsBase {
public:
    using VideoAnalyticsBase::VideoAnalyticsBase;
    void Start() override {}
    void Stop() override {}
    void ApplySettings(IAsyncActionHandler* handler) override { SimpleAdjuster::ApplySettings(handler); }

    using VideoAnalyticsBase::checkAreaName;
    using VideoAnalyticsBase::getDetectorsGroup;
    using VideoAnalyticsBase::getWindowsMaxCountOrDefaultValue;
    using VideoAnalyticsBase::raiseAnprEvent;
};

GDRV::DriverInfo description() {
    GDRV::DriverInfo driver;
    GDRV::DetectorInfo& motion = driver.detectors["motion"];
    GDRV::PropertyString group;
    group.value = "cameraGroup";
    motion.properties["detectorsGroup"] = group;
    GDRV::Rectangles limited;
    limited.maxCount = 4;
    motion.visualElements["windows"].geometry = limited;
    GDRV::PropertyIntRange sensitivity;
    motion.visualElements["windows"].properties["sensitivity"] = sensitivity;
    motion.visualElements["areas"].geometry = GDRV::Rectangles();
    motion.visualElements["lines"].geometry = GDRV::Polylines();
    GDRV::PropertyInt wrongKind;
    driver.detectors["other"].properties["detectorsGroup"] = wrongKind;
    return driver;
}

class Analytics : public testing::Test {
protected:
    Analytics() : owner(&log, "device") {}
    Detector* make(const char* id, const GDRV::DriverInfo* driver) {
        return new Detector(&handler, 0, id, &owner, driver);
    }

    OrlanTest::RecordingLogger log;
    QRN8::LoggerOwner owner;
    AnalyticsHandler handler;
    GDRV::DriverInfo driver = description();
};

TEST_F(Analytics, AnswersItsContractsAndNamesItsLoggerAfterChannelAndDetector) {
    Detector* detector = make("motion", &driver);
    EXPECT_TRUE(log.contains("[va 0, motion] Created, handler="));
    const auto* visual = detector->QueryConstContract(contractKey<QRN8::Analytics::IVisualAsyncAdjuster>());
    EXPECT_NE(visual, nullptr);
    EXPECT_EQ(detector->QueryConstContract(contractKey<IAsyncAdjuster>()), visual);
    EXPECT_EQ(detector->QueryConstContract(contractKey<IContract>()),
              static_cast<const GDRV::IVideoAnalytics*>(detector));
    EXPECT_EQ(queryContract<GDRV::IVideoAnalytics>(static_cast<GDRV::IVideoAnalytics*>(detector)),
              static_cast<GDRV::IVideoAnalytics*>(detector));
    for (const char* refused :
         {contractKey<QRN8::Analytics::IDetector>(), contractKey<IDestroyable>(), static_cast<const char*>(nullptr)})
        EXPECT_EQ(detector->QueryConstContract(refused), nullptr);
    static_cast<GDRV::IVideoAnalytics*>(detector)->Destroy();
    EXPECT_TRUE(log.contains("[va 0, motion] Destroy"));
}

TEST_F(Analytics, ReadsTheDetectorsGroupOnlyAsAStringProperty) {
    const struct {
        const char* id;
        bool withDriver;
        const char* group;
    } cases[] = {{"motion", true, "cameraGroup"}, {"motion", false, ""}, {"other", true, ""}, {"none", true, ""}};
    for (const auto& c : cases) {
        Detector* detector = make(c.id, c.withDriver ? &driver : nullptr);
        EXPECT_EQ(detector->getDetectorsGroup(), c.group) << c.id;
        detector->Destroy();
    }
    EXPECT_EQ(log.texts(3).size(), 0u);
}

TEST_F(Analytics, SettingsNeedDescriptionsAndGeometryNeedsAnOverride) {
    Detector* detector = make("motion", &driver);
    EXPECT_EQ(detector->SetValue("level", 3), 5);
    EXPECT_EQ(detector->SetValue("level", "text"), 5);
    EXPECT_EQ(detector->SetValue("level", 0.5), 5);
    EXPECT_EQ(detector->SetValue("blockConfiguration", true), 0);
    GDRV::PropertyMap set;
    GDRV::PropertyIntRange level;
    level.range.maximum = 10;
    set["level"] = level;
    detector->params().addPropertySet(set);
    EXPECT_EQ(detector->SetValue("level", 3), 0);
    EXPECT_EQ(detector->SetValue("level", 11), 6);
    EXPECT_EQ(detector->SetRectangleArray("windows", nullptr), 5);
    EXPECT_EQ(detector->SetMask("mask", nullptr), 5);
    EXPECT_EQ(detector->SetPolylineArray("lines", nullptr), 5);
    detector->Destroy();
}

TEST_F(Analytics, AreaNamesAndWindowCountsComeFromTheDescription) {
    Detector* detector = make("motion", &driver);
    const std::set<std::string> allowed = {"windows", "missing"};
    const GDRV::PropertyMap* properties = &driver.detectors["motion"].properties;
    EXPECT_EQ(detector->checkAreaName(allowed, "lines", driver, properties, true), 5);
    EXPECT_EQ(properties, nullptr);
    EXPECT_EQ(detector->checkAreaName(allowed, "missing", driver, properties, true), 1);
    EXPECT_EQ(properties, nullptr);
    EXPECT_TRUE(log.contains(" Visual element 'missing' not found in repository."));
    EXPECT_EQ(detector->checkAreaName(allowed, "windows", driver, properties, true), 0);
    EXPECT_EQ(properties, &driver.detectors["motion"].visualElements["windows"].properties);
    EXPECT_EQ(detector->checkAreaName(allowed, "windows", driver, properties, false), 0);
    EXPECT_EQ(properties, &driver.detectors["motion"].properties);

    EXPECT_EQ(detector->getWindowsMaxCountOrDefaultValue(driver, "windows", 9), 4u);
    EXPECT_EQ(detector->getWindowsMaxCountOrDefaultValue(driver, "areas", 9), 9u);
    EXPECT_EQ(detector->getWindowsMaxCountOrDefaultValue(driver, "lines", 9), 9u);
    EXPECT_TRUE(log.contains(" boost::bad_get: "));
    EXPECT_EQ(detector->getWindowsMaxCountOrDefaultValue(driver, "nothing", 2), 2u);
    EXPECT_TRUE(log.contains(" Visual element 'nothing' not found in repository"));
    detector->Destroy();

    Detector* unknown = make("ghost", &driver);
    EXPECT_EQ(unknown->checkAreaName(allowed, "windows", driver, properties, true), 1);
    EXPECT_TRUE(log.contains(" Detector not found in repository."));
    EXPECT_EQ(unknown->getWindowsMaxCountOrDefaultValue(driver, "windows", 3), 3u);
    EXPECT_TRUE(log.contains(" Detector 'ghost' not found in repository"));
    unknown->Destroy();
}

TEST_F(Analytics, EventsOfTheChannelNameItAsSenderAndCarryItsGroup) {
    Detector* detector = make("motion", &driver);
    ANPREventData data;
    data.timeBest = 1706745599250ull;
    detector->raiseAnprEvent(data, "Plate");
    const auto events = handler.host.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sender, static_cast<IContract*>(static_cast<GDRV::IVideoAnalytics*>(detector)));
    EXPECT_EQ(events[0].args.at("DetectorsGroup"), "cameraGroup");
    detector->Destroy();
}

Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) << text;
    return value;
}

// A JPEG start of frame of 640 x 480 behind a few other bytes, with a zero at the end.
std::string jpeg() {
    return std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03", 12) + std::string(1, '\0');
}

TEST_F(Analytics, PlateEventCarriesTheReadingAsJson) {
    Detector* detector = make("motion", nullptr);
    ANPREventData data;
    data.timeBest = 1706745599250ull;
    data.plateFull = "AB123";
    data.plateCountry = "NL";
    data.speed = 40;
    data.vehicleBrand = "Volvo";
    data.plateRectangle.x = 0.25;
    data.plateRectangle.y = 0.5;
    data.plateRectangle.width = 0.25;
    data.plateRectangle.height = 0.125;
    data.plateImage = jpeg();
    detector->raiseAnprEvent(data, "Plate");
    data.ocrQuality = 75;
    data.speed = 0;
    data.imagesEncoded = true;
    data.plateImage = "QUJD";
    detector->raiseAnprEvent(data, "Plate");

    const auto events = handler.host.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, 3u);
    EXPECT_EQ(events[0].args.at("EventClass"), "ANPR");
    EXPECT_EQ(events[0].args.count("DetectorsGroup"), 0u);
    const Json::Value first = parse(events[0].args.at("Json"));
    EXPECT_EQ(first.getMemberNames(),
              (std::vector<std::string>{"Direction", "Hypotheses", "Speed", "TimeBegin", "TimeEnd"}));
    EXPECT_EQ(first["TimeBegin"].asString(), "20240131T235958.250000");
    EXPECT_EQ(first["TimeEnd"].asString(), "20240201T000000.250000");
    const Json::Value& reading = first["Hypotheses"][0];
    EXPECT_EQ(reading["OCRQuality"].asUInt(), 90u);
    EXPECT_EQ(reading["TimeBest"].asString(), "20240131T235959.250000");
    EXPECT_EQ(reading["PlateFull"].asString(), "AB123");
    EXPECT_EQ(reading["Speed"].asInt(), 40);
    EXPECT_EQ(reading["VehicleBrand"].asString(), "Volvo");
    EXPECT_FALSE(reading.isMember("VehicleClass"));
    EXPECT_FALSE(reading.isMember("FullImage"));
    EXPECT_EQ(reading["PlateImage"].asString(), QRN8::Base64::base64Encode(jpeg()));
    const double corners[] = {0.25, 0.5, 0.5, 0.625};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(reading["PlateRectangle"][i].asDouble(), corners[i]);

    const Json::Value second = parse(events[1].args.at("Json"));
    EXPECT_FALSE(second.isMember("Speed"));
    EXPECT_FALSE(second["Hypotheses"][0].isMember("Speed"));
    EXPECT_EQ(second["Hypotheses"][0]["OCRQuality"].asUInt(), 75u);
    EXPECT_EQ(second["Hypotheses"][0]["PlateImage"].asString(), "QUJD");
    detector->Destroy();
}

TEST_F(Analytics, PlateEventWithoutTimeUsesNowAndSaysSo) {
    Detector* detector = make("motion", nullptr);
    const std::uint64_t before = QRN8::Utility::timeStamp();
    detector->raiseAnprEvent(ANPREventData(), "Plate");
    const std::uint64_t after = QRN8::Utility::timeStamp();
    const auto events = handler.host.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GE(events[0].time, before);
    EXPECT_LE(events[0].time, after);
    const Json::Value document = parse(events[0].args.at("Json"));
    EXPECT_EQ(document["TimeBegin"].asString(), QRN8::Utility::toDeviceTime(events[0].time - 1000, "%Y%m%dT%H%M%S.%f"));
    EXPECT_EQ(log.count(" Timestamp undefined, use current time="), 1u);
    detector->Destroy();
}

TEST_F(Analytics, PlateLogLineIsCollapsedToEveryFiftieth) {
    Detector* detector = make("motion", nullptr);
    ANPREventData data;
    data.timeBest = 1000;
    for (int i = 0; i < 101; ++i)
        detector->raiseAnprEvent(data, "Plate");
    EXPECT_EQ(log.count("[collapsed 50]ANPR event N=''"), 3u); // the 1st, 51st and 101st
    detector->Destroy();
}

TEST(AnprEventData, TextFormShowsSizesOrTheRectangle) {
    ANPREventData data;
    data.plateFull = "X1";
    data.timeBest = 1000;
    data.plateRectangle.x = 0.25;
    data.plateRectangle.width = 0.5;
    data.fullImage = jpeg();
    data.contextImage = "no marker";
    EXPECT_EQ(data.toString(), "ANPR event N='X1' T=" + QRN8::Utility::timestampToString(1000) +
                                   " img=13(640x480) plateImg=0 rect='0.250000,0.000000, W:0.500000, H:0.000000'"
                                   " contextImg=9(0x0)");
    data.plateImage = "\xFF\xC0";
    EXPECT_NE(data.toString().find(" plateImg=2(0x0) contextImg="), std::string::npos);
}

TEST(AnprEventData, PictureSizeOfACutPictureNeedsTheWholeFrameHeader) {
    // The header ends 9 bytes after the marker at offset 2: shorter cuts have no size.
    OrlanTest::forEachPrefix(jpeg(), [](const std::string& cut) {
        ANPREventData data;
        data.fullImage = cut;
        const std::string size = cut.size() >= 12 ? "(640x480)" : "(0x0)";
        const std::string text = data.toString();
        EXPECT_NE(text.find(" img=" + std::to_string(cut.size()) + (cut.empty() ? " " : size)), std::string::npos)
            << text;
    });
    // Encoded pictures cut anywhere decode to nothing rather than to a guess.
    OrlanTest::forEachPrefix(QRN8::Base64::base64Encode(jpeg()), [](const std::string& cut) {
        ANPREventData data;
        data.imagesEncoded = true;
        data.fullImage = cut;
        EXPECT_TRUE(cut.size() % 4 == 0 || data.getDecodedFullImage().empty()) << cut;
        data.toString();
    });
}

TEST(AnprEventData, ImagesDecodeEveryByteAndEncodeOnce) {
    ANPREventData data;
    data.imagesEncoded = true;
    data.plateImage = QRN8::Base64::base64Encode(jpeg());
    EXPECT_EQ(data.getDecodedPlateImage(), jpeg()); // the trailing zero stays
    EXPECT_EQ(data.getEncodedPlateImage(), data.plateImage);
    data.imagesEncoded = false;
    data.fullImage = jpeg();
    EXPECT_EQ(data.getDecodedFullImage(), jpeg());
    EXPECT_EQ(data.getEncodedFullImage(), QRN8::Base64::base64Encode(jpeg()));
    EXPECT_TRUE(data.isFullImage());
    EXPECT_FALSE(data.isContextImage());
}

TEST(AnprEventData, MergesOnlyGivenFieldsAndResetsToDefaults) {
    ANPREventData target;
    target.plateFull = "OLD";
    target.plateRectangle.x = 0.1;
    target.plateRectangle.width = 0.2;
    target.vehicleClassName = "car";
    ANPREventData source;
    source.vehicleClassName = "truck";
    source.plateRectangle.x = 0.5; // width and height 0: not given
    source.speed = 12;
    source.imagesEncoded = true;
    target.copyNotEmpty(source);
    EXPECT_EQ(target.plateFull, "OLD");
    EXPECT_EQ(target.vehicleClassName, "car");
    EXPECT_DOUBLE_EQ(target.plateRectangle.x, 0.1);
    EXPECT_EQ(target.speed, 12);
    EXPECT_FALSE(target.imagesEncoded);
    target.copyNotEmpty(target);
    EXPECT_EQ(target.speed, 12);
    target.imagesEncoded = true;
    target.reset();
    EXPECT_TRUE(target.plateFull.empty());
    EXPECT_FALSE(target.imagesEncoded);
}

} // namespace AnalyticsTest
