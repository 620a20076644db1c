#include "TelemetryChecker.h"

#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "TestHandlers.h"

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;

// Exposes the checks.
class Checker : public Utility::TelemetryChecker {
public:
    using TelemetryChecker::checkAbsoluteMove;
    using TelemetryChecker::checkGoPreset;
    using TelemetryChecker::checkMoveContinuous;
    using TelemetryChecker::checkMoveDirect;
    using TelemetryChecker::checkMoveDiscrete;
    using TelemetryChecker::checkPreset;
    using TelemetryChecker::checkZoomDirect;
    using TelemetryChecker::checkZoomDiscrete;
    using TelemetryChecker::TelemetryChecker;
};

std::map<std::string, TelemetryInfo> definitions(const std::map<std::string, int>& limits) {
    std::map<std::string, TelemetryInfo> result;
    for (const auto& limit : limits) {
        PropertyInt p;
        p.value = limit.second;
        result["ptz"].properties[limit.first] = p;
    }
    result["ptz"].properties["zoomStep"] = PropertyString();
    return result;
}

class TelemetryCheckerTest : public ::testing::Test {
protected:
    OrlanTest::RecordingLogger log;
    std::vector<std::string> refs{"ptz"};

    Checker make(const std::map<std::string, int>& limits, unsigned int channel = 0) {
        return Checker(channel, definitions(limits), refs, "[ptz 0]", &log);
    }
    std::string lastError() {
        auto errors = log.entries();
        return errors.empty() ? "" : errors.back().text;
    }
};

TEST_F(TelemetryCheckerTest, SymmetricAndUnsignedLimits) {
    Checker c = make({{"panSpeed", 10}, {"tiltSpeed", 10}, {"panStep", 5}, {"tiltStep", 5}, {"zoomSpeed", 3}});
    for (int pan : {-10, 0, 10})
        EXPECT_TRUE(c.checkMoveContinuous(pan, 0));
    EXPECT_FALSE(c.checkMoveContinuous(11, 0));
    EXPECT_EQ(lastError(), "[ptz 0] error: pan speed(11) out of range [-10,10]");
    EXPECT_EQ(log.entries().back().level, 3);
    EXPECT_EQ(log.entries().back().function, "QRN8::Utility::TelemetryChecker::checkParam");
    EXPECT_FALSE(c.checkMoveContinuous(-11, 0));
    EXPECT_EQ(lastError(), "[ptz 0] error: pan speed(-11) out of range [-10,10]");

    EXPECT_TRUE(c.checkMoveDiscrete(-5, 10, 5, 0));
    EXPECT_FALSE(c.checkMoveDiscrete(0, 11, 0, 0));
    EXPECT_EQ(lastError(), "[ptz 0] error: pan speed(11) out of range [0,10]");

    // zoomStep is declared, but not as an integer: the speed is never examined.
    log.clear();
    EXPECT_FALSE(c.checkZoomDiscrete(0, 99));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(lastError(), "[ptz 0] error: zoom step parameter is not defined in rep file");
}

TEST_F(TelemetryCheckerTest, PositionRanges) {
    Checker c = make({{"directPanMinPosition", -180},
                      {"directPanMaxPosition", 180},
                      {"directTiltMinPosition", 10},
                      {"directTiltMaxPosition", 5}});
    EXPECT_TRUE(c.checkMoveDirect(-180, 10, 0) == false);
    EXPECT_EQ(lastError(), "[ptz 0] error: max(5) and min(10) values for tilt position are incorrect in rep file.");
    EXPECT_FALSE(c.checkMoveDirect(181, 0, 12345));
    EXPECT_EQ(lastError(), "[ptz 0] error: pan position(181) out of range [-180,180]");
    EXPECT_FALSE(c.checkZoomDirect(0, 0));
    EXPECT_EQ(lastError(), "[ptz 0] error: max(0) and min(0) values for zoom position are incorrect in rep file.");

    Checker pan = make({{"directPanMinPosition", -180},
                        {"directPanMaxPosition", 180},
                        {"directTiltMinPosition", 0},
                        {"directTiltMaxPosition", 90}});
    EXPECT_TRUE(pan.checkMoveDirect(-180, 90, 4000000000u));
    EXPECT_TRUE(pan.checkMoveDirect(180, 0, 0));
}

TEST_F(TelemetryCheckerTest, Presets) {
    Checker sixteen = make({{"presetCount", 16}, {"presetSpeed", 5}});
    EXPECT_TRUE(sixteen.checkPreset(0));
    EXPECT_TRUE(sixteen.checkGoPreset(15, 5));
    EXPECT_FALSE(sixteen.checkPreset(16));
    EXPECT_EQ(lastError(), "[ptz 0] error: preset number(16) out of range [0,15]");
    EXPECT_FALSE(sixteen.checkPreset(4294967295u));
    EXPECT_EQ(lastError(), "[ptz 0] error: preset number(-1) out of range [0,15]");

    // A device with one preset has preset 0.
    Checker one = make({{"presetCount", 1}, {"presetSpeed", 5}});
    EXPECT_TRUE(one.checkPreset(0));
    EXPECT_FALSE(one.checkPreset(1));

    Checker none = make({});
    EXPECT_FALSE(none.checkPreset(0));
    EXPECT_EQ(lastError(), "[ptz 0] error: max(-1) and min(0) values for preset number are incorrect in rep file.");
    Checker noSpeed = make({{"presetCount", 4}});
    EXPECT_FALSE(noSpeed.checkGoPreset(1, 1));
    EXPECT_EQ(lastError(), "[ptz 0] error: preset speed parameter is not defined in rep file");
}

TEST_F(TelemetryCheckerTest, AbsoluteMoveChecksOnlyMaskedAxes) {
    Checker c = make({{"directZoomMinPosition", 0}, {"directZoomMaxPosition", 100}, {"zoomSpeed", 7}});
    EXPECT_TRUE(c.checkAbsoluteMove(999, 999, 999, 999, 0, 0, 0));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(c.checkAbsoluteMove(999, 999, 999, 999, 50, 7, 1));
    EXPECT_FALSE(c.checkAbsoluteMove(0, 0, 0, 0, 50, 8, 1));
    EXPECT_EQ(lastError(), "[ptz 0] error: zoom speed(8) out of range [0,7]");
    EXPECT_FALSE(c.checkAbsoluteMove(0, 0, 0, 0, 50, 1, 4));
    EXPECT_EQ(lastError(), "[ptz 0] error: max(0) and min(0) values for pan position are incorrect in rep file.");
}

TEST_F(TelemetryCheckerTest, IndexBeyondTheReferencesMeansNoLimits) {
    Checker c = make({{"panSpeed", 10}, {"tiltSpeed", 10}}, 5);
    EXPECT_EQ(c.GetChannelId(), 5u);
    EXPECT_FALSE(c.checkMoveContinuous(0, 0));
    Checker silent(0, definitions({}), refs, "x", nullptr);
    EXPECT_FALSE(silent.checkMoveContinuous(1, 1));
}

TEST(TelemetryBase, AnswersUnsupportedAndHasTwoInterfaceParts) {
    ITelemetry* channel = new Utility::TelemetryBase(2);
    EXPECT_EQ(channel->GetChannelId(), 2u);
    EXPECT_EQ(channel->MoveContinuous(1, 1), 8);
    EXPECT_EQ(channel->GoPreset(1, 1), 8);
    EXPECT_EQ(channel->StopCruise(), 8);
    void* asTelemetry = channel->QueryContract(contractKey<ITelemetry>());
    void* asAdjuster = channel->QueryContract(contractKey<ITelemetryAdjuster>());
    EXPECT_EQ(asTelemetry, channel);
    EXPECT_EQ(channel->QueryContract(contractKey<IDeviceChannel>()), asTelemetry);
    EXPECT_EQ(channel->QueryContract(contractKey<IContract>()), asTelemetry);
    ASSERT_NE(asAdjuster, nullptr);
    EXPECT_NE(asAdjuster, asTelemetry);
    EXPECT_EQ(channel->QueryContract(contractKey<IDevice>()), nullptr);
    EXPECT_EQ(channel->QueryContract(nullptr), nullptr);

    auto* adjuster = static_cast<ITelemetryAdjuster*>(asAdjuster);
    EXPECT_EQ(adjuster->SetPreset(1), 8);
    adjuster->RequestTours(nullptr);
    DriverTest::ActionHandler handler;
    adjuster->RequestTours(&handler);
    ASSERT_EQ(handler.reports().size(), 1u);
    EXPECT_EQ(handler.reports()[0].code, 8);
    EXPECT_EQ(handler.reports()[0].source, static_cast<IContract*>(static_cast<IDeviceChannel*>(channel)));
    channel->Destroy();
}

} // namespace
