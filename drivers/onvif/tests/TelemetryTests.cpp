// The PTZ channel against the fake device: what the repository gives it, the numbers each move sends in ver20 and
// ver10, absolute positions and their read-back, the preset modes, auxiliary commands, tours, focus and iris, the
// settings batch and the focus restore.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "RecordingLogger.h"
#include "WaitUntil.h"
#include "onvif/TelemetryChannel.h"
#include "onvif/tests/PtzFixture.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using OnvifFake::Command;
using OnvifFake::FakeDevice;
using OnvifFake::World;
using OnvifUtil::TelemetryChannel;

using Channel = std::unique_ptr<TelemetryChannel, Destroying>;

// Matches the end of the operation, so one name finds both "ptz/SetPreset" and "ptz10/SetPreset".
// The size test comes first: for a shorter operation the subtraction would wrap and compare would
// throw. Device order is kept, so back() is the latest match. A short suffix catches more than one
// kind: "Move" would also match "ptz/ContinuousMove".
std::vector<Command> named(const FakeDevice& fake, const std::string& suffix) {
    std::vector<Command> found;
    for (const Command& c : fake.commands())
        if (c.operation.size() >= suffix.size() &&
            c.operation.compare(c.operation.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(c);
    return found;
}

// ptzName(1, "Stop") gives "ptz10/Stop", ptzName(2, "Stop") gives "ptz/Stop". Any version other
// than 1 takes the second prefix.
std::string ptzName(int version, const std::string& operation) {
    return (version == 1 ? "ptz10/" : "ptz/") + operation;
}

// Repository values and contracts ------------------------------------------------------------------------------------

TEST(TelemetryChannelDescription, LimitsFlagsAndTypedProperties) {
    // No device is contacted here: the values have to be there as soon as the channel is built
    // from an unconnected device.
    PtzHost host;
    Device device = host.unconnected();
    // The channel gets a bare pointer to the device, so it is declared after it: locals go in
    // reverse order, and the channel ends while the device still exists. The same order holds in
    // the tests below.
    Channel channel(new TelemetryChannel(0, device.get()));
    const TelemetryChannel::Limits& l = channel->limits();
    EXPECT_EQ(l.panSpeed, 100);
    EXPECT_EQ(l.presetCount, 10);
    EXPECT_EQ(l.tourCount, 2);
    EXPECT_TRUE(l.supportsDirectMove);
    EXPECT_FALSE(l.supportsDirectZoom); // -1
    EXPECT_EQ(channel->useCommonPresets(), "no");

    // A range-typed panSpeed does not count; a missing presetCount is 0.
    Device ranged = host.unconnected(1);
    Channel other(new TelemetryChannel(0, ranged.get()));
    EXPECT_EQ(other->limits().panSpeed, 0);
    EXPECT_EQ(other->limits().presetCount, 0);
    EXPECT_TRUE(other->auxiliaryCommands().empty());
}

// Two kinds of refusal are told apart without a connection: what the channel never offers answers
// ERR_UNSUPPORTED, and what it offers but cannot do now answers ERR_INVALID_STATE.
TEST(TelemetryChannelDescription, ContractsAndDefaultsWithoutTraffic) {
    PtzHost host;
    Device device = host.unconnected();
    Channel channel(new TelemetryChannel(0, device.get()));
    QRN8::GDRV::ITelemetry* telemetry = channel.get();
    // A null key, a known contract the channel does not offer and an unknown name all get a null
    // pointer, not an error.
    EXPECT_EQ(telemetry->QueryContract(nullptr), nullptr);
    EXPECT_EQ(telemetry->QueryContract(QRN8::contractKey<QRN8::GDRV::ITelemetryPointClick>()), nullptr);
    EXPECT_EQ(telemetry->QueryContract("struct QRN8::GDRV::Nothing"), nullptr);
    // The expected side is cast to the interface asked for, because an object with several bases
    // can have a different address for each. A channel that handed out its own address for every
    // key would fail here.
    EXPECT_EQ(telemetry->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()),
              static_cast<QRN8::IAsyncAdjuster*>(channel.get()));
    EXPECT_EQ(telemetry->QueryContract(QRN8::contractKey<QRN8::GDRV::IAbsoluteTelemetry>()),
              static_cast<QRN8::GDRV::IAbsoluteTelemetry*>(channel.get()));
    EXPECT_EQ(telemetry->QueryContract(QRN8::contractKey<QRN8::GDRV::ITelemetryAdjuster>()),
              static_cast<QRN8::GDRV::ITelemetryAdjuster*>(channel.get()));
    EXPECT_EQ(telemetry->QueryContract(QRN8::contractKey<QRN8::GDRV::IDeviceChannel>()),
              static_cast<QRN8::GDRV::IDeviceChannel*>(telemetry));
    // MoveDirect is refused although the repository sets supportsDirectMove for the same kind of
    // device: the limits report that flag, they do not switch the call on.
    for (long code :
         {telemetry->MoveDirect(1, 1, 1), telemetry->ZoomDirect(1, 1), telemetry->FocusDirect(1, 1),
          telemetry->IrisContinuous(1), telemetry->IrisDirect(1, 1), telemetry->IrisAuto(), telemetry->PlayCruise(1),
          telemetry->StopCruise(), telemetry->StartMemorizeCruise(1), telemetry->StopMemorizeCruise()})
        EXPECT_EQ(code, QRN8::ERR_UNSUPPORTED);
    DriverTest::ActionHandler handler;
    // There is no wait before the count, so RequestTours has to call Finished before it returns.
    telemetry->RequestTours(&handler);
    ASSERT_EQ(handler.count("Finished"), 1u);
    EXPECT_EQ(handler.reports()[0].code, QRN8::ERR_UNSUPPORTED);
    // With no handler there is nobody to tell; the call only has to come back without touching the
    // null pointer.
    telemetry->RequestTours(nullptr);
    // Not connected: the moves answer 9, the tours 8 (an empty table reports version 1), SetPoint 9.
    EXPECT_EQ(telemetry->MoveContinuous(1, 1), QRN8::ERR_INVALID_STATE);
    EXPECT_EQ(telemetry->ZoomDiscrete(1, 0), QRN8::ERR_INVALID_STATE);
    EXPECT_EQ(telemetry->GoPreset(1, 0), QRN8::ERR_INVALID_STATE);
    EXPECT_EQ(telemetry->FocusAuto(), QRN8::ERR_INVALID_STATE);
    EXPECT_EQ(telemetry->PlayTour(0), QRN8::ERR_UNSUPPORTED);
    EXPECT_EQ(telemetry->SetPoint(0, 0, 0, 0), QRN8::ERR_INVALID_STATE);
}

// Auxiliary commands: the walk, its collisions, a rebinding batch, and GoPreset sending the text.
TEST(TelemetryChannelAuxiliary, BindingRebindingAndSending) {
    // The world has one stored preset, named "p1", so the device has a preset list and the bound
    // numbers are seen to go another way.
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2, withHead(R"({"presets": [{"token": "A", "name": "p1"}]})"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    // wiperOn keeps 95 against washerOn; irregular4 is past the missing irregular3.
    const std::map<int, std::string> bound{{91, "tt:IRLamp|On"}, {92, "tt:IRLamp|Off"}, {95, "tt:Wiper|On"}};
    EXPECT_EQ(channel->auxiliaryCommands(), bound);

    // 95 is bound to a command, so GoPreset sends the text and looks for no preset. The count of
    // GetPresets below shows that the list is not even read for it.
    EXPECT_EQ(channel->GoPreset(95, 0), QRN8::ERR_OK);
    ASSERT_EQ(named(fake, "SendAuxiliaryCommand").size(), 1u);
    EXPECT_EQ(named(fake, "SendAuxiliaryCommand")[0].texts.at("aux"), "tt:Wiper|On");
    EXPECT_EQ(named(fake, "SendAuxiliaryCommand")[0].operation, "ptz/SendAuxiliaryCommand");
    EXPECT_EQ(requestsOf(fake, "ptz/GetPresets"), 0u);

    DriverTest::ActionHandler handler;
    // Moving wiperOn from 95 to 96 goes through the settings batch. The bindings are read only
    // after Finished, since ApplySettings reports its result through the handler.
    EXPECT_EQ(channel->SetValue("wiperOnPreset", 96), 0);
    channel->ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    EXPECT_EQ(handler.reports()[0].code, 0);
    EXPECT_EQ(channel->auxiliaryCommands().at(96), "tt:Wiper|On");
    // 95 is free now: washerOn takes it at the next walk.
    EXPECT_EQ(channel->auxiliaryCommands().at(95), "tt:Washer|On");
}

// With no PTZ service in the device's list, the auxiliary commands have to go to the device
// service instead.
TEST(TelemetryChannelAuxiliary, DeviceServiceWithoutPtz) {
    PtzHost host;
    std::string w = world(2);
    // Cuts the seven characters of the quoted name, its comma and the space after it, which leaves
    // the JSON list well formed. If the text were not in the world, find would give npos and
    // replace would throw, so the test cannot pass by accident with the service still there.
    w.replace(w.find(R"("ptz", )"), 7, "");
    FakeDevice fake(World::fromJsonText(w));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    EXPECT_EQ(channel->SetPreset(3), QRN8::ERR_OK); // no PTZ service, commands bound: nothing sent
    EXPECT_EQ(channel->GoPreset(91, 0), QRN8::ERR_OK);
    // Exactly one command for the two calls: it belongs to GoPreset(91), as SetPreset(3) answers
    // OK without sending any.
    ASSERT_EQ(named(fake, "SendAuxiliaryCommand").size(), 1u);
    // No "ptz/" in front: the command went out through the device service.
    EXPECT_EQ(named(fake, "SendAuxiliaryCommand")[0].operation, "SendAuxiliaryCommand");
    EXPECT_EQ(named(fake, "SendAuxiliaryCommand")[0].texts.at("aux"), "tt:IRLamp|On");
}

// Moves -----------------------------------------------------------------------------------------------------------

class TelemetryChannelVersions : public ::testing::TestWithParam<int> {};

// Limits of ptz.rep: pan speed 100, tilt speed 50, zoom speed 10, pan step 20, tilt step 0, zoom step 8.
TEST_P(TelemetryChannelVersions, ScalingAndStops) {
    // Runs once for each PTZ version. The numbers expected are the same in both, and only the
    // prefix of the operation differs.
    const int version = GetParam();
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(version, withHead("{}"))));
    Device device = host.connect(fake);
    // Stops the test if the connected device took the other version, as the names compared below
    // would then say nothing about the scaling.
    ASSERT_EQ(device->serviceAddresses().ptz.version, version);
    Channel channel(new TelemetryChannel(0, device.get()));

    // One call and what the device has to see of it. A row without an operation is a refusal, and
    // its other expectations are not looked at.
    struct Case {
        // Each row keeps its call as a function, so that the loop can note the device's state
        // right before it runs.
        std::function<long(TelemetryChannel&)> call;
        long result;
        const char* operation; // nullptr: nothing sent
        // Compared as floats with a small tolerance, since the channel's scaling need not give the
        // literal bit for bit.
        std::map<std::string, float> numbers;
        // Names that must not be in the command at all. This is more than being 0: a pan and tilt
        // move that carried a zoom of 0 would fail here.
        std::vector<std::string> absent;
        std::map<std::string, std::string> texts;
    };
    // Continuous pan and tilt are the value over its limit, times 0.99: 100/100 gives 0.99,
    // -50/100 gives -0.495 and 25/50 gives 0.495. Zoom has no such factor, so -10/10 is -1.0.
    // Steps are plain ratios: 20/20 is 1.0, -8/8 is -1.0. One above a limit (101, 11) is refused
    // with 6. Zero is a Stop for just the axes of that call.
    const std::vector<Case> cases{
        {[](TelemetryChannel& c) { return c.MoveContinuous(100, 0); },
         0,
         "ContinuousMove",
         {{"pan", 0.99f}, {"tilt", 0}},
         {"zoom"},
         {}},
        {[](TelemetryChannel& c) { return c.MoveContinuous(-50, 25); },
         0,
         "ContinuousMove",
         {{"pan", -0.495f}, {"tilt", 0.495f}},
         {"zoom"},
         {}},
        {[](TelemetryChannel& c) { return c.MoveContinuous(0, 0); },
         0,
         "Stop",
         {},
         {},
         {{"panTiltStop", "true"}, {"zoomStop", "false"}}},
        {[](TelemetryChannel& c) { return c.MoveContinuous(101, 0); }, 6, nullptr, {}, {}, {}},
        {[](TelemetryChannel& c) { return c.ZoomContinuous(-10); },
         0,
         "ContinuousMove",
         {{"zoom", -1.0f}},
         {"pan"},
         {}},
        {[](TelemetryChannel& c) { return c.ZoomContinuous(0); },
         0,
         "Stop",
         {},
         {},
         {{"panTiltStop", "false"}, {"zoomStop", "true"}}},
        {[](TelemetryChannel& c) { return c.ZoomContinuous(11); }, 6, nullptr, {}, {}, {}},
        // The tilt step limit is 0: only 0 passes, and it is sent as 0.
        {[](TelemetryChannel& c) { return c.MoveDiscrete(20, 7, 0, 9); },
         0,
         "RelativeMove",
         {{"pan", 1.0f}, {"tilt", 0.0f}, {"zoom", 0.0f}},
         {},
         {}},
        {[](TelemetryChannel& c) { return c.MoveDiscrete(0, 0, 1, 0); }, 6, nullptr, {}, {}, {}},
        {[](TelemetryChannel& c) { return c.ZoomDiscrete(-8, 0); },
         0,
         "RelativeMove",
         {{"pan", 0.0f}, {"tilt", 0.0f}, {"zoom", -1.0f}},
         {},
         {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // The device's list grows over all rows, so each row is measured against the length just
        // before its own call.
        const size_t before = fake.commands().size();
        EXPECT_EQ(cases[i].call(*channel), cases[i].result);
        const std::vector<Command> after = fake.commands();
        // A refused value must leave the device alone: the list has not grown, and there is no
        // command of this row to look into.
        if (!cases[i].operation) {
            EXPECT_EQ(after.size(), before);
            continue;
        }
        // Exactly one: a move may not bring a Stop or a second command with it. The row's command
        // is then the last one.
        ASSERT_EQ(after.size(), before + 1);
        const Command& c = after.back();
        EXPECT_EQ(c.operation, ptzName(version, cases[i].operation));
        EXPECT_FALSE(c.token.empty());
        for (const auto& n : cases[i].numbers)
            EXPECT_FLOAT_EQ(c.numbers.at(n.first), n.second) << n.first;
        for (const std::string& key : cases[i].absent)
            EXPECT_FALSE(c.has(key)) << key;
        for (const auto& t : cases[i].texts)
            EXPECT_EQ(c.texts.at(t.first), t.second) << t.first;
        // No move carries a speed, not even MoveDiscrete(20, 7, 0, 9) with its 7 and 9.
        EXPECT_FALSE(c.has("speed"));
    }
}

// Positions: generic space, a degenerate tilt range, the zoom mask, the degrees space, read-back and repeats.
TEST_P(TelemetryChannelVersions, AbsolutePositionsAndReadBack) {
    // The steps build on each other: the read-back needs the first move, the refusals need its
    // target to be remembered, and the move in degrees comes after the space has been changed.
    const int version = GetParam();
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(version, withHead("{}"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));

    // The host's ranges are mapped onto the generic space: pan 5000 of -10000 to 10000 gives 0.5
    // and zoom 250 of 0 to 1000 gives 0.25. Tilt has the range 500 to 500, so there is nothing to
    // divide by, and 700 ends at the upper end, 1.0.
    ASSERT_EQ(channel->AbsoluteMoveEx(5000, 1, 700, 2, 250, 3, 7), 0);
    Command c = fake.commands().back();
    EXPECT_EQ(c.operation, ptzName(version, "AbsoluteMove"));
    EXPECT_FLOAT_EQ(c.numbers.at("pan"), 0.5f);
    EXPECT_FLOAT_EQ(c.numbers.at("tilt"), 1.0f); // min = max
    EXPECT_FLOAT_EQ(c.numbers.at("zoom"), 0.25f);
    EXPECT_EQ(c.texts.at("panTiltSpace"), "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace");
    EXPECT_EQ(c.texts.at("zoomSpace"), "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace");
    // A start value that no axis of this test reads back, so an out-value the call did not write
    // would show.
    int pan = -1, tilt = -1, zoom = -1, mask = -1;
    ASSERT_EQ(channel->GetPositionParams(&pan, &tilt, &zoom, &mask), 0);
    EXPECT_EQ(pan, 5000);
    EXPECT_EQ(tilt, 500); // the maximum of a degenerate range
    EXPECT_EQ(zoom, 250);
    // In the mask pan is 4, tilt 2 and zoom 1, so 7 means that all three were read.
    EXPECT_EQ(mask, 7);

    // The same target again is refused until another move happened.
    const size_t sent = fake.commands().size();
    // Only the positions are compared. The speeds are 9 instead of 1, 2 and 3 and the mask is 1
    // instead of 7, yet it counts as the same target and is answered without any traffic.
    EXPECT_EQ(channel->AbsoluteMoveEx(5000, 9, 700, 9, 250, 9, 1), QRN8::ERR_IN_PROGRESS);
    EXPECT_EQ(fake.commands().size(), sent);
    EXPECT_EQ(channel->MoveContinuous(0, 0), 0); // a stop keeps it
    EXPECT_EQ(channel->AbsoluteMoveEx(5000, 9, 700, 9, 250, 9, 1), QRN8::ERR_IN_PROGRESS);
    // A real move takes the head off the target, so the channel forgets it and the same position
    // is accepted again.
    EXPECT_EQ(channel->MoveContinuous(1, 0), 0);
    ASSERT_EQ(channel->AbsoluteMoveEx(5000, 9, 700, 9, 250, 9, 1), 0);
    c = fake.commands().back();
    // The mask is 1 this time, so only the zoom goes out although pan and tilt were passed too.
    EXPECT_TRUE(c.has("zoom"));
    EXPECT_FALSE(c.has("pan"));

    DriverTest::ActionHandler handler;
    // The space is a setting of the channel and goes through the batch. The next move has to wait
    // for Finished, or it could still be scaled in the generic space.
    EXPECT_EQ(channel->SetValue("directPositionSpace", "Degrees"), 0);
    channel->ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    // In degrees the numbers go out as they are, 45 as 45.0 and -10 as -10.0. Mask 4 has just the
    // pan bit, but tilt travels with it, as both belong to one pan and tilt position; zoom stays
    // out.
    ASSERT_EQ(channel->AbsoluteMoveEx(45, 0, -10, 0, 0, 0, 4), 0);
    c = fake.commands().back();
    EXPECT_FLOAT_EQ(c.numbers.at("pan"), 45.0f);
    EXPECT_FLOAT_EQ(c.numbers.at("tilt"), -10.0f);
    EXPECT_FALSE(c.has("zoom"));
    EXPECT_EQ(c.texts.at("panTiltSpace"),
              "http://www.onvif.org/ver10/tptz/PanTiltSpaces/SphericalPositionSpaceDegrees");
    // The read-back follows the space as well: it gives degrees, not the range of -10000 to 10000.
    // The zoom is reported although the last move did not carry it, hence 7.
    ASSERT_EQ(channel->GetPositionParams(&pan, &tilt, &zoom, &mask), 0);
    EXPECT_EQ(pan, 45);
    EXPECT_EQ(tilt, -10);
    EXPECT_EQ(mask, 7);
}

// The lambda makes the names Version1 and Version2. The test framework wants them unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Ptz, TelemetryChannelVersions, ::testing::Values(1, 2),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// First a status with no pan and tilt, which is still an answer, then one with no position at all,
// which is a failure.
TEST(TelemetryChannelPositions, ZoomOnlyStatusAndMissingPosition) {
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2, withHead(R"({"reportsPanTilt": false, "position": {"zoom": 0.5}})"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    // -1 marks an out-value that was not written; pan and tilt have to keep it below.
    int pan = -1, tilt = -1, zoom = -1, mask = -1;
    ASSERT_EQ(channel->GetPositionParams(&pan, &tilt, &zoom, &mask), 0);
    // Only the zoom bit. The zoom itself is 0.5 of 0 to 1000, so 500.
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(zoom, 500);
    EXPECT_EQ(pan, -1);
    EXPECT_EQ(tilt, -1);

    FakeDevice blind(World::fromJsonText(world(2, withHead(R"({"reportsPosition": false})"))));
    Device other = host.connect(blind);
    Channel second(new TelemetryChannel(0, other.get()));
    // The variables still hold the first device's values, so the mask of 1 below shows that a
    // failed call writes nothing.
    EXPECT_EQ(second->GetPositionParams(&pan, &tilt, &zoom, &mask), QRN8::ERR_CONNECTION);
    EXPECT_EQ(mask, 1); // untouched
}

// A device's position numbers that no int holds: an axis that is not finite counts as absent (its out-value stays),
// a finite one is held within its space and the host's range (pan -10000 to 10000, tilt 500 to 500, zoom 0 to
// 1000); in degrees the int range bounds it.
TEST(TelemetryChannelPositions, NumbersBeyondTheRangesFromTheDevice) {
    const std::string degrees = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/SphericalPositionSpaceDegrees";
    // Each row is a position as the device sends it and what the host reads. The numbers that are
    // not finite are written as strings, since JSON has no literal for them.
    const struct {
        const char* position;
        std::string space;
        // -1 stands for an axis left alone. In the first row pan is NaN, so it stays -1 and the
        // mask is 2 + 1 = 3. In degrees 45.7 is cut to 45, and 3e38 and -1e10 end at the largest
        // and smallest int; the smallest is written as a subtraction because 2147483648 does not
        // fit an int. Zoom keeps its 0 to 1000 there.
        int pan, tilt, zoom, mask;
    } cases[] = {
        {R"("pan": "NaN", "tilt": 0, "zoom": 0.5)", "", -1, 500, 500, 3},
        {R"("pan": "INF", "tilt": "-INF", "zoom": "NaN")", "", -1, -1, -1, 0},
        {R"("pan": 3e38, "tilt": 3e38, "zoom": 3e38)", "", 10000, 500, 1000, 7},
        {R"("pan": -3e38, "tilt": -1, "zoom": -5)", "", -10000, 500, 0, 7},
        {R"("pan": 0.5, "tilt": 0, "zoom": "-INF")", "", 5000, 500, -1, 6},
        {R"("pan": 3e38, "tilt": "NaN", "zoom": 1)", degrees, 2147483647, -1, 1000, 5},
        {R"("pan": -1e10, "tilt": 45.7, "zoom": 0)", degrees, -2147483647 - 1, 45, 0, 7},
    };
    PtzHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Without a space the key is left out, so those rows are read as the generic space.
        const std::string space = c.space.empty() ? std::string() : R"(, "panTiltSpace": ")" + c.space + R"(")";
        FakeDevice fake(
            World::fromJsonText(world(2, withHead(std::string(R"({"position": {)") + c.position + "}" + space + "}"))));
        Device device = host.connect(fake);
        Channel channel(new TelemetryChannel(0, device.get()));
        int pan = -1, tilt = -1, zoom = -1, mask = -1;
        // The call succeeds even in the row where no axis is finite: the mask of 0 tells the host
        // that nothing was read, not the result.
        ASSERT_EQ(channel->GetPositionParams(&pan, &tilt, &zoom, &mask), 0);
        EXPECT_EQ(pan, c.pan);
        EXPECT_EQ(tilt, c.tilt);
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(mask, c.mask);
    }
}

// The device answers the move with a fault and status 401. The host has to hear that the login was
// refused, not a general failure of the move.
TEST(TelemetryChannelPositions, RefusedLoginIsATransportFailure) {
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(
        2, withHead("{}") + R"(, "inject": {"ptz/AbsoluteMove": {"code": "Sender", "subcodes": ["ter:NotAuthorized"],
                                                                  "reason": "refused", "status": 401}})")));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    EXPECT_EQ(channel->AbsoluteMoveEx(1, 0, 1, 0, 1, 0, 7), QRN8::ERR_AUTHORIZATION_FAILED);
    EXPECT_TRUE(host.log.contains("Absolute move transport error"));
    // The list of commands does not hold the refused move, while requestsOf below counts it: one
    // tells what the device carried out, the other what reached it.
    EXPECT_TRUE(named(fake, "AbsoluteMove").empty());
    // The target was not reached, so it is not remembered: the next try is sent again.
    EXPECT_EQ(channel->AbsoluteMoveEx(1, 0, 1, 0, 1, 0, 7), QRN8::ERR_AUTHORIZATION_FAILED);
    // At least two, one for each call. A request repeated within a call does not matter here; a
    // second call answered from a remembered target would.
    EXPECT_GE(requestsOf(fake, "ptz/AbsoluteMove"), 2u);
}

// Presets ---------------------------------------------------------------------------------------------------------

struct PresetMode {
    // The value given to useCommonPresets, and also the name of the test case.
    const char* mode;
    // GoPreset 0 and 2, 5 (beyond the list): the preset token it goes to, empty: result 1 and no GotoPreset.
    const char* go0;
    // The list has both "telvorn2" and "p2", at positions 1 and 2, so this token tells which rule
    // picked the preset.
    const char* go2;
    // The list has four entries, so 5 is no position in it. In every mode here the preset named
    // "p5" is found instead.
    const char* go5;
    // SetPreset 0: the token and name it sends (token empty: none sent).
    const char* setToken;
    // The name follows the entry the token belongs to: in the reversed mode preset 0 is D and is
    // stored again as "p5", not as "p0".
    const char* setName;
    bool clears; // ClearPreset 0 removes a preset
};

class TelemetryChannelPresets : public ::testing::TestWithParam<PresetMode> {};

// The device's list [A "p0", B "telvorn2", C "p2"] and a "p5" at the end.
TEST_P(TelemetryChannelPresets, Modes) {
    // For the reversed mode the position counts from the end of the four: 0 is 4 - 1 - 0 = 3, so
    // D, and 2 is 4 - 1 - 2 = 1, so B. The modes "no" and "yes" reach the same tokens, as A and C
    // have the fitting name and the fitting position; they part at ClearPreset.
    const PresetMode m = GetParam();
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2, withHead(R"({"presets": [
        {"token": "A", "name": "p0", "pan": 0.1}, {"token": "B", "name": "telvorn2", "pan": 0.2},
        {"token": "C", "name": "p2", "pan": 0.3}, {"token": "D", "name": "p5", "pan": 0.4}]})"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    DriverTest::ActionHandler handler;
    ASSERT_EQ(channel->SetValue("useCommonPresets", m.mode), 0);
    channel->ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    // Checked before anything else, as a mode that was not taken over would make the rows below
    // test the default.
    ASSERT_EQ(channel->useCommonPresets(), m.mode);

    // One GoPreset and the token it has to reach. It counts the GotoPreset commands before and
    // after, so a command of an earlier call is not taken for this one.
    auto go = [&](unsigned int preset, const char* expected) {
        SCOPED_TRACE("GoPreset " + std::to_string(preset));
        const size_t before = named(fake, "GotoPreset").size();
        const long result = channel->GoPreset(preset, 77);
        // An empty token is a refusal: the host gets ERR_GENERAL and the head must not move.
        if (!*expected) {
            EXPECT_EQ(result, QRN8::ERR_GENERAL);
            EXPECT_EQ(named(fake, "GotoPreset").size(), before);
            return;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(named(fake, "GotoPreset").size(), before + 1);
        EXPECT_EQ(named(fake, "GotoPreset").back().texts.at("preset"), expected);
        // The 77 passed along does not reach the device.
        EXPECT_FALSE(named(fake, "GotoPreset").back().has("speed"));
    };
    go(0, m.go0);
    go(2, m.go2);
    go(5, m.go5);

    EXPECT_EQ(channel->SetPreset(0), 0);
    // A copy, since named returns a temporary list and a reference into it would not outlive this
    // line.
    const Command set = named(fake, "SetPreset").back();
    // Whether a token was sent is looked at on its own: without one the device makes a new preset,
    // with one it overwrites the preset it names.
    EXPECT_EQ(set.texts.at("tokenSent"), *m.setToken ? "true" : "false");
    if (*m.setToken) {
        EXPECT_EQ(set.texts.at("preset"), m.setToken);
    }
    EXPECT_EQ(set.texts.at("name"), m.setName);

    const size_t presetsBefore = fake.world().ptz.at("vs0").presets.size();
    // The answer is 0 in every mode, also where nothing is removed, so only the number of presets
    // on the device shows the difference.
    EXPECT_EQ(channel->ClearPreset(0), 0);
    EXPECT_EQ(fake.world().ptz.at("vs0").presets.size(), presetsBefore - (m.clears ? 1 : 0));
}

// "yes" and "true" are different modes: with "true" 0 and 2 are refused, though SetPreset(0) still
// writes to A.
INSTANTIATE_TEST_SUITE_P(Ptz, TelemetryChannelPresets,
                         ::testing::Values(PresetMode{"no", "A", "C", "D", "A", "p0", true},
                                           PresetMode{"yes", "A", "C", "D", "A", "p0", false},
                                           PresetMode{"reversed", "D", "B", "D", "D", "p5", false},
                                           PresetMode{"true", "", "", "D", "A", "p0", false}),
                         [](const auto& info) { return std::string(info.param.mode); });

// Follows one preset number through its life: stored as new, overwritten, removed, found under its
// other name, and finally gone.
TEST(TelemetryChannelPresetNames, NewPresetThenItsTokenAndRemovedOnes) {
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(1, withHead(R"({"presets": [{"token": "T", "name": "telvorn4"}]})"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    // The device has "telvorn4", but SetPreset does not overwrite it: it sends no token and the
    // name "p4", so the device adds a second preset.
    EXPECT_EQ(channel->SetPreset(4), 0);
    Command first = named(fake, "SetPreset").back();
    EXPECT_EQ(first.operation, "ptz10/SetPreset");
    EXPECT_EQ(first.texts.at("tokenSent"), "false");
    EXPECT_EQ(first.texts.at("name"), "p4");
    // Now "p4" is in the device's list, so the token the device gave it is sent and no third
    // preset appears.
    EXPECT_EQ(channel->SetPreset(4), 0);
    EXPECT_EQ(named(fake, "SetPreset").back().texts.at("preset"), first.texts.at("preset"));
    EXPECT_EQ(named(fake, "SetPreset").back().texts.at("tokenSent"), "true");
    // "p4" wins over "telvorn4"; once it is gone the "telvorn" name is found.
    EXPECT_EQ(channel->ClearPreset(4), 0);
    EXPECT_EQ(named(fake, "RemovePreset").back().texts.at("preset"), first.texts.at("preset"));
    EXPECT_EQ(channel->ClearPreset(4), 0);
    EXPECT_EQ(named(fake, "RemovePreset").back().texts.at("preset"), "T");
    // Both names are used up. ClearPreset answers ERR_INVALID_STATE, while GoPreset answers
    // ERR_GENERAL for the same missing preset.
    EXPECT_EQ(channel->ClearPreset(4), QRN8::ERR_INVALID_STATE);
    EXPECT_TRUE(host.log.contains("it seems like preset 4 had been removed."));
    EXPECT_EQ(channel->GoPreset(4, 0), QRN8::ERR_GENERAL);
    EXPECT_TRUE(host.log.contains("Preset token is empty"));
}

// Tours -----------------------------------------------------------------------------------------------------------

TEST(TelemetryChannelTours, FillLatestFirstPlayAndStop) {
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2, withHead("{}"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    // A point needs a tour that StartFillTour has begun, so before the first fill it is refused.
    EXPECT_EQ(channel->SetPoint(0, 3, 0, 0), QRN8::ERR_INVALID_STATE);
    EXPECT_TRUE(host.log.contains("There is no tour0"));
    // The repository gives two tours, so 0 and 1 are the valid numbers.
    EXPECT_EQ(channel->StartFillTour(2), QRN8::ERR_OUT_OF_RANGE);
    ASSERT_EQ(channel->StartFillTour(1), 0);
    ASSERT_EQ(named(fake, "CreatePresetTour").size(), 1u);
    const std::string tour = named(fake, "CreatePresetTour")[0].texts.at("tour");
    for (unsigned int preset : {3u, 5u, 7u})
        ASSERT_EQ(channel->SetPoint(1, preset, 11, 12), 0);
    // The preset count is 10, so 9 is the last valid preset. The refusal leaves the three points
    // above as they are, which the list of spots below shows.
    EXPECT_EQ(channel->SetPoint(1, 10, 0, 0), QRN8::ERR_OUT_OF_RANGE);
    // Kept as a local of its own because presets refers into it. It is taken after the last point,
    // so it holds the finished tour.
    const World now = fake.world();
    const auto& presets = now.ptz.at("vs0").presets;
    // The spots hold tokens and not names, so the expected list is looked up by name in the same
    // snapshot. An unknown name gives an empty string.
    auto tokenOf = [&](const std::string& name) {
        for (const auto& p : presets)
            if (p.name == name)
                return p.token;
        return std::string();
    };
    // Each new point goes to the front: filled in the order 3, 5, 7, the tour holds 7, 5, 3.
    const std::vector<std::string> expected{tokenOf("p7"), tokenOf("p5"), tokenOf("p3")};
    ASSERT_EQ(now.ptz.at("vs0").tours.size(), 1u);
    EXPECT_EQ(now.ptz.at("vs0").tours[0].spots, expected);
    // The 11 and 12 given with each point are not passed on as a timing.
    for (const Command& c : named(fake, "ModifyPresetTour"))
        EXPECT_FALSE(c.has("spotTiming"));

    // A second fill empties the same tour.
    ASSERT_EQ(channel->StartFillTour(0), 0);
    EXPECT_EQ(named(fake, "CreatePresetTour").size(), 1u);
    EXPECT_TRUE(fake.world().ptz.at("vs0").tours[0].spots.empty());

    ASSERT_EQ(channel->PlayTour(1), 0);
    EXPECT_EQ(named(fake, "OperatePresetTour").back().texts.at("operation"), "Start");
    EXPECT_EQ(named(fake, "OperatePresetTour").back().texts.at("tour"), tour);
    EXPECT_TRUE(fake.world().ptz.at("vs0").tours[0].running);
    // StopTour takes no number: the channel has to stop the one tour it knows on the device.
    ASSERT_EQ(channel->StopTour(), 0);
    EXPECT_EQ(named(fake, "OperatePresetTour").back().texts.at("operation"), "Stop");
    EXPECT_EQ(channel->PlayTour(2), QRN8::ERR_OUT_OF_RANGE);
}

// Version 1 has no tours at all, so every call is unsupported. In version 2 the calls exist, and a
// device without a tour gives a different answer.
TEST(TelemetryChannelTours, VersionOneRefusesAndNoTourAnswersOne) {
    PtzHost host;
    FakeDevice old(World::fromJsonText(world(1, withHead("{}"))));
    Device device = host.connect(old);
    Channel channel(new TelemetryChannel(0, device.get()));
    EXPECT_EQ(channel->StartFillTour(0), QRN8::ERR_UNSUPPORTED);
    EXPECT_EQ(channel->PlayTour(0), QRN8::ERR_UNSUPPORTED);
    EXPECT_EQ(channel->StopTour(), QRN8::ERR_UNSUPPORTED);

    FakeDevice fake(World::fromJsonText(world(2, withHead("{}"))));
    Device current = host.connect(fake);
    Channel other(new TelemetryChannel(0, current.get()));
    // 0 is a valid number here, so the answer comes from the device having no tour, not from the
    // range.
    EXPECT_EQ(other->PlayTour(0), QRN8::ERR_GENERAL);
    EXPECT_EQ(other->StopTour(), QRN8::ERR_GENERAL);
}

// Focus and iris --------------------------------------------------------------------------------------------------

TEST(TelemetryChannelFocus, FocusAndIrisArithmetic) {
    // The ranges are uneven on purpose for the sums below: a continuous speed starting at 0,
    // distances of -5 to 5, and relative speeds of -4 to 8.
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(1, "", imagingOf(R"({"exposureMode": "MANUAL", "iris": 40,
        "ranges": {"iris": [0, 100], "continuousSpeed": [0, 2], "relativeDistance": [-5, 5],
                   "relativeSpeed": [-4, 8]}, "focusMode": "AUTO", "relativeFocusSpeed": true})"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    // Focus moves go ver20 whatever the table says.
    EXPECT_EQ(channel->FocusContinuous(50), 0);
    EXPECT_EQ(named(fake, "Move").back().operation, "imaging/Move");
    EXPECT_FLOAT_EQ(named(fake, "Move").back().numbers.at("continuousSpeed"), 1.0f);
    EXPECT_EQ(channel->FocusContinuous(-50), 0);
    EXPECT_FLOAT_EQ(named(fake, "Move").back().numbers.at("continuousSpeed"), -1.0f); // Min 0: -Max
    EXPECT_EQ(channel->FocusContinuous(101), QRN8::ERR_OUT_OF_RANGE);
    // Counted before the stop: stopping needs no speed range, so it must not ask the device for
    // one first.
    const size_t options = requestsOf(fake, "imaging/GetMoveOptions");
    EXPECT_EQ(channel->FocusContinuous(0), 0);
    EXPECT_EQ(named(fake, "Stop").back().operation, "imaging/Stop");
    EXPECT_EQ(requestsOf(fake, "imaging/GetMoveOptions"), options);

    // Ten steps are the full distance of 5, so -2 is -1.0 and 5 is 2.5. A speed of 0 is left out
    // of the command, and 50 is half of the upper bound 8, so 4.0.
    EXPECT_EQ(channel->FocusDiscrete(-2, 0), 0);
    EXPECT_FLOAT_EQ(named(fake, "Move").back().numbers.at("distance"), -1.0f);
    EXPECT_FALSE(named(fake, "Move").back().has("speed"));
    EXPECT_EQ(channel->FocusDiscrete(5, 50), 0);
    EXPECT_FLOAT_EQ(named(fake, "Move").back().numbers.at("distance"), 2.5f);
    EXPECT_FLOAT_EQ(named(fake, "Move").back().numbers.at("speed"), 4.0f);
    // Zero steps are refused for the focus, whereas IrisDiscrete(0, 0) below answers 0 and sends
    // nothing.
    EXPECT_EQ(channel->FocusDiscrete(0, 0), QRN8::ERR_OUT_OF_RANGE);
    EXPECT_EQ(channel->FocusDiscrete(11, 0), QRN8::ERR_OUT_OF_RANGE);

    // Iris in ver10 (the table's version): one step unit is one percent of the range.
    EXPECT_EQ(channel->IrisDiscrete(10, 0), 0);
    EXPECT_EQ(named(fake, "SetImagingSettings").back().operation, "imaging10/SetImagingSettings");
    EXPECT_FLOAT_EQ(named(fake, "SetImagingSettings").back().numbers.at("iris"), 50.0f);
    // 50 - 60 would be -10, so the value is held at the lower end of the range instead of being
    // refused.
    EXPECT_EQ(channel->IrisDiscrete(-60, 0), 0);
    EXPECT_FLOAT_EQ(named(fake, "SetImagingSettings").back().numbers.at("iris"), 0.0f);
    const size_t sets = named(fake, "SetImagingSettings").size();
    EXPECT_EQ(channel->IrisDiscrete(0, 0), 0);
    EXPECT_EQ(channel->IrisDiscrete(101, 0), QRN8::ERR_OUT_OF_RANGE);
    EXPECT_EQ(named(fake, "SetImagingSettings").size(), sets);
}

// The device may lack a kind of focus move, or give a range for the iris but no current value.
// Each time the host gets ERR_UNSUPPORTED and the device no command.
TEST(TelemetryChannelFocus, MissingMovesIrisAndOptions) {
    PtzHost host;
    FakeDevice fake(
        World::fromJsonText(world(2, "", imagingOf(R"({"exposureMode": "MANUAL", "ranges": {"iris": [0, 100]},
                                                            "continuousFocus": false, "relativeFocus": false})"))));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    EXPECT_EQ(channel->FocusContinuous(10), QRN8::ERR_UNSUPPORTED);
    EXPECT_EQ(channel->FocusDiscrete(1, 0), QRN8::ERR_UNSUPPORTED);
    EXPECT_TRUE(named(fake, "Move").empty());

    FakeDevice noIris(
        World::fromJsonText(world(2, "", imagingOf(R"({"exposureMode": "MANUAL", "ranges": {"iris": [0, 100]}})"))));
    Device second = host.connect(noIris);
    Channel other(new TelemetryChannel(0, second.get()));
    EXPECT_EQ(other->IrisDiscrete(10, 0), QRN8::ERR_UNSUPPORTED); // options without a current value
    EXPECT_TRUE(named(noIris, "SetImagingSettings").empty());
}

// FocusAuto on a device in MANUAL switches to AUTO and back after the restore period; in AUTO it arms nothing.
TEST(TelemetryChannelFocus, OnePushAutoFocusRestores) {
    // The short restore period is given to the constructor, so the test need not wait for the
    // default one.
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2)));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get(), std::chrono::milliseconds(50)));
    ASSERT_EQ(channel->FocusAuto(), 0);
    // The restore runs later, by itself, so the test waits for the second command and reads the
    // list only then.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return named(fake, "SetImagingSettings").size() >= 2; }));
    const std::vector<Command> sets = named(fake, "SetImagingSettings");
    EXPECT_EQ(sets[0].texts.at("focusMode"), "AUTO");
    EXPECT_EQ(sets[1].texts.at("focusMode"), "MANUAL");
    EXPECT_EQ(channel->focusMode(), 0); // the mode the restore found: AUTO

    FakeDevice automatic(World::fromJsonText(world(2, "", imagingOf(R"({"focusMode": "AUTO"})"))));
    Device other = host.connect(automatic);
    Channel second(new TelemetryChannel(0, other.get(), std::chrono::milliseconds(20)));
    ASSERT_EQ(second->FocusAuto(), 0);
    // Five times the restore period: a restore armed by mistake would have run by then and shown
    // up in the counts below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(named(automatic, "SetImagingSettings").empty());
    // One read, the one in which FocusAuto found that the device is already in AUTO.
    EXPECT_EQ(requestsOf(automatic, "imaging/GetImagingSettings"), 1u);
}

// Settings batch --------------------------------------------------------------------------------------------------

TEST(TelemetryChannelBatch, AutoFocusModeRuleAndNullHandler) {
    // The focus mode goes to the device just when the batch changes it, and the handler gets one
    // Finished for each batch it was given to.
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2)));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get()));
    DriverTest::ActionHandler handler;
    EXPECT_EQ(channel->SetValue("autoFocus", true), 0);
    channel->ApplySettings(&handler);
    ASSERT_TRUE(handler.waitFor("Finished"));
    EXPECT_EQ(handler.reports()[0].code, 0);
    // The source has to be the adjuster interface of the channel; the cast gives the address that
    // interface has within the object.
    EXPECT_EQ(handler.reports()[0].source, static_cast<QRN8::GDRV::ITelemetryAdjuster*>(channel.get()));
    ASSERT_EQ(named(fake, "SetImagingSettings").size(), 1u);
    EXPECT_EQ(named(fake, "SetImagingSettings")[0].texts.at("focusMode"), "AUTO");
    EXPECT_EQ(channel->focusMode(), 0); // left to FocusAuto

    // The same value again changes nothing on the device; a null handler hears nothing.
    EXPECT_EQ(channel->SetValue("autoFocus", true), 0);
    channel->ApplySettings(nullptr);
    EXPECT_EQ(channel->SetValue("autoFocus", true), 0);
    channel->ApplySettings(&handler);
    // The second Finished is that of the last batch. The batch with the null handler adds none.
    ASSERT_TRUE(handler.waitFor("Finished", 2));
    EXPECT_EQ(named(fake, "SetImagingSettings").size(), 1u);

    // This device does not list its focus modes. The batch is refused even though it asks for
    // manual focus, which the device already has.
    FakeDevice unlisted(
        World::fromJsonText(world(1, "", imagingOf(R"({"focusMode": "MANUAL", "focusModesListed": false})"))));
    Device other = host.connect(unlisted);
    Channel second(new TelemetryChannel(0, other.get()));
    DriverTest::ActionHandler refused;
    EXPECT_EQ(second->SetValue("autoFocus", false), 0);
    second->ApplySettings(&refused);
    ASSERT_TRUE(refused.waitFor("Finished"));
    EXPECT_EQ(refused.reports()[0].code, QRN8::ERR_UNSUPPORTED);
    EXPECT_TRUE(host.log.contains("does not support focus or focus mode change."));
    EXPECT_TRUE(named(unlisted, "SetImagingSettings").empty());
}

// Threads -----------------------------------------------------------------------------------------------------------

// A handler that destroys the channel inside Finished, and a host that destroys it with batches still queued.
class DestroyingHandler : public DriverTest::ActionHandler {
public:
    // Destroy comes before the base call, which records the report: a test waiting for Finished
    // goes on only after the channel has ended inside its own callback. The source is only handed
    // on, as the object behind it may be gone.
    void Finished(QRN8::IContract* source, long code) override {
        if (channel) {
            channel->Destroy();
            // Cleared so that another Finished would not destroy the channel a second time.
            channel = nullptr;
        }
        DriverTest::ActionHandler::Finished(source, code);
    }
    // A bare pointer set by the test. The channel is not held in a Channel as well, since it would
    // then be ended twice.
    TelemetryChannel* channel = nullptr;
};

// Nothing is checked in the rounds; they pass if no call crashes or hangs. The part after them
// ends a channel from within its own report.
TEST(TelemetryChannelThreads, BatchRacesDestroy) {
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2)));
    Device device = host.connect(fake);
    for (int round = 0; round < 5; ++round) {
        auto* channel = new TelemetryChannel(0, device.get());
        // The handler lives for one round only, so no batch may call it any more once Destroy has
        // returned.
        DriverTest::ActionHandler handler;
        for (int i = 0; i < 3; ++i) {
            // The values alternate between true, false and true, so that successive batches have a
            // change to make and do not end at once.
            channel->SetValue("autoFocus", i % 2 == 0);
            channel->ApplySettings(&handler);
        }
        channel->Destroy();
    }
    DestroyingHandler inside;
    inside.channel = new TelemetryChannel(0, device.get());
    // A copy of the pointer, because the handler clears its own from the thread that reports. It
    // must not be used after ApplySettings, when the channel may already be gone.
    TelemetryChannel* channel = inside.channel;
    channel->SetValue("autoFocus", false);
    channel->ApplySettings(&inside);
    ASSERT_TRUE(inside.waitFor("Finished"));
}

// A Destroy that cuts a batch's imaging call while the device trickles it: the batch is answered once, with a
// failure, and the cut is no error in the log.
TEST(TelemetryChannelThreads, ADestroyThatCutsABatchLogsNoError) {
    // The padding is 204800 / 1024 = 200 chunks at 200 ms each, so the answer would take about 40
    // seconds. Destroy is therefore sure to meet the call halfway.
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2, R"(, "inject": {"imaging/GetOptions": {"kind": "trickle",
        "chunk": 1024, "intervalMs": 200, "padding": 204800}})")));
    Device device = host.connect(fake);
    auto* channel = new TelemetryChannel(0, device.get());
    DriverTest::ActionHandler handler;
    EXPECT_EQ(channel->SetValue("autoFocus", true), 0);
    // Both counts are taken before the batch, so requests and log entries from connecting are not
    // put down to it.
    const size_t asked = requestsOf(fake, "imaging/GetOptions");
    const size_t errors = host.log.texts(QRN8::LOG_LEVEL_ERROR).size();
    channel->ApplySettings(&handler);
    // Destroy has to wait until the batch's request is on the device; called earlier it could end
    // the batch before there is a call to cut.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return requestsOf(fake, "imaging/GetOptions") > asked; }));
    channel->Destroy();
    // There is no wait for the report: Destroy may return only once the batch has been answered,
    // and exactly once.
    ASSERT_EQ(handler.names(), std::vector<std::string>{"Finished"});
    EXPECT_NE(handler.reports().front().code, 0);
    EXPECT_EQ(host.log.texts(QRN8::LOG_LEVEL_ERROR).size(), errors);
}

// With a restore period of 1 ms and a pause of 2 ms, the next FocusAuto comes about when the last
// restore runs. It has to answer 0 whether it finds the device in AUTO or back in MANUAL.
TEST(TelemetryChannelThreads, FocusAutoRacesItsRestore) {
    PtzHost host;
    FakeDevice fake(World::fromJsonText(world(2)));
    Device device = host.connect(fake);
    Channel channel(new TelemetryChannel(0, device.get(), std::chrono::milliseconds(1)));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(channel->FocusAuto(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whatever the order of the calls and restores, the device must not be left in AUTO.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return fake.world().imaging.at("vs0").focusMode == "MANUAL"; }));
    // The channel ends as soon as the mode is seen on the device, when the restore that set it may
    // still be finishing.
    channel.reset();
}

} // namespace
