// The plug-in's module-wide state: the host's settings object, the module logger,
// the module record kept from initModule to finiModule, the module's factories,
// the camera driver's description and the flat list of the driver's models.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "ModuleDriver.h"
#include "ModuleLogger.h"
#include "Utility.h"

namespace HikvisionNvr {

class Device;

class ModuleSettings {
public:
    using LoggerHolder = QRN8::Utility::ModuleLogger;

    static ModuleSettings& instance();

    QRN8::GDRV::IModuleSettings* hostSettings() const { return host_; }
    LoggerHolder* logger() { return &logger_; }
    void assign(QRN8::GDRV::IModuleSettings* host, QRN8::ILogger* hostLogger, QRN8::ILogger* fileLogger);

    // The module object's factories.
    static QRN8::GDRV::IAutodetect* createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                     const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDeviceSearch* createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                         const QRN8::Utility::DriverInfoPtr& driver);
    static QRN8::GDRV::IDevice* createDevice(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                             const char* firmware, const QRN8::Utility::DriverInfoPtr& driver);
    // The device's channel factories for alarms and relays, PTZ and talk.
    static QRN8::GDRV::IIODevice* createIODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int index,
                                                 Device* device);
    static QRN8::GDRV::ITelemetry* createTelemetry(unsigned int index, Device* device);
    static QRN8::GDRV::IAudioDestination* createAudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler,
                                                                 unsigned int index, Device* device);

private:
    ModuleSettings() = default;
    QRN8::GDRV::IModuleSettings* host_ = nullptr;
    LoggerHolder logger_;
};

// The module object, its folder and the global-service reference, from a successful initModule to finiModule.
class ModuleRecord {
public:
    using Module = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>;

    static ModuleRecord& instance();

    // initModule's steps; false when refused. A second call while a module exists is refused before the SDK is
    // touched.
    bool init(QRN8::GDRV::IModuleSettings* host, const char* folder);
    void fini();
    Module* module() const { return module_.get(); }
    // The folder given to the last accepted initModule.
    std::string folder() const;

private:
    ModuleRecord() = default;
    std::unique_ptr<Module> module_;
    boost::shared_ptr<QRN8::Utility::GlobalService> service_;
    std::string folder_;
};

// The camera driver's description from "Orlan.Hikvision.rep"; empty without that file.
QRN8::GDRV::DriverInfo& cameraDriverInfo();

// True as soon as the predicate holds for a model entry of the driver's device types, in repository order. The flat
// list is built once per process from the first description passed; false for an empty list.
bool anyModelEntry(const QRN8::GDRV::DriverInfo* driver,
                   const std::function<bool(const QRN8::GDRV::ModelInfo&)>& predicate);

} // namespace HikvisionNvr
