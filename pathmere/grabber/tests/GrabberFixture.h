// A Grabber over the fake driver's first device, with the call log they share.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Fakes.h"
#include "Grabber.h"

namespace GrabberTest {

class GrabberFixture : public testing::Test {
protected:
    GrabberFixture() {
        describe(driver);
        grabber = boost::make_shared<QRN8::Grabber_3_0::Grabber>(&driver.devices[0], &driver);
        device = new FakeDevice(log);
        grabber->setDevice(device);
    }

    GDRV::DriverInfo driver;
    CallLog log;
    boost::shared_ptr<QRN8::Grabber_3_0::Grabber> grabber;
    FakeDevice* device;
};

} // namespace GrabberTest
