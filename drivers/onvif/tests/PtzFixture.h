// The PTZ camera of data/ptz.rep on the fake device, for the PTZ channel and the I/O device tests.
#pragma once

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "TestHandlers.h"
#include "onvif/ModuleSettings.h"
#include "onvif/onvif2x/Device.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using OnvifFake::FakeDevice;
using OnvifFake::World;

// Owners of the driver objects, which go through Destroy.
struct Destroying {
    // unique_ptr does not call its deleter for a null pointer, so Destroy is only reached with an
    // object.
    template <class Object> void operator()(Object* object) const { object->Destroy(); }
};
using Device = std::unique_ptr<OnvifUtil::Spec2x::Device, Destroying>;

// A PTZ camera: one profile on one video source, its head, imaging with focus and iris, and, for version 1, only
// GetCapabilities with 1.x versions (the ver10 PTZ and imaging twins).
const char* const MANUAL_FOCUS = R"({"vs0": {"exposureMode": "MANUAL", "iris": 40, "ranges": {"iris": [0, 100]},
                                          "focusMode": "MANUAL", "relativeFocusSpeed": true}})";

// Puts the JSON together by plain concatenation. The extra text lands after the last member and
// before the closing brace, so it must be empty or start with a comma, as the result of withHead
// does. The imaging text replaces the whole "imaging" value.
std::string world(int ptzVersion, const std::string& extra = std::string(), const std::string& imaging = MANUAL_FOCUS) {
    std::string w = R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", "media", "ptz", "imaging"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "P0", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0"}],
        "imaging": )" +
                    imaging;
    if (ptzVersion == 1)
        w += R"(, "supportedVersions": ["1.01"], "inject": {"GetServices": {"kind": "fault"}})";
    return w + extra + "}";
}

// A value for the imaging argument of world, keyed by the token of its only video source. Each
// source file including this header gets its own copy, and the attribute quiets the warning where
// it is not called.
[[maybe_unused]] std::string imagingOf(const std::string& source) {
    return R"({"vs0": )" + source + "}";
}

[[maybe_unused]] std::string withHead(const std::string& head) {
    return R"(, "ptz": {"vs0": )" + head + "}";
}

// Devices are built with pointers to the handler and the driver description held here, so a Device
// must be gone before its host is.
struct PtzHost {
    PtzHost() {
        OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr);
        QRN8::GDRV::RepoLoader loader(nullptr);
        if (loader.load(ONVIF_PTZ_REPOSITORY, driver) != 0 || driver.devices.size() != 2)
            throw std::runtime_error("ptz.rep did not load");
    }
    // The body runs before the members are destroyed, so the shared settings let go of the log
    // while it still exists. The collected lines are printed only if the test has failed.
    ~PtzHost() {
        OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
        if (::testing::Test::HasFailure())
            for (const std::string& line : log.texts())
                std::cerr << line << "\n";
    }
    Device connect(const FakeDevice& fake, int type = 0) {
        // A reference and not a copy, because the device is given the address of this entry. The
        // constructor made sure there are two, so type may be 0 or 1.
        const auto& t = driver.devices[type];
        Device device(new OnvifUtil::Spec2x::Device(&deviceHandler, &t, t.models[0].name.c_str(), "1.0", &driver,
                                                    OnvifUtil::ModuleSettings::instance().logger()));
        device->Connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        // The handler is shared by all devices of the host, so the awaited number grows with each
        // connect: 1 for the first device, 2 for the second.
        if (!deviceHandler.waitFor("Connected", ++connects)) {
            std::string all;
            for (const std::string& line : log.texts())
                all += line + "\n";
            throw std::runtime_error("the device did not connect: " + all);
        }
        return device;
    }
    // A device of the type that was never connected: no connection information.
    Device unconnected(int type = 0) {
        const auto& t = driver.devices[type];
        return Device(new OnvifUtil::Spec2x::Device(&deviceHandler, &t, t.models[0].name.c_str(), "1.0", &driver,
                                                    OnvifUtil::ModuleSettings::instance().logger()));
    }
    OrlanTest::RecordingLogger log;
    QRN8::GDRV::DriverInfo driver;
    DriverTest::DeviceHandler deviceHandler;
    size_t connects = 0;
};

// Counts over all requests the fake returns, so the effect of a single step shows as the
// difference between two calls.
size_t requestsOf(const FakeDevice& fake, const std::string& operation) {
    size_t n = 0;
    for (const auto& r : fake.requests())
        n += r.operation == operation;
    return n;
}

} // namespace
