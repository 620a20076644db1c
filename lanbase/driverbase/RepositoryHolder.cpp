#include "RepositoryHolder.h"

#include <cstring>
#include <memory>

#include "LoggerHelper.h"
#include "RepoLoader.h"

namespace QRN8 {
namespace Utility {

namespace {

const char* const INIT_FUNCTION = "QRN8::Utility::RepositoryHolder::init";

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string joinPath(const std::string& folder, const std::string& file) {
    if (file.empty())
        return folder;
    if (folder.empty() || isSeparator(folder.back()) || folder.back() == ':' || isSeparator(file.front()))
        return folder + file;
    return folder + "/" + file;
}

} // namespace

RepositoryHolder::RepositoryHolder(const char* repositoryFile, const char* driverName)
    : repositoryFile_(repositoryFile), driverName_(driverName) {}

bool RepositoryHolder::init(const char* folder, ILogger* logger) {
    info_ = GDRV::DriverInfo();
    try {
        // The loader logs nothing of its own: one warning here says it all.
        std::unique_ptr<GDRV::RepoLoader> loader(new GDRV::RepoLoader(nullptr));
        const std::string path = joinPath(folder, repositoryFile_);
        if (loader->load(path.c_str(), info_) == 0)
            return true;
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, INIT_FUNCTION)
            << " Cannot load '" << repositoryFile_ << "' from driver " << driverName_;
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, INIT_FUNCTION)
            << " Cannot load '" << repositoryFile_ << "' from driver " << driverName_ << ", error : " << e.what();
    }
    return false;
}

bool RepositoryHolder::isEmpty() const {
    return info_.devices.empty();
}

bool RepositoryHolder::isKnownModel(bool skipObsolete, const char* model, const char* firmware) const {
    for (const GDRV::DeviceInfo& device : info_.devices) {
        if (findDeviceInfo(device.models.begin(), device.models.end(), model, firmware, skipObsolete) !=
            device.models.end())
            return true;
    }
    return false;
}

ModelIterator findDeviceInfo(ModelIterator first, ModelIterator last, const char* model, const char* firmware,
                             bool skipObsolete) {
    for (; first != last; ++first) {
        if (skipObsolete && first->obsolete)
            continue;
        if (model == nullptr || first->name != model)
            continue;
        if (firmware == nullptr)
            return first;
        for (const std::string& listed : first->firmwares)
            if (listed == firmware)
                return first;
    }
    return last;
}

const GDRV::DeviceInfo* findDeviceType(const GDRV::DriverInfo& driver, const char* model, const char* firmware,
                                       bool skipObsolete) {
    for (const GDRV::DeviceInfo& device : driver.devices)
        if (findDeviceInfo(device.models.begin(), device.models.end(), model, firmware, skipObsolete) !=
            device.models.end())
            return &device;
    return nullptr;
}

} // namespace Utility
} // namespace QRN8
