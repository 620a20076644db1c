// One registered driver: what its description says, its plug-in library and
// the module object once loaded. A module holder's deleter runs the plug-in's
// finiModule and lets the global I/O service run what the plug-in queued, so
// the library can be unloaded after it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceHub.h"
#include "Library.h"

namespace QRN8 {
namespace MMD {

typedef std::shared_ptr<GDRV::IModule> ModulePtr;

class ModuleFinalizer {
public:
    ModuleFinalizer(GDRV::FiniModuleFunction fini, std::chrono::milliseconds drainLimit)
        : fini_(fini), drainLimit_(drainLimit) {}
    void operator()(GDRV::IModule* module) const;

private:
    GDRV::FiniModuleFunction fini_;
    std::chrono::milliseconds drainLimit_;
};

// Loads and initialises one plug-in; throws std::runtime_error with the
// texts hosts see in the log.
ModulePtr loadModule(Library& library, const std::string& modulePath, GDRV::IModuleSettings* settings,
                     std::chrono::milliseconds drainLimit);

struct DriverInfo {
    std::string name;
    GDRV::Version version;
    // The last device type's models first; within a type in file order.
    std::vector<GDRV::ModelInfo> models;
    Library library;
    std::string repositoryPath;
    std::mutex moduleMutex;
    ModulePtr module;
    std::function<ModulePtr(Library&)> moduleLoader;

    // The module, loaded first when needed; a failed load throws and is tried
    // again by the next access.
    ModulePtr getModule();
};

typedef std::shared_ptr<DriverInfo> DriverInfoPtr;

// Drivers whose plug-ins stay loaded for the hub's life.
bool isPersistentDriver(const std::string& name);

// "<repository path without its extension>.ipd".
std::string modulePathFor(const std::string& repositoryPath);

// Byte-wise, ASCII letters folded: the excluded description's name never
// depends on the process's locale.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b);

} // namespace MMD
} // namespace QRN8
