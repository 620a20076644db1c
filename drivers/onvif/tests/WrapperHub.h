// DeviceHub over a driver folder holding a copy of Orlan.OnvifWrapper with its
// shipped description, for one test: the hub loads the plug-in and makes its
// devices as a host's, and connect() hands out a connected Grabber.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "DeviceHubLoader.h"
#include "DriverInterfaces.h"
#include "Grabber.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "RepoLoader.h"
#include "TempFolder.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace OnvifTest {

// Runs the plug-in inside a real DeviceHub, so that a test can drive a fake device through an
// ordinary Grabber. The constructor installs the copy, starts the hub and lets the hub fill row;
// the path in row leads to the description, from which the type with a "generic" model is picked.
// connect() then builds each grabber from generic, driver and row.version, so a grabber holds
// pointers into this object and has to go before it does.
struct WrapperHub {
    explicit WrapperHub(const std::string& folderName)
        : drivers(folderName), library(ONVIF_DEVICEHUB_LIBRARY), settings(&log, drivers.path()) {
        OrlanTest::installPlugin(ONVIF_PLUGIN_FOLDER, "Orlan.OnvifWrapper", drivers.path());
        if (!library.loaded() || !library.initialize(&settings))
            throw std::runtime_error("DeviceHub did not start: " + library.error);
        // The hub reports into row; a repository still empty afterwards means that it listed no
        // match.
        library.get()->EnumerateDeviceInfo(&row, true);
        QRN8::GDRV::RepoLoader loader(nullptr);
        if (row.repository.empty() || loader.load(row.repository.c_str(), driver) != 0)
            throw std::runtime_error("the hub lists no ONVIF description");
        // The search runs on after a match, so the last type with such a model wins.
        for (const QRN8::GDRV::DeviceInfo& type : driver.devices)
            for (const QRN8::GDRV::ModelInfo& model : type.models)
                if (model.name == "generic")
                    generic = &type;
        if (!generic)
            throw std::runtime_error("the description has no generic type");
    }
    // Runs before the members are destroyed, so the hub shuts down while settings and log still
    // exist.
    ~WrapperHub() { library.finalize(); }
    // A copied generic would still point into the driver of the first object.
    WrapperHub(const WrapperHub&) = delete;
    WrapperHub& operator=(const WrapperHub&) = delete;

    // A connected grabber; null when the connection did not come up.
    boost::shared_ptr<QRN8::Grabber_3_0::Grabber> connect(const OnvifFake::FakeDevice& fake) {
        auto grabber = boost::make_shared<QRN8::Grabber_3_0::Grabber>(generic, &driver);
        QRN8::GDRV::IDevice* device =
            library.get()->CreateDevice(grabber.get(), "ONVIF", "generic", "", "Orlan.OnvifWrapper", row.version);
        if (!device)
            return nullptr;
        grabber->setDevice(device);
        // The slot shares ownership, so a signal that comes after the timeout still finds a live
        // promise.
        auto connected = std::make_shared<std::promise<void>>();
        // Subscribed before connect(), or a quick connection could be missed.
        grabber->connected.connect([connected] { connected->set_value(); });
        grabber->connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        if (connected->get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return nullptr;
        return grabber;
    }

    // Declaration order is construction order: drivers and log have to exist before settings takes
    // them.
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers;
    OrlanTest::DeviceHubLibrary library;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings;
    OrlanTest::DriverRow row{"Orlan.OnvifWrapper", "ONVIF", "generic"};
    QRN8::GDRV::DriverInfo driver;
    const QRN8::GDRV::DeviceInfo* generic = nullptr;
};

} // namespace OnvifTest
