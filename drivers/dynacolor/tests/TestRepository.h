// A driver description built in code for the tests that need no file: codecs with their device values, two
// streams with default resolutions, the video source texts, and the device types the tests name.
#pragma once

#include <string>
#include <vector>

#include "DriverInfo.h"

namespace DynacolorTest {

struct TestModel {
    std::string brand;
    std::string name;
    std::vector<std::string> firmwares;
};

// One device type of two video sources with the streams "main" (default 1080p) and "second" (default vga).
QRN8::GDRV::DeviceInfo deviceType(const std::vector<TestModel>& models, const std::string& deviceTypeText = "");
QRN8::GDRV::DriverInfo description(const std::vector<QRN8::GDRV::DeviceInfo>& types);

} // namespace DynacolorTest
