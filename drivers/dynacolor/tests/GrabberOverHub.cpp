#include "dynacolor/tests/TestRepository.h"

#include <future>
#include <memory>

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "grabber/Grabber.h"

namespace DynacolorTest {

void connectOverHub(OrlanTest::DeviceHubLibrary& hub, const std::string& model, const std::string& firmware,
                    const std::string& address, const OrlanTest::RecordingLogger& log, QRN8::GDRV::DriverInfo& driver,
                    boost::shared_ptr<QRN8::Grabber_3_0::Grabber>& grabber, std::chrono::seconds limit) {
    using namespace QRN8;
    OrlanTest::DriverRow row("Orlan.Dynacolor", "Dynacolor", model);
    hub.get()->EnumerateDeviceInfo(&row, true);
    ASSERT_FALSE(row.repository.empty()) << ::testing::PrintToString(log.texts());
    GDRV::RepoLoader loader(nullptr);
    ASSERT_EQ(loader.load(row.repository.c_str(), driver), 0);
    const GDRV::DeviceInfo* type = nullptr;
    for (const GDRV::DeviceInfo& candidate : driver.devices)
        for (const GDRV::ModelInfo& entry : candidate.models)
            if (entry.name == model)
                type = &candidate;
    ASSERT_NE(type, nullptr);

    grabber = boost::make_shared<Grabber_3_0::Grabber>(type, &driver);
    GDRV::IDevice* device = hub.get()->CreateDevice(grabber.get(), "Dynacolor", model.c_str(), firmware.c_str(),
                                                    "Orlan.Dynacolor", row.version);
    ASSERT_NE(device, nullptr);
    grabber->setDevice(device);
    std::promise<void> connected;
    // Only this connect is awaited: a later one must not reach the promise once it is gone.
    const boost::signals2::scoped_connection waiting = grabber->connected.connect([&] { connected.set_value(); });
    const std::string connection = address.find("://") != std::string::npos ? address : address + ":80:admin:secret";
    grabber->connect(connection.c_str());
    ASSERT_EQ(connected.get_future().wait_for(limit), std::future_status::ready)
        << ::testing::PrintToString(log.texts());
}

void runOverHub(DiscoveryTest::DiscoveryLab& lab, OrlanTest::DeviceHubLibrary& hub, OrlanTest::HubSettings& settings,
                const std::string& model, const std::string& address, const OrlanTest::RecordingLogger& log,
                const std::function<void(QRN8::Grabber_3_0::Grabber&)>& fn) {
    lab.host().run([&] {
        ASSERT_TRUE(hub.initialize(&settings));
        std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
            &hub, [](OrlanTest::DeviceHubLibrary* h) { h->finalize(); });
        // The Grabber points into the description, so it goes first.
        QRN8::GDRV::DriverInfo driver;
        boost::shared_ptr<QRN8::Grabber_3_0::Grabber> grabber;
        ASSERT_NO_FATAL_FAILURE(connectOverHub(hub, model, "V1", address, log, driver, grabber));
        fn(*grabber);
        grabber.reset();
    });
}

} // namespace DynacolorTest
