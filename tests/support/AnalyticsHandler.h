// A video-analytics channel's handler whose events go to a recording event host.
#pragma once

#include <cstdint>

#include "FakeHost.h"
#include "TestHandlers.h"

namespace AnalyticsTest {

class AnalyticsHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IVideoAnalyticsHandler> {
public:
    QRN8::Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time,
                                                                       unsigned int phase) override {
        return host.BeginOccasionalEventRaising(sender, name, time, phase);
    }
    QRN8::Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(QRN8::IContract* sender, const char* name,
                                                                       std::uint64_t time) override {
        return host.BeginPeriodicalEventRaising(sender, name, time);
    }
    FakeEventHost host;
};

} // namespace AnalyticsTest
