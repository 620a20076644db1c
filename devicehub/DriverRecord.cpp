#include "DriverRecord.h"

#include <stdexcept>

#include <boost/format.hpp>

#include "LoggerHelper.h"
#include "Utility.h"

namespace QRN8 {
namespace MMD {

namespace {

std::mutex& pluginLoadMutex() {
    static std::mutex instance;
    return instance;
}

const char* const persistentDrivers[] = {"HikvisionNvr"};

} // namespace

void ModuleFinalizer::finalize() const {
    if (fini_)
        fini_();
    // What the plug-in left queued or still ending runs before its library may go.
    if (Utility::drainDeferredWork(drainLimit_))
        return;
    if (library_)
        library_->setPersistent(true);
    QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, "QRN8::MMD::ModuleFinalizer")
        << " Driver " << driverName_ << " still runs " << drainLimit_.count()
        << " ms after its finalisation; its library stays loaded";
}

ModulePtr loadModule(Library& library, const std::string& modulePath, GDRV::IModuleSettings* settings,
                     std::chrono::milliseconds drainLimit, const std::string& driverName, ILogger* logger) {
    std::lock_guard<std::mutex> guard(pluginLoadMutex());
    if (!library.load(modulePath, true))
        throw std::runtime_error(
            (boost::format("Library load \"%1%\" failed. %2%") % modulePath % library.getLastErrorMessage()).str());
    auto getModule = reinterpret_cast<GDRV::GetModuleFunction>(library.getProcAddress("getModule"));
    auto initModule = reinterpret_cast<GDRV::InitModuleFunction>(library.getProcAddress("initModule"));
    auto finiModule = reinterpret_cast<GDRV::FiniModuleFunction>(library.getProcAddress("finiModule"));
    if (!getModule || !initModule || !finiModule)
        throw std::runtime_error(
            (boost::format("Library \"%1%\" doesn't export \"getModule\", \"initModule\", \"finiModule\".") %
             modulePath)
                .str());
    const std::string::size_type slash = modulePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash);
    const std::string notInitialized = (boost::format("Driver %1% was not initialized.") % modulePath).str();
    if (!initModule(settings, folder.c_str()))
        throw std::runtime_error(notInitialized);
    GDRV::IModule* module = getModule();
    if (module == nullptr) {
        // Initialised but unusable: finalise it as any loaded plug-in.
        ModuleFinalizer(finiModule, drainLimit, &library, driverName, logger).finalize();
        throw std::runtime_error(notInitialized);
    }
    return ModulePtr(module, ModuleFinalizer(finiModule, drainLimit, &library, driverName, logger));
}

ModulePtr DriverInfo::getModule() {
    std::lock_guard<std::mutex> guard(moduleMutex);
    if (!module && finalising)
        throw std::runtime_error("Driver " + name + " is being finalised; it is not initialised again meanwhile.");
    if (!module)
        module = moduleLoader(library);
    return module;
}

bool isPersistentDriver(const std::string& name) {
    for (const char* persistent : persistentDrivers)
        if (name == persistent)
            return true;
    return false;
}

std::string modulePathFor(const std::string& repositoryPath) {
    const std::string::size_type slash = repositoryPath.rfind('/');
    const std::string::size_type dot = repositoryPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return repositoryPath + ".ipd";
    return repositoryPath.substr(0, dot) + ".ipd";
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::string::size_type i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace MMD
} // namespace QRN8
