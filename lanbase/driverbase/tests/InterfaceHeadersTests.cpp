// The driver interface headers stand alone and keep their shapes.
#include "DriverInterfaces.h"

#include <type_traits>

#include <gtest/gtest.h>

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;

// Checked at compile time, so a changed hierarchy breaks the build before any test runs. Code that
// passes a derived handler or channel where the base is expected depends on these relations.
static_assert(std::is_base_of_v<IEventHandler, IAsyncDeviceChannelHandler>);
static_assert(std::is_base_of_v<IAsyncDeviceChannelHandler, IIODeviceHandler>);
static_assert(std::is_base_of_v<IAsyncDeviceChannelHandler, IVideoAnalyticsHandler>);
static_assert(std::is_base_of_v<Analytics::IEventFactory, IVideoAnalyticsHandler>);
static_assert(std::is_base_of_v<IEventHandler, IDeviceHandler>);
static_assert(std::is_base_of_v<IEventHandler, IDeviceSearchHandler>);
static_assert(std::is_base_of_v<IEventHandler, IAutodetectHandler>);
static_assert(std::is_base_of_v<IEventHandler, ISnapshotHandler>);
static_assert(std::is_base_of_v<IDeviceChannel, IVideoSource>);
static_assert(std::is_base_of_v<IDeviceChannel, ITelemetry>);
static_assert(std::is_base_of_v<ITelemetryAdjuster, ITelemetry>);
static_assert(std::is_base_of_v<Analytics::IDetector, IVideoAnalytics>);
static_assert(std::is_abstract_v<IDevice> && std::is_abstract_v<IModule> && std::is_abstract_v<IDeviceControl>);

// A telemetry channel that does nothing: both interface parts reach one object.
struct NullTelemetry : ITelemetry {
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        // The cast must come before the conversion to void. The caller casts the void pointer
        // straight back to the type it asked for, so the address has to be that of exactly this
        // base part.
        if (isContractKey<ITelemetryAdjuster>(name))
            return static_cast<const ITelemetryAdjuster*>(this);
        return isContractKey<ITelemetry>(name) ? static_cast<const ITelemetry*>(this) : nullptr;
    }
    // The object frees itself, so it must come from new and must not be touched after this call.
    void Destroy() override { delete this; }
    unsigned int GetChannelId() override { return 3; }
    long MoveContinuous(int, int) override { return 8; }
    long MoveDiscrete(int, unsigned, int, unsigned) override { return 8; }
    long MoveDirect(int, int, unsigned) override { return 8; }
    long ZoomContinuous(int) override { return 8; }
    long ZoomDiscrete(int, unsigned) override { return 8; }
    long ZoomDirect(int, unsigned) override { return 8; }
    long FocusContinuous(int) override { return 8; }
    long FocusDiscrete(int, unsigned) override { return 8; }
    long FocusDirect(int, unsigned) override { return 8; }
    long FocusAuto() override { return 8; }
    long IrisContinuous(int) override { return 8; }
    long IrisDiscrete(int, unsigned) override { return 8; }
    long IrisDirect(int, unsigned) override { return 8; }
    long IrisAuto() override { return 8; }
    long GoPreset(unsigned, unsigned) override { return 8; }
    long PlayTour(unsigned) override { return 8; }
    long StopTour() override { return 8; }
    long PlayCruise(unsigned) override { return 8; }
    long StopCruise() override { return 8; }
    long SetPreset(unsigned) override { return 8; }
    long ClearPreset(unsigned) override { return 8; }
    long StartFillTour(unsigned) override { return 8; }
    long SetPoint(unsigned, unsigned, unsigned, unsigned) override { return 8; }
    void RequestTours(IAsyncActionHandler*) override {}
    long StartMemorizeCruise(unsigned) override { return 8; }
    long StopMemorizeCruise() override { return 8; }
};

TEST(DriverInterfaces, TelemetryAdjusterIsASecondPartOfTheChannel) {
    ITelemetry* channel = new NullTelemetry;
    auto* adjuster = static_cast<ITelemetryAdjuster*>(channel->QueryContract(contractKey<ITelemetryAdjuster>()));
    ASSERT_NE(adjuster, nullptr);
    // The adjuster is a base at another offset, so the two addresses differ although the object is
    // one. Reading the channel's address as an adjuster would reach the wrong part.
    EXPECT_NE(static_cast<void*>(adjuster), static_cast<void*>(channel));
    // The way back works too: the query made on the adjuster part lands in the same override and
    // returns the channel's address.
    EXPECT_EQ(adjuster->QueryContract(contractKey<ITelemetry>()), channel);
    // One Destroy ends both parts; the adjuster pointer is dead from here on.
    channel->Destroy();
}

TEST(DriverInterfaces, RecordsCopyThroughTheirInterfaces) {
    MMD::NTPServerInfo ntp("pool.example", 123);
    const INTPServerInfo& asInterface = ntp;
    // Built from the interface alone, so the constructor has nothing but the interface's methods
    // to read from. This is how a record from another implementation can be copied.
    MMD::NTPServerInfo copy(asInterface);
    EXPECT_STREQ(copy.GetAddress(), "pool.example");
    EXPECT_EQ(copy.GetPort(), 123);
    EXPECT_EQ(copy.QueryContract(contractKey<INTPServerInfo>()), static_cast<INTPServerInfo*>(&copy));
    // A contract the record does not implement gives null, not a wrongly typed pointer.
    EXPECT_EQ(copy.QueryContract(contractKey<ISystemDateAndTimeInfo>()), nullptr);

    MMD::SystemDateAndTimeInfo time("2024-01-02T03:04:05", "UTC", true, 1);
    // Without the cast, overload resolution would pick the ordinary copy constructor and the one
    // taking the interface would go untested.
    MMD::SystemDateAndTimeInfo timeCopy(static_cast<const ISystemDateAndTimeInfo&>(time));
    EXPECT_STREQ(timeCopy.GetTimeZone(), "UTC");
    EXPECT_TRUE(timeCopy.IsDaylightSaving());
    EXPECT_EQ(timeCopy.GetDateTimeType(), 1);
}

} // namespace
