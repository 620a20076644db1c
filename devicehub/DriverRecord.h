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

// When the drain times out, code of the plug-in may still run: its library is
// then kept for the process's life (one ERROR line names the driver).
class ModuleFinalizer {
public:
    ModuleFinalizer(GDRV::FiniModuleFunction fini, std::chrono::milliseconds drainLimit, Library* library,
                    std::string driverName, ILogger* logger)
        : fini_(fini), drainLimit_(drainLimit), library_(library), driverName_(std::move(driverName)), logger_(logger) {
    }
    void operator()(GDRV::IModule* module) const {
        if (module != nullptr)
            finalize();
    }
    // finiModule, then the drain.
    void finalize() const;

private:
    GDRV::FiniModuleFunction fini_;
    std::chrono::milliseconds drainLimit_;
    Library* library_;
    std::string driverName_;
    ILogger* logger_;
};

// Loads and initialises one plug-in; throws std::runtime_error with the
// texts hosts see in the log. The library must outlive the module.
ModulePtr loadModule(Library& library, const std::string& modulePath, GDRV::IModuleSettings* settings,
                     std::chrono::milliseconds drainLimit, const std::string& driverName = std::string(),
                     ILogger* logger = nullptr);

struct DriverInfo {
    std::string name;
    GDRV::Version version;
    // The last device type's models first; within a type in file order.
    std::vector<GDRV::ModelInfo> models;
    Library library;
    std::string repositoryPath;
    // Guards module and finalising; never held across finiModule, the drain or the unload.
    std::mutex moduleMutex;
    ModulePtr module;
    // From the unload's release of the module until its library went; for good when
    // the drain timed out, as code of the plug-in may still run.
    bool finalising = false;
    std::function<ModulePtr(Library&)> moduleLoader;

    // The module, loaded first when needed; a failed load throws and is tried
    // again by the next access. Throws at once while the driver is being
    // finalised: it is never initialised again while its finalisation runs.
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
