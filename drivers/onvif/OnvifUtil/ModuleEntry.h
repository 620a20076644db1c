// The plug-in's exported life cycle: the module object and the process-wide
// service reference it keeps while the plug-in is initialised.
#pragma once

#include <memory>

#include <boost/shared_ptr.hpp>

#include "ModuleSettings.h"
#include "Utility.h"

class DriverModule {
public:
    using Module = QRN8::Utility::ModuleDriver<QRN8::Utility::ModuleDriverTraits<OnvifUtil::ModuleSettings>>;

    static DriverModule& instance();

    // Loads "<folder>/<file>" into the description and builds the module; false on any failure, which leaves an
    // existing module untouched.
    bool init(QRN8::GDRV::IModuleSettings* host, const char* folder, const char* fileName,
              const boost::shared_ptr<QRN8::GDRV::DriverInfo>& description);
    void fini();
    Module* module() const { return module_.get(); }

private:
    DriverModule() = default;
    std::unique_ptr<Module> module_;
    boost::shared_ptr<QRN8::Utility::GlobalService> service_;
};
