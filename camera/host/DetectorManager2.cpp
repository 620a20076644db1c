#include "host/DetectorManager2.h"

#include <dlfcn.h>

#include <boost/filesystem/path.hpp>
#include <boost/format.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace QRN8 {
namespace DetectorManager2 {
namespace {

// Every library opened stays open for the process's life: a detector's code and
// the global symbols of its libraries must stay mapped while it runs.
struct LibrarySlot {
    std::mutex mutex;
    std::map<std::string, void*> handles;
    std::string lastError;
};

LibrarySlot& slot() {
    static LibrarySlot instance;
    return instance;
}

struct ModuleFinalizer {
    FinalizeModuleFunction finalize;
    void operator()(PLUGIN::IPluginModule* module) const {
        if (module && finalize)
            finalize();
    }
};

std::shared_ptr<PLUGIN::IPluginModule> LoadModule(const std::string& path, PLUGIN::IServiceProvider* services) {
    LibrarySlot& library = slot();
    std::lock_guard<std::mutex> lock(library.mutex);
    void*& handle = library.handles[path];
    if (!handle)
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        library.handles.erase(path);
        const char* error = dlerror();
        library.lastError = error ? error : "";
        throw std::runtime_error(
            (boost::format("Library load \"%1%\" failed with error code %2%") % path % library.lastError).str());
    }
    library.lastError.clear();
    auto getModule = reinterpret_cast<GetModuleFunction>(dlsym(handle, "GetModule"));
    auto initialize = reinterpret_cast<InitializeModuleFunction>(dlsym(handle, "InitializeModule"));
    auto finalize = reinterpret_cast<FinalizeModuleFunction>(dlsym(handle, "FinalizeModule"));
    if (!getModule || !initialize || !finalize)
        throw std::runtime_error((boost::format("Library \"%1%\" doesn't export \"%2%\", \"%3%\", \"%4%\".") % path %
                                  "GetModule" % "InitializeModule" % "FinalizeModule")
                                     .str());
    std::string folder = boost::filesystem::path(path).parent_path().string();
    std::int32_t result = initialize(services, folder.c_str());
    if (result != 0)
        throw std::runtime_error((boost::format("Driver %1% was not initialized. Result: %2%") % path % result).str());
    return std::shared_ptr<PLUGIN::IPluginModule>(getModule(), ModuleFinalizer{finalize});
}

} // namespace

Analytics::IDetector* CreateDetector(const std::string& path, const std::string& name,
                                     PLUGIN::IServiceProvider* services, Analytics::IEventFactory* events) {
    std::string modulePath = boost::filesystem::path(path).replace_extension(".so").string();
    std::shared_ptr<PLUGIN::IPluginModule> module = LoadModule(modulePath, services);
    if (!module)
        throw std::runtime_error("Plugin for detector creation is not provided.");
    auto* factory = queryContract<Analytics::IModule>(module.get());
    if (!factory)
        throw std::runtime_error("Plugin for detector creation is not provided.");
    Analytics::IDetector* detector = factory->CreateDetector(name.c_str(), events);
    // The last owner goes here, so the module is finalised at once.
    module.reset();
    return detector;
}

} // namespace DetectorManager2
} // namespace QRN8
