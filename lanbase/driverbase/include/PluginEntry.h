// The life cycle behind a driver plug-in's exports initModule, getModule and
// finiModule: the driver description read from "<folder>/<file>", the module
// object made over it, the host bound to the module settings, and the
// process-wide service held while the plug-in is initialised.
//
// The settings class gives `static Settings& instance()` and
// `void assign(IModuleSettings* host, ILogger* hostLogger, ILogger* fileLogger)`.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "LoggerHelper.h"
#include "RepoLoader.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

template <class Module, class Settings> class PluginEntry {
public:
    static PluginEntry& instance() {
        static PluginEntry entry;
        return entry;
    }

    // Loads the description and builds the module; false on any failure, which leaves an existing module (and
    // the settings' loggers) untouched.
    bool init(GDRV::IModuleSettings* host, const char* folder, const char* fileName,
              const boost::shared_ptr<GDRV::DriverInfo>& description) {
        if (!host || !folder || module_)
            return false;
        try {
            GDRV::RepoLoader loader(host->GetLogger());
            if (loader.load(repositoryPath(folder, fileName).c_str(), *description) != 0)
                return false;
            std::unique_ptr<Module> module(new Module(description));
            Settings::instance().assign(host, host->GetLogger(), LoggerDetail::initFileLogger());
            service_ = GlobalService::instance();
            folder_ = folder;
            module_ = std::move(module);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    void fini() {
        service_.reset();
        module_.reset();
        folder_.clear();
    }
    Module* module() const { return module_.get(); }
    // The folder initModule was given; empty while the plug-in is not initialised.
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
