// The test driver's parts as its module object sees them.
#pragma once

#include <memory>

#include "DriverModule.h"
#include "ModuleDriver.h"

namespace TestDriver {

extern QRN8::ILogger* g_logger;
// The host's services, from the settings given to initModule; may be null.
extern QRN8::PLUGIN::IServiceProvider* g_services;

QRN8::GDRV::IAutodetect* createAutodetect(QRN8::GDRV::IAutodetectHandler* handler);
QRN8::GDRV::IDeviceSearch* createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler);
// The device of a type with video sources (TestCamera.cpp).
QRN8::GDRV::IDevice* createCamera(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* type,
                                  const QRN8::GDRV::DriverInfo* driver);

// The camera's detectors and units (TestDetector.cpp); the support goes with
// the camera, after every detector and unit it made.
class DetectorSupport;
std::unique_ptr<DetectorSupport, void (*)(DetectorSupport*)> makeDetectorSupport(const QRN8::GDRV::DriverInfo* driver);
// Null when the scenario's detector cannot be built.
QRN8::GDRV::IVideoAnalytics* createDetector(DetectorSupport& support, QRN8::GDRV::IVideoAnalyticsHandler* handler,
                                            unsigned int videoSource, const char* detectorId);
QRN8::GDRV::IUnit* createUnit(DetectorSupport& support, QRN8::GDRV::IAsyncDeviceChannelHandler* handler,
                              QRN8::GDRV::IUnit* parent, const char* type, const char* id);
QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                  const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);

} // namespace TestDriver
