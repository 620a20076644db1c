// The exports of Orlan.Norvane.ipd: the ONVIF entry over the brand's module and repository file.
#include <cstdint>

#include <boost/make_shared.hpp>

#include "Module.h"
#include "SoapWrapper.h"
#include "StorageTSLogger.h"
#include "TlsPeerCheck.h"

ORLAN_DRIVER_EXPORT bool initModule(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    try {
        auto description = boost::make_shared<QRN8::GDRV::DriverInfo>();
        if (!Norvane::Entry::instance().init(host, folder, Norvane::REPOSITORY_FILE, description))
            return false;
        OnvifUtil::installSslLocking();
        soap_ssl_init();
        return true;
    } catch (...) {
        return false;
    }
}

ORLAN_DRIVER_EXPORT QRN8::GDRV::IModule* getModule() {
    return Norvane::Entry::instance().module();
}

ORLAN_DRIVER_EXPORT void finiModule() {
    try {
        OnvifUtil::removeSslLocking();
        Norvane::Entry::instance().fini();
        OnvifUtil::releaseTlsPeerChecks();
    } catch (...) {
    }
}

// The framework's archive time-stamp tolerance; the plug-in carries it for its host.
ORLAN_DRIVER_EXPORT const std::int64_t DEFAULT_ALLOABLE_OFFSET =
    QRN8::Utility::StorageTSLogger::DEFAULT_ALLOABLE_OFFSET;
