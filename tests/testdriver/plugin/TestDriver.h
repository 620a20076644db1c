// The test driver's parts as its module object sees them.
#pragma once

#include "DriverModule.h"
#include "ModuleDriver.h"

namespace TestDriver {

extern QRN8::ILogger* g_logger;

QRN8::GDRV::IAutodetect* createAutodetect(QRN8::GDRV::IAutodetectHandler* handler);
QRN8::GDRV::IDeviceSearch* createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler);
// The device of a type with video sources (TestCamera.cpp).
QRN8::GDRV::IDevice* createCamera(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* type);
QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                  const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);

} // namespace TestDriver
