// The plug-in's exported life cycle: the module object, the plug-in folder and the process-wide service reference
// it keeps while the plug-in is initialised. A template over the module type, so each plug-in built on the ONVIF
// layer names its own factories; each plug-in's entry file instantiates it, and hidden visibility keeps one
// instance per plug-in.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "LoggerHelper.h"
#include "ModuleSettings.h"
#include "RepoLoader.h"
#include "Utility.h"

template <class ModuleType> class DriverModule {
public:
    using Module = ModuleType;

    static DriverModule& instance() {
        static DriverModule module;
        return module;
    }

    // Loads "<folder>/<file>" into the description and builds the module; false on any failure, which leaves an
    // existing module untouched.
    bool init(QRN8::GDRV::IModuleSettings* host, const char* folder, const char* fileName,
              const boost::shared_ptr<QRN8::GDRV::DriverInfo>& description) {
        if (!host || !folder || module_)
            return false;
        try {
            QRN8::GDRV::RepoLoader loader(host->GetLogger());
            std::filesystem::path path(folder);
            if (fileName && *fileName)
                path /= fileName;
            if (loader.load(path.string().c_str(), *description) != 0)
                return false;
            std::unique_ptr<Module> module(new Module(description));
            OnvifUtil::ModuleSettings::instance().assign(host, host->GetLogger(), QRN8::LoggerDetail::initFileLogger());
            service_ = QRN8::Utility::GlobalService::instance();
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

private:
    DriverModule() = default;
    std::unique_ptr<Module> module_;
    boost::shared_ptr<QRN8::Utility::GlobalService> service_;
    std::string folder_;
};

namespace OnvifUtil {

// The generic ONVIF driver's module: every factory is the settings' own.
using OnvifModule = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<ModuleSettings>>;

} // namespace OnvifUtil
