#include "hikvisionnvr/ModuleSettings.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <vector>

#include "LoggerHelper.h"
#include "RepoLoader.h"
#include "RepositoryHolder.h"
#include "hikvisionnvr/AutodetectTool.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/DeviceSearch.h"
#include "hikvisionnvr/SdkHolder.h"

namespace HikvisionNvr {

namespace {

const char* const CAMERA_REPOSITORY_FILE = "Orlan.Hikvision.rep";
const char* const START_UP = "HikvisionNvr::ModuleRecord::init";

std::string joined(const char* folder, const char* fileName) {
    return (std::filesystem::path(folder) / fileName).string();
}

} // namespace

QRN8::GDRV::IAutodetect* ModuleSettings::createAutodetect(QRN8::GDRV::IAutodetectHandler* handler,
                                                          const QRN8::Utility::DriverInfoPtr& driver) {
    return driver ? new AutodetectTool(handler, driver) : nullptr;
}

QRN8::GDRV::IDeviceSearch* ModuleSettings::createDeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                                                              const QRN8::Utility::DriverInfoPtr& driver) {
    return new DeviceSearch(handler, driver);
}

QRN8::GDRV::IDevice* ModuleSettings::createDevice(QRN8::GDRV::IDeviceHandler* handler, const char*, const char* model,
                                                  const char* firmware, const QRN8::Utility::DriverInfoPtr& driver) {
    return Device::create(handler, model, firmware, driver.get(), instance().logger());
}

const char* const Startup::REPOSITORY_FILE = "Orlan.HikvisionNvr.rep";

bool Startup::prepare(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    QRN8::ILogger* logger = host->GetLogger();
    if (!SdkHolder::initSdk(logger))
        return false;
    cameraDriverInfo() = QRN8::GDRV::DriverInfo();
    // Logged under the module record's init, the function a reader of the log knows as the start-up.
    try {
        QRN8::GDRV::RepoLoader loader(logger);
        if (loader.load(joined(folder, CAMERA_REPOSITORY_FILE).c_str(), cameraDriverInfo()) != 0)
            QRN8_LOG_AS(logger, QRN8::LOG_LEVEL_WARNING, START_UP)
                << "Hikvision: cannot load " << CAMERA_REPOSITORY_FILE << " from Hikvision driver";
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger, QRN8::LOG_LEVEL_WARNING, START_UP) << "Hikvision: cannot load " << CAMERA_REPOSITORY_FILE
                                                               << " from Hikvision driver, with error: " << e.what();
    }
    return true;
}

void Startup::stopping() {
    SdkHolder::reset(nullptr);
}

QRN8::GDRV::DriverInfo& cameraDriverInfo() {
    static QRN8::GDRV::DriverInfo info;
    return info;
}

bool anyModelEntry(const QRN8::GDRV::DriverInfo* driver,
                   const std::function<bool(const QRN8::GDRV::ModelInfo&)>& predicate) {
    static std::once_flag built;
    static std::vector<QRN8::GDRV::ModelInfo> entries;
    std::call_once(built, [driver] {
        if (!driver)
            return;
        for (const QRN8::GDRV::DeviceInfo& type : driver->devices)
            entries.insert(entries.end(), type.models.begin(), type.models.end());
    });
    for (const QRN8::GDRV::ModelInfo& entry : entries)
        if (predicate(entry))
            return true;
    return false;
}

} // namespace HikvisionNvr
