#include "hikvisionnvr/ModuleSettings.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "LoggerHelper.h"
#include "RepoLoader.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/ModuleState.h"
#include "hikvisionnvr/SdkHolder.h"

namespace HikvisionNvr {

namespace {

const char* const CAMERA_REPOSITORY_FILE = "Orlan.Hikvision.rep";
const char* const START_UP = "HikvisionNvr::ModuleRecord::init";

std::string joined(const char* folder, const char* fileName) {
    return (std::filesystem::path(folder) / fileName).string();
}

} // namespace

ModuleSettings::ModuleSettings() : ModuleSettingsBase(*moduleLogger()) {}

const char* const Startup::REPOSITORY_FILE = "Orlan.HikvisionNvr.rep";

bool Startup::prepare(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    QRN8::ILogger* logger = host->GetLogger();
    if (!SdkHolder::initSdk(logger))
        return false;
    setPluginFolder(folder);
    cameraDriverInfo() = QRN8::GDRV::DriverInfo();
    // Logged under the module record's init, the function a reader of the log knows as the start-up.
    // The camera description is optional: a folder without it gets the warning alone, not the loader's error too.
    const std::string cameraRepository = joined(folder, CAMERA_REPOSITORY_FILE);
    std::error_code ignored;
    try {
        QRN8::GDRV::RepoLoader loader(logger);
        if (!std::filesystem::exists(cameraRepository, ignored) ||
            loader.load(cameraRepository.c_str(), cameraDriverInfo()) != 0)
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

} // namespace HikvisionNvr
