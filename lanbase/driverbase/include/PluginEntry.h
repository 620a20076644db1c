// The life cycle behind a driver plug-in's exports initModule, getModule and
// finiModule: the driver description read from "<folder>/<file>", the module
// object made over it, the host bound to the module settings, and the
// process-wide service held while the plug-in is initialised.
//
// A plug-in writes its settings class on ModuleSettingsBase over the module
// logger of its own, names its start-up (a PluginStartup with the description's
// file name and the steps of its own) and writes its exports with
// ORLAN_DRIVER_EXPORTS over its PluginEntry.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "LoggerHelper.h"
#include "ModuleLogger.h"
#include "RepoLoader.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

// The module-wide part every plug-in's settings share: the one instance, the host's settings object and the module
// logger every object without a logger of its own writes to. The logger lives in a unit of the driver's own, which
// includes nothing of the driver, so every source reaches it without the settings; the settings bind the host to it.
// Derived befriends the base for its private constructor.
template <class Derived> class ModuleSettingsBase {
public:
    using LoggerHolder = ModuleLogger;

    static Derived& instance() {
        static Derived settings;
        return settings;
    }

    GDRV::IModuleSettings* hostSettings() const { return host_; }
    LoggerHolder* logger() { return logger_; }
    void assign(GDRV::IModuleSettings* host, ILogger* hostLogger, ILogger* fileLogger) {
        host_ = host;
        logger_->host = hostLogger;
        logger_->file = fileLogger;
    }

protected:
    explicit ModuleSettingsBase(ModuleLogger& logger) : logger_(&logger) {}

private:
    GDRV::IModuleSettings* host_ = nullptr;
    LoggerHolder* logger_;
};

// A plug-in's own steps around the shared life cycle; each default does nothing. A plug-in's start-up derives from
// it, names REPOSITORY_FILE and hides the steps it needs.
struct PluginStartup {
    // After the arguments are accepted and before the description is read; false refuses initModule.
    static bool prepare(GDRV::IModuleSettings*, const char*) { return true; }
    // Once the module exists; false fails initModule (the module stays until finiModule).
    static bool started(GDRV::IModuleSettings*, const char*) { return true; }
    // finiModule's steps before and after the module goes.
    static void stopping() {}
    static void stopped() {}
};

template <class ModuleType, class Settings, class Startup> class PluginEntry {
public:
    using Module = ModuleType;

    static PluginEntry& instance() {
        static PluginEntry entry;
        return entry;
    }

    // initModule's steps. A refused argument or a second call while a module exists is false before any start-up
    // step; the folder is kept from then on, and a failed load leaves no module and the settings' loggers unset.
    bool init(GDRV::IModuleSettings* host, const char* folder) {
        if (!host || !folder || module_)
            return false;
        if (!Startup::prepare(host, folder))
            return false;
        try {
            folder_ = folder;
            auto description = boost::make_shared<GDRV::DriverInfo>();
            GDRV::RepoLoader loader(host->GetLogger());
            if (loader.load(repositoryPath(folder, Startup::REPOSITORY_FILE).c_str(), *description) != 0)
                return false;
            std::unique_ptr<Module> module(new Module(description));
            Settings::instance().assign(host, host->GetLogger(), LoggerDetail::initFileLogger());
            service_ = GlobalService::instance();
            module_ = std::move(module);
        } catch (const std::exception&) {
            return false;
        }
        return Startup::started(host, folder);
    }
    void fini() {
        Startup::stopping();
        service_.reset();
        module_.reset();
        Startup::stopped();
    }
    Module* module() const { return module_.get(); }
    // The folder of the last initModule that passed its arguments; empty before. finiModule leaves it.
    const std::string& folder() const { return folder_; }

    // The folder and the file joined with one separator; an empty file name gives the folder.
    static std::string repositoryPath(const char* folder, const char* fileName) {
        std::filesystem::path path(folder);
        if (fileName && *fileName)
            path /= fileName;
        return path.string();
    }

private:
    PluginEntry() = default;
    std::unique_ptr<Module> module_;
    boost::shared_ptr<GlobalService> service_;
    std::string folder_;
};

} // namespace Utility
} // namespace QRN8

// The exports initModule and getModule over Entry (a class with instance(), init(host, folder) and module()); no
// exception leaves initModule.
#define ORLAN_DRIVER_INIT_EXPORTS(Entry)                                                                               \
    ORLAN_DRIVER_EXPORT bool initModule(QRN8::GDRV::IModuleSettings* host, const char* folder) {                       \
        try {                                                                                                          \
            return Entry::instance().init(host, folder);                                                               \
        } catch (...) {                                                                                                \
            return false;                                                                                              \
        }                                                                                                              \
    }                                                                                                                  \
    ORLAN_DRIVER_EXPORT QRN8::GDRV::IModule* getModule() {                                                             \
        return Entry::instance().module();                                                                             \
    }

// The export finiModule over Entry's fini(); no exception leaves it.
#define ORLAN_DRIVER_FINI_EXPORT(Entry)                                                                                \
    ORLAN_DRIVER_EXPORT void finiModule() {                                                                            \
        try {                                                                                                          \
            Entry::instance().fini();                                                                                  \
        } catch (...) {                                                                                                \
        }                                                                                                              \
    }

// A plug-in's three exports over Entry.
#define ORLAN_DRIVER_EXPORTS(Entry)                                                                                    \
    ORLAN_DRIVER_INIT_EXPORTS(Entry)                                                                                   \
    ORLAN_DRIVER_FINI_EXPORT(Entry)
