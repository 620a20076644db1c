/*
 * Exported functions through which the host starts, queries and ends the plug-in, as thin wrappers
 * round the one Entry object. getModule returns null until initModule has succeeded and again
 * after finiModule. Both life-cycle functions catch every exception, so none crosses into the
 * host.
 */
#include "ModuleEntry.h"

#include <cstdint>

#include <boost/make_shared.hpp>

#include "AudioChannelInstaller.h"
#include "SoapWrapper.h"
#include "StorageTSLogger.h"
#include "TlsPeerCheck.h"

namespace {

const char* const REPOSITORY_FILE = "Orlan.OnvifWrapper.rep";

using Entry = DriverModule<OnvifUtil::OnvifModule>;

} // namespace

ORLAN_DRIVER_EXPORT bool initModule(QRN8::GDRV::IModuleSettings* host, const char* folder) {
    try {
        auto description = boost::make_shared<QRN8::GDRV::DriverInfo>();
        if (!Entry::instance().init(host, folder, REPOSITORY_FILE, description))
            return false;
        // Reached only when init succeeded; a repeated initModule has already returned false above
        // and does not install these hooks a second time.
        OnvifUtil::ModuleSettings::setChannelInstaller(&OnvifUtil::installAudioChannels);
        OnvifUtil::installSslLocking();
        soap_ssl_init();
        return true;
    } catch (...) {
        return false;
    }
}

ORLAN_DRIVER_EXPORT QRN8::GDRV::IModule* getModule() {
    return Entry::instance().module();
}

ORLAN_DRIVER_EXPORT void finiModule() {
    try {
        OnvifUtil::removeSslLocking();
        Entry::instance().fini();
        OnvifUtil::releaseTlsPeerChecks();
    } catch (...) {
    }
}

// The framework's archive time-stamp tolerance; the plug-in carries it for its host.
ORLAN_DRIVER_EXPORT const std::int64_t DEFAULT_ALLOABLE_OFFSET =
    QRN8::Utility::StorageTSLogger::DEFAULT_ALLOABLE_OFFSET;
