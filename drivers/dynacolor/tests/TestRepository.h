// A driver description built in code for the tests that need no file: codecs with their device values, two
// streams with default resolutions, the video source texts, and the device types the tests name. And the road
// tests' way to the description the hub loads, with the desktop program's Grabber connected over it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "DriverInfo.h"

namespace OrlanTest {
struct DeviceHubLibrary;
class HubSettings;
class RecordingLogger;
} // namespace OrlanTest
namespace DiscoveryTest {
class DiscoveryLab;
} // namespace DiscoveryTest
namespace QRN8::Grabber_3_0 {
class Grabber;
} // namespace QRN8::Grabber_3_0

namespace DynacolorTest {

struct TestModel {
    std::string brand;
    std::string name;
    std::vector<std::string> firmwares;
};

// One device type of two video sources with the streams "main" (default 1080p) and "second" (default vga).
QRN8::GDRV::DeviceInfo deviceType(const std::vector<TestModel>& models, const std::string& deviceTypeText = "");
QRN8::GDRV::DriverInfo description(const std::vector<QRN8::GDRV::DeviceInfo>& types);

// Loads the description the initialized hub lists for the model into driver, then creates a device of that model
// and firmware for a new Grabber and connects it to the camera at address as admin (or by the connection string
// address names, "https://…"), within the limit. The grabber
// keeps a pointer into driver, so driver must outlive it. Call it under ASSERT_NO_FATAL_FAILURE. It is in
// GrabberOverHub.cpp, of the tests alone: the download benchmark shares the description, not the hub.
void connectOverHub(OrlanTest::DeviceHubLibrary& hub, const std::string& model, const std::string& firmware,
                    const std::string& address, const OrlanTest::RecordingLogger& log, QRN8::GDRV::DriverInfo& driver,
                    boost::shared_ptr<QRN8::Grabber_3_0::Grabber>& grabber,
                    std::chrono::seconds limit = std::chrono::seconds(30));

// In the lab's host namespace: the hub initialized with the settings, a Grabber connected over it to the camera
// (connectOverHub, firmware V1) and fn run with it; the Grabber goes, then the hub is finalized, whatever failed.
void runOverHub(DiscoveryTest::DiscoveryLab& lab, OrlanTest::DeviceHubLibrary& hub, OrlanTest::HubSettings& settings,
                const std::string& model, const std::string& address, const OrlanTest::RecordingLogger& log,
                const std::function<void(QRN8::Grabber_3_0::Grabber&)>& fn);

} // namespace DynacolorTest
