#include "ModuleEntry.h"

#include <cstdint>
#include <exception>
#include <filesystem>

#include <boost/make_shared.hpp>

#include "AudioChannelInstaller.h"
#include "LoggerHelper.h"
#include "RepoLoader.h"
#include "SoapWrapper.h"
#include "StorageTSLogger.h"

namespace {

const char* const REPOSITORY_FILE = "Orlan.OnvifWrapper.rep";

// The folder and the file joined with one separator; an empty file name gives the folder.
std::string repositoryPath(const char* folder, const char* fileName) {
    std::filesystem::path path(folder);
    if (fileName && *fileName)
        path /= fileName;
    return path.string();
}

} // namespace

DriverModule& DriverModule::instance() {
    static DriverModule module;
    return module;
}

bool DriverModule::init(QRN8::GDRV::IModuleSettings* host, const char* folder, const char* fileName,
                        const boost::shared_ptr<QRN8::GDRV::DriverInfo>& description) {
    if (!host || !folder || module_)
        return false;
    try {
        QRN8::GDRV::RepoLoader loader(host->GetLogger());
        if (loader.load(repositoryPath(folder, fileName).c_str(), *description) != 0)
            return false;
        std::unique_ptr<Module> module(new Module(description));
        OnvifUtil::ModuleSettings::instance().assign(host, host->GetLogger(), QRN8::LoggerDetail::initFileLogger());
        OnvifUtil::ModuleSettings::setChannelInstaller(&OnvifUtil::installAudioChannels);
        service_ = QRN8::Utility::GlobalService::instance();
        module_ = std::move(module);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void DriverModule::fini() {
    service_.reset();
    module_.reset();
}

ORLAN_DRIVER_EXPORT bool initModule(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    try {
        auto description = boost::make_shared<QRN8::GDRV::DriverInfo>();
        if (!DriverModule::instance().init(host, folder, REPOSITORY_FILE, description))
            return false;
        OnvifUtil::installSslLocking();
        soap_ssl_init();
        return true;
    } catch (...) {
        return false;
    }
}

ORLAN_DRIVER_EXPORT QRN8::GDRV::IModule* getModule() {
    return DriverModule::instance().module();
}

ORLAN_DRIVER_EXPORT void finiModule() {
    try {
        OnvifUtil::removeSslLocking();
        DriverModule::instance().fini();
    } catch (...) {
    }
}

// The framework's archive time-stamp tolerance; the plug-in carries it for its host.
ORLAN_DRIVER_EXPORT const std::int64_t DEFAULT_ALLOABLE_OFFSET =
    QRN8::Utility::StorageTSLogger::DEFAULT_ALLOABLE_OFFSET;
