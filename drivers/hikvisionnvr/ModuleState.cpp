/*
 * Holds the module-wide values in function-local statics, each built on first use and handed out
 * by reference, so what one caller writes is what later readers see.
 */
#include "hikvisionnvr/ModuleState.h"

#include <mutex>
#include <vector>

namespace HikvisionNvr {

namespace {
std::string& folderValue() {
    static std::string folder;
    return folder;
}
} // namespace

const std::string& pluginFolder() {
    return folderValue();
}

void setPluginFolder(const std::string& folder) {
    folderValue() = folder;
}

QRN8::GDRV::DriverInfo& cameraDriverInfo() {
    static QRN8::GDRV::DriverInfo info;
    return info;
}

bool anyModelEntry(const QRN8::GDRV::DriverInfo* driver,
                   const std::function<bool(const QRN8::GDRV::ModelInfo&)>& predicate) {
    static std::once_flag built;
    static std::vector<QRN8::GDRV::ModelInfo> entries;
    // Concurrent first callers wait here until the list is filled; it holds copies, so later calls
    // do not read their driver argument.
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
